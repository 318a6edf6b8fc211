// The dot-commands that talk to the virtual machine rather than to the driver: the
// line trace, the printer's journal, roll and display, virtual time, fault injection.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/interpreter.h"
#include "machine/virtual_machine.h"

namespace fpdrv::console {

// Prints the bytes on the line, one line per burst: "> 1B 54" for bytes the computer
// sent, "< 06" for bytes the printer sent.
class LineTrace {
 public:
  LineTrace(std::ostream& out, emu::Nanos byte_time) : out_(out), byte_time_(byte_time) {}

  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }
  void on_byte(const machine::WireByte& byte);
  // Ends the burst in progress, if any.
  void flush();

 private:
  std::ostream& out_;
  emu::Nanos byte_time_;
  bool enabled_ = false;
  std::string burst_;
  std::vector<std::uint8_t> burst_bytes_;
  emu::LineDirection direction_ = emu::LineDirection::to_peer;
  emu::Nanos last_at_ = 0;
};

// Registers .trace, .journal, .roll, .display, .wait, .time, .now and .printer.
void add_machine_commands(Interpreter& interpreter, machine::VirtualMachine& machine,
                          LineTrace& trace);

}  // namespace fpdrv::console
