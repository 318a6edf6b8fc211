// The sending side on its own: answers leave in order and on time through a queue that
// reuses its buffers, also when it never empties, and nothing is left pending.
#include "printer/answer_sender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "printer/protocol.h"

namespace fpdrv::printer {
namespace {

struct SentByte {
  std::uint8_t value = 0;
  emu::LineError error = emu::LineError::none;
  emu::Nanos at = 0;
  friend bool operator==(const SentByte&, const SentByte&) = default;
};

class RecordingPort final : public emu::LinePort {
 public:
  explicit RecordingPort(const emu::VirtualClock& clock) : clock_(clock) {}
  void send(std::uint8_t byte) override {
    sent.push_back({byte, emu::LineError::none, clock_.now()});
  }
  void send_damaged(std::uint8_t byte, emu::LineError error) override {
    sent.push_back({byte, error, clock_.now()});
  }
  void set_cts(bool) override {}
  void set_dsr(bool) override {}
  void set_format(const emu::LineFormat&) override {}

  std::vector<SentByte> sent;

 private:
  const emu::VirtualClock& clock_;
};

struct SenderBench {
  emu::VirtualClock clock;
  RecordingPort port{clock};
  AnswerSender sender{clock, port};
};

std::vector<std::uint8_t> answer_bytes(std::size_t number, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(number * 7 + i);
  return bytes;
}

// Answers queued faster than they leave keep the queue from ever emptying, so its buffers
// drop what has left while more is queued (also the errors of a damaged answer): every
// byte still leaves once, in order, with its own error, when its answer is due.
TEST(AnswerSender, QueueThatNeverEmptiesKeepsEveryByteInOrder) {
  SenderBench bench;
  // Among them the answers queued while the buffers are compacted (the 29th, the 57th).
  const auto damaged_answer = [](std::size_t n) { return n % 4 == 0; };
  const auto damage_at = [](std::size_t n) { return n % 5 + 1; };
  constexpr std::size_t kAnswers = 60;
  constexpr std::size_t kSize = 150;  // 9000 bytes in all, past the point of compacting
  std::vector<SentByte> expected;
  for (std::size_t n = 0; n < kAnswers; ++n) {
    const std::vector<std::uint8_t> bytes = answer_bytes(n, kSize);
    const emu::Nanos due = bench.clock.now() + kAnswerLatency;
    if (damaged_answer(n)) {
      AnswerFault damage;
      damage.kind = AnswerFault::Kind::damage;
      damage.position = damage_at(n);
      damage.error = emu::LineError::parity;
      damage.count = 2;
      bench.sender.fault_next_answer(damage);
    }
    bench.sender.answer(bytes);
    for (std::size_t i = 0; i < kSize; ++i) {
      const bool damaged = damaged_answer(n) && (i == damage_at(n) || i == damage_at(n) + 1);
      expected.push_back({bytes[i], damaged ? emu::LineError::parity : emu::LineError::none, due});
    }
    bench.clock.advance_by(kAnswerLatency / 2);
  }
  bench.clock.advance_by(kAnswerLatency);
  EXPECT_EQ(bench.port.sent, expected);
  EXPECT_EQ(bench.clock.pending_events(), 0U);
}

// What waits for the answers runs once their bytes are handed to the line, in the order
// it was asked for, and at once when nothing is queued.
TEST(AnswerSender, AfterAnswersRunsOnceTheQueuedBytesHaveGone) {
  SenderBench bench;
  std::vector<std::size_t> sent_when_run;
  bench.sender.after_answers([&] { sent_when_run.push_back(bench.port.sent.size()); });
  EXPECT_EQ(sent_when_run, std::vector<std::size_t>{0});

  bench.sender.answer({kAck, 0x11, 0x22});
  bench.sender.after_answers([&] { sent_when_run.push_back(bench.port.sent.size()); });
  bench.sender.answer({kAck});
  bench.sender.after_answers([&] { sent_when_run.push_back(bench.port.sent.size()); });
  EXPECT_EQ(sent_when_run.size(), 1U);
  bench.clock.advance_by(kAnswerLatency);
  EXPECT_EQ(sent_when_run, (std::vector<std::size_t>{0, 3, 4}));
  EXPECT_EQ(bench.clock.pending_events(), 0U);
}

// Discarding forgets what was queued, its actions and a waiting fault, and leaves no
// event behind; the next answer goes out as usual.
TEST(AnswerSender, DiscardForgetsEverythingQueued) {
  SenderBench bench;
  bool ran = false;
  bench.sender.answer({kAck, 0x11});
  bench.sender.after_answers([&] { ran = true; });
  AnswerFault cut;  // cuts the whole answer
  cut.kind = AnswerFault::Kind::cut;
  bench.sender.fault_next_answer(cut);
  bench.sender.discard();
  EXPECT_EQ(bench.clock.pending_events(), 0U);

  bench.sender.answer({kNak});
  bench.clock.advance_by(kAnswerLatency);
  EXPECT_FALSE(ran);
  EXPECT_EQ(bench.port.sent, (std::vector<SentByte>{{kNak, emu::LineError::none, kAnswerLatency}}));
}

}  // namespace
}  // namespace fpdrv::printer
