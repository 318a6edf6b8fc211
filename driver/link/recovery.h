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

// The steps that start-up and recovery share. First ESC 0x07 and ESC "Q" written raw,
// which end lines, a document or a goods batch the printer may have open (0, or -2 when
// a write fails); then ESC "#", ESC "*" and ESC "F" 0x03, answering the result of the
// last (the first two are ignored).
CfResult fp_end_open_work(Driver& driver);
CfResult fp_cancel_and_reset(Driver& driver);

}  // namespace fpdrv
