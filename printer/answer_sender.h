// The printer's sending side: answers leave kAnswerLatency after they are made, one after
// the other, each byte taking its time on the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"

namespace fpdrv::printer {

class AnswerSender {
 public:
  AnswerSender(emu::VirtualClock& clock, emu::LinePort& port) : clock_(clock), port_(port) {}
  ~AnswerSender();
  AnswerSender(const AnswerSender&) = delete;
  AnswerSender& operator=(const AnswerSender&) = delete;

  // Queues bytes to leave kAnswerLatency from now, after what is queued already.
  void answer(std::span<const std::uint8_t> bytes);
  void answer(std::initializer_list<std::uint8_t> bytes) {
    answer(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
  }
  // Forgets everything not yet sent.
  void discard();
  // When everything queued will have left the line.
  emu::Nanos line_free_at() const { return line_free_at_; }

  void garble_next(std::size_t byte_count) { garble_left_ = byte_count; }
  const emu::LineFormat& format() const { return format_; }
  void set_format(const emu::LineFormat& format) { format_ = format; }

 private:
  void flush();

  // An answer's bytes are the next `size` bytes of outbox_bytes_.
  struct Outgoing {
    emu::Nanos due;
    std::size_t size;
  };

  emu::VirtualClock& clock_;
  emu::LinePort& port_;
  emu::LineFormat format_;
  std::vector<Outgoing> outbox_;
  std::vector<std::uint8_t> outbox_bytes_;  // their bytes, in order; buffers are reused
  std::optional<emu::VirtualClock::EventId> outbox_event_;
  emu::Nanos line_free_at_ = 0;
  std::size_t garble_left_ = 0;  // bytes still to be XORed with 0xFF
};

}  // namespace fpdrv::printer
