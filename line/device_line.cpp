#include "line/device_line.h"

#include <array>

namespace fpdrv::line {

DeviceLine::DeviceLine(RealTimePacer& pacer, Device& device)
    : pacer_(pacer),
      device_(device),
      receiver_(pacer, device,
                {.deliver = [this](std::uint8_t byte) { on_received(byte); },
                 .byte_time =
                     [this] {
                       return uart_ != nullptr ? uart_->frame_time()
                                               : emu::LineFormat{}.byte_time();
                     },
                 .modem_inputs = [this](ModemInputs inputs) { on_modem_inputs(inputs); },
                 .lost =
                     [this](const std::string& reason) {
                       report(emu::LineEventKind::device_lost, reason);
                       if (lost_listener_) lost_listener_(reason);
                     }}) {
  inputs_seen_ = receiver_.modem_inputs();
  // The driver may change the format without sending anything (before it listens).
  hook_ = pacer_.add_wake_hook([this] { follow_uart_format(); });
}

DeviceLine::~DeviceLine() {
  // The hook captures this, so it must be gone before the object is.
  pacer_.remove_wake_hook(hook_);
  detach_uart();
}

// Both sides are brought into step here, since later callbacks report only changes: the UART's
// format and outputs go to the device, then the device's present inputs go to the UART.
void DeviceLine::attach_uart(emu::Uart& uart) {
  detach_uart();
  uart_ = &uart;
  uart.connect_line(this);
  follow_uart_format();
  device_.set_modem_outputs(uart.line_dtr(), uart.line_rts());
  const ModemInputs inputs = receiver_.modem_inputs();
  uart.on_line_modem_inputs(inputs.cts, inputs.dsr);
}

void DeviceLine::detach_uart() {
  if (uart_ == nullptr) return;
  uart_->connect_line(nullptr);
  uart_ = nullptr;
}

void DeviceLine::follow_uart_format() {
  if (uart_ == nullptr || device_.lost()) return;
  const emu::LineFormat format = uart_->line_format();
  // An empty applied_ equals no format, so the first call always configures the device.
  if (applied_ == format) return;
  device_.configure(format);
  applied_ = format;
}

void DeviceLine::on_uart_transmit(std::uint8_t byte, const emu::LineFormat& format) {
  if (monitor_) monitor_(emu::LineDirection::to_peer, byte, pacer_.clock().now());
  // The wake hook may not have run since the driver changed the format, so it is applied here
  // before the byte is written.
  if (applied_ != format && !device_.lost()) {
    device_.configure(format);
    applied_ = format;
  }
  const std::array<std::uint8_t, 1> bytes{byte};
  device_.write(bytes);
  // write() has already tried to send; this call also reports a loss that the write may have
  // caused.
  receiver_.flush_device();
}

void DeviceLine::on_uart_modem_control(bool dtr, bool rts) {
  device_.set_modem_outputs(dtr, rts);
}

void DeviceLine::on_modem_inputs(ModemInputs inputs) {
  if (uart_ != nullptr) uart_->on_line_modem_inputs(inputs.cts, inputs.dsr);
  if (inputs.cts != inputs_seen_.cts) {
    report(inputs.cts ? emu::LineEventKind::cts_high : emu::LineEventKind::cts_low);
  }
  if (inputs.dsr != inputs_seen_.dsr) {
    report(inputs.dsr ? emu::LineEventKind::dsr_high : emu::LineEventKind::dsr_low);
  }
  inputs_seen_ = inputs;
}

void DeviceLine::report(emu::LineEventKind kind, std::string_view reason) {
  if (event_monitor_ == nullptr) return;
  event_monitor_(event_context_,
                 {kind, emu::LineDirection::from_peer, 0, pacer_.clock().now(), reason});
}

void DeviceLine::on_received(std::uint8_t byte) {
  if (monitor_) monitor_(emu::LineDirection::from_peer, byte, pacer_.clock().now());
  if (uart_ != nullptr) uart_->on_line_byte(byte);
}

}  // namespace fpdrv::line
