// The printer command transport, the status bytes, the millisecond clock and the
// pass-through of texts to the customer display.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t ACK = 0x06;  // the printer's acknowledgement

// Results of fp_read_status for a byte number outside 0 to 3, and of fp_print_text.
inline constexpr CfResult kNoSuchStatusByte = -1;
inline constexpr CfResult kPrintTextFailed = -1;

void fp_line_setup(Driver& driver, std::int16_t timeout_ms);

// Sends a command (ESC, command byte, arguments) and reads a reply of reply_length
// bytes into reply (none when reply_length is 0 or reply is null).
CfResult fp_command(Driver& driver, std::uint16_t length, const std::uint8_t* command,
                    std::uint16_t reply_length, std::uint8_t* reply);

// Writes bytes straight to the port, without the acknowledgement step (the printer's
// answer then waits in the UART and is dropped by the next command); false when the
// write fails. Works on a closed port with the line settings last set up.
bool fp_write_raw(Driver& driver, const std::uint8_t* bytes, std::uint16_t length);

// After a line fault the printer may still be sending (the rest of a reply that was
// longer than expected, or one that came late). Those bytes would be taken for the next
// command's acknowledgement and reply and put every later command out of step, each
// leaving its own last byte behind. They are dropped until the line has been quiet for
// two whole ticks, for at most about a second. Works on an open or a closed port (a
// closed one is opened for it and closed again).
void fp_drop_stray_bytes(Driver& driver);
// After an acknowledgement the driver could not trust, of a command with arguments: the
// printer may be waiting for them. Drops what comes until the printer's argument time-out
// has surely passed, so that it has dropped the command.
void fp_wait_out_arguments(Driver& driver);

// fp_command for a command given as its bytes, without reply.
CfResult fp_send(Driver& driver, std::initializer_list<std::uint8_t> bytes);
// A failure that ends a sequence: the link broke. A refusal (NAK) is passed over.
inline bool fp_link_broken(const Driver& driver, CfResult result) {
  return result != CFR_OK && driver.state.last_error == CFE_PRINTER_LINK;
}

// Status byte n (0 to 3) into driver.state.status; -1 for another n.
CfResult fp_read_status(Driver& driver, std::int16_t n);
CfResult fp_read_all_status(Driver& driver);
// Waits while the printer is busy; always 0, last_error 0.
CfResult fp_wait_ready(Driver& driver, std::int32_t timeout_ms);
// Passes text to the customer display in chunks of 30 framed by ESC "R" ... ESC "S".
CfResult fp_print_text(Driver& driver, const std::uint8_t* text, std::uint16_t length);

std::uint32_t ticks_ms(Driver& driver);
std::int32_t elapsed_ms(std::uint32_t start, std::uint32_t end);
void delay_ms(Driver& driver, std::int16_t ms);
// delay_ms that meanwhile takes the first byte arriving in the UART of the closed port:
// the answer to a raw write just made. It ends when delay_ms would.
UartByte fp_delay_taking_answer(Driver& driver, std::int16_t ms);

}  // namespace fpdrv
