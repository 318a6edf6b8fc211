// The printer's sending side: answers leave kAnswerLatency after they are made, one after
// the other, each byte taking its time on the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "printer/reused_buffer.h"

namespace fpdrv::printer {

// A fault applied to the next answer at a byte position (0: before its first byte; a
// position past its end means after it).
struct AnswerFault {
  enum class Kind : std::uint8_t {
    cut,      // the bytes from the position on are not sent
    delay,    // they leave `delay` later
    replace,  // the byte at the position becomes `value`
    damage,   // `count` bytes from the position arrive with `error`
    insert,   // `inserted` goes out at the position
  };
  Kind kind = Kind::cut;
  std::size_t position = 0;
  emu::Nanos delay = 0;
  std::uint8_t value = 0;
  emu::LineError error = emu::LineError::none;
  std::size_t count = 1;
  std::vector<std::uint8_t> inserted;
  // Runs when the bytes before the position have been handed to the line (cut only).
  std::function<void()> then;
};

class AnswerSender {
 public:
  AnswerSender(emu::VirtualClock& clock, emu::LinePort& port)
      : clock_(clock), port_(port), outbox_(kAnswersReserved), outbox_bytes_(kBytesReserved) {}
  AnswerSender(const AnswerSender&) = delete;
  AnswerSender& operator=(const AnswerSender&) = delete;

  // Queues bytes to leave kAnswerLatency from now, after what is queued already.
  void answer(std::span<const std::uint8_t> bytes);
  void answer(std::initializer_list<std::uint8_t> bytes) {
    answer(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
  }
  // As answer(), with `first` (the ACK) before the bytes.
  void answer(std::uint8_t first, std::span<const std::uint8_t> bytes);
  // The next answer() gets this fault.
  void fault_next_answer(AnswerFault fault) { next_fault_ = std::move(fault); }
  // Runs action once everything queued has been handed to the line (at once when
  // nothing is queued).
  void after_answers(std::function<void()> action);
  // Forgets everything not yet sent, and a fault waiting for the next answer.
  void discard();
  // When everything queued will have left the line.
  emu::Nanos line_free_at() const { return line_free_at_; }

  void garble_next(std::size_t byte_count) { garble_left_ = byte_count; }
  std::size_t garble_left() const { return garble_left_; }
  const emu::LineFormat& format() const { return format_; }
  void set_format(const emu::LineFormat& format) { format_ = format; }

 private:
  // Room for a burst of common answers, so that queueing allocates nothing from the first.
  static constexpr std::size_t kAnswersReserved = 16;
  static constexpr std::size_t kBytesReserved = 256;

  // An answer's bytes are the next `size` bytes of outbox_bytes_ (and, when damaged, of
  // outbox_errors_, which then has one error for each byte queued).
  struct Outgoing {
    emu::Nanos due;
    std::size_t size;
    bool then;  // the next of thens_ runs after the bytes have been handed to the line
  };

  void answer_with(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);
  [[gnu::noinline]] void answer_faulted(emu::Nanos due, std::span<const std::uint8_t> head,
                                        std::span<const std::uint8_t> tail);
  // Adds `first` then `rest` to the outbox and queues them as one answer.
  void queue_bytes(emu::Nanos due, std::span<const std::uint8_t> first,
                   std::span<const std::uint8_t> rest);
  void add_bytes(std::span<const std::uint8_t> first, std::span<const std::uint8_t> rest);
  // Queues the last `size` bytes added as one answer. The common answer, which runs
  // nothing after it, touches no std::function.
  void queue(emu::Nanos due, std::size_t size);
  void queue(emu::Nanos due, std::size_t size, std::function<void()> then);
  void queue_answer(const Outgoing& answer);
  void flush();
  void forget_sent();
  void schedule_flush();
  // The flush event: a clock timer, as every answer arms it.
  static void flush_due(void* sender);

  emu::VirtualClock& clock_;
  emu::LinePort& port_;
  emu::LineFormat format_;
  // Queued answers from outbox_head_ on; the buffers are reused, so a fault-free answer
  // allocates nothing once they have grown to a burst.
  ReusedBuffer<Outgoing> outbox_;
  std::size_t outbox_head_ = 0;
  ReusedBuffer<std::uint8_t> outbox_bytes_;
  ReusedBuffer<emu::LineError> outbox_errors_;  // empty while no damaged byte is queued
  std::size_t bytes_head_ = 0;
  // The actions of the queued answers that have one (rare), from thens_head_ on.
  std::vector<std::function<void()>> thens_;
  std::size_t thens_head_ = 0;
  emu::VirtualClock::Timer flush_timer_{clock_, &AnswerSender::flush_due, this};
  emu::Nanos line_free_at_ = 0;
  std::size_t garble_left_ = 0;  // bytes still to be XORed with 0xFF
  std::optional<AnswerFault> next_fault_;
};

}  // namespace fpdrv::printer
