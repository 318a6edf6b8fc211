/*
 * Drives a console session the way a user would, one line at a time through run_line or a whole
 * script through run_file, and compares the printed text and the errors with exact expectations.
 * Both calls give an error object on failure and nothing on success, so EXPECT_FALSE means the
 * line worked; the clock and time parsers tested first go the other way and give nothing on
 * failure. Output collects in a string stream handed to the Session, which therefore has to
 * outlive it. Tests that need real files keep them in a ScriptFolder, declared ahead of the
 * Session so that it is destroyed last.
 */
#include "console/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/session_options.h"
#include "console/state_command.h"
#include "driver/serial/serial.h"

namespace fpdrv::console {
namespace {

TEST(SessionOptions, ClockSettings) {
  std::string error;
  // 2024 is a leap year by the rule of four and 2000 by the rule of four hundred, so 29 February
  // must pass in both; 1990 is the first year accepted.
  EXPECT_EQ(parse_clock("2024-02-29 23:59", error), (ClockSetting{2024, 2, 29, 23, 59}));
  EXPECT_EQ(parse_clock("1990-01-01 00:00", error), (ClockSetting{1990, 1, 1, 0, 0}));
  EXPECT_EQ(parse_clock("2000-02-29 12:00", error), (ClockSetting{2000, 2, 29, 12, 0}));
  // The rows fall into four kinds: impossible dates, years just outside the range, impossible
  // times, and text of the wrong shape. A one-digit month belongs to the last kind, so its message
  // quotes the whole input and not only the date.
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"2023-02-29 10:00", "no such date: 2023-02-29"},
      {"2024-04-31 10:00", "no such date: 2024-04-31"},
      {"2024-13-01 10:00", "no such date: 2024-13-01"},
      {"2024-00-10 10:00", "no such date: 2024-00-10"},
      {"1989-12-31 10:00", "year 1989 is outside 1990 to 2089"},
      {"2090-01-01 10:00", "year 2090 is outside 1990 to 2089"},
      {"2024-01-01 24:00", "no such time: 24:00"},
      {"2024-01-01 10:60", "no such time: 10:60"},
      {"2024-1-01 10:00", "expected \"YYYY-MM-DD HH:MM\", got \"2024-1-01 10:00\""},
      {"2024-01-01T10:00", "expected \"YYYY-MM-DD HH:MM\", got \"2024-01-01T10:00\""},
      {"", "expected \"YYYY-MM-DD HH:MM\", got \"\""},
  };
  // The same error string serves every row, so a failing call has to replace the text left by the
  // row before.
  for (const auto& b : bad) {
    EXPECT_FALSE(parse_clock(b.text, error)) << b.text;
    EXPECT_EQ(error, b.error);
  }
}

TEST(SessionOptions, TimesOfDay) {
  std::string error;
  EXPECT_EQ(parse_time_of_day("00:00:00", error), (TimeOfDay{0, 0, 0}));
  EXPECT_EQ(parse_time_of_day("23:59:59", error), (TimeOfDay{23, 59, 59}));
  // The first three are each one past the limit of hour, minute and second; the rest lack the
  // seconds, have a one-digit hour, or hold letters. Only the refusal is checked, not its wording.
  for (const char* bad : {"24:00:00", "12:60:00", "12:00:60", "12:00", "1:00:00", "ab:cd:ef"}) {
    EXPECT_FALSE(parse_time_of_day(bad, error)) << bad;
  }
}

// Copies the terminator too, hence the + 1. The text has to fit in N - 1 characters, as nothing
// here checks the length.
template <std::size_t N>
void put_text(std::array<char, N>& field, const char* text) {
  std::memcpy(field.data(), text, std::strlen(text) + 1);
}

