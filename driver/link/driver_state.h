// The driver's one state record, its session modes and the guards.
#pragma once

#include <array>
#include <cstdint>

#include "driver/common/result.h"
#include "driver/link/printer_status.h"

namespace fpdrv {

inline constexpr int kAllowedCharsLength = 112;
inline constexpr int kOperatorNameLength = 23;
inline constexpr int kSlipTextLength = 20;

// Texts of the order or return slip being assembled; each slot holds 20 characters.
struct SlipFields {
  using Slot = std::array<char, kSlipTextLength + 1>;
  std::array<Slot, 3> line_value{};
  Slot line_extra{};
  Slot heading_1{};
  Slot heading_2{};
  std::array<std::uint8_t, 3> order_line_set{};
  std::array<std::uint8_t, 3> return_line_set{};
};

// A command whose outcome the driver could not learn: its answer went wrong and the
// printer could not be asked what it did. The next call asks before it does anything
// else, and never by sending the command again.
enum class Unsettled : std::uint8_t {
  none = 0,
  receipt_open = 1,   // the opening: is a receipt open in the printer?
  receipt_close = 2,  // the close: has the printer closed (and printed) the receipt?
  receipt_line = 3,   // a line: did the printer refuse it (and end the receipt)?
};

struct DriverState {
  std::uint8_t session_open = 0;
  std::uint8_t port_number = 0;
  ErrorCode last_error = 0;
  PrinterStatus status{};
  std::array<char, kAllowedCharsLength + 1> allowed_chars{};
  std::uint8_t num_overflow = 0;
  std::uint8_t receipt_open = 0;
  std::int32_t receipt_opening_number = 0;
  std::int32_t receipt_total = 0;
  std::int16_t drawer_device = 0;
  std::int16_t operator_number = 0;
  std::array<char, kOperatorNameLength + 1> operator_name{};
  std::uint8_t display_type = 0;
  std::uint8_t goods_list_open = 0;
  std::int32_t goods_count = 0;
  std::uint8_t document_open = 0;
  std::uint8_t order_slip_open = 0;
  std::uint8_t return_slip_open = 0;
  SlipFields slip{};
  // An Unsettled value (8-bit): what the next call asks the printer first.
  std::uint8_t unsettled = 0;
};

enum class SessionMode : std::uint8_t {
  idle = 0,
  no_session = 2,
  receipt = 4,
  document = 6,
};

SessionMode session_state(const DriverState& state);
CfResult require_idle(DriverState& state);
// expected: the mode that may also be open, receipt or document.
CfResult require_state(DriverState& state, SessionMode expected);

}  // namespace fpdrv
