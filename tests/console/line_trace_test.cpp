/*
 * Checks the trace of the serial dialogue between a computer and a receipt printer at three
 * levels: the formatting functions alone, the decoder fed whole bursts, and the live trace fed
 * single bytes at made-up times. The live tests use a small fixture whose output stream and clock
 * are plain members, so no test waits for real time. Bytes and line events bring their own times,
 * while flushes and host call marks take theirs from the fixture's clock. A burst is written only
 * once something ends it, so the tests flush or switch the output before they read the text.
 */
#include "console/line_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_host.h"

namespace fpdrv::console {
namespace {

using emu::kMicrosecond;
using emu::kMillisecond;
using emu::LineDirection;
using Bytes = std::vector<std::uint8_t>;

// 8E1 puts 11 bits on the line for each byte: start, eight data, parity and stop. 11 / 9600 s is
// 1145.8 microseconds, rounded up here. The expected times further down (2.146, 3.292, 15998.854)
// are built on this value and change with it.
constexpr emu::Nanos kByteTime = 1146 * kMicrosecond;  // 9600 8E1

// The formatter appends to the string it is given, so each call starts from an empty one and
// returns one burst's text alone.
std::string burst(TraceForm form, LineDirection direction, const Bytes& bytes, emu::Nanos at) {
  std::string out;
  format_burst(form, direction, bytes, at, out);
  return out;
}

TEST(LineTraceFormat, OneBurstInEachForm) {
  // The time is that of the burst's first byte, in nanoseconds. The plain form leaves it out; the
  // timed form cuts it to microseconds, so 541'640'123 shows as 541.640 ms and 7 as 0.000 ms. A
  // row holds 16 bytes, and a short row is padded so that the text column stays in place. An empty
  // burst gives no line at all, not even the arrow.
  const struct {
    TraceForm form;
    LineDirection direction;
    Bytes bytes;
    emu::Nanos at;
    const char* text;
  } cases[] = {
      {TraceForm::plain, LineDirection::to_peer, {0x1B, 0x35}, 0, "> 1B 35  ; clock\n"},
      {TraceForm::plain, LineDirection::from_peer, {0x15}, 0, "< 15  ; refused\n"},
      {TraceForm::plain, LineDirection::from_peer, {0x06, 0xAB}, 0, "< 06 AB\n"},
      // ESC and a byte that names no command, and an ESC alone, carry no name.
      {TraceForm::plain, LineDirection::to_peer, {0x1B, 0x01}, 0, "> 1B 01\n"},
      {TraceForm::plain, LineDirection::to_peer, {0x1B}, 0, "> 1B\n"},
      {TraceForm::plain, LineDirection::to_peer, {}, 0, ""},
      // A command after the last argument of the one before, in one burst, is named too.
      {TraceForm::plain,
       LineDirection::to_peer,
       {0x30, 0x37, 0x1B, 0x24},
       0,
       "> 30 37 1B 24  ; receipt close\n"},
      {TraceForm::plain,
       LineDirection::to_peer,
       {0x1B, 0x35, 0x1B, 0x01, 0x1B, 0x24},
       0,
       "> 1B 35 1B 01 1B 24  ; clock, receipt close\n"},
      // From the printer only a NAK that starts the burst is a refusal.
      {TraceForm::plain, LineDirection::from_peer, {0x06, 0x15}, 0, "< 06 15\n"},
      {TraceForm::timed,
       LineDirection::to_peer,
       {0x1B, 0x35},
       541'640'123,
       "     541.640 ms  > 1B 35                                            |.5|  ; clock\n"},
      // Code page 852 letters as UTF-8; control bytes, DEL and 0xFF as dots.
      {TraceForm::timed,
       LineDirection::from_peer,
       {0xA5, 0x41, 0x7F, 0x0A, 0xFF},
       7,
       "       0.000 ms  < A5 41 7F 0A FF                                   |ąA...|\n"},
      // Seventeen bytes: a second row without a time.
      {TraceForm::timed,
       LineDirection::to_peer,
       {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F', 'G'},
       12 * kMillisecond,
       "      12.000 ms  > 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  |0123456789ABCDEF|\n"
       "                 > 47                                               |G|\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(burst(c.form, c.direction, c.bytes, c.at), c.text) << c.text;
  }
  // The silence is given in whole milliseconds, cut and not rounded: 4957 ms and 999 ns print as
  // 4957. The line has no arrow, since no side sent anything.
  std::string out;
  format_no_answer(5583 * kMillisecond, 4957 * kMillisecond + 999, out);
  EXPECT_EQ(out, "    5583.000 ms    no answer after 4957 ms\n");
}

// A little line: bytes at given times, the trace's clock at the end.
struct TracedLine {
  // The trace writes into this stream for as long as it lives. Members are built in the order they
  // are declared, so the stream and the clock value have to stay above the trace.
  std::ostringstream out;
  // Set by hand and never moved by the bytes sent. A test that cares about the time of a flush or
  // a call mark sets it first.
  emu::Nanos now = 0;
  // The clock function captures the address of this object, so a copied or moved fixture would go
  // on reading the old object's time. Build it in place and leave it there.
  LineTrace trace{out, kByteTime, BurstSlack{}, [this] { return now; }};

  // Spaces the bytes exactly one byte time apart, as on a line without pauses: two bytes from 0
  // arrive at 0 and 1.146 ms. Such bytes stay in one burst, so a test that wants a gap makes a
  // second call with a later start.
  void bytes(LineDirection direction, const Bytes& data, emu::Nanos first_at) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      trace.on_byte(direction, data[i], first_at + static_cast<emu::Nanos>(i) * kByteTime);
    }
  }
};

TEST(LineTrace, BurstsEndAtATurnAGapOrAFlush) {
  TracedLine line;
  line.trace.set_enabled(true);
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 0);
  line.bytes(LineDirection::from_peer, {0x06, 0x02}, 3 * kMillisecond);
  // Back to back, then a gap of one byte time and more: two bursts.
  line.bytes(LineDirection::to_peer, {0x01, 0x02}, 10 * kMillisecond);
  // The byte before this one came at 10 ms plus one byte time, so the distance is two byte times:
  // one for the byte itself and one of silence. That silence is what splits the burst.
  line.bytes(LineDirection::to_peer, {0x03}, 10 * kMillisecond + 3 * kByteTime);
  // Nothing follows the last burst to end it, so without the flush its line would be absent.
  line.trace.flush();
  EXPECT_EQ(line.out.str(), "> 1B 35  ; clock\n< 06 02\n> 01 02\n> 03\n");
}

// Follows one trace through four waits: answered, ended by the next command, ended by a flush, and
// never begun. The wait counts from the command's last byte. For the second, that byte comes at
// 10001.146 ms and the wait ends at 15998.854, one byte time before the next command's 16000; the
// difference, 5997.708, prints as 5997.
TEST(LineTrace, TimedFormReportsACommandLeftWithoutAnAnswer) {
  TracedLine line;
  line.trace.set_form(TraceForm::timed);
  line.trace.set_enabled(true);
  // Answered: nothing to report, however long the wait after it.
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, kMillisecond);
  // One acknowledgement byte is enough to end the wait, so the flush almost nine seconds later
  // reports no silence.
  line.bytes(LineDirection::from_peer, {0x06}, 4 * kMillisecond);
  line.now = 9000 * kMillisecond;
  line.trace.flush();
  // Not answered, and the computer's next command ends the wait.
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 10'000 * kMillisecond);
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 16'000 * kMillisecond);
  // Not answered, and the wait ends at the flush; under the limit it is no silence yet.
  line.now = 16'500 * kMillisecond;
  // Only 498.854 ms have passed since the command's last byte. This flush writes the burst but
  // must keep the wait running, because the next one at 21000 ms still counts from 16001.146 and
  // reports 4998 ms.
  line.trace.flush();
  line.now = 21'000 * kMillisecond;
  line.trace.flush();
  line.trace.flush();  // reported once
  // Bytes that are not a command expect no answer (the end of a display text).
  line.bytes(LineDirection::to_peer, {0x20, 0x1B, 0x53}, 22'000 * kMillisecond);
  // Eight seconds of silence would be well over the limit after a command. The burst starts with
  // 0x20 and not with ESC, so no wait was begun, although ESC 0x53 stands inside it.
  line.now = 30'000 * kMillisecond;
  line.trace.flush();
  const std::string text = line.out.str();
  EXPECT_EQ(text,
            "       1.000 ms  > 1B 35                                            |.5|  ; clock\n"
            "       4.000 ms  < 06                                               |.|\n"
            "   10000.000 ms  > 1B 35                                            |.5|  ; clock\n"
            "   15998.854 ms    no answer after 5997 ms\n"
            "   16000.000 ms  > 1B 35                                            |.5|  ; clock\n"
            "   21000.000 ms    no answer after 4998 ms\n"
            "   22000.000 ms  > 20 1B 53                                         | .S|\n");
}

// Line events end the burst in progress and show in the timed form and in a file; the
// plain trace on the console's own stream stays as scripts compare it.
TEST(LineTrace, EventsShowInTheRicherFormsOnly) {
  // Runs the same bytes and events through a fresh trace and returns what was written, from the
  // stream if the file name is empty and from the file otherwise.
  const auto traced = [](TraceForm form, const std::string& file) {
    TracedLine line;
    line.trace.set_form(form);
    line.trace.set_enabled(true);
    if (!file.empty()) {
      // The result holds an error message on failure and is empty on success, hence the check for
      // false.
      EXPECT_FALSE(line.trace.write_to_file(file));
    }
    line.bytes(LineDirection::from_peer, {0x06, 0x02}, kMillisecond);
    // Carries the same time as the byte 0x02 but is passed in after it, so its line follows that
    // byte.
    line.trace.on_event("parity error on 02", kMillisecond + kByteTime);
    // This byte comes one byte time after 0x02, with no pause between them. Only the event can
    // split the burst here, and the plain stream, which shows no events, keeps 06 02 03 on one
    // line.
    line.bytes(LineDirection::from_peer, {0x03}, kMillisecond + 2 * kByteTime);
    line.trace.on_event("CTS low", 5 * kMillisecond);
    line.trace.flush();
    // Leaves the file before it is opened for reading below, so that its text is complete.
    line.trace.write_to_stream();
    if (file.empty()) return line.out.str();
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(traced(TraceForm::plain, ""), "< 06 02 03\n");
  EXPECT_EQ(traced(TraceForm::plain, ::testing::TempDir() + "events.trace"),
            "< 06 02\n; parity error on 02\n< 03\n; CTS low\n");
  EXPECT_EQ(traced(TraceForm::timed, ""),
            "       1.000 ms  < 06 02                                            |..|\n"
            "       2.146 ms  ; parity error on 02\n"
            "       3.292 ms  < 03                                               |.|\n"
            "       5.000 ms  ; CTS low\n");
}

// Switching the output ends the burst in progress and writes it to the old target. The command is
// still pending when the trace goes back to the stream, yet it must land in the file, and only the
// later answer in the stream.
TEST(LineTrace, WritesToAFileAndBack) {
  const std::string path = ::testing::TempDir() + "line_trace_test.trace";
  TracedLine line;
  line.trace.set_enabled(true);
  ASSERT_FALSE(line.trace.write_to_file(path).has_value());
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 0);
  line.trace.write_to_stream();
  line.bytes(LineDirection::from_peer, {0x06}, kMillisecond);
  line.trace.flush();
  std::ifstream file(path);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), "> 1B 35  ; clock\n");
  EXPECT_EQ(line.out.str(), "< 06\n");
  std::remove(path.c_str());

  // A folder that does not exist makes the opening fail. The failure comes back as text and not as
  // an exception, and only the part that names the path is compared.
  const auto error = line.trace.write_to_file("/nonexistent-folder/x.trace");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("cannot write /nonexistent-folder/x.trace"), std::string::npos);
}

