// The serial line between a UART and a peer device (the virtual printer, a test
// peer, a POSIX tty). Bytes travel with their line format and take their byte time;
// the peer drives CTS and DSR and sees DTR and RTS.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "emu/virtual_clock.h"

namespace fpdrv::emu {

enum class Parity : std::uint8_t { none, odd, even, mark, space };

struct LineFormat {
  std::uint32_t bits_per_second = 9600;
  std::uint8_t data_bits = 8;  // 5 to 8
  Parity parity = Parity::even;
  std::uint8_t stop_bits = 1;  // 1 or 2

  // Start bit, data bits, parity bit, stop bits.
  int bits_per_byte() const { return 1 + data_bits + (parity == Parity::none ? 0 : 1) + stop_bits; }
  // The bits of a byte that a frame carries: its data bits, from the lowest up.
  std::uint8_t data_mask() const {
    return data_bits >= 8 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>((1u << data_bits) - 1u);
  }
  Nanos byte_time() const {
    return static_cast<Nanos>(bits_per_byte()) * kSecond / static_cast<Nanos>(bits_per_second);
  }
  // Compared whole, as one 64-bit word (a byte goes through a comparison or two).
  friend bool operator==(const LineFormat& a, const LineFormat& b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
  std::uint8_t unused = 0;  // fills the word, so that equal formats are equal words
};
static_assert(sizeof(LineFormat) == sizeof(std::uint64_t) &&
              std::has_unique_object_representations_v<LineFormat>);

// A byte that arrives damaged: its parity bit or its stop bit is wrong.
enum class LineError : std::uint8_t { none, parity, framing };

// The peer's handle on the line.
class LinePort {
 public:
  // Queues a byte; bytes leave one after another in the peer's format, each taking
  // its byte time, and arrive at the UART when their last bit has passed.
  virtual void send(std::uint8_t byte) = 0;
  // As send, but the byte arrives with a parity or framing error. A line that cannot
  // damage a byte sends it as it is.
  virtual void send_damaged(std::uint8_t byte, LineError /*error*/) { send(byte); }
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
// The same as a plain callback, called with its context.
using LineMonitorCallback = void (*)(void* context, LineDirection, std::uint8_t byte, Nanos at);

// Something on the line besides a good byte: the peer's CTS or DSR changing, a byte that
// arrived damaged, or the device at the far end going away.
enum class LineEventKind : std::uint8_t {
  cts_low,
  cts_high,
  dsr_low,
  dsr_high,
  parity_error,   // a byte arrived with a wrong parity bit
  framing_error,  // a byte arrived without its stop bit (or in another format)
  device_lost,
};

struct LineEvent {
  LineEventKind kind;
  // For a damaged byte, where it went: from_peer arrived at the UART, to_peer at the peer.
  LineDirection direction = LineDirection::from_peer;
  std::uint8_t byte = 0;  // the damaged byte, as it was sent
  Nanos at = 0;
  std::string_view reason = {};  // why the device went away; valid during the call
};

// Called when an event happens (never per byte), with its context.
using LineEventCallback = void (*)(void* context, const LineEvent& event);

class Uart;

// What a UART drives on its line: the bytes it sends and its DTR and RTS.
class UartLine {
 public:
  // A byte has left the shift register completely (its last bit has passed).
  virtual void on_uart_transmit(std::uint8_t byte, const LineFormat& format) = 0;
  // DTR or RTS as seen on the line changed.
  virtual void on_uart_modem_control(bool dtr, bool rts) = 0;
  // The UART is going away; forget it.
  virtual void on_uart_destroyed() = 0;

