/*
 * Latches interrupt requests from line edges and hands them out by priority. A rising edge in
 * set_input sets a bit in irr_, deliverable chooses among those bits, acknowledge moves the chosen
 * one to isr_, and an end-of-interrupt command clears it there. While a bit stands in isr_, that
 * IRQ and the higher-numbered ones wait. An ICW1 write turns the next writes to the mask port into
 * setup words, and a new mask is taken only after them.
 */
#include "emu/pic.h"

#include <bit>

namespace fpdrv::emu {

using namespace pic_reg;

namespace {

constexpr std::uint16_t kCommandOffset = PIC_COMMAND - PIC_COMMAND;
constexpr std::uint16_t kMaskOffset = PIC_IMR - PIC_COMMAND;

// Lowest IRQ number in a set of IRQ bits, or PIC_IRQ_COUNT when empty.
int highest_priority(std::uint8_t bits) {
  static_assert(PIC_IRQ_COUNT == 8, "IRQ bits fill a byte");
  return std::countr_zero(bits);  // 8 for an empty byte
}

}  // namespace

RegisterRead Pic::read(std::uint16_t offset) {
  if (offset == kMaskOffset) return {imr_, false};
  return {read_isr_ ? isr_ : irr_, false};
}

void Pic::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == kCommandOffset) {
    if (value & PIC_ICW1) {
      // Initialisation clears the mask and the in-service bits; ICW2 to ICW4 follow.
      imr_ = 0;
      isr_ = 0;
      // inputs_ is kept, so a line that stays high through initialisation latches nothing until it
      // drops and rises again.
      irr_ = 0;
      read_isr_ = false;
      expect_icw3_ = !(value & PIC_ICW1_SINGLE);
      expect_icw4_ = (value & PIC_ICW1_IC4) != 0;
      init_step_ = InitStep::icw2;
    } else if (value & PIC_OCW3) {
      if (value & PIC_OCW3_READ) read_isr_ = (value & PIC_OCW3_ISR) != 0;
    } else {
      end_of_interrupt(value);
    }
    return;
  }
  switch (init_step_) {
    case InitStep::icw2:
      vector_base_ = value & PIC_VECTOR_MASK;
      init_step_ = expect_icw3_ ? InitStep::icw3 : expect_icw4_ ? InitStep::icw4 : InitStep::none;
      break;
    case InitStep::icw3:
      init_step_ = expect_icw4_ ? InitStep::icw4 : InitStep::none;
      break;
    case InitStep::icw4:
      init_step_ = InitStep::none;
      break;
    case InitStep::none:
      imr_ = value;
      break;
  }
}

// OCW2: non-specific and specific end of interrupt; rotation commands are not modelled.
void Pic::end_of_interrupt(std::uint8_t command) {
  const std::uint8_t kind = command & PIC_OCW2_COMMAND;
  if (kind == PIC_EOI) {
    // With IRQ 3 and 4 in service (0x18) this clears 3 and leaves 0x10; with none in service
    // nothing changes.
    const int irq = highest_priority(isr_);
    if (irq < PIC_IRQ_COUNT) isr_ &= static_cast<std::uint8_t>(~pic_irq_bit(irq));
  } else if (kind == PIC_SPECIFIC_EOI) {
    isr_ &= static_cast<std::uint8_t>(~pic_irq_bit(command & PIC_OCW2_LEVEL));
  }
}

void Pic::set_input(int irq, bool level, Nanos ready_at) {
  if (irq < 0 || irq >= PIC_IRQ_COUNT) return;
  const std::uint8_t bit = pic_irq_bit(irq);
  const bool rising = level && !(inputs_ & bit);
  if (level) {
    inputs_ |= bit;
  } else {
    inputs_ &= static_cast<std::uint8_t>(~bit);
  }
  // An edge on a request that is still latched merges into it and keeps the earlier ready time.
  if (rising && !(irr_ & bit)) {
    irr_ |= bit;
    ready_at_[static_cast<std::size_t>(irq)] = ready_at;
  }
}

std::optional<int> Pic::deliverable(Nanos now) const {
  const std::uint8_t candidates = irr_ & static_cast<std::uint8_t>(~imr_);
  if (candidates == 0) return std::nullopt;
  // With IRQ 4 in service the mask below is 0x0F, which leaves IRQ 0 to 3; with none in service it
  // is 0xFF, as highest_priority gives 8.
  const int blocking = highest_priority(isr_);  // it and everything below it wait
  // The candidates above the blocking IRQ, highest priority (lowest number) first.
  auto above = static_cast<std::uint8_t>(candidates & ((1u << blocking) - 1u));
  while (above != 0) {
    const int irq = std::countr_zero(above);
    // A request still in its latency does not hold back a ready one of lower priority.
    if (ready_at_[static_cast<std::size_t>(irq)] <= now) return irq;
    above &= static_cast<std::uint8_t>(above - 1);
  }
  return std::nullopt;
}

// Clearing the irr_ bit lets a new edge latch while this IRQ is in service; that request then
// waits for the end of interrupt.
std::uint8_t Pic::acknowledge(int irq) {
  const std::uint8_t bit = pic_irq_bit(irq);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
  return static_cast<std::uint8_t>(vector_base_ + irq);
}

// Does not look at isr_, so the time may belong to a request that still has to wait.
std::optional<Nanos> Pic::next_ready_after(Nanos now) const {
  std::optional<Nanos> next;
  std::uint8_t candidates = irr_ & static_cast<std::uint8_t>(~imr_);
  while (candidates != 0) {
    const int irq = std::countr_zero(candidates);
    candidates &= static_cast<std::uint8_t>(candidates - 1);
    const Nanos ready = ready_at_[static_cast<std::size_t>(irq)];
    if (ready > now && (!next || ready < *next)) next = ready;
  }
  return next;
}

}  // namespace fpdrv::emu
