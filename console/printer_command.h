// The console's `.printer ...` commands: parsing their words and applying them to the
// virtual printer through its typed controls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/script/dot_command.h"
#include "printer/virtual_printer.h"

namespace fpdrv::console {

// `words` are what follows `.printer`, e.g. {"status", "2", "0x41"}, {"nak", "'*'", "off"},
// {"clock", "2025-03-01", "09:30"}. Subcommands and keywords are case-insensitive; numbers
// are decimal or 0x-prefixed hexadecimal. Returns nullopt when the command was applied, or
// a one-line error message; on an error the printer is left unchanged.
//
// Fault plans: `at CMD[#K] POINT [J] ACTION [ARGS]` arms a plan (printer/fault_plan.h);
// CMD is a command byte (0x24 or '$'), any or record; POINT before-ack, after-ack,
// after-byte J or carried-out; ACTION drop, nak, silent [MS], delay MS, replace V,
// parity [N], framing [N], send B..., burst N [V], power-off [MS] or refuse-item.
// `faults` shows what is armed, `clear` disarms every fault.
std::optional<std::string> apply_printer_command(printer::VirtualPrinter& printer, DotArgs words);

struct PrinterCommandOutcome {
  std::optional<std::string> error;
  std::string confirmation;  // what was done, in a few words ("paper out"), for the shell
  std::string shown;  // what the command shows (`faults`, a bare `.printer`), lines ending in LF
};
// As apply_printer_command, with what the command did and shows.
PrinterCommandOutcome run_printer_command(printer::VirtualPrinter& printer, DotArgs words);

// The subcommands' names, in the order a bare `.printer` lists them (for completion).
std::vector<std::string> printer_subcommand_names();

// The faults armed on the printer, one a line, in the console's words; "no faults armed"
// when there are none.
std::string describe_faults(const printer::VirtualPrinter& printer);

}  // namespace fpdrv::console
