// The services of the PC that the driver uses, and nothing else.
#pragma once

#include <cstdint>

namespace fpdrv {

// An interrupt handler: a plain function and the context it is called with, so that
// a vector table can hold it and the handler can reach its driver.
struct InterruptHandler {
  void (*function)(void* context) = nullptr;
  void* context = nullptr;

  friend bool operator==(const InterruptHandler&, const InterruptHandler&) = default;
};

class Platform {
 public:
  // 8-bit port I/O.
  virtual std::uint8_t in8(std::uint16_t port) = 0;
  virtual void out8(std::uint16_t port, std::uint8_t value) = 0;

  // Processor interrupt flag (CLI / STI).
  virtual void disable_interrupts() = 0;
  virtual void enable_interrupts() = 0;

  // Interrupt vector table (DOS INT 21h functions 35h and 25h).
  virtual InterruptHandler get_vector(std::uint8_t vector) = 0;
  virtual void set_vector(std::uint8_t vector, InterruptHandler handler) = 0;

  // BIOS time-of-day tick counter (INT 1Ah function 0, CX:DX), 0 to 0x1800AF.
  virtual std::uint32_t bios_ticks() = 0;

 protected:
  Platform() = default;
  Platform(const Platform&) = default;
  Platform& operator=(const Platform&) = default;
  ~Platform() = default;
};

}  // namespace fpdrv