// A new trace is off until it is enabled. Bytes that arrive before that leave nothing behind for a
// later flush to write.
TEST(LineTrace, NothingWhileDisabled) {
  TracedLine line;
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 0);
  line.trace.flush();
  EXPECT_EQ(line.out.str(), "");
}

// One call of CFGETTIME and a line event on a traced line, in each form: the markers and
// the event appear in the timed form and in a file, never in the plain form on the
// console's output.
TEST(LineTrace, MarksHostCallsInTheRicherFormsOnly) {
  const std::string path = ::testing::TempDir() + "line_trace_calls.trace";
  const struct {
    TraceForm form;
    bool to_file;
    bool wall_clock;
    const char* text;
  } cases[] = {
      {TraceForm::plain, false, false, "> 1B 35  ; clock\n< 06\n"},
      {TraceForm::plain, true, false,
       "; call CFGETTIME(@0, @0)\n> 1B 35  ; clock\n< 06\n; CFGETTIME(@14, @30) = 0, CFERROR 0\n"
       "; CTS low\n"},
      {TraceForm::timed, false, false,
       "       0.000 ms  ; call CFGETTIME(@0, @0)\n"
       "       0.000 ms  > 1B 35                                            |.5|  ; clock\n"
       "       3.000 ms  < 06                                               |.|\n"
       "       5.000 ms  ; CFGETTIME(@14, @30) = 0, CFERROR 0\n"
       "       7.000 ms  ; CTS low\n"},
      // Every line of the wall-clock form carries the time of day, line events too.
      {TraceForm::timed, false, true,
       "14:30:00.000000  ; call CFGETTIME(@0, @0)\n"
       "14:30:00.000000  > 1B 35                                            |.5|  ; clock\n"
       "14:30:00.003000  < 06                                               |.|\n"
       "14:30:00.005000  ; CFGETTIME(@14, @30) = 0, CFERROR 0\n"
       "14:30:00.007000  ; CTS low\n"},
  };
  for (const auto& c : cases) {
    TracedLine line;
    line.trace.set_enabled(true);
    line.trace.set_form(c.form);
    if (c.wall_clock) {
      // Maps trace time to nanoseconds since midnight: 14 hours and 1800 seconds make 14:30:00 at
      // trace time 0, so the answer at 3 ms shows as 14:30:00.003000.
      line.trace.set_wall_clock(
          [](emu::Nanos at) { return 14 * 3600 * emu::kSecond + 1800 * emu::kSecond + at; });
    }
    if (c.to_file) {
      ASSERT_FALSE(line.trace.write_to_file(path).has_value());
    }
    // Two numbers passed by reference, both 0 at first. The start mark shows them as @0, the
    // values the call was given.
    testing::FakeHost args({testing::HostValue::ref_num(0), testing::HostValue::ref_num(0)});
    line.trace.note_call_start("CFGETTIME", args);
    line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 0);
    line.bytes(LineDirection::from_peer, {0x06}, 3 * kMillisecond);
    // Stands in for the call filling in its results. It has to happen before the end mark, which
    // reads the arguments again and shows @14 and @30; the position counts from 1.
    args.store_int16(14, 1);
    args.store_int16(30, 2);
    line.now = 5 * kMillisecond;
    line.trace.note_call_end("CFGETTIME", args, 0, 0);
    line.trace.on_event("CTS low", 7 * kMillisecond);
    line.trace.write_to_stream();
    std::string written = line.out.str();
    if (c.to_file) {
      std::ifstream file(path);
      std::stringstream text;
      text << file.rdbuf();
      written = text.str();
      // With a file as target, the console's stream must stay empty, even after the switch back.
      EXPECT_EQ(line.out.str(), "");
    }
    EXPECT_EQ(written, c.text);
  }
  std::remove(path.c_str());
}

