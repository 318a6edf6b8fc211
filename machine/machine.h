// A machine for the driver: an emulated PC with a driver on it, and a line from one of
// its COM ports to a printer. Either the virtual printer in virtual time (VirtualMachine),
// a serial device in real time, or a recorded printer answering in virtual time (a replay);
// open() builds the one the options name, so a host holds one machine and never opens a
// device itself. Any of them can record its line to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "driver/link/driver.h"
#include "emu/emulated_pc.h"
#include "emu/serial_line.h"
// Only for DeviceError, which the hosts catch: the rest of line/ stays in machine.cpp.
#include "line/device.h"
#include "machine/wire_record.h"
#include "recording/recorder.h"
#include "recording/recording.h"

namespace fpdrv::recording {
class ReplayPeer;
}

namespace fpdrv::printer {
class VirtualPrinter;
}

namespace fpdrv::machine {

class VirtualMachine;

// A device that cannot be opened: the message names its path and the reason.
using DeviceError = line::DeviceError;
// A recording that cannot be written, or read for a replay: the message names the file
// (and the line that is wrong) and why.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a trace needs to know to group the line's bytes into bursts.
struct LineTiming {
  emu::Nanos byte_time;  // one frame at the line's speed
  // The printer's bytes come in as the wall clock delivers them, with real-time jitter;
  // otherwise every byte is stamped exactly.
  bool printer_jitters = false;
};

// Bytes kept in a virtual machine's wire record: at least this many of the newest.
inline constexpr std::size_t kWireKept = 64 * 1024;

struct MachineOptions {
  std::string device;                 // a serial device to open; empty: the virtual printer
  int com_port = 1;                   // the PC's COM port the line is on
  std::size_t wire_kept = kWireKept;  // the virtual machine's wire record
  // Every burst and line event is recorded to this file; empty: none. The header's
  // version, line, source and start are filled in here (and on a replay the PC's time
  // of day, when not given: the replayed one's); the rest is the host's.
  std::string record_path = {};
  recording::Header record_header = {};
  // Instead of a printer, the printer's side of this recording answers, in virtual time
  // (device is then ignored).
  std::string replay_path = {};
};

// CTS and DSR as the computer sees them.
struct ModemLines {
  bool cts = false;
  bool dsr = false;
};

// Abstract rather than a variant: a host reaches it once per call or setting, never per
// byte, and the device side (with all of line/) stays out of the hosts' headers. Tests and
// benchmarks that want the virtual machine build a VirtualMachine directly.
class Machine {
 public:
  virtual ~Machine();  // finishes the recording, if any
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Called for every byte as it completes on the line.
  virtual void set_wire_listener(std::function<void(const WireByte&)> listener) = 0;
  // Called when the device goes away, with the reason; a virtual line is never lost (a
  // replay's is when its recording says so).
  virtual void set_lost_listener(std::function<void(const std::string&)> listener) = 0;
  // Called when a lost device is there again and has been opened anew.
  virtual void set_regained_listener(std::function<void()> listener) = 0;
  // While the device is lost: "PATH: the device is gone (REASON)"; empty otherwise.
  virtual std::string lost_device() const = 0;
  // Called for every line event (modem lines, damaged bytes, the device going away).
  void set_line_event_listener(std::function<void(const emu::LineEvent&)> listener) {
    event_listener_ = std::move(listener);
  }
  virtual ModemLines modem_lines() const = 0;
  // Before each host call, and before the PC's time is shown or waited on: on a device the
  // PC's time reaches the wall clock (time passed while nothing ran on it), delivering
  // what arrived meanwhile; a lost device whose path is there again is opened anew (the
  // driver then recovers as after any link failure). Nothing in virtual time.
  virtual void catch_up() = 0;
  virtual LineTiming line_timing() const = 0;
  // The virtual machine (its printer, its wire record); nullptr on a device.
  virtual VirtualMachine* virtual_machine() = 0;
  printer::VirtualPrinter* virtual_printer();
  // The recorded printer answering, on a replay machine; nullptr otherwise.
  virtual recording::ReplayPeer* replay() { return nullptr; }

  // Records the line from now on (the modem lines as they are first). Throws
  // RecordingError when the file cannot be written.
  void start_recording(const std::string& path, recording::Header header);
  // Writes the recording so far to its file (a session stopped without warning keeps it).
  void flush_recording();
  // The recording's file could not be written in full: why; nullopt otherwise.
  std::optional<std::string> recording_failure() const;

  emu::EmulatedPc pc;
  Driver driver;

 protected:
  // The driver calls the emulated PC directly (serial_operations.h), not through Platform.
  Machine();
  virtual emu::LineFormat recorded_format() const = 0;
  virtual std::string recorded_source() const = 0;
  virtual emu::Nanos recording_slack() const { return recording::kVirtualTimeSlack; }

  bool recording() const { return recorder_ != nullptr; }
  // For the line's monitors: every byte and every event pass here.
  void record_byte(emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
    if (recorder_) recorder_->on_byte(direction, byte, at);
  }
  void on_line_event(const emu::LineEvent& event) {
    if (recorder_) recorder_->on_event(event);
    if (event_listener_) event_listener_(event);
  }
  static void line_event_callback(void* machine, const emu::LineEvent& event) {
    static_cast<Machine*>(machine)->on_line_event(event);
  }

 private:
  std::unique_ptr<recording::Recorder> recorder_;
  std::function<void(const emu::LineEvent&)> event_listener_;
};

// The serial driver compiled for the emulated PC, its port accesses inlined: every
// machine's driver runs on it. A driver made on an EmulatedPc elsewhere (a benchmark)
// takes it with use_emulated_pc; false when the driver is on another platform object or
// has a port open.
extern const SerialOperations kEmulatedPcSerialOperations;
bool use_emulated_pc(SerialDriver& sio, emu::EmulatedPc& pc);

// The machine the options name. Throws DeviceError when the device cannot be opened,
// RecordingError when the recording cannot be written or read.
std::unique_ptr<Machine> open(const MachineOptions& options);

}  // namespace fpdrv::machine
