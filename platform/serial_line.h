// The serial line between a UART and a peer device (the virtual printer, a test
// peer, a POSIX tty). Bytes travel with their line format and take their byte time;
// the peer drives CTS and DSR and sees DTR and RTS.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/virtual_clock.h"

namespace fpdrv::emu {

enum class Parity : std::uint8_t { none, odd, even, mark, space };

struct LineFormat {
  std::uint32_t bits_per_second = 9600;
  std::uint8_t data_bits = 8;  // 5 to 8
  Parity parity = Parity::even;
  std::uint8_t stop_bits = 1;  // 1 or 2

  // Start bit, data bits, parity bit, stop bits.
  int bits_per_byte() const { return 1 + data_bits + (parity == Parity::none ? 0 : 1) + stop_bits; }
  Nanos byte_time() const {
    return static_cast<Nanos>(bits_per_byte()) * kSecond / static_cast<Nanos>(bits_per_second);
  }
  friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

// The peer's handle on the line.
class LinePort {
 public:
  // Queues a byte; bytes leave one after another in the peer's format, each taking
  // its byte time, and arrive at the UART when their last bit has passed.
  virtual void send(std::uint8_t byte) = 0;
  virtual void set_cts(bool asserted) = 0;
  virtual void set_dsr(bool asserted) = 0;
  virtual void set_format(const LineFormat& format) = 0;

 protected:
  ~LinePort() = default;
};

// What a peer device is told by the line.
class LinePeer {
 public:
  // A byte from the UART has arrived completely, in the format the peer uses.
  virtual void on_byte(std::uint8_t byte) = 0;
  // A byte arrived in another format than the peer's: it is not readable.
  virtual void on_framing_error() = 0;
  // The UART's DTR or RTS changed.
  virtual void on_modem_control(bool /*dtr*/, bool /*rts*/) {}

 protected:
  ~LinePeer() = default;
};

enum class LineDirection : std::uint8_t { to_peer, from_peer };

// Observes every byte as it completes on the line (for traces).
using LineMonitor = std::function<void(LineDirection, std::uint8_t byte, Nanos at)>;

}  // namespace fpdrv::emu
