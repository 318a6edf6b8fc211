#include "machine/machine.h"

#include <string>
#include <utility>

#include "driver/serial/serial_operations.h"
#include "line/device_line.h"
#include "line/real_time_pacer.h"
#include "machine/virtual_machine.h"
#include "recording/recording.h"
#include "recording/replay_peer.h"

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
  ModemLines modem_lines() const override {
    const line::ModemInputs inputs = line_->modem_inputs();
    return {inputs.cts, inputs.dsr};
  }

 private:
  emu::LineFormat recorded_format() const override { return emu::LineFormat{}; }
  std::string recorded_source() const override { return "device " + path_; }
  emu::Nanos recording_slack() const override { return recording::kRealTimeSlack; }

  void join(std::unique_ptr<line::Device> opened) {
    line_.reset();  // the old line lets go of the UART and its device
    device_ = std::move(opened);
    line_ = std::make_unique<line::DeviceLine>(pacer_, *device_);
    line_->attach_uart(pc.uart(com_port_));
    line_->set_monitor([this](emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
      record_byte(direction, byte, at);
      if (listener_) listener_(WireByte{direction, byte, at});
    });
    line_->set_event_monitor(&Machine::line_event_callback, static_cast<Machine*>(this));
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

// The driver against a recording, in virtual time: the recorded printer's side answers
// on the line (recording::ReplayPeer).
class ReplayMachine final : public Machine {
 public:
  ReplayMachine(recording::Recording recording, std::string path, int com_port)
      : path_(std::move(path)),
        line_(pc.clock()),
        peer_(pc.clock(), line_.peer_port(), std::move(recording)) {
    line_.attach_uart(pc.uart(com_port));
    line_.attach_peer(peer_);
    line_.set_monitor(&ReplayMachine::on_wire, this);
    line_.set_event_monitor(&Machine::line_event_callback, static_cast<Machine*>(this));
    peer_.set_lost_listener([this](const std::string& reason) {
      on_line_event(
          {emu::LineEventKind::device_lost, emu::LineDirection::from_peer, 0, pc.now(), reason});
      if (lost_listener_) lost_listener_(reason);
    });
  }
  ~ReplayMachine() override { line_.detach_peer(); }

  void set_wire_listener(std::function<void(const WireByte&)> listener) override {
    listener_ = std::move(listener);
  }
  void set_lost_listener(std::function<void(const std::string&)> listener) override {
    lost_listener_ = std::move(listener);
  }
  void set_regained_listener(std::function<void()>) override {}  // a replay never comes back
  std::string lost_device() const override { return {}; }
  void catch_up() override {}
  LineTiming line_timing() const override { return {peer_.recording().header.line.byte_time()}; }
  VirtualMachine* virtual_machine() override { return nullptr; }
  recording::ReplayPeer* replay() override { return &peer_; }
  ModemLines modem_lines() const override { return {line_.cts(), line_.dsr()}; }

 private:
  static void on_wire(void* machine, emu::LineDirection direction, std::uint8_t byte,
                      emu::Nanos at) {
    auto& self = *static_cast<ReplayMachine*>(machine);
    self.record_byte(direction, byte, at);
    if (self.listener_) self.listener_(WireByte{direction, byte, at});
  }
  emu::LineFormat recorded_format() const override { return peer_.recording().header.line; }
  std::string recorded_source() const override { return "replay of " + path_; }

  std::string path_;
  emu::SerialLine line_;
  recording::ReplayPeer peer_;
  std::function<void(const WireByte&)> listener_;
  std::function<void(const std::string&)> lost_listener_;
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

Machine::~Machine() {
  if (recorder_) recorder_->finish(pc.now());
}

void Machine::start_recording(const std::string& path, recording::Header header) {
  header.line = recorded_format();
  header.source = recorded_source();
  if (header.start.empty()) header.start = recording::local_time_text();
  // A replay's PC starts as the replayed session's did, unless the host says otherwise.
  if (header.pc_time.empty() && replay() != nullptr) {
    header.pc_time = replay()->recording().header.pc_time;
  }
  try {
    recorder_ = std::make_unique<recording::Recorder>(path, header, recording_slack());
  } catch (const std::runtime_error& error) {
    throw RecordingError(error.what());
  }
  // What the modem lines were before the first change.
  const ModemLines lines = modem_lines();
  const emu::Nanos now = pc.now();
  recorder_->on_event({lines.cts ? emu::LineEventKind::cts_high : emu::LineEventKind::cts_low,
                       emu::LineDirection::from_peer, 0, now});
  recorder_->on_event({lines.dsr ? emu::LineEventKind::dsr_high : emu::LineEventKind::dsr_low,
                       emu::LineDirection::from_peer, 0, now});
}

void Machine::flush_recording() {
  if (recorder_) recorder_->flush();
}

std::optional<std::string> Machine::recording_failure() const {
  return recorder_ ? recorder_->failure() : std::nullopt;
}

void VirtualMachine::pass_on(emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
  record_byte(direction, byte, at);
  if (listener_) listener_(WireByte{direction, byte, at});
}

printer::VirtualPrinter* Machine::virtual_printer() {
  VirtualMachine* machine = virtual_machine();
  return machine != nullptr ? &machine->printer : nullptr;
}

std::unique_ptr<Machine> open(const MachineOptions& options) {
  std::unique_ptr<Machine> machine;
  if (!options.replay_path.empty() && !options.record_path.empty() &&
      recording::same_file(options.replay_path, options.record_path)) {
    throw RecordingError(options.record_path +
                         ": the recording being replayed cannot be recorded over");
  }
  if (!options.replay_path.empty()) {
    std::string error;
    auto recording = recording::read_recording_file(options.replay_path, error);
    if (!recording) throw RecordingError(error);
    machine = std::make_unique<ReplayMachine>(std::move(*recording), options.replay_path,
                                              options.com_port);
  } else if (options.device.empty()) {
    machine = std::make_unique<VirtualMachine>(options.com_port, options.wire_kept);
  } else {
    machine = std::make_unique<DeviceMachine>(options.device, options.com_port);
  }
  if (!options.record_path.empty()) {
    machine->start_recording(options.record_path, options.record_header);
  }
  return machine;
}

}  // namespace fpdrv::machine
