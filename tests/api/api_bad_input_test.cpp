// Bad input through the C interface: each gets its status and a detail, changes nothing
// and leaves the session usable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fpdrv/fpdrv.h"
#include "tests/api/api_session.h"

namespace fpdrv::testing {
namespace {

TEST(ApiBadInput, CallsThatCannotBeMadeAreRefusedWithAReason) {
  ApiSession s;
  ASSERT_EQ(s.start(), 0);
  const std::string mebibyte(1 << 20, 'x');
  // 0xC5 opens a two-byte UTF-8 sequence, and the text ends before the second byte.
  const std::string bad_utf8 = "ab\xC5";
  const std::string long_name(100, 'C');
  struct Case {
    const char* what;
    const char* name;
    std::vector<fpdrv_value> args;
    fpdrv_status status;
    const char* detail;  // a part of the detail text
  };
  // Built from null and then given a length by hand: 5 bytes are claimed with no memory behind
  // them.
  fpdrv_value null_text = fpdrv_text(nullptr);
  null_text.length = 5;
  // Starts as a well-formed number, so the kind is the one thing wrong with it.
  fpdrv_value strange_kind = fpdrv_number(1);
  strange_kind.kind = 7;
  const Case cases[] = {
      {"a null name", nullptr, {}, FPDRV_ERR_INVALID_ARGUMENT, "name is null"},
      {"no such function", "CFNOTHING", {}, FPDRV_ERR_UNKNOWN_FUNCTION, "CFNOTHING"},
      {"a name of 100 characters", long_name.c_str(), {}, FPDRV_ERR_UNKNOWN_FUNCTION, "so long"},
      {"a text of 1 MiB",
       "CFDSPTEXT",
       {fpdrv_text(mebibyte.c_str()), fpdrv_text("")},
       FPDRV_ERR_TEXT_TOO_LONG,
       "argument 1"},
      {"malformed UTF-8",
       "CFDSPTEXT",
       {fpdrv_text(""), fpdrv_text(bad_utf8.c_str())},
       FPDRV_ERR_BAD_TEXT,
       "argument 2: malformed UTF-8"},
      {"a character code page 852 lacks",
       "CFDSPTEXT",
       {fpdrv_text("5 €"), fpdrv_text("")},
       FPDRV_ERR_BAD_TEXT,
       "U+20AC"},
      {"a null text of 5 bytes",
       "CFDSPTEXT",
       {null_text, fpdrv_text("")},
       FPDRV_ERR_INVALID_ARGUMENT,
       "at null"},
      {"no such kind",
       "CFDSPTEXT",
       {strange_kind, fpdrv_text("")},
       FPDRV_ERR_INVALID_ARGUMENT,
       "kind 7"},
      {"65 arguments", "CFDSPTEXT", std::vector<fpdrv_value>(65, fpdrv_nil()),
       FPDRV_ERR_INVALID_ARGUMENT, "65 arguments"},
  };
  // Taken by value: the table is const, and the copy's args.data() points to values that are not.
  for (Case c : cases) {
    // 99 is a marker. Finding it again after the call shows that a refused call leaves the
    // caller's result alone.
    int result = 99;
    EXPECT_EQ(fpdrv_call(s.handle, c.name, c.args.data(), c.args.size(), &result), c.status)
        << c.what;
    EXPECT_EQ(result, 99) << c.what;
    EXPECT_NE(std::string(fpdrv_last_detail(s.handle)).find(c.detail), std::string::npos)
        << c.what << ": " << fpdrv_last_detail(s.handle);
  }
  // Nothing reached the driver: its last error is the session start's.
  EXPECT_EQ(s.call("CFERROR"), 0);
  // The last refused case left a detail about 65 arguments; the successful CFERROR call has
  // replaced it with an empty one.
  EXPECT_STREQ(fpdrv_last_detail(s.handle), "");

  // Here the name and the empty argument list are fine and the missing place for the result is the
  // reason. The call below has that place, but announces one argument at a null address.
  EXPECT_EQ(fpdrv_call(s.handle, "CFERROR", nullptr, 0, nullptr), FPDRV_ERR_INVALID_ARGUMENT);
  int result = 0;
  EXPECT_EQ(fpdrv_call(s.handle, "CFERROR", nullptr, 1, &result), FPDRV_ERR_INVALID_ARGUMENT);
}

// Tests both sides of the limit: a text of exactly FPDRV_MAX_TEXT_LENGTH bytes goes through and
// the call returns 0, while one byte more is refused before the driver's cutting could matter.
TEST(ApiBadInput, TheLongestTextIsTakenAndCutByTheDriver) {
  ApiSession s;
  ASSERT_EQ(s.start(), 0);
  const std::string longest(FPDRV_MAX_TEXT_LENGTH, 'a');
  EXPECT_EQ(s.call("CFDSPTEXT", {fpdrv_text(longest.c_str()), fpdrv_text("")}), 0);
  const std::string too_long(FPDRV_MAX_TEXT_LENGTH + 1, 'a');
  std::vector<fpdrv_value> args = {fpdrv_text(too_long.c_str()), fpdrv_text("")};
  int result = 0;
  EXPECT_EQ(fpdrv_call(s.handle, "CFDSPTEXT", args.data(), args.size(), &result),
            FPDRV_ERR_TEXT_TOO_LONG);
}

TEST(ApiBadInput, HandlesThatAreNotOpenSessions) {
  fpdrv_session* closed = nullptr;
  ASSERT_EQ(fpdrv_open_virtual(&closed, nullptr), FPDRV_OK);
  ASSERT_EQ(fpdrv_close(closed), FPDRV_OK);
  ApiSession other;  // opened after the close: never given the closed handle
  EXPECT_NE(other.handle, closed);

  int made_up_storage = 0;
  fpdrv_session* const made_up = reinterpret_cast<fpdrv_session*>(&made_up_storage);
  for (fpdrv_session* handle : {closed, made_up, static_cast<fpdrv_session*>(nullptr)}) {
    int result = 0;
    EXPECT_EQ(fpdrv_call(handle, "CFERROR", nullptr, 0, &result), FPDRV_ERR_BAD_SESSION);
    // Closing nothing is no error, as free(NULL); a dead or made-up handle is.
    EXPECT_EQ(fpdrv_close(handle), handle == nullptr ? FPDRV_OK : FPDRV_ERR_BAD_SESSION);
    EXPECT_EQ(fpdrv_printer_set_paper_out(handle, 1), FPDRV_ERR_BAD_SESSION);
    EXPECT_EQ(fpdrv_set_wire_callback(handle, nullptr, nullptr), FPDRV_ERR_BAD_SESSION);
    EXPECT_STREQ(fpdrv_last_detail(handle), "not an open session");
  }
  EXPECT_EQ(other.start(), 0);
}

TEST(ApiBadInput, OpeningWithBadOptions) {
  fpdrv_session* session = reinterpret_cast<fpdrv_session*>(1);
  EXPECT_EQ(fpdrv_open_virtual(nullptr, nullptr), FPDRV_ERR_INVALID_ARGUMENT);
  struct Case {
    const char* what;
    void (*spoil)(fpdrv_options&);
    const char* detail;
  };
  const Case cases[] = {
      {"no size", [](fpdrv_options& o) { o.size = 0; }, "use fpdrv_options_init"},
      {"COM5", [](fpdrv_options& o) { o.com_port = 5; }, "COM port 5 is not 1 to 4"},
      {"encoding 2", [](fpdrv_options& o) { o.text_encoding = 2; }, "text encoding 2"},
      {"clock in 2090",
       [](fpdrv_options& o) {
         o.set_printer_clock = 1;
         o.printer_clock = {2090, 1, 25, 14, 30};
       },
       "the printer clock 2090-01-25 14:30 is not a date and time from 1990 to 2089"},
      {"30 February",
       [](fpdrv_options& o) {
         o.set_printer_clock = 1;
         o.printer_clock = {2025, 2, 30, 14, 30};
       },
       "the printer clock 2025-02-30 14:30 is not"},
      {"PC time -1", [](fpdrv_options& o) { o.pc_time_of_day = -1; }, "PC time of day -1"},
      {"an empty recording path", [](fpdrv_options& o) { o.record_path = ""; },
       "the recording's path is empty"},
  };
  for (const Case& c : cases) {
    fpdrv_options options = test_options();
    c.spoil(options);
    EXPECT_EQ(fpdrv_open_virtual(&session, &options), FPDRV_ERR_INVALID_ARGUMENT) << c.what;
    EXPECT_EQ(session, nullptr) << c.what;
    EXPECT_THAT(fpdrv_open_detail(), ::testing::HasSubstr(c.detail)) << c.what;
  }
}

// Options of the size before record_path was added are taken (without a recording); a
// replay is refused without a path, with a printer clock, and for a file that is no
// recording, its detail naming the file and the line.
TEST(ApiBadInput, OlderOptionsAndReplaysThatCannotBeOpened) {
  fpdrv_options older = test_options();
  older.record_path = "/nonexistent/never-written.rec";  // beyond the size: not read
  older.size = offsetof(fpdrv_options, record_path);
  fpdrv_session* session = nullptr;
  ASSERT_EQ(fpdrv_open_virtual(&session, &older), FPDRV_OK) << fpdrv_open_detail();
  char text[8] = "x";
  EXPECT_EQ(fpdrv_replay_check(session, 0, text, sizeof text), FPDRV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(fpdrv_close(session), FPDRV_OK);

  fpdrv_options with_clock = test_options();
  const struct {
    const char* path;
    const fpdrv_options* options;
    fpdrv_status status;
    const char* detail;
  } cases[] = {
      {nullptr, nullptr, FPDRV_ERR_INVALID_ARGUMENT, "the recording's path is empty"},
      {"", nullptr, FPDRV_ERR_INVALID_ARGUMENT, "the recording's path is empty"},
      {"/dev/null", &with_clock, FPDRV_ERR_INVALID_ARGUMENT, "no virtual printer"},
      {"/nonexistent.rec", nullptr, FPDRV_ERR_RECORDING, "/nonexistent.rec: cannot open"},
      {"/dev/null", nullptr, FPDRV_ERR_RECORDING, "/dev/null: empty: not a recording"},
  };
  for (const auto& c : cases) {
    session = reinterpret_cast<fpdrv_session*>(1);
    EXPECT_EQ(fpdrv_open_replay(&session, c.path, c.options), c.status) << c.detail;
    EXPECT_EQ(session, nullptr) << c.detail;
    EXPECT_NE(std::string(fpdrv_open_detail()).find(c.detail), std::string::npos)
        << fpdrv_open_detail();
  }
}

// A replay recorded to its own recording (by its name or a link to it) is refused before
// the file is touched. (Links: not on Windows.)
#if !defined(_WIN32)
TEST(ApiBadInput, AReplayIsNotRecordedOverItsRecording) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / "fpdrv-api-self-record";
  std::filesystem::create_directories(folder);
  const std::string recording = (folder / "day.rec").string();
  const std::string link = (folder / "link.rec").string();
  {
    fpdrv_options options = test_options();
    options.record_path = recording.c_str();
    ApiSession s(options);
    EXPECT_EQ(s.start(), 0);
  }
  const auto contents = [&] {
    std::ifstream file(recording);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const std::string recorded = contents();
  ASSERT_NE(recorded.find("\nend "), std::string::npos);
  std::filesystem::remove(link);
  std::filesystem::create_symlink("day.rec", link);
  for (const std::string& record_to : {recording, link}) {
    fpdrv_options options;
    fpdrv_options_init(&options);
    options.record_path = record_to.c_str();
    fpdrv_session* session = nullptr;
    EXPECT_EQ(fpdrv_open_replay(&session, recording.c_str(), &options), FPDRV_ERR_RECORDING);
    EXPECT_EQ(session, nullptr);
    EXPECT_NE(std::string(fpdrv_open_detail()).find("cannot be recorded over"), std::string::npos)
        << fpdrv_open_detail();
    EXPECT_EQ(contents(), recorded) << record_to;
  }
  std::filesystem::remove_all(folder);
}
#endif

// A recording that cannot be written in full (a full disk) is told at the call during
// which it failed, once: the call was made and its result stands. (Linux's /dev/full.)
#if !defined(_WIN32)
TEST(ApiBadInput, ARecordingThatCannotBeWrittenIsReported) {
  fpdrv_options options = test_options();
  options.record_path = "/dev/full";
  ApiSession s(options);
  std::vector<fpdrv_value> time = {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_number(0))};
  int result = 99;
  EXPECT_EQ(fpdrv_call(s.handle, "CFGETTIME", time.data(), time.size(), &result),
            FPDRV_ERR_RECORDING);
  EXPECT_EQ(result, -1);  // no session started: the driver's own answer
  EXPECT_NE(std::string(fpdrv_last_detail(s.handle)).find("/dev/full was not written in full"),
            std::string::npos)
      << fpdrv_last_detail(s.handle);
  EXPECT_EQ(s.start(), 0);  // told once; the session goes on
}
#endif

// A wire callback that calls into its own session is refused, as is closing the session
// from there; the call in progress goes on unharmed.
TEST(ApiBadInput, CallingBackIntoTheSessionFromItsCallback) {
  ApiSession s;
  struct Probe {
    fpdrv_session* session;
    // Both start as FPDRV_OK, so finding FPDRV_ERR_BUSY later also proves that the callback ran.
    fpdrv_status call = FPDRV_OK;
    fpdrv_status close = FPDRV_OK;
  } probe{s.handle};
  // Captures nothing, so that it converts to a plain function pointer; the probe arrives through
  // context. Each call overwrites both statuses, and the test sees those of the last one.
  const auto on_byte = [](void* context, int, std::uint8_t, std::int64_t) {
    auto& p = *static_cast<Probe*>(context);
    int result = 0;
    p.call = fpdrv_call(p.session, "CFERROR", nullptr, 0, &result);
    p.close = fpdrv_close(p.session);
  };
  ASSERT_EQ(fpdrv_set_wire_callback(s.handle, on_byte, &probe), FPDRV_OK);
  EXPECT_EQ(s.start(), 0);
  EXPECT_EQ(probe.call, FPDRV_ERR_BUSY);
  EXPECT_EQ(probe.close, FPDRV_ERR_BUSY);
  // The probe is destroyed before s, so the callback is removed while its context still exists.
  ASSERT_EQ(fpdrv_set_wire_callback(s.handle, nullptr, nullptr), FPDRV_OK);
  EXPECT_EQ(s.call("CFERROR"), 0);
}

// A refused call answers -2 (CFERROR 0x303) as to any host program, and the detail says
// which argument and why, in the words of the console's note; an accepted call leaves it
// empty, even right after a refused one.
TEST(ApiBadInput, ARefusedCallSaysWhichArgumentAndWhy) {
  struct Case {
    const char* name;
    std::vector<fpdrv_value> args;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"CFGETTIME",
       {fpdrv_ref(fpdrv_number(0))},
       "CFGETTIME(@number, @number): takes 2 arguments, got 1"},
      {"CFGETTIME",
       {fpdrv_number(0), fpdrv_ref(fpdrv_number(0))},
       "CFGETTIME(@number, @number): argument 1 is not by reference"},
      {"CFGETTIME",
       {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_nil())},
       "CFGETTIME(@number, @number): argument 2 holds NIL, not a number"},
      {"CFBEGINTIC", {fpdrv_text("0")}, "CFBEGINTIC(number): argument 1 is a text, not a number"},
      {"CFBEGINTIC",
       {fpdrv_logical(1)},
       "CFBEGINTIC(number): argument 1 is a logical, not a number"},
      {"CFDEFPOS",
       {fpdrv_number(1), fpdrv_number(7), fpdrv_number(3)},
       "CFDEFPOS(number, number, text): argument 3 is a number, not a text"},
  };
  ApiSession s;
  for (const Case& c : cases) {
    EXPECT_EQ(s.call(c.name, c.args), -2) << c.detail;
    EXPECT_STREQ(fpdrv_last_detail(s.handle), c.detail);
    EXPECT_EQ(s.call("CFERROR"), FPDRV_CFE_OUT_OF_RANGE) << c.detail;
    EXPECT_STREQ(fpdrv_last_detail(s.handle), "");
  }
}

}  // namespace
}  // namespace fpdrv::testing
