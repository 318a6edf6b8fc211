/*
 * Prints the printer's reports, closes the shift, prints pay-in and pay-out slips and works the
 * cash drawers. The printing calls share one path: the guard demands an idle session, arguments
 * are checked and the bytes built, fp_reinitialise runs, the command goes out, and a timed wait
 * follows before last_error is cleared. Opening or polling a drawer needs an open receipt instead
 * and depends on the device chosen earlier through cf_def_drawer. The query calls answer from the
 * driver state and send nothing.
 */
#include "driver/fiscal/reports.h"

#include <array>

#include "driver/common/host_text.h"
#include "driver/encoding/number.h"
#include "driver/encoding/text.h"
#include "driver/fiscal/template_document.h"
#include "driver/fiscal/wire.h"
#include "driver/link/command_bytes.h"
#include "driver/link/recovery.h"
#include "driver/link/settle.h"
#include "driver/link/transport.h"

namespace fpdrv {

namespace {

constexpr std::int32_t kReportWaitMs = 45000;
constexpr std::int32_t kDateReportWaitMs = 100000;
constexpr std::int32_t kSlipWaitMs = 15000;
constexpr std::int16_t kSlipFieldLength = 20;
constexpr std::int16_t kDrawerCount = 3;

// After the guard: the re-check, the command, the wait for the printer.
CfResult send_report(Driver& driver, const std::uint8_t* command, std::uint16_t length,
                     std::int32_t wait_ms) {
  if (const CfResult result = fp_reinitialise(driver); result != CFR_OK) return result;
  // A report printed although its answer went wrong is reported done.
  const CfResult sent = fp_command(driver, length, command, 0, nullptr);
  // settle_print gets the raw command result and has the last word, so a bad answer alone does not
  // make the report fail.
  if (settle_print(driver, sent) != CFR_OK) return CFR_FAILED;
  // Nothing from this wait enters the result: once the print is settled, the caller gets CFR_OK
  // even if the full time passes.
  fp_wait_ready(driver, wait_ms);
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult print_simple_report(Driver& driver, std::uint8_t letter) {
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  const std::array<std::uint8_t, 2> command = {ESC, letter};
  return send_report(driver, command.data(), command.size(), kReportWaitMs);
}

// Ordinal that keeps calendar order (not a day count).
std::int32_t date_ordinal(ReportDate d) {
  // The weights leave room for the largest day and month: 31 is below 40, and twelve months of 40
  // make one year of 480. 31 January 2024 gives 21191 and 1 February 21201, so the order is right
  // although the gap is 10. Only the sign of a difference means anything.
  return (std::int32_t{d.year} - 1980) * 480 + std::int32_t{d.month} * 40 + d.day;
}

// Digits go out as plain values 0 to 9, not as ASCII characters: 24 becomes the bytes 2 and 4, and
// 5 becomes 0 and 5. Hundreds are dropped.
void append_two_digits(CommandBuilder& command, std::int32_t value) {
  command.byte(static_cast<std::uint8_t>(value / 10 % 10))
      .byte(static_cast<std::uint8_t>(value % 10));
}

void append_date(CommandBuilder& command, ReportDate d) {
  append_two_digits(command, d.year % 100);
  append_two_digits(command, d.month);
  append_two_digits(command, d.day);
}

// Tells the host whether a report could start now, using the session mode alone. An open receipt
// and an open document both give CFR_NOT_NOW and differ only in last_error.
CfResult report_query(Driver& driver) {
  DriverState& state = driver.state;
  state.last_error = CFE_NONE;
  switch (session_state(state)) {
    case SessionMode::no_session:
      return CFR_NO_SESSION;
    case SessionMode::idle:
      return CFR_OK;
    case SessionMode::receipt:
      state.last_error = CFE_RECEIPT_OPEN;
      return CFR_NOT_NOW;
    case SessionMode::document:
      state.last_error = CFE_OTHER;
      return CFR_NOT_NOW;
  }
  return CFR_NOT_NOW;
}

// Looser than report_query: an open receipt or document does not matter here, so CFR_OK does not
// promise that the slip's own idle guard will pass.
CfResult session_answer(Driver& driver) {
  driver.state.last_error = CFE_NONE;
  return driver.state.session_open != 0 ? CFR_OK : CFR_NO_SESSION;
}

// Builds the whole form in memory before the printer is touched. Its largest size is 4 bytes of
// heading, four lines of 2 + 20 + 1 bytes and 2 closing bytes, 98 in all, well within the 214 of
// TemplateDocument; longer or additional fields must keep to that limit.
CfResult print_slip(Driver& driver, const char* code, std::array<const char*, 4> fields) {
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  TemplateDocument document(code);
  static constexpr std::array<const char*, 4> kFieldCodes = {"10", "20", "30", "40"};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::array<char, kSlipFieldLength + 1> text{};
    // The copy comes before the padding because txt_pad works on the text already in the buffer.
    // The extra array element holds the terminator that document.field relies on to find the end.
    txt_copy_allowed(text, fields[i], kSlipFieldLength, driver.state.allowed_chars.data());
    txt_pad(text, kSlipFieldLength, PadMode::align_right);
    document.field(kFieldCodes[i], text.data());
  }
  document.finish();
  if (const CfResult result = fp_reinitialise(driver); result != CFR_OK) return result;
  // The command result decides directly here; unlike send_report, there is no settle_print step,
  // so a slip whose answer was lost counts as failed.
  if (fp_command(driver, document.size(), document.data(), 0, nullptr) != CFR_OK) {
    return CFR_FAILED;
  }
  fp_wait_ready(driver, kSlipWaitMs);
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

bool valid_drawer(std::int16_t drawer) {
  return drawer >= 1 && drawer <= kDrawerCount;
}

}  // namespace

// Follows the steps of send_report but keeps its own copy of them, because a refusal must be told
// apart and given its own error code before settle_print sees the result.
CfResult cf_shift_end(Driver& driver) {
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  if (const CfResult result = fp_reinitialise(driver); result != CFR_OK) return result;
  const std::array<std::uint8_t, 2> command = {ESC, cmd::kShiftEnd};
  const CfResult sent = fp_command(driver, command.size(), command.data(), 0, nullptr);
  // A refusal means there is no shift to close; a report printed although its answer was
  // lost or damaged is reported done.
  if (sent != CFR_OK && driver.answer_trouble == AnswerTrouble::refused) {
    return fail(driver, CFE_SHIFT_CLOSED);
  }
  if (settle_print(driver, sent) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
  fp_wait_ready(driver, kReportWaitMs);
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult report_by_dates(Driver& driver, std::uint8_t letter, ReportDate from, ReportDate to) {
  DriverState& state = driver.state;
  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  // Both dates are validated before their ordinals are compared, since the ordinal keeps calendar
  // order only for real months and days. Equal dates give a difference of 0 and pass, which allows
  // a one-day period.
  if (!date_is_valid(from.year, from.month, from.day) ||
      !date_is_valid(to.year, to.month, to.day) || date_ordinal(to) - date_ordinal(from) < 0) {
    return fail(driver, CFE_OUT_OF_RANGE);
  }
  // Exactly full: ESC and the letter, then six digit bytes per date, 2 + 6 + 6 = 14.
  // CommandBuilder drops what does not fit, so a longer command needs a larger array.
  std::array<std::uint8_t, 14> buffer{};
  CommandBuilder command(buffer);
  command.byte(ESC).byte(letter);
  append_date(command, from);
  append_date(command, to);
  return send_report(driver, command.data(), command.size(), kDateReportWaitMs);
}

CfResult cf_print_detail(Driver& driver, ReportDate from, ReportDate to) {
  return report_by_dates(driver, cmd::kPeriodDetailed, from, to);
}
CfResult cf_print_global(Driver& driver, ReportDate from, ReportDate to) {
  return report_by_dates(driver, cmd::kPeriodSummary, from, to);
}

CfResult cf_par_print_state(Driver& driver) {
  return report_query(driver);
}
CfResult cf_print_state(Driver& driver) {
  return print_simple_report(driver, cmd::kStateReport);
}
CfResult cf_par_print_report(Driver& driver) {
  return report_query(driver);
}
CfResult cf_print_report(Driver& driver) {
  return print_simple_report(driver, cmd::kReport);
}

CfResult cf_par_pay_in(Driver& driver) {
  return session_answer(driver);
}
CfResult cf_par_pay_out(Driver& driver) {
  return session_answer(driver);
}

CfResult cf_print_pay_in(Driver& driver, const char* field1, const char* field2, const char* field3,
                         const char* field4) {
  // This "20" selects the form; the equal text in print_slip's field codes marks the second line
  // inside a form.
  return print_slip(driver, "20", {field1, field2, field3, field4});
}
CfResult cf_print_pay_out(Driver& driver, const char* field1, const char* field2,
                          const char* field3, const char* field4) {
  return print_slip(driver, "30", {field1, field2, field3, field4});
}

// Needs no session. Device 0 reports no drawers and device 1 reports three; for other numbers name
// and count are left unwritten.
CfResult cf_par_drawer(Driver& driver, std::int16_t device, char* name, std::int16_t* count) {
  driver.state.last_error = CFE_NONE;
  if (device < 0 || device > 1) return CFR_NOTHING_DONE;
  txt_copy({name, kHostTextCapacity}, device == 1 ? "FP600" : "");
  *count = device == 1 ? kDrawerCount : 0;
  return CFR_OK;
}

CfResult cf_def_drawer(Driver& driver, std::int16_t device, std::int16_t /*ignored*/) {
  driver.state.last_error = CFE_NONE;
  if (device < 0 || device > 1) return fail(driver, CFE_OUT_OF_RANGE);
  // Later drawer calls read this choice; 0 turns them into calls that send nothing.
  driver.state.drawer_device = device;
  return CFR_OK;
}

CfResult cf_drawer_open(Driver& driver, std::int16_t drawer) {
  DriverState& state = driver.state;
  state.last_error = CFE_NONE;
  if (const CfResult guard = require_state(state, SessionMode::receipt); guard != CFR_OK) {
    return guard;
  }
  // Without a drawer device the call succeeds before the drawer number is looked at, so even an
  // invalid number gets CFR_OK.
  if (state.drawer_device == 0) return CFR_OK;
  if (!valid_drawer(drawer)) return fail(driver, CFE_OUT_OF_RANGE);
  // The drawer number is added to the base code, so the check above confines the byte to the three
  // codes following kDrawerBase.
  if (fp_send(driver, {ESC, static_cast<std::uint8_t>(cmd::kDrawerBase + drawer)}) != CFR_OK) {
    return fail(driver, CFE_OTHER);
  }
  return CFR_OK;
}

CfResult cf_drawer_is_open(Driver& driver, std::int16_t drawer, std::int16_t* open) {
  DriverState& state = driver.state;
  state.last_error = CFE_NONE;
  if (const CfResult guard = require_state(state, SessionMode::receipt); guard != CFR_OK) {
    return guard;
  }
  if (state.drawer_device == 0) return CFR_NOTHING_DONE;
  if (!valid_drawer(drawer)) return fail(driver, CFE_OUT_OF_RANGE);
  // The status is refreshed first so that the answer reflects the printer now, not an earlier
  // reading. The caller's open is written only when this read succeeds.
  if (fp_read_status(driver, 3) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
  *open = state.status.drawer_closed(drawer) ? 0 : 1;
  return CFR_OK;
}

CfResult cf_reserved(Driver& driver, ReservedAnswer answer) {
  driver.state.last_error = CFE_NONE;
  switch (answer) {
    case ReservedAnswer::unsupported:
      return CFR_UNSUPPORTED;
    case ReservedAnswer::nothing_done:
      return CFR_NOTHING_DONE;
    case ReservedAnswer::ok:
      return CFR_OK;
    case ReservedAnswer::unsupported_in_session:
      return driver.state.session_open != 0 ? CFR_UNSUPPORTED : CFR_NO_SESSION;
  }
  // Reached only by a value cast from outside the enumeration, as each named answer returns above.
  return CFR_UNSUPPORTED;
}

}  // namespace fpdrv