TEST(StateCommand, PrintsEveryFieldByName) {
  // The braces zero every field, which is why fields left alone below can be expected as an empty
  // string or as zeros.
  fpdrv::DriverState state{};
  state.session_open = 1;
  state.port_number = 2;
  state.last_error = 0x303;
  state.status.bytes = {0x01, 0x8A, 0x00, 0xFF};
  state.receipt_total = -1250;
  // Covers the three ways a character is shown: byte A5 comes out as the letter ą, the quote and
  // the backslash gain a backslash, and the control byte 1B becomes the four characters \x1B.
  put_text(state.operator_name, "Ania \"\xA5\" \\ \x1B");
  state.slip.line_value[1].fill('x');  // no terminator: shown up to the end of the slot
  state.slip.order_line_set = {1, 0, 1};
  std::ostringstream out;
  print_driver_state(state, out);
  const std::string text = out.str();
  // Each expected piece ends in a newline, so a value with anything extra after it does not match.
  // Index 1 of line_value is printed as line_value_2, because the printed names count from one.
  for (const char* line : {"session_open 1\n", "port_number 2\n", "last_error 0x0303\n",
                           "status 01 8A 00 FF\n", "allowed_chars \"\"\n", "receipt_total -1250\n",
                           "operator_name \"Ania \\\"ą\\\" \\\\ \\x1B\"\n",
                           "slip.line_value_2 \"xxxxxxxxxxxxxxxxxxxxx\"\n",
                           "slip.order_line_set 1 0 1\n", "slip.return_line_set 0 0 0\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  // Pins the total number of lines, so a field that starts or stops being printed fails here even
  // if no row above names it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
}

TEST(Session, StateCommandShowsTheSessionsDriver) {
  std::ostringstream out;
  Session session(SessionOptions{}, out);
  // Changed behind the session's back, so the command can show it only by reading the live driver
  // state.
  session.driver().state.last_error = 0x202;
  EXPECT_FALSE(session.run_line(".state", "t", 1));
  EXPECT_NE(out.str().find("last_error 0x0202\n"), std::string::npos);
  const auto error = session.run_line(".state all", "t", 2);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "usage: .state");
}

// A misspelt .help topic names the nearest one, as fpdrv help does.
TEST(Session, HelpOnAMisspeltTopicNamesTheNearest) {
  // Only part of each message is compared. In the last row nothing is near enough, so a semicolon
  // follows the topic where the suggestion would stand.
  const struct {
    const char* line;
    const char* message_part;
  } cases[] = {
      {".help cfendtike", "no function or topic cfendtike (did you mean CFENDTICKE?)"},
      {".help substrr", "(did you mean SUBSTR?)"},
      {".help langauge", "(did you mean language?)"},
      {".help zzzzzzzz", "no function or topic zzzzzzzz; .help alone"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // A new session and stream per row make the empty-output check below speak for that row alone:
    // the error is returned, not printed.
    Session session(SessionOptions{}, out);
    const auto error = session.run_line(c.line, "t", 1);
    ASSERT_TRUE(error) << c.line;
    EXPECT_NE(error->message.find(c.message_part), std::string::npos) << error->message;
    EXPECT_EQ(out.str(), "");
  }
}

TEST(Session, RunsFilesAndReportsOnesItCannotOpen) {
  std::ostringstream out;
  Session session(SessionOptions{}, out);
  // No line was ever read, so the error carries the path without a line and column.
  const auto error = session.run_file("/nonexistent/x.prg");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->to_string(), "/nonexistent/x.prg: cannot open: No such file or directory");
}

// A folder of script files for one test, removed afterwards.
class ScriptFolder {
 public:
  // The seed and the test's name make up the folder name, so tests of one run stay apart. It must
  // be built inside a running test, where current_test_info is not null, and once per test, since
  // a second one would share the folder and its removal.
  ScriptFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("fpdrv-session-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(path_);
  }
  ~ScriptFolder() { std::filesystem::remove_all(path_); }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is returned. Writing the same name again replaces the content.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name) << text;
    return (path_ / name).string();
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The pictures of the roll and the display go to a file; .roll still shows what is new.
TEST(Session, RollAndDisplayPicturesGoToTheirFiles) {
  ScriptFolder folder;
  std::ostringstream out;
  Session session(SessionOptions{}, out);
  // Order matters: the driver is started and a receipt finished before any picture is asked for,
  // so the roll has something to show. The file names come both bare and in single quotes.
  const std::string lines[] = {
      R"(CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, ""))",
      R"(CFDSPTEXT("Dziękujemy", "Zapraszamy"))",
      "CFBEGINTIC(0)",
      R"(CFLINETICK(1, "Chleb", "A", "szt", 450, 1000, -1))",
      "CFENDTICKE(0, 0, 6, 500)",
      ".roll svg " + folder.path() + "/roll.svg",
      ".roll html '" + folder.path() + "/roll.html'",
      ".display svg " + folder.path() + "/display.svg",
  };
  int number = 1;
  for (const std::string& line : lines) {
    ASSERT_FALSE(session.run_line(line, "t", number++)) << line;
  }
  // A file that cannot be opened reads as an empty string, so a missing picture fails the searches
  // below.
  auto read = [&](const std::string& name) {
    std::ifstream file(folder.path() + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  EXPECT_NE(read("roll.svg").find("SUMA PLN"), std::string::npos);
  EXPECT_NE(read("roll.svg").find("class=\"paper\""), std::string::npos);
  EXPECT_NE(read("roll.html").find("<svg"), std::string::npos);
  EXPECT_NE(read("display.svg").find("Dziękujemy"), std::string::npos);
  // Runs after both picture commands: had they counted as showing the roll, nothing would be new
  // here and no heading would be printed.
  ASSERT_FALSE(session.run_line(".roll", "t", number++));
  EXPECT_NE(out.str().find("PARAGON FISKALNY"), std::string::npos);

  // In turn: no file name, an unknown format, a format that .roll takes but .display does not, and
  // a folder that does not exist.
  const struct {
    std::string line;
    std::string error;
  } bad[] = {
      {".roll svg", "usage: .roll [svg|html FILE]"},
      {".roll png x.png", "png"},
      {".display html x.html", "html"},
      {".roll svg " + folder.path() + "/no/such/folder/roll.svg", "cannot write"},
  };
  for (const auto& c : bad) {
    const auto error = session.run_line(c.line, "t", number++);
    ASSERT_TRUE(error) << c.line;
    EXPECT_NE(error->message.find(c.error), std::string::npos) << error->message;
  }
}

// Names are UTF-8 as the script and the command line give them: a Polish name is that
// file, on Windows too, where the system would read the bytes in its ANSI code page.
TEST(Session, FilesNamedWithPolishLettersAreThoseFiles) {
  ScriptFolder folder;
  const std::u8string trace = u8"ślad-żółć.txt";
  const std::u8string roll = u8"rolka-żółć.svg";
  // Copies the UTF-8 bytes unchanged into a plain string, the form in which scripts and run_file
  // take names.
  auto text = [](const std::u8string& name) { return std::string(name.begin(), name.end()); };
  const std::string script = folder.write(
      "script.prg", ".trace on \"" + folder.path() + "/" + text(trace) + "\"\n" +
                        R"(CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, ""))" +
                        "\n.trace off\n.roll svg \"" + folder.path() + "/" + text(roll) + "\"\n");
  // The script is written under an ASCII name and renamed through a char8_t path, because write()
  // takes a plain string, which the filesystem library would read in the system's own encoding.
  const std::filesystem::path named = std::filesystem::path(folder.path()) / u8"paragon-łódź.prg";
  std::filesystem::rename(script, named);
  std::ostringstream out;
  Session session(SessionOptions{}, out);
  const auto error = session.run_file(folder.path() + "/" + text(u8"paragon-łódź.prg"));
  ASSERT_FALSE(error) << error->to_string();
  for (const std::u8string& name : {trace, roll}) {
    // Looked up through a char8_t path again, so a file created under a garbled name does not
    // count.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.path()) / name)) << text(name);
  }
}

TEST(Session, AFolderIsNotAScript) {
  ScriptFolder folder;
  std::ostringstream out;
  Session session(SessionOptions{}, out);
  const auto error = session.run_file(folder.path());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->to_string(),
            folder.path() + ": is a folder, not a script (name a .prg file in it)");
}

// A file without line ends (a device such as /dev/zero, a binary) is refused at the
// first overlong line instead of being read without end; what ran before stays done.
TEST(Session, AnEndlessLineIsAnErrorNotAnEndlessRead) {
  ScriptFolder folder;
  const std::string script =
      folder.write("long.prg", "? 1\n" + std::string(1'100'000, 'x') + "\n? 2\n");
  std::ostringstream out;
  Session session(SessionOptions{}, out);
  const auto error = session.run_file(script);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->to_string(),
            script + ":2:1: the line is longer than 1048576 bytes (is this a script?)");
  EXPECT_EQ(out.str(), "1\n");
  // This device never yields a line end, so the call returns at all only because of the length
  // limit.
  EXPECT_TRUE(session.run_file("/dev/zero"));
}

TEST(Session, RunCommandRunsAScriptInTheSameSession) {
  ScriptFolder folder;
  const std::string inner = folder.write("inner.prg", "x := port * 10\n? x\n? 1 +\n");
  std::ostringstream out;
  SessionOptions options;
  options.port = 3;
  Session session(options, out);
  // The inner script computes 3 * 10 from the port option, prints 30 and then fails. Its last line
  // has five characters, so the missing operand is reported at column 6, just past the end.
  const auto error = session.run_line(".run " + inner, "<shell>", 1);
  EXPECT_EQ(out.str(), "30\n");
  ASSERT_TRUE(error);  // the inner script's own line and column
  EXPECT_EQ(error->to_string(), inner + ":3:6: syntax error: unexpected end of line");
  // The variable set by the inner script is still there afterwards, which shows that .run uses the
  // caller's interpreter.
  EXPECT_EQ(session.interpreter().find_variable("x")->number, 30);

  // A script that runs itself stops at a depth limit instead of exhausting the stack.
  const std::string loop = folder.write("loop.prg", "");
  // The file was first written empty just to learn its path, which its real content has to name.
  folder.write("loop.prg", ".run " + loop + "\n");
  const auto deep = session.run_line(".run " + loop, "<shell>", 2);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->message, ".run: scripts run each other more than 16 deep");

  // A file that cannot be run is the error of the line that named it.
  const auto missing = session.run_line(".run " + folder.path() + "/nosuch.prg", "outer.prg", 4);
  ASSERT_TRUE(missing);
  // Unlike the syntax error above, which kept the inner script's position, a file that never
  // opened is placed at the calling line, with .run: put before the reason.
  EXPECT_EQ(missing->to_string(), "outer.prg:4:1: .run: " + folder.path() +
                                      "/nosuch.prg: cannot open: No such file or directory");
}

// A session without file access (a fuzz target, a script nobody checked) neither runs nor
// writes files; everything else works.
TEST(Session, WithoutFileAccessNoFileIsReadOrWritten) {
  ScriptFolder folder;
  // A valid script that exists, so the refusal can only come from the option.
  const std::string inner = folder.write("inner.prg", "? 1\n");
  const std::string trace_file = folder.path() + "/trace.txt";
  std::ostringstream out;
  SessionOptions options;
  options.file_access = false;
  Session session(options, out);
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {".run " + inner, ".run: this session reads no files"},
      {".trace on " + trace_file, ".trace: this session writes no files"},
  };
  for (const auto& c : cases) {
    const auto error = session.run_line(c.line, "t", 1);
    ASSERT_TRUE(error) << c.line;
    EXPECT_EQ(error->message, c.message);
  }
  // Opening the file for writing would have created it, so the refusal has to come first.
  EXPECT_FALSE(std::filesystem::exists(trace_file));
  // Tracing without a file name is still allowed.
  EXPECT_FALSE(session.run_line(".trace on", "t", 2));
  EXPECT_FALSE(session.run_line("? 2", "t", 3));
  EXPECT_EQ(out.str(), "2\n");
}

}  // namespace
}  // namespace fpdrv::console
