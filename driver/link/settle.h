// Settling: what the driver asks the printer when the answer to a command that changes
// the printer's state went wrong, so that it reports what the printer did.
#pragma once

#include <cstdint>

#include "driver/link/driver.h"

namespace fpdrv {

enum class Verdict : std::uint8_t { yes, no, unknown };

// The last fp_command got an answer the driver cannot take at its word: none, a damaged
// or unexpected byte, or a NAK that may stand for an ACK changed on the line. (A command
// that was never written leaves no doubt.)
bool answer_in_doubt(const Driver& driver);

// Status byte n read after dropping what the line still carries (a late answer, the rest
// of a babble); false when it cannot be read. Leaves last_error as it was.
bool ask_status(Driver& driver, std::int16_t n);

// Is a transaction (a receipt) open in the printer? Drops what the line still carries (a
// late answer), then reads status byte 1; unknown when the printer cannot be read. Leaves
// last_error as it was.
Verdict ask_transaction_open(Driver& driver);

// A print command (a report) whose answer went wrong, sent is what fp_command answered: a
// printer that took it is busy printing, which its status shows at once. 0 when it is;
// otherwise the failure, with the transport's error (514 for an odd ACK).
CfResult settle_print(Driver& driver, CfResult sent);

// A printer whose power failed drops DSR: since the last look, did it? Then it has lost
// its open receipt and any goods batch being loaded, and the driver's flags follow.
bool note_power_loss(Driver& driver);

// Asks what an earlier call could not learn (DriverState::unsettled) and sets the flags
// to match; the question stays when the printer still cannot be read. Leaves last_error
// as it was.
void settle_unsettled(Driver& driver);

}  // namespace fpdrv
