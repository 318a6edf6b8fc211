// The dot-commands that talk to the machine rather than to the driver: the line trace,
// the printer's journal, roll and display, time, fault injection.
#pragma once

#include <functional>
#include <string>

#include "console/line_trace.h"
#include "console/script/interpreter.h"
#include "emu/emulated_pc.h"
#include "printer/virtual_printer.h"

namespace fpdrv::console {

// What the machine dot-commands work on.
struct MachineParts {
  emu::EmulatedPc& pc;
  // The virtual printer; nullptr when the line goes to a device (named by line_name).
  printer::VirtualPrinter* printer = nullptr;
  std::string line_name;
  // In real time, lets the PC's time reach the wall clock before it is shown or waited on.
  std::function<void()> catch_up;
  // Whether .trace may write a file; off where a script is not trusted with the file system.
  bool file_access = true;
};

// Registers .trace, .journal, .roll, .display, .wait, .time, .now and .printer. Those that
// need the virtual printer say so on a device.
void add_machine_commands(Interpreter& interpreter, MachineParts machine, LineTrace& trace);

}  // namespace fpdrv::console
