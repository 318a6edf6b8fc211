// Register map of the 8250/16450 UART of the PC COM ports: offsets from the port's base
// address and the bits of each register. Shared by the serial driver and the UART model.
#pragma once

#include <cstdint>

namespace fpdrv::uart_reg {

// Offsets while LCR bit 7 (DLAB) is clear.
inline constexpr std::uint16_t UART_RX = 0;   // in:  receive buffer register (RBR)
inline constexpr std::uint16_t UART_TX = 0;   // out: transmit holding register (THR)
inline constexpr std::uint16_t UART_IER = 1;  // interrupt enable register
inline constexpr std::uint16_t UART_IIR = 2;  // in:  interrupt identification register
inline constexpr std::uint16_t UART_FCR = 2;  // out: FIFO control (16550 only)
inline constexpr std::uint16_t UART_LCR = 3;  // line control register
inline constexpr std::uint16_t UART_MCR = 4;  // modem control register
inline constexpr std::uint16_t UART_LSR = 5;  // line status register
inline constexpr std::uint16_t UART_MSR = 6;  // modem status register
inline constexpr std::uint16_t UART_SCR = 7;  // scratch register

// Offsets while DLAB is set.
inline constexpr std::uint16_t UART_DLL = 0;  // divisor latch, low byte
inline constexpr std::uint16_t UART_DLM = 1;  // divisor latch, high byte

inline constexpr std::uint16_t UART_REGISTER_COUNT = 8;  // ports decoded from the base

// The divisor latch divides this input clock by 16 x divisor: divisor 12 gives 9600 bit/s.
inline constexpr std::uint32_t UART_INPUT_CLOCK_HZ = 1'843'200;
inline constexpr std::uint32_t UART_CLOCKS_PER_BIT = 16;

// IER: interrupt enable.
inline constexpr std::uint8_t UART_IER_RDI = 0x01;   // received data available
inline constexpr std::uint8_t UART_IER_THRI = 0x02;  // transmit holding register empty
inline constexpr std::uint8_t UART_IER_RLSI = 0x04;  // receiver line status (errors)
inline constexpr std::uint8_t UART_IER_MSI = 0x08;   // modem status change
inline constexpr std::uint8_t UART_IER_MASK = 0x0F;  // bits that exist on a 16450

// IIR: interrupt identification. Bit 0 clear means an interrupt is pending; bits 1-2
// name the highest-priority cause.
inline constexpr std::uint8_t UART_IIR_NO_INT = 0x01;  // no interrupt pending
inline constexpr std::uint8_t UART_IIR_ID = 0x06;      // cause bits
inline constexpr std::uint8_t UART_IIR_STATE = 0x07;   // pending flag and cause together
inline constexpr std::uint8_t UART_IIR_MSI = 0x00;     // modem status (lowest priority)
inline constexpr std::uint8_t UART_IIR_THRI = 0x02;    // transmit holding register empty
inline constexpr std::uint8_t UART_IIR_RDI = 0x04;     // received data available
inline constexpr std::uint8_t UART_IIR_RLSI = 0x06;    // receiver line status (highest)

// LCR: line control.
inline constexpr std::uint8_t UART_LCR_WLEN_MASK = 0x03;  // word length code: 5 + code data bits
inline constexpr std::uint8_t UART_LCR_WLEN5 = 0x00;      // 5 data bits
inline constexpr std::uint8_t UART_LCR_WLEN6 = 0x01;      // 6 data bits
inline constexpr std::uint8_t UART_LCR_WLEN7 = 0x02;      // 7 data bits
inline constexpr std::uint8_t UART_LCR_WLEN8 = 0x03;      // 8 data bits
inline constexpr std::uint8_t UART_LCR_STOP = 0x04;       // two stop bits (1.5 with 5 data bits)
inline constexpr std::uint8_t UART_LCR_PARITY = 0x08;     // parity bit enabled
inline constexpr std::uint8_t UART_LCR_EPAR = 0x10;       // even parity (odd when clear)
inline constexpr std::uint8_t UART_LCR_SPAR = 0x20;       // stick parity: mark, or space with EPAR
inline constexpr std::uint8_t UART_LCR_SBC = 0x40;        // set break
inline constexpr std::uint8_t UART_LCR_DLAB = 0x80;       // divisor latch access

// MCR: modem control.
inline constexpr std::uint8_t UART_MCR_DTR = 0x01;   // data terminal ready
inline constexpr std::uint8_t UART_MCR_RTS = 0x02;   // request to send
inline constexpr std::uint8_t UART_MCR_OUT1 = 0x04;  // auxiliary output 1
inline constexpr std::uint8_t UART_MCR_OUT2 = 0x08;  // auxiliary output 2: gates the IRQ on a PC
inline constexpr std::uint8_t UART_MCR_LOOP = 0x10;  // loop-back test mode
inline constexpr std::uint8_t UART_MCR_MASK = 0x1F;  // bits that exist

// LSR: line status.
inline constexpr std::uint8_t UART_LSR_DR = 0x01;      // receiver data ready
inline constexpr std::uint8_t UART_LSR_OE = 0x02;      // overrun error
inline constexpr std::uint8_t UART_LSR_PE = 0x04;      // parity error
inline constexpr std::uint8_t UART_LSR_FE = 0x08;      // framing error
inline constexpr std::uint8_t UART_LSR_BI = 0x10;      // break interrupt
inline constexpr std::uint8_t UART_LSR_THRE = 0x20;    // transmit holding register empty
inline constexpr std::uint8_t UART_LSR_TEMT = 0x40;    // THR and shift register both empty
inline constexpr std::uint8_t UART_LSR_ERRORS = 0x1E;  // OE, PE, FE, BI: cleared by reading LSR

// MSR: modem status. The low nibble holds change flags, cleared by reading MSR.
inline constexpr std::uint8_t UART_MSR_DCTS = 0x01;    // CTS changed
inline constexpr std::uint8_t UART_MSR_DDSR = 0x02;    // DSR changed
inline constexpr std::uint8_t UART_MSR_TERI = 0x04;    // RI went from on to off
inline constexpr std::uint8_t UART_MSR_DDCD = 0x08;    // DCD changed
inline constexpr std::uint8_t UART_MSR_CTS = 0x10;     // clear to send
inline constexpr std::uint8_t UART_MSR_DSR = 0x20;     // data set ready
inline constexpr std::uint8_t UART_MSR_RI = 0x40;      // ring indicator
inline constexpr std::uint8_t UART_MSR_DCD = 0x80;     // data carrier detect
inline constexpr std::uint8_t UART_MSR_DELTAS = 0x0F;  // the change flags
inline constexpr std::uint8_t UART_MSR_LINES = 0xF0;   // the line states

}  // namespace fpdrv::uart_reg
