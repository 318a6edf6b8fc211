// A session recorded against the virtual printer and replayed against its recording: the
// driver's bytes and the line's events come out as recorded, to the nanosecond; a script
// that sends another byte is stopped at exactly that byte, naming the call.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/session.h"
#include "recording/recording.h"

namespace fpdrv::console {
namespace {

using emu::LineDirection;

const std::vector<std::string> kReceipt = {
    R"(? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, ""))",
    "f := 0",
    ".printer cts low",  // the driver finds CTS low for one call: an event to replay
    "? CFSTATUSA(@f)",
    ".printer cts high",
    "? CFBEGINTIC(0)",
    R"(? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1))",
    R"(? CFLINETICK(102, "Chleb", "A", "szt", 450, 1000, -1))",
    "? CFENDTICKE(0, 0, 42, 2000)",
};

class Replay : public ::testing::Test {
 protected:
  // Each test its own files: ctest runs the tests of this fixture side by side.
  std::string path(const std::string& name) {
    return ::testing::TempDir() + "replay_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  }

  // Runs the lines; on a replay the printer's dot-commands are left out (the recording
  // holds what they did). Returns what the session printed.
  std::string run(const std::vector<std::string>& lines, const std::string& record,
                  const std::string& replay = {}) {
    SessionOptions options;
    options.printer_clock = ClockSetting{2025, 1, 25, 14, 30};
    options.record = record;
    options.replay = replay;
    std::ostringstream out;
    Session session(options, out);
    int number = 0;
    for (const std::string& line : lines) {
      ++number;
      if (!replay.empty() && line.starts_with(".printer")) continue;
      if (const auto error = session.run_line(line, "test", number)) {
        script_error = error->to_string();
        break;
      }
    }
    divergence = session.replay_divergence(true);
    return out.str();
  }

  static recording::Recording read(const std::string& file) {
    std::string error;
    auto recording = recording::read_recording_file(file, error);
    EXPECT_TRUE(recording) << error;
    return recording.value_or(recording::Recording{});
  }

  static std::vector<std::uint8_t> sent_by_computer(const recording::Recording& recording) {
    std::vector<std::uint8_t> bytes;
    for (const recording::Item& item : recording.items) {
      if (!item.is_event && item.direction == LineDirection::to_peer) {
        bytes.insert(bytes.end(), item.bytes.begin(), item.bytes.end());
      }
    }
    return bytes;
  }

  void TearDown() override {
    for (const char* name : {"first.rec", "again.rec", "other.rec"})
      std::remove(path(name).c_str());
  }

  std::string script_error;
  std::optional<recording::Divergence> divergence;
};

TEST_F(Replay, ARecordedSessionReplaysAsItWasRecorded) {
  const std::string printed = run(kReceipt, path("first.rec"));
  ASSERT_TRUE(script_error.empty()) << script_error;
  const std::string replayed = run(kReceipt, path("again.rec"), path("first.rec"));
  EXPECT_TRUE(script_error.empty()) << script_error;
  EXPECT_FALSE(divergence) << divergence->text();
  EXPECT_EQ(replayed, printed);

  const recording::Recording first = read(path("first.rec"));
  const recording::Recording again = read(path("again.rec"));
  ASSERT_EQ(first.items.size(), again.items.size());
  bool cts_low_seen = false;
  for (std::size_t i = 0; i < first.items.size(); ++i) {
    const recording::Item& a = first.items[i];
    const recording::Item& b = again.items[i];
    EXPECT_EQ(a.is_event, b.is_event) << "line " << a.line;
    EXPECT_EQ(a.direction, b.direction) << "line " << a.line;
    EXPECT_EQ(a.at, b.at) << "line " << a.line;
    EXPECT_EQ(a.bytes, b.bytes) << "line " << a.line;
    EXPECT_EQ(a.event, b.event) << "line " << a.line;
    cts_low_seen = cts_low_seen || (a.is_event && a.event == emu::LineEventKind::cts_low);
  }
  EXPECT_TRUE(cts_low_seen);
  EXPECT_EQ(first.header.printer, std::vector<std::string>{"clock 2025-01-25 14:30"});
  EXPECT_EQ(first.header.pc_time, "12:00:00");
}

TEST_F(Replay, AnotherPriceIsCaughtAtItsFirstByte) {
  run(kReceipt, path("first.rec"));
  std::vector<std::string> other = kReceipt;
  other[7] = R"(? CFLINETICK(102, "Chleb", "A", "szt", 460, 1000, -1))";
  run(other, path("other.rec"));  // what the driver sends for it, against the model
  const auto recorded = sent_by_computer(read(path("first.rec")));
  const auto sent = sent_by_computer(read(path("other.rec")));
  std::size_t first_difference = 0;
  while (first_difference < recorded.size() &&
         recorded[first_difference] == sent[first_difference]) {
    ++first_difference;
  }
  ASSERT_LT(first_difference, recorded.size());

  run(other, {}, path("first.rec"));
  ASSERT_TRUE(divergence);
  EXPECT_EQ(divergence->position, first_difference);
  EXPECT_EQ(divergence->expected, recorded[first_difference]);
  EXPECT_EQ(divergence->got, sent[first_difference]);
  EXPECT_EQ(divergence->call, "CFLINETICK");
  EXPECT_GT(divergence->line, 0);
  // The script stops at that call's line, with the difference as its message.
  EXPECT_TRUE(script_error.starts_with("test:8:1: replay: the driver's byte " +
                                       std::to_string(first_difference + 1)))
      << script_error;
}

TEST_F(Replay, ADriverThatStopsShortDiffersAtTheEnd) {
  run(kReceipt, path("first.rec"));
  run({kReceipt[0]}, {}, path("first.rec"));
  EXPECT_TRUE(script_error.empty()) << script_error;
  ASSERT_TRUE(divergence);
  EXPECT_FALSE(divergence->got);
  EXPECT_TRUE(divergence->expected);
  EXPECT_NE(divergence->text().find("stopped short"), std::string::npos) << divergence->text();
  EXPECT_NE(divergence->text().find("after CFSTART"), std::string::npos) << divergence->text();
}

TEST_F(Replay, ARecordingThatCannotBeReadStopsTheSession) {
  SessionOptions options;
  options.replay = path("missing.rec");
  std::ostringstream out;
  EXPECT_THROW(Session(options, out), std::runtime_error);
}

// A trace file naming the session's recording (the one replayed, or the one being
// written) would truncate it: refused, at the start or by .trace on, and the recording
// stays whole.
TEST_F(Replay, ATraceIsNotWrittenOverTheSessionsRecording) {
  run(kReceipt, path("first.rec"));
  const std::uintmax_t recorded_size = std::filesystem::file_size(path("first.rec"));
  SessionOptions replaying;
  replaying.replay = path("first.rec");
  replaying.trace_file = path("first.rec");
  std::ostringstream out;
  try {
    Session session(replaying, out);
    ADD_FAILURE() << "a trace over the replayed recording was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("is this session's recording"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(std::filesystem::file_size(path("first.rec")), recorded_size);

  SessionOptions recording;
  recording.record = path("again.rec");
  Session session(recording, out);
  const auto error = session.run_line(".trace on " + path("again.rec"), "test", 1);
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("is this session's recording"), std::string::npos)
      << error->message;
  replaying.trace_file.clear();
  Session replay(replaying, out);
  ASSERT_TRUE(replay.run_line(".trace on " + path("first.rec"), "test", 1));
  EXPECT_EQ(std::filesystem::file_size(path("first.rec")), recorded_size);
}

}  // namespace
}  // namespace fpdrv::console
