#include "machine/machine.h"

#include <utility>

#include "driver/serial/serial_operations.h"
#include "line/device_line.h"
#include "line/real_time_pacer.h"
#include "machine/virtual_machine.h"

namespace fpdrv::machine {

namespace {

// The driver on a serial device in real time: the PC's clock keeps time with the wall
// clock and its COM port's line is joined to the device. The printer is whatever is on
// the device: a real one, or the virtual printer served on a pseudo-terminal by another
// program.
class DeviceMachine final : public Machine {
 public:
  DeviceMachine(std::unique_ptr<line::Device> opened, int com_port)
      : device_(std::move(opened)), pacer_(pc.clock()), line_(pacer_, *device_) {
    line_.attach_uart(pc.uart(com_port));
    line_.set_monitor([this](emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
      if (listener_) listener_(WireByte{direction, byte, at});
    });
  }

  void set_wire_listener(std::function<void(const WireByte&)> listener) override {
    listener_ = std::move(listener);
  }
  void set_lost_listener(std::function<void(const std::string&)> listener) override {
    line_.set_lost_listener(std::move(listener));
  }
  void catch_up() override {
    const emu::Nanos behind = pacer_.wall_now() - pc.now();
    if (behind > 0) pc.advance(behind);
  }
  // The trace times bytes at the line's default format.
  LineTiming line_timing() const override { return {emu::LineFormat{}.byte_time(), true}; }
  VirtualMachine* virtual_machine() override { return nullptr; }

 private:
  std::unique_ptr<line::Device> device_;
  line::RealTimePacer pacer_;
  line::DeviceLine line_;
  std::function<void(const WireByte&)> listener_;
};

}  // namespace

constinit const SerialOperations kEmulatedPcSerialOperations =
    serial_operations_for<emu::EmulatedPc>();

bool use_emulated_pc(SerialDriver& sio, emu::EmulatedPc& pc) {
  return use_serial_operations(sio, pc, kEmulatedPcSerialOperations);
}

Machine::Machine() : driver(pc) {
  use_emulated_pc(driver.serial, pc);
}

printer::VirtualPrinter* Machine::virtual_printer() {
  VirtualMachine* machine = virtual_machine();
  return machine != nullptr ? &machine->printer : nullptr;
}

std::unique_ptr<Machine> open(const MachineOptions& options) {
  if (options.device.empty()) {
    return std::make_unique<VirtualMachine>(options.com_port, options.wire_kept);
  }
  return std::make_unique<DeviceMachine>(line::open_device(options.device), options.com_port);
}

}  // namespace fpdrv::machine
