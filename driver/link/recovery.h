// The recovery sequence run before a fiscal document or report is printed.
#pragma once

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

// Checks the printer and sends the reset sequence again; 0, or -2 with last_error set.
CfResult fp_reinitialise(Driver& driver);

// ESC and command_byte written raw (fp_write_raw), then a 100 ms pause; -2 with
// CFE_PRINTER_LINK when the write fails.
CfResult fp_write_raw_command(Driver& driver, std::uint8_t command_byte);

}  // namespace fpdrv
