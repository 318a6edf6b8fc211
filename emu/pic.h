// The PC's 8259 interrupt controller (master only, IRQ 0 to 7) in edge-triggered mode:
// requests latched on rising edges, mask register, in-service bits until end of
// interrupt, fixed priority by IRQ number (0 highest).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "emu/io_device.h"
#include "emu/virtual_clock.h"
#include "platform/pic_registers.h"

namespace fpdrv::emu {

class Pic final : public IoDevice {
 public:
  // The mask a PC BIOS leaves: timer, keyboard, cascade and floppy (IRQ 0, 1, 2, 6)
  // enabled; COM ports, LPT and the rest (IRQ 3, 4, 5, 7) masked.
  static constexpr std::uint8_t kPcBiosMask = 0xB8;

  explicit Pic(std::uint8_t initial_mask = kPcBiosMask) : imr_(initial_mask) {}

  // Offset 0 is port 0x20 (commands; reads IRR, or ISR after OCW3), offset 1 is port 0x21
  // (IMR; ICW2 to ICW4 during initialisation). Reads have no side effects.
  RegisterRead read(std::uint16_t offset) override;
  void write(std::uint16_t offset, std::uint8_t value) override;

  // An IRQ input changed level. A rising edge latches a request that may be delivered
  // from ready_at on (the interrupt latency); the request stays latched when the line
  // drops again before it is acknowledged (a real 8259 would raise a spurious IRQ 7
  // then; the driver never depends on either).
  void set_input(int irq, bool level, Nanos ready_at);

  // The request the processor would take at `now`: the highest-priority one that is
  // latched, unmasked, ready, and above every IRQ in service.
  std::optional<int> deliverable(Nanos now) const;
  bool has_requests() const { return irr_ != 0; }
  // The processor takes the request: it moves to in service; returns its vector.
  std::uint8_t acknowledge(int irq);
  // Earliest ready time after `now` among latched, unmasked requests (for idle skip).
  std::optional<Nanos> next_ready_after(Nanos now) const;

  std::uint8_t imr() const { return imr_; }
  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t vector_base() const { return vector_base_; }

 private:
  void end_of_interrupt(std::uint8_t command);

  enum class InitStep : std::uint8_t { none, icw2, icw3, icw4 };

  std::uint8_t imr_;
  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t inputs_ = 0;
  std::uint8_t vector_base_ = pic_reg::PIC_PC_VECTOR_BASE;
  bool read_isr_ = false;
  InitStep init_step_ = InitStep::none;
  bool expect_icw3_ = false;
  bool expect_icw4_ = false;
  std::array<Nanos, 8> ready_at_{};
};

}  // namespace fpdrv::emu
