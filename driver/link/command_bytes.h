// The printer's command bytes: every command is ESC followed by one of these.
#pragma once

#include <cstdint>

namespace fpdrv::cmd {

inline constexpr std::uint8_t kStatus0 = '[';      // status byte 0 (1-byte reply); 1 to 3 follow
inline constexpr std::uint8_t kStatus1 = 'T';      // status byte 1
inline constexpr std::uint8_t kStatus2 = 'U';      // status byte 2 (bit 0: busy printing)
inline constexpr std::uint8_t kStatus3 = 'V';      // status byte 3
inline constexpr std::uint8_t kReset = '*';        // reset and self-check; prints
inline constexpr std::uint8_t kOptionF = 'F';      // option F, one argument byte
inline constexpr std::uint8_t kOptionT = 't';      // option T, one argument digit
inline constexpr std::uint8_t kClockRead = '5';    // clock, a reply of digits
inline constexpr std::uint8_t kClockChange = '6';  // move the clock by minutes
inline constexpr std::uint8_t kLastTransaction = 'f';  // last transaction number
inline constexpr std::uint8_t kTaxRates = 'p';         // the tax rates A to D
inline constexpr std::uint8_t kPosition = 'C';         // position and operator numbers
inline constexpr std::uint8_t kOpenNumbered = 0x20;    // open a receipt with a number
inline constexpr std::uint8_t kOpen = 0x21;            // open a receipt
inline constexpr std::uint8_t kLine = 0x06;            // a receipt line record
inline constexpr std::uint8_t kDiscount = 0x1B;        // the receipt's discount percent
inline constexpr std::uint8_t kEndOfLines = 0x07;      // end of lines, with the receipt total
inline constexpr std::uint8_t kTextLine = 0x09;        // a text line below the receipt
inline constexpr std::uint8_t kClose = '$';            // close the receipt; prints
inline constexpr std::uint8_t kCancel = '#';           // cancel the receipt or transaction
inline constexpr std::uint8_t kShiftEnd = '%';         // end the shift; prints its report
inline constexpr std::uint8_t kStateReport = '&';      // print the state report
inline constexpr std::uint8_t kReport = 0x22;          // print the selected report
inline constexpr std::uint8_t kPeriodDetailed = '(';   // detailed report between two dates
inline constexpr std::uint8_t kPeriodSummary = ')';    // summary report between two dates
inline constexpr std::uint8_t kDocument = 's';         // a template document, up to kEndOfDocument
inline constexpr std::uint8_t kEndOfDocument = 'Q';    // ends a document or a goods batch
inline constexpr std::uint8_t kGoodsBatch = '?';       // start a batch of goods names
inline constexpr std::uint8_t kDisplayBegin = 'R';     // display text follows, up to kDisplayEnd
inline constexpr std::uint8_t kDisplayEnd = 'S';       // ends the display text
inline constexpr std::uint8_t kDrawerBase = 'V';  // drawer n (1 to 3) opens with kDrawerBase + n

}  // namespace fpdrv::cmd