// A receipt line record of 49 bytes (the bytes after ESC 0x06).
Bytes line_record(std::uint8_t kind, std::string_view name, std::uint32_t digits,
                  std::uint8_t places, std::string_view unit, std::int32_t price, std::uint8_t rate,
                  std::int32_t value) {
  // Starts with spaces, so that short names and units are padded. The name has bytes 1 to 28 and
  // the unit bytes 35 to 38; neither copy checks the length, so callers must keep to 28 and 4
  // characters. Bytes 29 and 43 are fixed marks.
  Bytes record(49, ' ');
  auto put32 = [&](std::size_t at, std::uint32_t number) {
    // Low byte first: 698 is 0x02BA and is stored as BA 02 00 00. The multiplication binds tighter
    // than the shift, so the shifts are 0, 8, 16 and 24.
    for (std::size_t i = 0; i < 4; ++i) record[at + i] = static_cast<std::uint8_t>(number >> 8 * i);
  };
  record[0] = kind;
  std::copy(name.begin(), name.end(), record.begin() + 1);
  record[29] = '0';
  put32(30, digits);
  record[34] = places;
  std::copy(unit.begin(), unit.end(), record.begin() + 35);
  put32(39, static_cast<std::uint32_t>(price));
  record[43] = 0x1B;
  record[44] = rate;
  put32(45, static_cast<std::uint32_t>(value));
  return record;
}

