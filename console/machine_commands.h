// The dot-commands that talk to the virtual machine rather than to the driver: the
// line trace, the printer's journal, roll and display, virtual time, fault injection.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/interpreter.h"
#include "machine/virtual_machine.h"

namespace fpdrv::console {

// Prints the bytes on the line, one line per burst: "> 1B 54" for bytes the computer
// sent, "< 06" for bytes the printer sent.
// A burst's bytes follow each other within a byte time and a slack: a few microseconds
// for bytes timed by this program's clock; bytes that came from another program in real
// time carry the jitter of its wake-ups and ours.
inline constexpr emu::Nanos kVirtualBurstSlack = 20 * emu::kMicrosecond;
inline constexpr emu::Nanos kRealTimeBurstSlack = 5 * emu::kMillisecond;
struct BurstSlack {
  emu::Nanos to_peer = kVirtualBurstSlack;    // bytes the computer sent
  emu::Nanos from_peer = kVirtualBurstSlack;  // bytes the printer sent
};

class LineTrace {
 public:
  LineTrace(std::ostream& out, emu::Nanos byte_time, BurstSlack slack = {})
      : out_(out), byte_time_(byte_time), slack_(slack) {}

  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }
  // Each line starts with the time its burst began, in milliseconds: "[1234.567] > 1B 54".
  void set_time_stamps(bool on) { time_stamps_ = on; }
  void on_byte(const machine::WireByte& byte);
  // Ends the burst in progress, if any.
  void flush();

 private:
  std::ostream& out_;
  emu::Nanos byte_time_;
  BurstSlack slack_;
  bool enabled_ = false;
  bool time_stamps_ = false;
  emu::Nanos burst_start_ = 0;
  std::string burst_;
  std::vector<std::uint8_t> burst_bytes_;
  emu::LineDirection direction_ = emu::LineDirection::to_peer;
  emu::Nanos last_at_ = 0;
};

// What the machine dot-commands work on.
struct MachineParts {
  emu::EmulatedPc& pc;
  // The virtual printer; nullptr when the line goes to a device (named by line_name).
  printer::VirtualPrinter* printer = nullptr;
  std::string line_name;
  // In real time, lets the PC's time reach the wall clock before it is shown or waited on.
  std::function<void()> catch_up;
};

// Registers .trace, .journal, .roll, .display, .wait, .time, .now and .printer. Those that
// need the virtual printer say so on a device.
void add_machine_commands(Interpreter& interpreter, MachineParts machine, LineTrace& trace);
void add_machine_commands(Interpreter& interpreter, machine::VirtualMachine& machine,
                          LineTrace& trace);

}  // namespace fpdrv::console
