// A platform stand-in that replays a recorded conversation, so the driver can be timed
// without the emulator: COM1's registers answer at once (transmitter always empty, CTS
// and DSR up), the tick counter moves one tick per read when the driver reads nothing
// else in between (a pure wait: a delay, or waiting for an answer that is not coming),
// so no time passes while it makes progress; and each recorded printer byte
// arrives once the driver has sent as many bytes as it had when the byte was recorded
// and has then begun to wait (its second tick read since that byte): a printer answers a
// byte time after the byte, when the driver has seen its transmitter empty and has
// dropped whatever was in its ring before.
// An arrived byte is handed to the receive interrupt handler when the port is set up
// for it, or waits in RBR otherwise (where the driver may drop it, as it does on a PC).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc_ports.h"
#include "platform/pic_registers.h"
#include "platform/platform.h"
#include "platform/uart_registers.h"

namespace fpdrv::bench {

struct ReplayByte {
  std::uint32_t after_sent = 0;  // the driver's bytes on the line before this one came
  std::uint8_t byte = 0;
};

class ReplayPlatform final : public Platform {
 public:
  explicit ReplayPlatform(std::vector<ReplayByte> script) : script_(std::move(script)) {
    note_next_arrival();
  }

  // Starts the conversation again.
  void rewind() {
    waiting_ = false;
    sent_ = 0;
    tick_reads_since_sent_ = 0;
    next_ = 0;
    rbr_full_ = false;
    note_next_arrival();
  }
  std::uint32_t bytes_sent() const { return sent_; }
  // Platform calls so far.
  std::uint64_t calls() const { return calls_; }
  bool finished() const { return next_ == script_.size() && !rbr_full_; }

  std::uint8_t in8(std::uint16_t port) override {
    using namespace uart_reg;
    ++calls_;
    waiting_ = false;
    std::uint8_t value = 0xFF;
    if (port == pic_reg::PIC_IMR) {
      value = imr_;
    } else if (port >= kBase && port < kBase + UART_REGISTER_COUNT) {
      switch (port - kBase) {
        case UART_RX:
          value = rbr_;
          rbr_full_ = false;
          break;
        case UART_IER:
          value = ier_;
          break;
        case UART_IIR:
          value = rbr_full_ ? UART_IIR_RDI : UART_IIR_NO_INT;
          break;
        case UART_LCR:
          value = lcr_;
          break;
        case UART_MCR:
          value = mcr_;
          break;
        case UART_LSR:
          value = static_cast<std::uint8_t>(UART_LSR_THRE | UART_LSR_TEMT |
                                            (rbr_full_ ? UART_LSR_DR : 0));
          break;
        case UART_MSR:
          value = UART_MSR_CTS | UART_MSR_DSR;
          break;
        default:
          break;
      }
    }
    deliver();
    return value;
  }

  void out8(std::uint16_t port, std::uint8_t value) override {
    using namespace uart_reg;
    ++calls_;
    waiting_ = false;
    if (port == pic_reg::PIC_IMR) {
      imr_ = value;
    } else if (port >= kBase && port < kBase + UART_REGISTER_COUNT) {
      switch (port - kBase) {
        case UART_TX:
          if ((lcr_ & UART_LCR_DLAB) == 0) {
            ++sent_;
            tick_reads_since_sent_ = 0;
          }
          break;
        case UART_IER:
          if ((lcr_ & UART_LCR_DLAB) == 0) ier_ = value;
          break;
        case UART_LCR:
          lcr_ = value;
          break;
        case UART_MCR:
          mcr_ = value;
          break;
        default:
          break;
      }
    }
    deliver();
  }

  void disable_interrupts() override {
    ++calls_;
    enabled_ = false;
  }
  void enable_interrupts() override {
    ++calls_;
    enabled_ = true;
    deliver();
  }
  InterruptHandler get_vector(std::uint8_t vector) override {
    ++calls_;
    return vectors_[vector];
  }
  void set_vector(std::uint8_t vector, InterruptHandler handler) override {
    ++calls_;
    vectors_[vector] = handler;
  }
  std::uint32_t bios_ticks() override {
    ++calls_;
    if (waiting_) ++ticks_;
    waiting_ = true;
    if (tick_reads_since_sent_ < 2) ++tick_reads_since_sent_;
    deliver();
    return ticks_;
  }

 private:
  static constexpr std::uint16_t kBase = pc::kComPorts[1].base;
  static constexpr std::uint8_t kVector = pc::kComPorts[1].vector;
  static constexpr std::uint8_t kIrqBit = pic_reg::pic_irq_bit(pc::kComPorts[1].irq);

  bool interrupt_wanted() const {
    return enabled_ && !in_handler_ && (imr_ & kIrqBit) == 0 &&
           (ier_ & uart_reg::UART_IER_RDI) != 0 && (mcr_ & uart_reg::UART_MCR_OUT2) != 0 &&
           vectors_[kVector].function != nullptr;
  }

  void note_next_arrival() {
    next_arrival_ = next_ < script_.size() ? script_[next_].after_sent : UINT32_MAX;
  }

  bool next_has_arrived() const {
    return sent_ > next_arrival_ || (sent_ == next_arrival_ && tick_reads_since_sent_ >= 2);
  }

  // Moves arrived bytes into RBR, and from there to the handler while it takes them.
  void deliver() {
    if (!rbr_full_ && sent_ < next_arrival_) return;  // the usual case: nothing to do
    for (;;) {
      if (!rbr_full_ && next_has_arrived()) {
        rbr_ = script_[next_++].byte;
        rbr_full_ = true;
        note_next_arrival();
      }
      if (!rbr_full_ || !interrupt_wanted()) return;
      in_handler_ = true;
      enabled_ = false;
      vectors_[kVector].function(vectors_[kVector].context);
      in_handler_ = false;
      enabled_ = true;
    }
  }

  std::vector<ReplayByte> script_;
  std::size_t next_ = 0;
  std::uint32_t next_arrival_ = UINT32_MAX;  // after_sent of script_[next_]
  std::uint32_t sent_ = 0;
  int tick_reads_since_sent_ = 0;  // counted up to 2
  std::uint8_t rbr_ = 0;
  bool rbr_full_ = false;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t imr_ = 0xB8;
  bool enabled_ = true;
  bool in_handler_ = false;
  std::uint32_t ticks_ = 0;
  bool waiting_ = false;  // the last call read the tick counter
  std::uint64_t calls_ = 0;
  std::array<InterruptHandler, 256> vectors_{};
};

}  // namespace fpdrv::bench
