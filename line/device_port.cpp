#include "line/device_port.h"

#include <array>

namespace fpdrv::line {

DevicePort::DevicePort(RealTimePacer& pacer, Device& device)
    : clock_(pacer.clock()),
      device_(device),
      receiver_(pacer, device,
                {.deliver =
                     [this](std::uint8_t byte) {
                       if (monitor_) monitor_(emu::LineDirection::to_peer, byte, clock_.now());
                       if (peer_ != nullptr) peer_->on_byte(byte);
                     },
                 .byte_time = [this] { return format_.byte_time(); },
                 .modem_inputs =
                     [this](ModemInputs inputs) {
                       if (peer_ != nullptr) peer_->on_modem_control(inputs.dsr, inputs.cts);
                     },
                 .lost =
                     [this](const std::string& reason) {
                       report(emu::LineEventKind::device_lost, reason);
                       if (lost_listener_) lost_listener_(reason);
                     }}) {
  device_.configure(format_);
}

DevicePort::~DevicePort() {
  // The pending event captures this and must not fire after destruction.
  if (sending_event_ != 0) clock_.cancel(sending_event_);
}

void DevicePort::attach_peer(emu::LinePeer& peer) {
  peer_ = &peer;
  // The receiver's callback reports only changes, so a new peer is told the present levels here.
  const ModemInputs inputs = receiver_.modem_inputs();
  peer.on_modem_control(inputs.dsr, inputs.cts);
}

void DevicePort::send(std::uint8_t byte) {
  outbox_.push_back(byte);
  // A nonzero sending_event_ means a byte is already on its way, and its event will start this one
  // in turn.
  if (sending_event_ == 0) start_next();
}

// The byte at the front is on the wire for one byte time and written to the device when
// its last bit has passed; the next follows without a gap.
void DevicePort::start_next() {
  if (outbox_.empty()) return;
  // Three bytes queued together at time 0 with a byte time T reach the device at T, 2T and 3T. The
  // byte stays in the outbox until its time has passed, so bytes_pending() counts it.
  sending_event_ = clock_.schedule_in(format_.byte_time(), [this] {
    sending_event_ = 0;
    const std::array<std::uint8_t, 1> bytes{outbox_.front()};
    outbox_.pop_front();
    if (monitor_) monitor_(emu::LineDirection::from_peer, bytes[0], clock_.now());
    device_.write(bytes);
    receiver_.flush_device();
    start_next();
  });
}

void DevicePort::set_cts(bool asserted) {
  const bool changed = asserted != cts_;
  cts_ = asserted;
  device_.set_modem_outputs(dsr_, cts_);
  if (changed) report(asserted ? emu::LineEventKind::cts_high : emu::LineEventKind::cts_low);
}

void DevicePort::set_dsr(bool asserted) {
  const bool changed = asserted != dsr_;
  dsr_ = asserted;
  device_.set_modem_outputs(dsr_, cts_);
  if (changed) report(asserted ? emu::LineEventKind::dsr_high : emu::LineEventKind::dsr_low);
}

void DevicePort::set_format(const emu::LineFormat& format) {
  if (format == format_) return;
  // A byte already on the wire keeps the time it was scheduled with; the new byte time applies
  // from the next one.
  format_ = format;
  device_.configure(format);
}

}  // namespace fpdrv::line
