// The .state dot-command: the driver's state record, one "name value" line per field.
#pragma once

#include <ostream>

#include "driver/link/driver_state.h"

namespace fpdrv::console {

// Flags and numbers in decimal, last_error and the status bytes in hex, texts in UTF-8
// between double quotes (a quote or backslash escaped with a backslash, control bytes
// as \xNN).
void print_driver_state(const fpdrv::DriverState& state, std::ostream& out);

}  // namespace fpdrv::console
