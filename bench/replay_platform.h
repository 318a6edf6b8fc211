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
//
// Its own cost is part of what the driver benchmarks time, so each access is kept to a
// few instructions: a register read is one table load, and whether anything may arrive
// is one comparison of the driver's progress with a precomputed mark.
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
  explicit ReplayPlatform(std::vector<ReplayByte> script) : script_(std::move(script)) { rewind(); }

  // Starts the conversation again (the registers, vectors and ticks stay as they are).
  void rewind() {
    waiting_ = false;
    progress_ = 0;
    next_ = 0;
    note_next_arrival();
    set_rbr_full(false);
  }
  std::uint32_t bytes_sent() const { return static_cast<std::uint32_t>(progress_ >> 32); }
  // Platform calls so far.
  std::uint64_t calls() const { return calls_; }
  bool finished() const { return next_ == script_.size() && !rbr_full(); }

  [[gnu::always_inline]] std::uint8_t in8(std::uint16_t port) override {
    ++calls_;
    waiting_ = false;
    std::uint8_t value = 0xFF;
    const auto offset = static_cast<std::uint16_t>(port - kBase);
    if (offset < uart_reg::UART_REGISTER_COUNT) {
      value = answers_[offset];
      if (offset == uart_reg::UART_RX) set_rbr_full(false);
    } else if (port == pic_reg::PIC_IMR) {
      value = imr_;
    }
    deliver();
    return value;
  }

  [[gnu::always_inline]] void out8(std::uint16_t port, std::uint8_t value) override {
    using namespace uart_reg;
    ++calls_;
    waiting_ = false;
    const auto offset = static_cast<std::uint16_t>(port - kBase);
    if (offset == UART_TX) {
      // A byte on the line; with DLAB set this is the divisor latch.
      if (!divisor_latched()) progress_ = (progress_ | kTickReadsMask) + 1;
    } else if (offset == UART_LCR) {
      answers_[UART_LCR] = value;
    } else if (offset == UART_MCR || (offset == UART_IER && !divisor_latched())) {
      answers_[offset] = value;
      note_interrupt_state();
    } else if (port == pic_reg::PIC_IMR) {
      imr_ = value;
      note_interrupt_state();
    }
    deliver();
  }

  [[gnu::always_inline]] void disable_interrupts() override {
    ++calls_;
    enabled_ = false;
    note_interrupt_state();
  }
  [[gnu::always_inline]] void enable_interrupts() override {
    ++calls_;
    enabled_ = true;
    note_interrupt_state();
    deliver();
  }
  InterruptHandler get_vector(std::uint8_t vector) override {
    ++calls_;
    return vectors_[vector];
  }
  void set_vector(std::uint8_t vector, InterruptHandler handler) override {
    ++calls_;
    vectors_[vector] = handler;
    note_interrupt_state();
  }
  [[gnu::always_inline]] std::uint32_t bios_ticks() override {
    ++calls_;
    ticks_ += waiting_ ? 1 : 0;
    waiting_ = true;
    ++progress_;
    deliver();
    return ticks_;
  }

 private:
  static constexpr std::uint16_t kBase = pc::kComPorts[1].base;
  static constexpr std::uint8_t kVector = pc::kComPorts[1].vector;
  static constexpr std::uint8_t kIrqBit = pic_reg::pic_irq_bit(pc::kComPorts[1].irq);
  // progress_ holds the driver's bytes sent in its high half and its tick reads since the
  // last one in the low half, so that "has this byte arrived" is one comparison. (2^32
  // tick reads without a byte sent would count as one; the driver's longest wait, an
  // unlimited read, ends after 86 million ticks.)
  static constexpr std::uint64_t kTickReadsMask = 0xFFFF'FFFF;
  static constexpr std::uint64_t kNothingToArrive = UINT64_MAX;

  bool divisor_latched() const {
    return (answers_[uart_reg::UART_LCR] & uart_reg::UART_LCR_DLAB) != 0;
  }
  bool rbr_full() const { return (answers_[uart_reg::UART_LSR] & uart_reg::UART_LSR_DR) != 0; }

  // RBR's state shows in LSR and IIR; an empty RBR lets the next byte arrive.
  [[gnu::always_inline]] void set_rbr_full(bool full) {
    using namespace uart_reg;
    answers_[UART_LSR] =
        static_cast<std::uint8_t>(UART_LSR_THRE | UART_LSR_TEMT | (full ? UART_LSR_DR : 0));
    answers_[UART_IIR] = full ? UART_IIR_RDI : UART_IIR_NO_INT;
    note_interrupt_state();
  }

  // After a change of RBR, of the next byte or of what lets RBR's byte interrupt: a byte
  // that waits in RBR while it cannot interrupt leaves nothing to do until one changes.
  [[gnu::always_inline]] void note_interrupt_state() {
    if (!rbr_full()) {
      deliver_from_ = next_arrival_;
    } else {
      deliver_from_ = interrupt_wanted() ? 0 : kNothingToArrive;
    }
  }

  bool interrupt_wanted() const {
    return enabled_ && !in_handler_ && (imr_ & kIrqBit) == 0 &&
           (answers_[uart_reg::UART_IER] & uart_reg::UART_IER_RDI) != 0 &&
           (answers_[uart_reg::UART_MCR] & uart_reg::UART_MCR_OUT2) != 0 &&
           vectors_[kVector].function != nullptr;
  }

  // The progress at which script_[next_] arrives: its bytes sent and two tick reads
  // (never 0, which deliver_from_ keeps for an interrupt due).
  void note_next_arrival() {
    next_arrival_ = next_ < script_.size() ? (std::uint64_t{script_[next_].after_sent} << 32) + 2
                                           : kNothingToArrive;
  }

  // Every call that may let a byte arrive or be taken ends here. The usual cases, RBR
  // empty with the next byte not yet due, or full with its interrupt held off, are one
  // comparison.
  [[gnu::always_inline]] void deliver() {
    if (progress_ < deliver_from_) return;
    deliver_due();
  }

  // Moves arrived bytes into RBR, and from there to the handler while it takes them.
  [[gnu::noinline]] void deliver_due() {
    for (;;) {
      if (!rbr_full()) {
        if (progress_ < next_arrival_) return;
        answers_[uart_reg::UART_RX] = script_[next_++].byte;
        note_next_arrival();
        set_rbr_full(true);
      }
      if (deliver_from_ != 0) return;  // the interrupt is held off
      in_handler_ = true;
      enabled_ = false;
      deliver_from_ = kNothingToArrive;
      vectors_[kVector].function(vectors_[kVector].context);
      in_handler_ = false;
      enabled_ = true;
      note_interrupt_state();
    }
  }

  std::uint64_t progress_ = 0;
  // progress_ from which deliver has work: next_arrival_ while RBR is empty; while it is
  // full, 0 when its byte can interrupt now, else never.
  std::uint64_t deliver_from_ = kNothingToArrive;
  std::uint64_t next_arrival_ = kNothingToArrive;
  std::uint64_t calls_ = 0;
  std::vector<ReplayByte> script_;
  std::size_t next_ = 0;
  // What in8 reads at each UART offset: RBR, IER, IIR, LCR, MCR, LSR, MSR, scratch.
  std::array<std::uint8_t, uart_reg::UART_REGISTER_COUNT> answers_{
      0,
      0,
      uart_reg::UART_IIR_NO_INT,
      0,
      0,
      uart_reg::UART_LSR_THRE | uart_reg::UART_LSR_TEMT,
      uart_reg::UART_MSR_CTS | uart_reg::UART_MSR_DSR,
      0xFF};
  std::uint8_t imr_ = 0xB8;
  bool enabled_ = true;
  bool in_handler_ = false;
  bool waiting_ = false;  // the last in8 or out8 came before the last tick read
  std::uint32_t ticks_ = 0;
  std::array<InterruptHandler, 256> vectors_{};
};

}  // namespace fpdrv::bench
