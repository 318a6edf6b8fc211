// A peer device's side of a serial device in real time: the virtual printer served on a
// pseudo-terminal or a real port. What the peer sends leaves one byte a byte time, in the
// peer's format (a pseudo-terminal has no speed of its own to pace it); what arrives is
// handed to the peer at the line's pace. The peer's CTS and DSR go out as the device's RTS
// and DTR (a null-modem cable crosses them); the device's CTS and DSR reach the peer as
// the computer's RTS and DTR.
//
//   RealTimePacer pacer(clock);
//   DevicePort port(pacer, terminal);
//   VirtualPrinter printer(clock, port);   // the port exists before the peer
//   port.attach_peer(printer);
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "emu/serial_line.h"
#include "line/device.h"
#include "line/paced_receiver.h"
#include "line/real_time_pacer.h"

namespace fpdrv::line {

class DevicePort final : public emu::LinePort {
 public:
  DevicePort(RealTimePacer& pacer, Device& device);
  ~DevicePort();
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  void attach_peer(emu::LinePeer& peer);
  void detach_peer() { peer_ = nullptr; }
  // Every byte as it completes: to_peer arriving for the peer, from_peer sent by it.
  void set_monitor(emu::LineMonitor monitor) { monitor_ = std::move(monitor); }
  void set_lost_listener(std::function<void(const std::string&)> listener) {
    lost_listener_ = std::move(listener);
  }
  // Called for every line event: the peer's CTS or DSR changing, the device going away.
  void set_event_monitor(emu::LineEventCallback monitor, void* context) {
    event_monitor_ = monitor;
    event_context_ = context;
  }
  bool cts() const { return cts_; }
  bool dsr() const { return dsr_; }

  Device& device() { return device_; }
  const emu::LineFormat& format() const { return format_; }
  // Bytes from the peer not yet out on the device.
  std::size_t bytes_pending() const { return outbox_.size(); }

  // emu::LinePort
  void send(std::uint8_t byte) override;
  void set_cts(bool asserted) override;
  void set_dsr(bool asserted) override;
  void set_format(const emu::LineFormat& format) override;

 private:
  void start_next();
  void report(emu::LineEventKind kind, std::string_view reason = {}) {
    if (event_monitor_ != nullptr) {
      event_monitor_(event_context_,
                     {kind, emu::LineDirection::from_peer, 0, clock_.now(), reason});
    }
  }

  emu::VirtualClock& clock_;
  Device& device_;
  emu::LinePeer* peer_ = nullptr;
  emu::LineMonitor monitor_;
  std::function<void(const std::string&)> lost_listener_;
  emu::LineEventCallback event_monitor_ = nullptr;
  void* event_context_ = nullptr;
  emu::LineFormat format_{};
  std::deque<std::uint8_t> outbox_;
  emu::VirtualClock::EventId sending_event_ = 0;
  bool cts_ = false;
  bool dsr_ = false;
  PacedReceiver receiver_;
};

}  // namespace fpdrv::line
