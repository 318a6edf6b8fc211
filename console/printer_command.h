// The console's `.printer ...` commands: parsing their words and applying them to the
// virtual printer through its typed controls.
#pragma once

#include <optional>
#include <string>

#include "console/dot_command.h"
#include "printer/virtual_printer.h"

namespace fpdrv::console {

// `words` are what follows `.printer`, e.g. {"status", "2", "0x41"}, {"nak", "'*'", "off"},
// {"clock", "2025-03-01", "09:30"}. Subcommands and keywords are case-insensitive; numbers
// are decimal or 0x-prefixed hexadecimal. Returns nullopt when the command was applied, or
// a one-line error message; on an error the printer is left unchanged.
std::optional<std::string> apply_printer_command(printer::VirtualPrinter& printer, DotArgs words);

}  // namespace fpdrv::console
