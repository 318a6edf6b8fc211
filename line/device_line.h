// An emulated UART's line joined to a serial device in real time: the driver on a real
// port. The device's speed and format follow what the driver programmed into the UART
// (divisor and LCR); the UART's DTR and RTS go out on the device; the device's CTS and
// DSR reach the UART's modem status register (asserted on a device without modem lines).
// A device that goes away leaves a silent line: bytes sent are dropped and nothing more
// arrives, so the driver finds its printer gone as it would on a cut cable.
//
//   EmulatedPc pc;
//   RealTimePacer pacer(pc.clock());
//   DeviceLine line(pacer, *device);
//   line.attach_uart(pc.uart(1));
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "emu/serial_line.h"
#include "emu/uart.h"
#include "line/device.h"
#include "line/paced_receiver.h"
#include "line/real_time_pacer.h"

namespace fpdrv::line {

class DeviceLine final : private emu::UartLine {
 public:
  DeviceLine(RealTimePacer& pacer, Device& device);
  ~DeviceLine();
  DeviceLine(const DeviceLine&) = delete;
  DeviceLine& operator=(const DeviceLine&) = delete;

  void attach_uart(emu::Uart& uart);
  void detach_uart();
  // Called for every byte as it completes, in both directions (to_peer: sent by the UART).
  void set_monitor(emu::LineMonitor monitor) { monitor_ = std::move(monitor); }
  // Called once when the device goes away, with the reason.
  void set_lost_listener(std::function<void(const std::string&)> listener) {
    lost_listener_ = std::move(listener);
  }
  // Called for every line event: CTS or DSR changing, the device going away. (A device
  // delivers damaged bytes as data: its parity and framing errors are not seen here.)
  void set_event_monitor(emu::LineEventCallback monitor, void* context) {
    event_monitor_ = monitor;
    event_context_ = context;
  }

  Device& device() { return device_; }
  // CTS and DSR as the UART last saw them.
  ModemInputs modem_inputs() const { return inputs_seen_; }
  // The format last applied to the device (none before the UART was attached).
  const std::optional<emu::LineFormat>& device_format() const { return applied_; }

 private:
  // emu::UartLine
  void on_uart_transmit(std::uint8_t byte, const emu::LineFormat& format) override;
  void on_uart_modem_control(bool dtr, bool rts) override;
  void on_uart_destroyed() override { uart_ = nullptr; }

  void follow_uart_format();
  void on_received(std::uint8_t byte);
  void on_modem_inputs(ModemInputs inputs);
  void report(emu::LineEventKind kind, std::string_view reason = {});

  RealTimePacer& pacer_;
  Device& device_;
  emu::Uart* uart_ = nullptr;
  emu::LineMonitor monitor_;
  std::function<void(const std::string&)> lost_listener_;
  emu::LineEventCallback event_monitor_ = nullptr;
  void* event_context_ = nullptr;
  ModemInputs inputs_seen_{};
  std::optional<emu::LineFormat> applied_;
  PacedReceiver receiver_;
  RealTimePacer::WatchId hook_ = 0;
};

}  // namespace fpdrv::line
