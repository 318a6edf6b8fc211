#include "console/line_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fpdrv::console {
namespace {

using emu::kMicrosecond;
using emu::kMillisecond;
using emu::LineDirection;
using Bytes = std::vector<std::uint8_t>;

constexpr emu::Nanos kByteTime = 1146 * kMicrosecond;  // 9600 8E1

std::string burst(TraceForm form, LineDirection direction, const Bytes& bytes, emu::Nanos at) {
  std::string out;
  format_burst(form, direction, bytes, at, out);
  return out;
}

TEST(LineTraceFormat, OneBurstInEachForm) {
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
  std::string out;
  format_no_answer(5583 * kMillisecond, 4957 * kMillisecond + 999, out);
  EXPECT_EQ(out, "    5583.000 ms    no answer after 4957 ms\n");
}

// A little line: bytes at given times, the trace's clock at the end.
struct TracedLine {
  std::ostringstream out;
  emu::Nanos now = 0;
  LineTrace trace{out, kByteTime, BurstSlack{}, [this] { return now; }};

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
  line.bytes(LineDirection::to_peer, {0x03}, 10 * kMillisecond + 3 * kByteTime);
  line.trace.flush();
  EXPECT_EQ(line.out.str(), "> 1B 35  ; clock\n< 06 02\n> 01 02\n> 03\n");
}

TEST(LineTrace, TimedFormReportsACommandLeftWithoutAnAnswer) {
  TracedLine line;
  line.trace.set_form(TraceForm::timed);
  line.trace.set_enabled(true);
  // Answered: nothing to report, however long the wait after it.
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, kMillisecond);
  line.bytes(LineDirection::from_peer, {0x06}, 4 * kMillisecond);
  line.now = 9000 * kMillisecond;
  line.trace.flush();
  // Not answered, and the computer's next command ends the wait.
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 10'000 * kMillisecond);
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 16'000 * kMillisecond);
  // Not answered, and the wait ends at the flush; under the limit it is no silence yet.
  line.now = 16'500 * kMillisecond;
  line.trace.flush();
  line.now = 21'000 * kMillisecond;
  line.trace.flush();
  line.trace.flush();  // reported once
  // Bytes that are not a command expect no answer (the end of a display text).
  line.bytes(LineDirection::to_peer, {0x20, 0x1B, 0x53}, 22'000 * kMillisecond);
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
  const auto traced = [](TraceForm form, const std::string& file) {
    TracedLine line;
    line.trace.set_form(form);
    line.trace.set_enabled(true);
    if (!file.empty()) {
      EXPECT_FALSE(line.trace.write_to_file(file));
    }
    line.bytes(LineDirection::from_peer, {0x06, 0x02}, kMillisecond);
    line.trace.on_event("parity error on 02", kMillisecond + kByteTime);
    line.bytes(LineDirection::from_peer, {0x03}, kMillisecond + 2 * kByteTime);
    line.trace.on_event("CTS low", 5 * kMillisecond);
    line.trace.flush();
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

  const auto error = line.trace.write_to_file("/nonexistent-folder/x.trace");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("cannot write /nonexistent-folder/x.trace"), std::string::npos);
}

TEST(LineTrace, NothingWhileDisabled) {
  TracedLine line;
  line.bytes(LineDirection::to_peer, {0x1B, 0x35}, 0);
  line.trace.flush();
  EXPECT_EQ(line.out.str(), "");
}

}  // namespace
}  // namespace fpdrv::console
