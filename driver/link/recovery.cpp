/*
 * Brings the printer back to a known state in two passes. The first resets it, waits and turns its
 * status bytes into one error code; only when no rule holds does the second end open work, cancel,
 * reset again and recheck the paper. Raw writes set up no line of their own, so they rely on the
 * settings left by an earlier command or fp_line_setup.
 */
#include "driver/link/recovery.h"

#include <array>

#include "driver/link/command_bytes.h"
#include "driver/link/transport.h"

namespace fpdrv {

namespace {

constexpr std::int32_t kResetWaitMs = 120000;
constexpr std::uint8_t kOptionFAfterReset = 0x03;

// Order of the tests after the reset; the first that holds decides.
constexpr std::array<StatusRule, 11> kRecoveryRules = {{
    {&PrinterStatus::initialised, false, CFE_NOT_INITIALISED},
    {&PrinterStatus::service_initialised, false, CFE_NOT_SERVICED},
    {&PrinterStatus::service_block_b, true, CFE_NOT_SERVICED},
    {&PrinterStatus::service_block_c, true, CFE_NOT_SERVICED},
    {&PrinterStatus::display_fault, true, CFE_DISPLAY_LINK},
    {&PrinterStatus::printer_fault, true, CFE_PRINTER_LINK},
    {&PrinterStatus::paper_out, true, CFE_NO_PAPER},
    {&PrinterStatus::hardware_fault, true, CFE_PRINTER_LINK},
    {&PrinterStatus::low_battery, true, CFE_LOW_BATTERY},
    {&PrinterStatus::printer_fault_b, true, CFE_PRINTER_LINK},
    {&PrinterStatus::paper_out_b, true, CFE_NO_PAPER},
}};

bool out_of_paper(const PrinterStatus& status) {
  return status.paper_out() || status.paper_out_b();
}

}  // namespace

CfResult fp_write_raw_command(Driver& driver, std::uint8_t command_byte) {
  const std::array<std::uint8_t, 2> bytes = {ESC, command_byte};
  if (!fp_write_raw(driver, bytes.data(), bytes.size())) return fail(driver, CFE_PRINTER_LINK);
  // The clock moves in 55 ms ticks, so 100 ms ends at the second tick (110), a real pause of about
  // 55 to 110 ms.
  delay_ms(driver, 100);
  return CFR_OK;
}

CfResult fp_end_open_work(Driver& driver) {
  if (fp_write_raw_command(driver, cmd::kEndOfLines) != CFR_OK) return CFR_FAILED;
  return fp_write_raw_command(driver, cmd::kEndOfDocument);
}

CfResult fp_cancel_and_reset(Driver& driver) {
  fp_send(driver, {ESC, cmd::kCancel});
  fp_send(driver, {ESC, cmd::kReset});
  // ESC and the command byte go first; 0x03 follows only after the acknowledgement, so a NAK keeps
  // it from being sent.
  return fp_send(driver, {ESC, cmd::kOptionF, kOptionFAfterReset});
}

CfResult fp_reinitialise(Driver& driver) {
  fp_line_setup(driver, 5000);
  // A NAK leaves CFE_OTHER and the sequence goes on; only CFE_PRINTER_LINK stops it.
  if (fp_link_broken(driver, fp_send(driver, {ESC, cmd::kReset}))) return CFR_FAILED;
  fp_wait_ready(driver, kResetWaitMs);

  // The wait hides failed reads and keeps old bits, so this read proves the printer still answers.
  if (fp_read_status(driver, 2) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
  // Paper goes before the table: with display_fault also set, the result is CFE_NO_PAPER, not
  // CFE_DISPLAY_LINK.
  if (out_of_paper(driver.state.status)) return fail(driver, CFE_NO_PAPER);
  if (fp_read_all_status(driver) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
  if (const ErrorCode error = judge_status(driver.state.status, kRecoveryRules);
      error != CFE_NONE) {
    return fail(driver, error);
  }

  if (fp_end_open_work(driver) != CFR_OK) return CFR_FAILED;
  // ESC "Q" also ends a goods batch the printer had open: later names of that batch
  // would be dropped by the printer, so the driver no longer counts it as open.
  driver.state.goods_list_open = 0;
  if (fp_link_broken(driver, fp_cancel_and_reset(driver))) return CFR_FAILED;
  fp_wait_ready(driver, kResetWaitMs);

  if (fp_read_all_status(driver) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
  if (out_of_paper(driver.state.status)) return fail(driver, CFE_NO_PAPER);
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

}  // namespace fpdrv
