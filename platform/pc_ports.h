// Where the PC puts its COM ports, and its BIOS tick clock. Shared by the serial driver
// and the emulated PC, so both sides read the same table.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pic_registers.h"

namespace fpdrv::pc {

// A COM port: its UART's base port, its IRQ line on the PIC, and the interrupt vector
// the BIOS maps that IRQ to.
struct ComPort {
  std::uint16_t base = 0;
  int irq = 0;
  std::uint8_t vector = 0;
};

constexpr ComPort com_port(std::uint16_t base, int irq) {
  return ComPort{base, irq, static_cast<std::uint8_t>(pic_reg::PIC_PC_VECTOR_BASE + irq)};
}

// Indexed by the port number 1 to 4; entry 0 is unused.
inline constexpr int kComPortCount = 4;
inline constexpr std::array<ComPort, kComPortCount + 1> kComPorts = {
    ComPort{}, com_port(0x3F8, 4), com_port(0x2F8, 3), com_port(0x3E8, 4), com_port(0x2E8, 3),
};
static_assert(kComPorts[1].vector == 0x0C && kComPorts[2].vector == 0x0B);

// The BIOS tick: the timer chip's 1,193,182 Hz divided by 65536 (about 54.925 ms), and
// the count at which the BIOS restarts the day (1,573,040).
inline constexpr std::int64_t kPitHz = 1'193'182;
inline constexpr std::int64_t kPitCountsPerTick = 65'536;
inline constexpr std::uint32_t kBiosTicksPerDay = 0x1800B0;
// The driver counts time in ticks of a whole 55 ms: the tick rounded to the millisecond.
inline constexpr std::int32_t kMillisecondsPerTick = 55;
static_assert(kMillisecondsPerTick == (kPitCountsPerTick * 1000 + kPitHz / 2) / kPitHz);

}  // namespace fpdrv::pc