 protected:
  ~UartLine() = default;
};

// The line between one UART and one peer, in virtual time.
//
//   SerialLine line(pc.clock());
//   line.attach_uart(pc.uart(1));
//   SomePeer peer(pc.clock(), line.peer_port());   // the port exists before the peer
//   line.attach_peer(peer);
//
// Bytes from the peer queue and leave back to back in the peer's format (default 9600
// 8E1); each reaches the UART when its last bit has passed. Bytes from the UART reach the
// peer when the UART's shift register has sent them. A byte whose format differs from the
// receiver's arrives as a framing error (the UART's LSR FE bit, the peer's
// on_framing_error), never as data. A byte the peer sends damaged (send_damaged) reaches
// the UART as data with its PE or FE bit, as a chip loads a byte it sampled badly. CTS and DSR are
// driven by the peer (off until it asserts them); the UART's DTR and RTS reach the peer's
// on_modem_control when they change. A CTS or DSR that changes and a byte that arrives
// damaged or in another format are line events, for the event monitor. The line must not
// outlive the clock, and a peer that goes away while time still moves must be detached
// first.
class SerialLine final : private LinePort, private UartLine {
 public:
  explicit SerialLine(VirtualClock& clock);
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  LinePort& peer_port() { return *this; }
  void attach_peer(LinePeer& peer) { peer_ = &peer; }
  void detach_peer() { peer_ = nullptr; }
  void attach_uart(Uart& uart);
  void detach_uart();
  // Called for every byte that completes on the line, in both directions.
  void set_monitor(LineMonitor monitor) {
    monitor_function_ = std::move(monitor);
    monitor_ = monitor_function_ ? &SerialLine::call_monitor_function : nullptr;
    monitor_context_ = this;
  }
  // A recorder on every byte's path is cheaper without a std::function.
  void set_monitor(LineMonitorCallback monitor, void* context) {
    monitor_function_ = nullptr;
    monitor_ = monitor;
    monitor_context_ = context;
  }

  // Called for every line event; nullptr stops it. Looked at only when an event happens.
  void set_event_monitor(LineEventCallback monitor, void* context) {
    event_monitor_ = monitor;
    event_context_ = context;
  }

  const LineFormat& peer_format() const { return peer_format_; }
  bool cts() const { return cts_; }
  bool dsr() const { return dsr_; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  // Bytes from the peer not yet fully on the line (queued or in flight).
  std::size_t bytes_pending_from_peer() const {
    return outbox_.size() - outbox_head_ + (in_flight_ ? 1 : 0);
  }

 private:
  // LinePort: the peer's side.
  void send(std::uint8_t byte) override;
  void send_damaged(std::uint8_t byte, LineError error) override;
  void set_cts(bool asserted) override;
  void set_dsr(bool asserted) override;
  void set_format(const LineFormat& format) override { peer_format_ = format; }
  // UartLine: the UART's side.
  void on_uart_transmit(std::uint8_t byte, const LineFormat& format) override;
  void on_uart_modem_control(bool dtr, bool rts) override;
  void on_uart_destroyed() override { uart_ = nullptr; }

  void start_next_from_peer();
  // A byte from the peer has arrived: a plain clock callback, no std::function per byte.
  static void peer_byte_arrived(void* line);
  void finish_from_peer();
  void update_uart_modem_inputs();
  void report(const LineEvent& event) {
    if (event_monitor_ != nullptr) event_monitor_(event_context_, event);
  }
  static void call_monitor_function(void* line, LineDirection direction, std::uint8_t byte,
                                    Nanos at);

  VirtualClock& clock_;
  Uart* uart_ = nullptr;
  LinePeer* peer_ = nullptr;
  LineMonitor monitor_function_;
  LineMonitorCallback monitor_ = nullptr;
  void* monitor_context_ = nullptr;
  LineEventCallback event_monitor_ = nullptr;
  void* event_context_ = nullptr;
  LineFormat peer_format_{};
  // Bytes queued by the peer: outbox_[outbox_head_] is the next to leave. The buffer is
  // reused, so queueing allocates nothing once it has grown to a burst.
  std::vector<std::uint8_t> outbox_;
  std::size_t outbox_head_ = 0;
  bool in_flight_ = false;
  std::uint8_t in_flight_byte_ = 0;
  LineFormat in_flight_format_{};
  VirtualClock::Timer arrival_{clock_, &SerialLine::peer_byte_arrived, this};
  // Damaged bytes among those queued, by their number in the order sent.
  struct DamagedByte {
    std::uint64_t sequence;
    LineError error;
  };
  std::deque<DamagedByte> damaged_;
  std::uint64_t bytes_queued_ = 0;
  std::uint64_t bytes_started_ = 0;
  LineError in_flight_error_ = LineError::none;
  bool cts_ = false;
  bool dsr_ = false;
  bool dtr_ = false;
  bool rts_ = false;
};

}  // namespace fpdrv::emu
