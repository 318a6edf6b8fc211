#include "emu/serial_line.h"

#include "emu/uart.h"

namespace fpdrv::emu {

namespace {
constexpr std::size_t kOutboxCompactAt = 1024;
// Room for any answer and a queue kept busy up to its compaction, so that a peer's bytes
// queue without allocating (a longer burst, a fault's flood, grows it once).
constexpr std::size_t kOutboxReserved = 2 * kOutboxCompactAt;
}  // namespace

SerialLine::SerialLine(VirtualClock& clock) : clock_(clock) {
  outbox_.reserve(kOutboxReserved);
}

SerialLine::~SerialLine() {
  detach_uart();
}

void SerialLine::attach_uart(Uart& uart) {
  detach_uart();
  uart_ = &uart;
  uart.connect_line(this);
  dtr_ = uart.line_dtr();
  rts_ = uart.line_rts();
  update_uart_modem_inputs();
}

void SerialLine::detach_uart() {
  if (uart_ == nullptr) return;
  uart_->connect_line(nullptr);
  uart_ = nullptr;
}

void SerialLine::send(std::uint8_t byte) {
  ++bytes_queued_;
  outbox_.push_back(byte);
  if (!in_flight_) start_next_from_peer();
}

void SerialLine::send_damaged(std::uint8_t byte, LineError error) {
  // Must come before send(), which advances bytes_queued_. After five queued bytes this one is
  // number 5, and it matches when bytes_started_ is 5. Numbers only grow, so checking the front
  // entry is enough.
  if (error != LineError::none) damaged_.push_back({bytes_queued_, error});
  send(byte);
}

void SerialLine::set_cts(bool asserted) {
  if (asserted == cts_) return;
  cts_ = asserted;
  update_uart_modem_inputs();
  report({asserted ? LineEventKind::cts_high : LineEventKind::cts_low, LineDirection::from_peer, 0,
          clock_.now()});
}

void SerialLine::set_dsr(bool asserted) {
  if (asserted == dsr_) return;
  dsr_ = asserted;
  update_uart_modem_inputs();
  report({asserted ? LineEventKind::dsr_high : LineEventKind::dsr_low, LineDirection::from_peer, 0,
          clock_.now()});
}

void SerialLine::update_uart_modem_inputs() {
  if (uart_ != nullptr) uart_->on_line_modem_inputs(cts_, dsr_);
}

// The next queued byte starts now in the peer's current format; it is on the wire for one
// byte time. Started from the previous byte's arrival event, it follows without a gap.
void SerialLine::start_next_from_peer() {
  if (outbox_head_ == outbox_.size()) return;
  in_flight_ = true;
  in_flight_byte_ = outbox_[outbox_head_++];
  in_flight_format_ = peer_format_;
  in_flight_error_ = LineError::none;
  if (!damaged_.empty() && damaged_.front().sequence == bytes_started_) {
    in_flight_error_ = damaged_.front().error;
    damaged_.pop_front();
  }
  ++bytes_started_;
  if (outbox_head_ == outbox_.size()) {
    outbox_.clear();
    outbox_head_ = 0;
  } else if (outbox_head_ >= kOutboxCompactAt && outbox_head_ * 2 >= outbox_.size()) {
    // A peer that keeps the line busy never empties the queue: drop what has left.
    outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(outbox_head_));
    outbox_head_ = 0;
  }
  arrival_.arm_in(in_flight_format_.byte_time());
}

void SerialLine::peer_byte_arrived(void* line) {
  static_cast<SerialLine*>(line)->finish_from_peer();
}

void SerialLine::finish_from_peer() {
  in_flight_ = false;
  const std::uint8_t byte = in_flight_byte_ & in_flight_format_.data_mask();
  if (monitor_ != nullptr) monitor_(monitor_context_, LineDirection::from_peer, byte, clock_.now());
  if (uart_ != nullptr) {
    if (in_flight_format_ != uart_->line_format()) {
      report({LineEventKind::framing_error, LineDirection::from_peer, byte, clock_.now()});
      uart_->on_line_framing_error();
    } else if (in_flight_error_ != LineError::none) {
      report({in_flight_error_ == LineError::parity ? LineEventKind::parity_error
                                                    : LineEventKind::framing_error,
              LineDirection::from_peer, byte, clock_.now()});
      uart_->on_line_damaged_byte(byte, in_flight_error_);
    } else {
      uart_->on_line_byte(byte);
    }
  }
  start_next_from_peer();
}

void SerialLine::on_uart_transmit(std::uint8_t byte, const LineFormat& format) {
  if (monitor_ != nullptr) monitor_(monitor_context_, LineDirection::to_peer, byte, clock_.now());
  if (peer_ == nullptr) return;
  if (format == peer_format_) {
    peer_->on_byte(byte);
  } else {
    report({LineEventKind::framing_error, LineDirection::to_peer, byte, clock_.now()});
    peer_->on_framing_error();
  }
}

void SerialLine::call_monitor_function(void* line, LineDirection direction, std::uint8_t byte,
                                       Nanos at) {
  static_cast<SerialLine*>(line)->monitor_function_(direction, byte, at);
}

void SerialLine::on_uart_modem_control(bool dtr, bool rts) {
  dtr_ = dtr;
  rts_ = rts;
  if (peer_ != nullptr) peer_->on_modem_control(dtr, rts);
}

}  // namespace fpdrv::emu
