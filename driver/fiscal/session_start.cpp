/*
 * Brings the printer into a known state and opens the session. cf_start resets the driver's
 * settings and sets up the line, then prepare_printer ends leftover work, resets the printer,
 * judges its status and checks the tax rates. Only when all that succeeds is session_open set for
 * good, after which the default settings and display text are sent. Other calls rely on that flag,
 * so a failed start must leave it at zero.
 */
#include "driver/fiscal/session_start.h"

#include <array>
#include <cstring>

#include "driver/encoding/text.h"
#include "driver/fiscal/display.h"
#include "driver/fiscal/parameters.h"
#include "driver/link/command_bytes.h"
#include "driver/link/recovery.h"
#include "driver/link/transport.h"

namespace fpdrv {

namespace {

static_assert(kDefaultAllowedCharsLength == kAllowedCharsLength);

constexpr std::int32_t kResetWaitMs = 120000;
constexpr std::int32_t kTransactionEndWaitMs = 30000;
constexpr std::int32_t kShiftEndWaitMs = 45000;

// Order of the start-up tests; the first that holds decides. The display kind, exactly
// one of three bits, is judged last.
constexpr std::array<StatusRule, 10> kStartRules = {{
    {&PrinterStatus::paper_out_b, true, CFE_NO_PAPER},
    {&PrinterStatus::paper_out, true, CFE_NO_PAPER},
    {&PrinterStatus::printer_fault, true, CFE_PRINTER_LINK},
    {&PrinterStatus::hardware_fault, true, CFE_PRINTER_LINK},
    {&PrinterStatus::service_block_a, true, CFE_NOT_SERVICED},
    {&PrinterStatus::display_fault, true, CFE_DISPLAY_LINK},
    {&PrinterStatus::service_block_c, true, CFE_NOT_SERVICED},
    {&PrinterStatus::initialised, false, CFE_NOT_INITIALISED},
    {&PrinterStatus::service_initialised, false, CFE_NOT_SERVICED},
    {&PrinterStatus::low_battery, true, CFE_LOW_BATTERY},
}};

// Zero display bits or more than one gives CFE_DISPLAY_LINK, which is what lets display_type_of
// treat the kinds as exclusive.
ErrorCode judge_start_status(const PrinterStatus& status) {
  if (const ErrorCode error = judge_status(status, kStartRules); error != CFE_NONE) return error;
  const int kinds =
      int{status.display_9()} + int{status.display_2x20()} + int{status.display_9_plus()};
  return kinds == 1 ? CFE_NONE : CFE_DISPLAY_LINK;
}

// Yields 1, 2 or 3 only while exactly one bit is set. Two bits would add up to a misleading value,
// 1 + 2 = 3 for instance, so call it only after judge_start_status has passed.
std::uint8_t display_type_of(const PrinterStatus& status) {
  return static_cast<std::uint8_t>(1 * int{status.display_9()} + 2 * int{status.display_9_plus()} +
                                   3 * int{status.display_2x20()});
}

// Steps up to the tax-rate check; 0 when the session may open.
CfResult prepare_printer(Driver& driver) {
  DriverState& state = driver.state;
  if (fp_read_all_status(driver) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
  if (fp_end_open_work(driver) != CFR_OK) return CFR_FAILED;
  // No result is taken from the reset; the wait and the status read after it show whether the
  // printer came back.
  fp_cancel_and_reset(driver);
  fp_wait_ready(driver, kResetWaitMs);
  // Read again because the earlier status describes the printer before the reset, and the rules,
  // display type and flags below must see the present one.
  if (fp_read_all_status(driver) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);

  if (const ErrorCode error = judge_start_status(state.status); error != CFE_NONE) {
    return fail(driver, error);
  }
  state.display_type = display_type_of(state.status);

  if (state.status.flag_1_1()) {  // a transaction is still open in the printer
    if (fp_link_broken(driver, fp_send(driver, {ESC, cmd::kEndOfDocument}))) return CFR_FAILED;
    if (fp_link_broken(driver, fp_send(driver, {ESC, cmd::kCancel}))) return CFR_FAILED;
    fp_wait_ready(driver, kTransactionEndWaitMs);
    if (fp_read_all_status(driver) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
    // Success is judged by the flag in the fresh status, not by the answers to the two commands:
    // if it is still set, the start stops.
    if (state.status.flag_1_1()) return fail(driver, CFE_OTHER);
  }
  if (state.status.flag_1_3()) {  // the shift must be closed first
    if (fp_link_broken(driver, fp_send(driver, {ESC, cmd::kShiftEnd}))) return CFR_FAILED;
    fp_wait_ready(driver, kShiftEndWaitMs);
  }

  state.receipt_open = 0;
  state.document_open = 0;
  state.goods_list_open = 0;
  // The start has ended whatever the printer had open: no question of an earlier call is
  // left, nor a power failure seen before.
  state.unsettled = static_cast<std::uint8_t>(Unsettled::none);
  sio_take_dsr_change(driver.serial);

  // The rate query is guarded; the session counts as open for it alone.
  std::array<std::int16_t, 4> rates{};
  // Must return to zero straight after the query, before the rates are judged, or a failed start
  // would leave a session open.
  state.session_open = 1;
  cf_get_tax(driver, &rates[0], &rates[1], &rates[2], &rates[3]);
  state.session_open = 0;
  // Only four values of -1 together stop the start; a set such as {5, -1, -1, -1} passes.
  if (rates == std::array<std::int16_t, 4>{-1, -1, -1, -1}) return fail(driver, CFE_BAD_TAX_RATE);
  return CFR_OK;
}

}  // namespace

CfResult cf_start(Driver& driver, const CfStartArguments& arguments) {
  DriverState& state = driver.state;
  state.last_error = CFE_NONE;
  // A second start leaves the running session and the printer untouched, and last_error stays
  // CFE_NONE.
  if (state.session_open != 0) return CFR_NO_SESSION;

  txt_copy(state.allowed_chars, kDefaultAllowedChars);
  // Keeps the low eight bits, so 257 would become port 1.
  state.port_number = static_cast<std::uint8_t>(arguments.port & 0xFF);
  fp_line_setup(driver, 5000);

  if (const CfResult result = prepare_printer(driver); result != CFR_OK) return result;

  // Set before the defaults are sent, because cf_set_option_t refuses to work without an idle
  // session. The results of these calls are not examined, and last_error is cleared afterwards, so
  // a default that fails does not undo the start.
  state.session_open = 1;
  cf_def_pos(driver, 2, 3, "");
  cf_def_display(driver, 1, 0);
  cf_set_option_t(driver, 2);
  show_display_lines(driver, "Fiskalniczek", "FP-600");
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_set_option_t(Driver& driver, std::int16_t level) {
  // Checked before the session guard, so a bad level is reported as out of range even with no
  // session. It also keeps the subtraction below within the characters "0" to "2"; level 3 would
  // give 0x2F.
  if (level < 0 || level > 2) return fail(driver, CFE_OUT_OF_RANGE);
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  const auto option = static_cast<std::uint8_t>(0x32 - level);
  if (fp_send(driver, {ESC, cmd::kOptionT, option}) != CFR_OK) return CFR_FAILED;
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

}  // namespace fpdrv
