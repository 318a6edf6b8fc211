// Ports and commands of the PC's 8259 interrupt controller (the master, IRQ 0 to 7).
// Shared by the serial driver and the PIC model.
#pragma once

#include <cstdint>

namespace fpdrv::pic_reg {

// Ports.
inline constexpr std::uint16_t PIC_COMMAND = 0x20;  // ICW1, OCW2, OCW3; reads IRR or ISR
inline constexpr std::uint16_t PIC_IMR = 0x21;      // interrupt mask register; ICW2 to ICW4

// OCW2: end of interrupt.
inline constexpr std::uint8_t PIC_EOI = 0x20;  // non-specific EOI: ends the highest in service
inline constexpr std::uint8_t PIC_SPECIFIC_EOI = 0x60;  // specific EOI; IRQ number in bits 0-2
inline constexpr std::uint8_t PIC_OCW2_COMMAND = 0xE0;  // command bits of OCW2
inline constexpr std::uint8_t PIC_OCW2_LEVEL = 0x07;    // IRQ number of a specific command

// Command kinds written to PIC_COMMAND, told apart by bits 3 and 4.
inline constexpr std::uint8_t PIC_ICW1 = 0x10;         // initialisation command word 1
inline constexpr std::uint8_t PIC_ICW1_IC4 = 0x01;     // ICW4 follows
inline constexpr std::uint8_t PIC_ICW1_SINGLE = 0x02;  // no cascade: no ICW3
inline constexpr std::uint8_t PIC_OCW3 = 0x08;         // operation command word 3
inline constexpr std::uint8_t PIC_OCW3_READ = 0x02;    // select the register that reads return
inline constexpr std::uint8_t PIC_OCW3_ISR = 0x01;     // with PIC_OCW3_READ: ISR instead of IRR

// ICW2 carries the vector of IRQ 0 in its top five bits.
inline constexpr std::uint8_t PIC_VECTOR_MASK = 0xF8;

// The PC BIOS maps IRQ 0 to 7 to vectors 0x08 to 0x0F.
inline constexpr std::uint8_t PIC_PC_VECTOR_BASE = 0x08;
inline constexpr int PIC_IRQ_COUNT = 8;

inline constexpr std::uint8_t PIC_ALL_MASKED = 0xFF;  // IMR with every IRQ masked

// IMR bit of an IRQ (set = masked).
constexpr std::uint8_t pic_irq_bit(int irq) {
  return static_cast<std::uint8_t>(1u << irq);
}

}  // namespace fpdrv::pic_reg
