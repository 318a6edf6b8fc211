// A machine for the driver: an emulated PC with a driver on it, and a line from one of
// its COM ports to a printer. Either the virtual printer in virtual time (VirtualMachine)
// or a serial device in real time; open() builds the one the options name, so a host holds
// one machine and never opens a device itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver/link/driver.h"
#include "emu/emulated_pc.h"
#include "emu/serial_line.h"
// Only for DeviceError, which the hosts catch: the rest of line/ stays in machine.cpp.
#include "line/device.h"

namespace fpdrv::printer {
class VirtualPrinter;
}

namespace fpdrv::machine {

class VirtualMachine;

// A device that cannot be opened: the message names its path and the reason.
using DeviceError = line::DeviceError;

struct WireByte {
  emu::LineDirection direction;
  std::uint8_t byte;
  emu::Nanos at;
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
};

// Abstract rather than a variant: a host reaches it once per call or setting, never per
// byte, and the device side (with all of line/) stays out of the hosts' headers. Tests and
// benchmarks that want the virtual machine build a VirtualMachine directly.
class Machine {
 public:
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Called for every byte as it completes on the line.
  virtual void set_wire_listener(std::function<void(const WireByte&)> listener) = 0;
  // Called once if the device goes away, with the reason; a virtual line is never lost.
  virtual void set_lost_listener(std::function<void(const std::string&)> listener) = 0;
  // Before each host call, and before the PC's time is shown or waited on: on a device the
  // PC's time reaches the wall clock (time passed while nothing ran on it), delivering
  // what arrived meanwhile. Nothing in virtual time.
  virtual void catch_up() = 0;
  virtual LineTiming line_timing() const = 0;
  // The virtual machine (its printer, its wire record); nullptr on a device.
  virtual VirtualMachine* virtual_machine() = 0;
  printer::VirtualPrinter* virtual_printer();

  emu::EmulatedPc pc;
  Driver driver;

 protected:
  // The driver calls the emulated PC directly (serial_operations.h), not through Platform.
  Machine();
};

// The serial driver compiled for the emulated PC, its port accesses inlined: every
// machine's driver runs on it. A driver made on an EmulatedPc elsewhere (a benchmark)
// takes it with use_emulated_pc; false when the driver is on another platform object or
// has a port open.
extern const SerialOperations kEmulatedPcSerialOperations;
bool use_emulated_pc(SerialDriver& sio, emu::EmulatedPc& pc);

// The machine the options name. Throws DeviceError when the device cannot be opened.
std::unique_ptr<Machine> open(const MachineOptions& options);

}  // namespace fpdrv::machine
