// Serial port driver: COM1 to COM4 through the UART registers. Polled transmit with
// handshake and time-outs, interrupt-driven receive into one ring for the open port.
// All times are BIOS timer ticks (about 18.2 per second).
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace fpdrv {

enum class SioResult : std::int16_t {
  ok = 0,
  timeout = 1,      // the operation's time limit passed
  overflow = 2,     // receive overflow, or a negative byte count
  cannot_open = 3,  // a port is open already, or the port number is not 1 to 4
  not_open = 4,     // no port is open
  bad_port = -1,    // port number not 1 to 4
};

inline constexpr std::int16_t kRingSize = 512;

struct SerialPortSlot {
  std::int32_t timeout = 0;         // ticks for one write or one ring read
  std::uint8_t handshake_mask = 0;  // MSR bits of which one must be set before each byte
};

// The receive state of the open port, shared with the interrupt handler. At most 511
// bytes can wait; the byte that would make head equal tail sets overflow, and from then
// on everything counts as lost until the next sio_open.
struct ReceiveRing {
  std::uint8_t is_open = 0;
  std::uint16_t port = 0;
  std::uint16_t base = 0;
  std::uint16_t vector = 0;
  std::uint16_t irq_enable_mask = 0;
  std::uint16_t saved_imr = 0;
  InterruptHandler saved_vector{};
  std::array<std::uint8_t, kRingSize> ring{};
  std::int16_t head = 0;  // written by the interrupt handler
  std::int16_t tail = 0;  // advanced by sio_read
  std::uint8_t overflow = 0;
};

struct SerialDriver;

// The functions below that reach the platform, compiled for one platform type
// (serial_operations.h): through the Platform interface, or for a concrete final class
// whose port accesses then need no indirect call. One indirect call per operation.
// A byte taken from a port's UART outside the ring (a closed port keeps one there).
struct UartByte {
  bool present = false;
  bool damaged = false;  // it came with a parity or framing error
  std::uint8_t value = 0;
};

struct SerialOperations {
  std::uint32_t (*ticks)(SerialDriver&);
  SioResult (*configure)(SerialDriver&, std::uint8_t handshake, std::int16_t port,
                         std::uint8_t divisor, std::uint8_t word_length, std::uint8_t stop_bits,
                         std::uint8_t parity);
  SioResult (*open)(SerialDriver&, std::int16_t port);
  SioResult (*close)(SerialDriver&);
  SioResult (*write)(SerialDriver&, std::int16_t port, const std::uint8_t* data,
                     std::int16_t length);
  SioResult (*read)(SerialDriver&, std::uint8_t* dest, std::int16_t count,
                    std::uint16_t* delivered);
  UartByte (*take_byte)(SerialDriver&, std::int16_t port);
  bool (*receive_damaged)(SerialDriver&);
  void (*receive_isr)(void* context);  // the handler open hooks
};

// The operations through the Platform interface, which every driver starts with.
extern const SerialOperations kPlatformSerialOperations;

// The serial driver's own state: one slot per port (index 1 to 4; 0 unused) and the ring.
struct SerialDriver {
  explicit SerialDriver(Platform& p) : platform(p) {}
  Platform& platform;
  const SerialOperations* operations = &kPlatformSerialOperations;
  std::array<SerialPortSlot, 5> slots{};
  ReceiveRing ring{};
  // Set when a modem status read by a write showed DSR changed (MSR DDSR): the device
  // at the other end dropped it, as a printer does while its power is off. Cleared by
  // sio_take_dsr_change. The first modem status read only starts the watch: a change it
  // shows happened before (the device was switched on, or the cable plugged in).
  std::uint8_t dsr_changed = 0;
  std::uint8_t dsr_watched = 0;
};


// The BIOS tick counter, 0 to pc::kBiosTicksPerDay - 1.
std::uint32_t sio_ticks(SerialDriver& sio);
// now - start, corrected by one day when the counter passed midnight in between.
std::int32_t sio_elapsed_ticks(std::uint32_t start, std::uint32_t now);

// Sets the line (divisor and the LCR codes, added together) unless all four are 0, and
// the port's time-out (181 ticks) and handshake (0x10 CTS, 0x20 DSR, anything else none).
SioResult sio_configure(SerialDriver& sio, std::uint8_t handshake, std::int16_t port,
                        std::uint8_t divisor, std::uint8_t word_length, std::uint8_t stop_bits,
                        std::uint8_t parity);
// Time-out of the port: ms / 55 ticks for ms > 0, else ms itself.
SioResult sio_set_timeout(SerialDriver& sio, std::int16_t port, std::int32_t ms);
// Hooks the port's interrupt and starts receiving into an empty ring: ok or cannot_open.
SioResult sio_open(SerialDriver& sio, std::int16_t port);
// Unhooks the open port and puts the vector, IER, MCR and the PIC mask bit back.
SioResult sio_close(SerialDriver& sio);
// Sends bytes one at a time, each after the handshake and with the transmitter empty;
// ok when all have left the shift register, timeout when the port's time-out passes.
// Works whether or not the port is open.
SioResult sio_write(SerialDriver& sio, std::int16_t port, const std::uint8_t* data,
                    std::int16_t length);
// Waits until count bytes wait in the ring or the time-out passes, then delivers up to
// count bytes; extra bytes stay for the next read. *delivered (if not null) is set on
// every path: 0 when nothing was delivered.
SioResult sio_read(SerialDriver& sio, std::uint8_t* dest, std::int16_t count,
                   std::uint16_t* delivered);
// Drops one received byte if the UART holds one.
void sio_discard_byte(SerialDriver& sio, std::int16_t port);
// Takes the byte the UART holds, if any: the same register reads as sio_discard_byte.
UartByte sio_take_byte(SerialDriver& sio, std::int16_t port);
// True once since a write saw DSR change (see SerialDriver::dsr_changed).
bool sio_take_dsr_change(SerialDriver& sio);
// Drops what the ring of the open port holds: reads no register, so it takes no time.
// The tail catches up with the head (one 16-bit store; the handler writes only the head).
void sio_discard_waiting(SerialDriver& sio);
// True when a byte received on the open port since the line status was last read came
// with a parity or framing error (LSR PE or FE; reading LSR clears them). The receive
// handler takes bytes by IIR and RBR alone, so the bits wait here for the reader.
bool sio_receive_damaged(SerialDriver& sio);

// The receive interrupt handler through the Platform interface; its context is the
// SerialDriver.
void sio_receive_isr(void* context);

}  // namespace fpdrv