Bytes joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Conversations of bursts, each burst with what the richer forms say of it. The decoder
// follows the conversation: arguments and replies that span bursts, the receipt that
// decides what ESC 0x07 is, a text broken off by the next command.
TEST(LineDecoder, DecodesEachBurstOfAConversation) {
  constexpr auto kOut = LineDirection::to_peer;
  constexpr auto kIn = LineDirection::from_peer;
  // An empty decoded text means the burst adds nothing to say: a bare acknowledgement, bytes
  // outside a command, or an argument still incomplete.
  struct Burst {
    LineDirection direction;
    Bytes bytes;
    std::string decoded;
  };
  // Two pieces at 3,49 make 6,98, and rate 2 shows as B. One conversation sends this record in two
  // parts, its first byte with the command and the other 48 after the acknowledgement, and the
  // decoder must join them.
  const Bytes sale = line_record(' ', "MLEKO 3,2% 1L", 2, 0, "SZT", 349, 2, 698);
  // Numbers in these bursts have their low byte first and may be split: 0x93 with the command and
  // 08 00 00 after the acknowledgement make 0x0893, which is 2195 and shows as 21,95. FB FF FF FF
  // is -5 and must keep its sign as -0,05. In status 0 the upper four bits are the version, so
  // 0xF5 gives 15 and bits 0 and 2.
  const struct {
    const char* name;
    std::vector<Burst> bursts;
  } cases[] = {
      {"status bytes by bit name, unnamed bits by number, byte 0's version",
       {{kOut, {0x1B, 0x5B}, "status 0"},
        {kIn, {0x06, 0xF5}, "status 0: initialised, service_block_a, version 15"},
        {kOut, {0x1B, 0x54}, "status 1"},
        {kIn, {0x06, 0xE6}, "status 1: flag_1_1, display_fault, printer_fault, bit 2, bit 5"},
        {kOut, {0x1B, 0x55}, "status 2"},
        {kIn, {0x06, 0x00}, "status 2: no bit set"},
        {kOut, {0x1B, 0x56}, "status 3"},
        {kIn,
         {0x06, 0xFF},
         "status 3: display_9, display_2x20, display_9_plus, drawer_1_closed, drawer_2_closed, "
         "drawer_3_closed, bit 6, bit 7"}}},
      {"a reply after its acknowledgement, in a burst of its own",
       {{kOut, {0x1B, 0x35}, "clock"},
        {kIn, {0x06}, ""},
        {kIn, {0, 2, 0, 1, 3, 1, 2, 3, 5, 9}, "clock 02-01-31 23:59"},
        {kOut, {0x1B, 0x70}, "tax rates"},
        {kIn, {0x06, 23, 8, 0xFF, 0}, "tax rates A 23%, B 8%, C unused, D 0%"},
        {kOut, {0x1B, 0x66}, "last transaction"},
        {kIn, {0x06, 0x2C, 0x01}, "last transaction 300"}}},
      {"a refusal ends the command: no reply is looked for",
       {{kOut, {0x1B, 0x35}, "clock"}, {kIn, {0x15}, "refused"}, {kIn, {0x06, 0x01}, ""}}},
      {"ESC 0x07 outside a receipt, in an unnumbered one with its total, in a numbered one",
       {{kOut, {0x1B, 0x07}, "end of lines, no receipt open"},
        {kIn, {0x06}, ""},
        {kOut, {0x1B, 0x21}, "receipt open"},
        {kIn, {0x06}, ""},
        {kOut, {0x1B, 0x07, 0x93}, "receipt total"},
        {kIn, {0x06}, ""},
        {kOut, {0x08, 0x00, 0x00}, "receipt total 21,95"},
        {kOut, {0x1B, 0x24}, "receipt close"},
        {kIn, {0x06}, ""},
        {kOut, {0x1B, 0x07}, "end of lines, no receipt open"},
        {kIn, {0x06}, ""},
        {kOut, {0x1B, 0x20}, "receipt open"},
        {kIn, {0x06}, ""},
        {kOut, {0x05, 0x00, 0x00, 0x00}, "receipt open number 5"},
        {kOut, {0x1B, 0x07}, "receipt total, none for a numbered receipt"},
        {kIn, {0x06}, ""},
        // Not taken for a total: the next command stands on its own.
        {kOut, {0x1B, 0x09}, "text line"},
        {kIn, {0x06}, ""},
        {kOut, {'<', 'T', 'R', ' ', '4', '2', 0x0A}, "text line transaction \"TR 42\""},
        {kOut, {0x1B, 0x23}, "receipt cancel"},
        {kIn, {0x06}, ""},
        {kOut, {0x1B, 0x07, 0x93, 0x08, 0x00, 0x00}, "end of lines, no receipt open"}}},
      {"a refused opening opens no receipt; a negative total",
       {{kOut, {0x1B, 0x21}, "receipt open"},
        {kIn, {0x15}, "refused"},
        {kOut, {0x1B, 0x07}, "end of lines, no receipt open"},
        {kIn, {0x06}, ""},
        {kOut, {0x1B, 0x21}, "receipt open"},
        {kIn, {0x06}, ""},
        {kOut, {0x1B, 0x07, 0xFB, 0xFF, 0xFF, 0xFF}, "receipt total -0,05"}}},
      {"the line record: cut by the acknowledgement, whole, a storno, out of step",
       {{kOut, joined({0x1B, 0x06}, Bytes(sale.begin(), sale.begin() + 1)), "receipt line"},
        {kIn, {0x06}, ""},
        {kOut, Bytes(sale.begin() + 1, sale.end()),
         "receipt line sale \"MLEKO 3,2% 1L\" 2 \"SZT\" x 3,49 = 6,98 rate B"},
        {kOut,
         joined({0x1B, 0x06}, line_record(' ', "SER \xBD\xE0\x9DTY", 455, 3, "KG", 3290, 5, 1497)),
         "receipt line sale \"SER ŻÓŁTY\" 0,455 \"KG\" x 32,90 = 14,97 rate E"},
        {kOut, joined({0x1B, 0x06}, line_record('-', "WODA", 15, 1, "L", 199, 1, 299)),
         "receipt line storno \"WODA\" 1,5 \"L\" x 1,99 = 2,99 rate A"},
        {kOut, joined({0x1B, 0x06}, line_record('x', "WODA", 1, 0, "L", 199, 1, 199)),
         "receipt line not a line record: its fixed bytes are out of place"}}},
      {"arguments: position, options, discount, clock change, period, display, goods",
       {{kOut, {0x1B, 0x43}, "position"},
        {kIn, {0x06}, ""},
        {kOut, {'0', '2', '0', '3'}, "position 02, operator 03"},
        {kOut, {0x1B, 0x43, '0', '2', 0x01, '3'}, "position \"02<01>3\""},
        {kOut, {0x1B, 0x46, 0x03}, "option 0x03"},
        {kOut, {0x1B, 0x1B, 10}, "discount 10%"},
        {kOut, {0x1B, 0x36, 0, 1, 5}, "clock change -15 min"},
        {kOut,
         {0x1B, 0x28, 2, 5, 0, 1, 0, 1, 2, 5, 0, 1, 3, 1},
         "detailed period report 25-01-01 to 25-01-31"},
        {kOut, {0x1B, 0x52}, "display"},
        {kIn, {0x06}, ""},
        {kOut, {'D', 'z', 0x0A}, ""},
        {kOut, {0x1B, 0x53}, "display \"Dz<LF>\""},
        {kOut, {0x1B, 0x3F}, "goods batch"},
        {kIn, {0x06}, ""},
        {kOut, joined({2}, Bytes(28, 'X')), "goods record rate B \"XXXXXXXXXXXXXXXXXXXXXXXXXXXX\""},
        {kOut, {0x1B, 0x51}, "end of document"},
        {kIn, {0x06}, ""},
        {kOut, {2, 'X'}, ""}}},
      {"a text line broken off by the next command; bytes that are no command",
       {{kOut, {0x1B, 0x09}, "text line"},
        {kIn, {0x06}, ""},
        {kOut, {'0', ' ', '1'}, ""},
        {kOut, {0x1B, 0x55}, "status 2"},
        {kIn, {0x06, 0x01}, "status 2: busy"},
        {kOut, {0x1B, 0x01}, ""},
        {kIn, {0x15}, "refused"},
        {kOut, {0x41, 0x42}, ""},
        {kIn, {0x06}, ""}}},
  };
  for (const auto& c : cases) {
    // A new decoder for each conversation, since an open receipt or a half-read argument would
    // change the meaning of the next one's first bursts. Within a conversation the order matters
    // for the same reason.
    LineDecoder decoder;
    for (std::size_t i = 0; i < c.bursts.size(); ++i) {
      const Burst& burst = c.bursts[i];
      EXPECT_EQ(decoder.decode(burst.direction, burst.bytes), burst.decoded)
          << c.name << ", burst " << i;
    }
  }
}

