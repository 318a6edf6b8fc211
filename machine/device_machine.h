// The driver on a serial device in real time: an emulated PC whose clock keeps time with
// the wall clock, its COM port's line joined to the device, and a driver on the PC. The
// printer is whatever is on the device: a real one, or the virtual printer served on a
// pseudo-terminal by another program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "driver/link/driver.h"
#include "emu/emulated_pc.h"
#include "line/device.h"
#include "line/device_line.h"
#include "line/real_time_pacer.h"
#include "machine/virtual_machine.h"

namespace fpdrv::machine {

class DeviceMachine {
 public:
  DeviceMachine(std::unique_ptr<line::Device> opened, int com_port = 1)
      : device(std::move(opened)), pacer(pc.clock()), line(pacer, *device), driver(pc) {
    line.attach_uart(pc.uart(com_port));
    line.set_monitor([this](emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
      if (listener_) listener_(WireByte{direction, byte, at});
    });
  }
  DeviceMachine(const DeviceMachine&) = delete;
  DeviceMachine& operator=(const DeviceMachine&) = delete;

  // Called for every byte as it completes on the line.
  void set_wire_listener(std::function<void(const WireByte&)> listener) {
    listener_ = std::move(listener);
  }
  // Lets the PC's time reach the wall clock (time passed while nothing ran on it),
  // delivering what arrived meanwhile.
  void catch_up() {
    const emu::Nanos behind = pacer.wall_now() - pc.now();
    if (behind > 0) pc.advance(behind);
  }

  std::unique_ptr<line::Device> device;
  emu::EmulatedPc pc;
  line::RealTimePacer pacer;
  line::DeviceLine line;
  Driver driver;

 private:
  std::function<void(const WireByte&)> listener_;
};

}  // namespace fpdrv::machine
