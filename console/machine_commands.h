// The dot-commands that talk to the virtual machine rather than to the driver: the
// line trace, the printer's journal, roll and display, virtual time, fault injection.
#pragma once

#include "console/interpreter.h"
#include "console/line_trace.h"
#include "machine/virtual_machine.h"

namespace fpdrv::console {

// Registers .trace, .journal, .roll, .display, .wait, .time, .now and .printer.
void add_machine_commands(Interpreter& interpreter, machine::VirtualMachine& machine,
                          LineTrace& trace);

}  // namespace fpdrv::console
