// The recording format: what is written reads back as it was (runs of polls folded and
// unfolded), the recorder groups a line's bytes into bursts, and a file cut short or
// edited badly is refused naming its line.
#include "recording/recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording/recorder.h"

namespace fpdrv::recording {
namespace {

using emu::LineDirection;
using emu::LineEventKind;
using Bytes = std::vector<std::uint8_t>;

// The format marks these two with > for bytes sent to the peer and < for bytes received from it,
// as the expected texts below show.
constexpr LineDirection kOut = LineDirection::to_peer;
constexpr LineDirection kIn = LineDirection::from_peer;

// What a body line stands for, without the line it was read from.
struct Entry {
  // Selects which of the fields below carry meaning: a burst uses bytes, an event uses event, byte
  // and reason. Direction and time belong to both.
  bool is_event = false;
  LineDirection direction = kOut;
  emu::Nanos at = 0;
  Bytes bytes;
  LineEventKind event = LineEventKind::cts_high;
  std::uint8_t byte = 0;
  std::string reason;
  // Compares every field, including those the kind of entry doesn't use. An entry read back is
  // therefore equal only if its unused fields hold the same fillers that burst() and event() put
  // there.
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Fills the event fields with the same values as Entry's defaults, so that comparison with a burst
// read back depends on direction, time and bytes alone.
Entry burst(LineDirection direction, emu::Nanos at, Bytes bytes) {
  return {false, direction, at, std::move(bytes), LineEventKind::cts_high, 0, {}};
}
// Direction defaults to incoming, since most line events here are seen on that side. It takes part
// in the comparison, so an event on outgoing data has to pass kOut explicitly.
Entry event(LineEventKind kind, emu::Nanos at, std::uint8_t byte = 0, LineDirection direction = kIn,
            std::string reason = {}) {
  return {true, direction, at, {}, kind, byte, std::move(reason)};
}

// The line setting appears in the text as "19200 7O2": speed, data bits, the parity's letter, stop
// bits.
Header test_header() {
  Header header;
  header.fpdrv_version = "9.9.9";
  header.line = {19200, 7, emu::Parity::odd, 2};
  header.source = "virtual printer";
  header.printer = {"clock 2025-01-25 14:30", "setting paper out"};
  header.pc_time = "09:15:00";
  header.start = "2027-01-03 05:00:00";
  return header;
}

// Entries must come in time order, because the reader refuses a time that goes backwards.
std::string written(const std::vector<Entry>& entries, emu::Nanos end) {
  std::ostringstream out;
  Writer writer(out, test_header());
  for (const Entry& entry : entries) {
    if (entry.is_event) {
      writer.event({entry.event, entry.direction, entry.byte, entry.at, entry.reason});
    } else {
      writer.burst(entry.direction, entry.at, entry.bytes);
    }
  }
  // Writes the end line. Without it the reader takes the text for a recording that was cut short,
  // so the text is collected only afterwards.
  writer.finish(end);
  return out.str();
}

// Sees the items after the reader has unfolded the repeats, so a folded run yields as many entries
// as were written.
std::vector<Entry> entries_of(const Recording& recording) {
  std::vector<Entry> entries;
  for (const Item& item : recording.items) {
    entries.push_back(
        {item.is_event, item.direction, item.at, item.bytes, item.event, item.byte, item.reason});
  }
  return entries;
}

// Matches only at the very start of a line. Callers pass "repeat " with its space so that just the
// repeat lines count.
std::size_t count_lines_starting(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) count += line.starts_with(start) ? 1 : 0;
  return count;
}

// A poll and its answer, `times` times, `period` apart from `from` on.
void add_polls(std::vector<Entry>& entries, emu::Nanos from, int times, emu::Nanos period,
               Bytes answer = {0x06, 0x00}) {
  for (int i = 0; i < times; ++i) {
    entries.push_back(burst(kOut, from + i * period, {0x1B, 0x55}));
    // The answer starts 3,297,666 ns after its command, so the period has to be longer than that
    // to keep the entries in time order.
    entries.push_back(burst(kIn, from + i * period + 3'297'666, answer));
  }
}

// Each case goes through the writer, has its repeat lines counted in the text, and is then read
// back and compared entry by entry. The count shows that folding took place, the comparison that
// unfolding restores every time and byte exactly.
TEST(RecordingFormat, WhatIsWrittenReadsBackAsItWas) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::size_t repeat_lines;  // how many runs were folded
  };
  std::vector<Case> cases;
  {
    std::vector<Entry> entries = {
        event(LineEventKind::cts_high, 0), event(LineEventKind::dsr_high, 0),
        burst(kOut, 1'176'833, {0x1B, 0x5B}), burst(kIn, 4'474'499, {0x06, 0x23})};
    // The pair before this run has other bytes and so stays outside it. The last of the 500
    // commands is at 10,000,000 + 499 * 5,627,332 = 2,818,038,668 ns, which a reader must reach
    // exactly from the start and the period.
    add_polls(entries, 10'000'000, 500, 5'627'332);
    cases.push_back({"a run of 500 polls is one repeat line", entries, 1});
  }
  {
    std::vector<Entry> entries;
    // Commands at 0, 5,000,000 and 10,000,000 ns. The next would be due at 15,000,000, so the
    // following run, starting at 15,000,001, can't be joined to this one.
    add_polls(entries, 0, 3, 5'000'000);
    add_polls(entries, 15'000'001, 3, 5'000'000);                // a period one nanosecond longer
    add_polls(entries, 31'000'000, 2, 5'000'000, {0x06, 0x01});  // another answer
    cases.push_back({"runs broken by a nanosecond or another byte stay apart", entries, 3});
  }
  {
    std::vector<Entry> entries;
    // Commands at 0 and 5,000,000 ns. The polls after the event go on at 10,000,000, exactly in
    // step, so nothing but the event separates the two runs. The event shares its time with the
    // next command, so equal times must be accepted and their order kept.
    add_polls(entries, 0, 2, 5'000'000);
    entries.push_back(event(LineEventKind::cts_low, 10'000'000));
    add_polls(entries, 10'000'000, 2, 5'000'000);
    entries.push_back(event(LineEventKind::parity_error, 21'000'000, 0x06));
    entries.push_back(event(LineEventKind::framing_error, 22'000'000, 0x1B, kOut));
    entries.push_back(event(LineEventKind::device_lost, 23'000'000, 0, kIn,
                            "hang-up (unplugged, or its other end closed)"));
    cases.push_back({"events end a run and keep their details", entries, 2});
  }
  for (const Case& c : cases) {
    // The end has an odd number of nanoseconds, to show that the end line keeps them as well.
    const std::string text = written(c.entries, 900'000'000'123);
    EXPECT_EQ(count_lines_starting(text, "repeat "), c.repeat_lines) << c.name << "\n" << text;
    std::istringstream in(text);
    std::string error;
    const auto recording = read_recording(in, "test.rec", error);
    // Fatal, because the checks after it dereference the recording.
    ASSERT_TRUE(recording) << c.name << ": " << error << "\n" << text;
    EXPECT_EQ(entries_of(*recording), c.entries) << c.name << "\n" << text;
    EXPECT_EQ(recording->end, 900'000'000'123) << c.name;
    const Header& header = recording->header;
    EXPECT_EQ(header.fpdrv_version, "9.9.9");
    EXPECT_EQ(header.line, test_header().line);
    EXPECT_EQ(header.printer, test_header().printer);
    EXPECT_EQ(header.pc_time, "09:15:00");
    EXPECT_EQ(header.start, "2027-01-03 05:00:00");
  }
}

TEST(RecordingFormat, LinesReadAsTheTraceShowsThem) {
  const std::string text =
      written({burst(kOut, 541'234'125, {0x1B, 0x35}), burst(kIn, 552'692'500, {0x15}),
               event(LineEventKind::parity_error, 560'000'000, 0x06),
               event(LineEventKind::device_lost, 600'000'000, 0, kIn, "gone\nfor good")},
              600'000'000);
  // Times are in microseconds with three decimals, so 541,234,125 ns reads 541234.125 and no
  // nanosecond is lost. On a burst, the text after the semicolon is a note on its bytes; on an
  // event line the semicolon follows the time directly.
  EXPECT_NE(text.find("\n    541234.125 > 1B 35  ; clock\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    552692.500 < 15  ; refused\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    560000.000 ; parity error on 06\n"), std::string::npos) << text;
  // The newline in the reason was written as a space. Left in place it would split the event over
  // two lines.
  EXPECT_NE(text.find("; device gone: gone for good\n"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("fpdrv-recording 1\nfpdrv 9.9.9\nline 19200 7O2\n")) << text;
}

// A reason read from a file is one the writer would write: a carriage return inside it
// (a file edited elsewhere, or damaged) reads as a space, so writing it back and reading
// again gives the same recording.
TEST(RecordingFormat, AReasonWithALineBreakInsideReadsBackTheSame) {
  std::string text = written({}, 1'000'000);
  const std::string end_line = "end ";
  // Goes in before the first "end " in the text, which must be the end line, so no value in
  // test_header() may contain that text. At 500 microseconds the event lies before the end at
  // 1,000.
  text.insert(text.find(end_line), "    500.000 ; device gone: cable\rpulled\n");
  std::istringstream in(text);
  std::string error;
  const auto first = read_recording(in, "test.rec", error);
  ASSERT_TRUE(first) << error << "\n" << text;
  ASSERT_EQ(first->items.size(), 1u);
  EXPECT_EQ(first->items[0].reason, "cable pulled");
  std::vector<Entry> entries = entries_of(*first);
  std::istringstream again_in(written(entries, first->end));
  const auto again = read_recording(again_in, "again.rec", error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(entries_of(*again), entries);
}

// A recorder of a line: bytes within a byte time (and its slack) of each other are one
// burst; a turn, a longer gap or an event starts another.
TEST(Recorder, GroupsBytesIntoBurstsAsTheyPass) {
  // A writable array, since mkstemp puts the actual name in place of the X characters. The
  // descriptor is closed at once because the recorder opens the file by its path.
  char path[] = "/tmp/fpdrv-recorder-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  Header header;
  header.line = emu::LineFormat{};
  const emu::Nanos byte = header.line.byte_time();
  {
    // With B for the byte time and S for the slack, the bytes come at B, 2B+S, 3B+S and 4B+2S+1.
    // The gaps are B+S, the longest that still joins, then B with a change of direction, then
    // B+S+1, one nanosecond too long. The event at 5B is in order only while 2S+1 is at most B.
    Recorder recorder(path, header, kVirtualTimeSlack);
    recorder.on_byte(kOut, 0x1B, byte);
    recorder.on_byte(kOut, 0x35, 2 * byte + kVirtualTimeSlack);  // late by the slack: still one
    recorder.on_byte(kIn, 0x06, 3 * byte + kVirtualTimeSlack);   // a turn
    recorder.on_byte(kIn, 0x07, 4 * byte + 2 * kVirtualTimeSlack + 1);  // a gap
    recorder.on_event({LineEventKind::cts_low, kIn, 0, 5 * byte});
    recorder.on_byte(kIn, 0x08, 6 * byte);
    recorder.finish(10 * byte);
    EXPECT_FALSE(recorder.failure());
  }
  std::string error;
  const auto recording = read_recording_file(path, error);
  // Removed before the first assertion on the result, so a failed read leaves no file behind.
  std::remove(path);
  ASSERT_TRUE(recording) << error;
  // A burst has the time of its first byte: the first one is at B although its second byte came at
  // 2B+S.
  const std::vector<Entry> expected = {
      burst(kOut, byte, {0x1B, 0x35}), burst(kIn, 3 * byte + kVirtualTimeSlack, {0x06}),
      burst(kIn, 4 * byte + 2 * kVirtualTimeSlack + 1, {0x07}),
      event(LineEventKind::cts_low, 5 * byte), burst(kIn, 6 * byte, {0x08})};
  EXPECT_EQ(entries_of(*recording), expected);
  EXPECT_EQ(recording->end, 10 * byte);
  EXPECT_FALSE(recording->header.fpdrv_version.empty());  // the recorder names itself
}

TEST(Recorder, AFileThatCannotBeWrittenIsAnError) {
  try {
    // The constructor itself has to throw, so a bad path is known before any byte is recorded.
    Recorder recorder("/nonexistent/folder/x.rec", Header{}, kVirtualTimeSlack);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("cannot write /nonexistent/folder/x.rec"),
              std::string::npos)
        << error.what();
  }
}

// Every way a file can be cut short or edited badly is refused, naming its line.
TEST(RecordingFormat, ABadFileIsRefusedNamingItsLine) {
  const std::string head = "fpdrv-recording 1\nfpdrv 0.1.0\nline 9600 8E1\n";
  // The pair spans 3,000 microseconds, from 1,000 to 4,000. Cases below sit on that limit: a
  // repeat every 3000.000 is refused as no longer than the pair, and an end at 4000.000 is
  // accepted while 3000.000 is too early.
  const std::string poll = "   1000.000 > 1B 55\n   4000.000 < 06 00\n";
  // Each text should break one rule only, or an earlier check may answer first. For example,
  // 900,000 repeats of two bursts make about 1.8 million entries, under the limit of 2,000,000, so
  // that case gets as far as the check on the latest time; 3,000,000 repeats fail on the count.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "test.rec: empty: not a recording"},
      {"# a trace\n> 1B 55\n", "test.rec:1: not an fpdrv recording"},
      {"fpdrv-recording 2\n", "test.rec:1: recording format 2 is not known"},
      {"fpdrv-recording 1\nfpdrv 0.1.0\n" + poll, "test.rec:3: the header has no line setting"},
      {"fpdrv-recording 1\nline 9600 8X1\n", "test.rec:2: expected the line's settings"},
      {head + "colour blue\n", "test.rec:4: unknown header line \"colour\""},
      {head + poll + "line 9600 8E1\n", "test.rec:6: a header line among the bursts"},
      {head + "   1000.000 > 1B 5G\n", "test.rec:4: expected a byte in hex (1B), got \"5G\""},
      {head + "   1000.000 >\n", "test.rec:4: a burst without bytes"},
      {head + "   1000.0000 > 1B\n", "test.rec:4: expected a time in microseconds"},
      {head + "   2000.000 > 1B\n   1999.999 < 06\n", "test.rec:5: time 1999.999 is before"},
      {head + "   1000.000 = 1B\n", "test.rec:4: expected >, < or ; after the time"},
      {head + "   1000.000 ; CTS sideways\n", "test.rec:4: unknown line event \"CTS sideways\""},
      {head + "   1000.000 > 1B\nrepeat 3 every 10.000\n", "test.rec:5: a repeat needs two bursts"},
      {head + poll + "repeat 3 every 3000.000\n",
       "test.rec:6: a repeat's period must be longer than the pair"},
      {head + poll + "repeat three every 3000.000\n", "test.rec:6: expected \"repeat N every"},
      {head + poll + "repeat 3000000 every 5000.000\n",
       "test.rec:6: the recording unfolds to more than 2000000 bursts and events"},
      {head + poll + "repeat 900000 every 99999999999999.000\n",
       "test.rec:6: the repeats run past the latest time"},
      {head + "99999999999999999999.000 > 1B\n", "test.rec:4: expected a time in microseconds"},
      {head + poll, "test.rec:5: the recording has no end line: it was cut short"},
      {head + poll + "   5000.000 > 1B 5", "test.rec:6: the file ends inside this line"},
      {head + poll + "end 4000.000\n   5000.000 > 1B\n", "test.rec:7: text after the end line"},
      {head + poll + "end 3000.000\n", "test.rec:6: the end is before the line above"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    std::string error;
    EXPECT_FALSE(read_recording(in, "test.rec", error)) << c.text;
    // Compares only the beginning, so the table can leave out the rest of a message, but the file
    // name and line number must match.
    EXPECT_TRUE(error.starts_with(c.error)) << "got: " << error << "\nfor:\n" << c.text;
  }
  std::string error;
  // A file that can't be opened has no line to name, so the message gives the path alone.
  EXPECT_FALSE(read_recording_file("/nonexistent.rec", error));
  EXPECT_TRUE(error.starts_with("/nonexistent.rec: cannot open")) << error;
}

}  // namespace
}  // namespace fpdrv::recording