// The plain form on the console's output keeps the command's name alone; the same bursts
// into a file carry the decoding.
TEST(LineTrace, DecodesInTheRicherFormsOnly) {
  const std::string path = ::testing::TempDir() + "line_trace_decoded.trace";
  for (const bool to_file : {false, true}) {
    TracedLine line;
    line.trace.set_enabled(true);
    if (to_file) {
      ASSERT_FALSE(line.trace.write_to_file(path).has_value());
    }
    line.bytes(LineDirection::to_peer, {0x1B, 0x07}, 0);
    line.bytes(LineDirection::from_peer, {0x06}, 3 * kMillisecond);
    line.bytes(LineDirection::to_peer, {0x1B, 0x55}, 10 * kMillisecond);
    line.bytes(LineDirection::from_peer, {0x06, 0x03}, 13 * kMillisecond);
    line.trace.write_to_stream();
    std::ifstream file(path);
    std::stringstream written;
    written << file.rdbuf();
    // The plain stream names a command by its code alone, so ESC 0x07 is always the receipt total
    // there. The file's text follows the conversation, where no receipt was opened, and it also
    // reads the reply: 0x03 has bits 0 and 1 set, busy and paper_out.
    EXPECT_EQ(to_file ? written.str() : line.out.str(),
              to_file ? "> 1B 07  ; end of lines, no receipt open\n< 06\n> 1B 55  ; status 2\n"
                        "< 06 03  ; status 2: busy, paper_out\n"
                      : "> 1B 07  ; receipt total\n< 06\n> 1B 55  ; status 2\n< 06 03\n");
  }
  std::remove(path.c_str());
}

TEST(LineTraceFormat, CallShowsEachKindOfArgument) {
  // The text literal is split before the d because d is a hex digit and would otherwise be read as
  // part of the escape \xA5. The bytes 0x88 and 0xA5 are code page 852 letters and come out as
  // UTF-8. Text is quoted, and a reference has @ in front.
  testing::FakeHost args({testing::HostValue::num(-5),
                          testing::HostValue::txt("B\x88\xA5"
                                                  "d"),
                          testing::HostValue::ref_txt("x"), testing::HostValue::nil()});
  EXPECT_EQ(format_call("CFRESS", args), "CFRESS(-5, \"Błąd\", @\"x\", NIL)");
}

}  // namespace
}  // namespace fpdrv::console
