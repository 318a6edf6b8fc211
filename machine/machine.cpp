#include "machine/machine.h"

#include <string>
#include <utility>

#include "line/device_line.h"
#include "line/real_time_pacer.h"
#include "machine/virtual_machine.h"

namespace fpdrv::machine {

namespace {

// The driver on a serial device in real time: the PC's clock keeps time with the wall
// clock and its COM port's line is joined to the device. The printer is whatever is on
// the device: a real one, or the virtual printer served on a pseudo-terminal by another
// program. A device that goes away (an adapter unplugged, a pseudo-terminal's other end
// closed) leaves a silent line until its path is there again: then it is opened anew
// and joined to the same UART.
class DeviceMachine final : public Machine {
 public:
  DeviceMachine(std::string path, int com_port)
      : path_(std::move(path)), com_port_(com_port), pacer_(pc.clock()) {
    join(line::open_device(path_));
  }

  void set_wire_listener(std::function<void(const WireByte&)> listener) override {
    listener_ = std::move(listener);
  }
  void set_lost_listener(std::function<void(const std::string&)> listener) override {
    lost_listener_ = std::move(listener);
  }
  void set_regained_listener(std::function<void()> listener) override {
    regained_listener_ = std::move(listener);
  }
  std::string lost_device() const override {
    if (!device_->lost()) return {};
    return path_ + ": the device is gone (" + device_->lost_reason() + ")";
  }
  void catch_up() override {
    const emu::Nanos behind = pacer_.wall_now() - pc.now();
    if (behind > 0) pc.advance(behind);  // also notices a device that went meanwhile
    if (device_->lost()) reopen();
  }
  // The trace times bytes at the line's default format.
  LineTiming line_timing() const override { return {emu::LineFormat{}.byte_time(), true}; }
  VirtualMachine* virtual_machine() override { return nullptr; }

 private:
  void join(std::unique_ptr<line::Device> opened) {
    line_.reset();  // the old line lets go of the UART and its device
    device_ = std::move(opened);
    line_ = std::make_unique<line::DeviceLine>(pacer_, *device_);
    line_->attach_uart(pc.uart(com_port_));
    line_->set_monitor([this](emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
      if (listener_) listener_(WireByte{direction, byte, at});
    });
    line_->set_lost_listener([this](const std::string& reason) {
      if (lost_listener_) lost_listener_(reason);
    });
  }

  // Opens the path again once something is there; while it cannot be opened (not back
  // yet, or busy) the line stays silent and the next call tries again.
  void reopen() {
    std::unique_ptr<line::Device> opened;
    try {
      opened = line::open_device(path_);
    } catch (const line::DeviceError&) {
      return;
    }
    join(std::move(opened));
    if (regained_listener_) regained_listener_();
  }

  std::string path_;
  int com_port_;
  line::RealTimePacer pacer_;
  std::unique_ptr<line::Device> device_;
  std::unique_ptr<line::DeviceLine> line_;
  std::function<void(const WireByte&)> listener_;
  std::function<void(const std::string&)> lost_listener_;
  std::function<void()> regained_listener_;
};

}  // namespace

printer::VirtualPrinter* Machine::virtual_printer() {
  VirtualMachine* machine = virtual_machine();
  return machine != nullptr ? &machine->printer : nullptr;
}

std::unique_ptr<Machine> open(const MachineOptions& options) {
  if (options.device.empty()) {
    return std::make_unique<VirtualMachine>(options.com_port, options.wire_kept);
  }
  return std::make_unique<DeviceMachine>(options.device, options.com_port);
}

}  // namespace fpdrv::machine
