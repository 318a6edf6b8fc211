// The receiving half of a device end: reads what the device delivers and hands it on byte
// by byte at the line's pace, the first byte when it arrived and each next one a byte time
// after the one before (a burst from a pseudo-terminal arrives at once; a real line could
// not have carried it faster). It also watches the device's modem inputs and notices a
// device that goes away.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "emu/virtual_clock.h"
#include "line/device.h"
#include "line/real_time_pacer.h"

namespace fpdrv::line {

class PacedReceiver {
 public:
  struct Handlers {
    std::function<void(std::uint8_t)> deliver;      // a byte has come in completely
    std::function<emu::Nanos()> byte_time;          // of the receiver's format now
    std::function<void(ModemInputs)> modem_inputs;  // CTS and DSR changed
    std::function<void(const std::string& reason)> lost;
  };
  // How often the modem inputs are read (they announce no change on a descriptor).
  static constexpr emu::Nanos kModemPollInterval = 5 * emu::kMillisecond;
  // The most bytes read ahead of the line's pace. A device that delivers faster than the
  // line carries (a program writing into a pseudo-terminal) is read no further until half
  // of them have been handed on: the rest waits in the device, and its writer is held
  // back as a port's writer is while the line drains.
  static constexpr std::size_t kMaxWaiting = 4096;

  PacedReceiver(RealTimePacer& pacer, Device& device, Handlers handlers);
  ~PacedReceiver();
  PacedReceiver(const PacedReceiver&) = delete;
  PacedReceiver& operator=(const PacedReceiver&) = delete;

  ModemInputs modem_inputs() const { return inputs_; }
  std::size_t bytes_waiting() const { return waiting_.size(); }
  // Writes what the device did not take yet; notices a device lost while writing.
  void flush_device();

 private:
  void watch_device();
  void on_ready(short revents);
  void schedule_delivery(emu::Nanos at);
  void deliver_next();
  void poll_modem_inputs();
  void check_lost();

  RealTimePacer& pacer_;
  emu::VirtualClock& clock_;
  Device& device_;
  Handlers handlers_;
  RealTimePacer::WatchId watch_ = 0;  // 0 while reading waits for room, and once lost
  RealTimePacer::WatchId hook_ = 0;
  std::deque<std::uint8_t> waiting_;
  emu::Nanos last_delivery_ = 0;
  bool delivered_any_ = false;
  emu::VirtualClock::EventId delivery_event_ = 0;
  emu::VirtualClock::EventId modem_event_ = 0;
  ModemInputs inputs_{};
  emu::Nanos modem_polled_at_ = 0;
  bool reported_lost_ = false;
};

}  // namespace fpdrv::line
