#include "driver/fiscal/receipt.h"

#include <array>
#include <limits>

#include "driver/encoding/number.h"
#include "driver/encoding/text.h"
#include "driver/fiscal/wire.h"
#include "driver/link/command_bytes.h"
#include "driver/link/recovery.h"
#include "driver/link/settle.h"
#include "driver/link/transport.h"

namespace fpdrv {

namespace {

constexpr std::int32_t kShiftEndWaitMs = 45000;
constexpr std::int16_t kCloseTimeoutMs = 5000;
constexpr std::int16_t kPauseAfterDiscountMs = 150;
constexpr std::int16_t kPauseAfterTotalMs = 250;
constexpr std::int16_t kPauseAroundTextLineMs = 150;

constexpr std::int16_t kUnitLength = 3;
constexpr std::int16_t kNameCopyLength = 30;
constexpr std::size_t kRecordNameWidth = 28;
constexpr std::size_t kRecordUnitWidth = 4;
constexpr std::size_t kLineCommandSize = 51;

constexpr std::int32_t kMaxPlu = 999999;
constexpr std::int32_t kMaxPrice = 999999999;
constexpr std::int32_t kMaxQuantity = 999999000;
constexpr std::int32_t kMaxQuantityDigits = 999999;  // six digits once trailing zeros go

constexpr std::uint8_t kLineFeed = 0x0A;

// Tests at opening before a pending shift is ended, then after it; the first that
// holds decides.
constexpr std::array<StatusRule, 6> kOpeningFaults = {{
    {&PrinterStatus::printer_fault, true, CFE_PRINTER_LINK},
    {&PrinterStatus::hardware_fault, true, CFE_PRINTER_LINK},
    {&PrinterStatus::service_block_a, true, CFE_NOT_SERVICED},
    {&PrinterStatus::display_fault, true, CFE_DISPLAY_LINK},
    {&PrinterStatus::service_block_c, true, CFE_NOT_SERVICED},
    {&PrinterStatus::paper_out, true, CFE_NO_PAPER},
}};
constexpr std::array<StatusRule, 4> kOpeningReadiness = {{
    {&PrinterStatus::initialised, false, CFE_NOT_INITIALISED},
    {&PrinterStatus::service_initialised, false, CFE_NOT_SERVICED},
    {&PrinterStatus::low_battery, true, CFE_LOW_BATTERY},
    {&PrinterStatus::paper_out_b, true, CFE_NO_PAPER},
}};

struct QuantityDigits {
  std::int32_t digits;
  std::uint8_t decimals;
};

// The quantity in thousandths with up to three trailing zeros removed.
QuantityDigits quantity_digits(std::int32_t quantity) {
  QuantityDigits q{quantity, 3};
  while (q.decimals > 0 && q.digits % 10 == 0) {
    q.digits /= 10;
    --q.decimals;
  }
  return q;
}

bool in_range(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

// An amount as a receipt text line shows it: two decimals, thousands grouped,
// right-aligned in width characters after the kind character.
void amount_field(std::span<char> out, std::int32_t amount, std::int16_t width) {
  num_to_text_fixed(amount, 2, out);
  num_group_thousands(out);
  txt_pad(out, width, PadMode::align_right);
}

// The error an answer to a raw write stands for: none for an acknowledgement (any byte but
// NAK, as the protocol has it), a refusal for NAK, a link failure for none or a damaged one.
ErrorCode answer_error(const UartByte& answer) {
  if (!answer.present || answer.damaged) return CFE_PRINTER_LINK;
  return answer.value == NAK ? CFE_OTHER : CFE_NONE;
}

}  // namespace

CfResult cf_begin_receipt(Driver& driver, std::int32_t opening_number) {
  DriverState& state = driver.state;
  settle_unsettled(driver);
  state.last_error = CFE_NONE;
  if (state.receipt_open != 0) return fail(driver, CFE_RECEIPT_OPEN);
  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  if (const CfResult result = fp_reinitialise(driver); result != CFR_OK) return result;
  note_power_loss(driver);  // before the recovery, which has dealt with it
  if (const CfResult result = fp_read_all_status(driver); result != CFR_OK) return result;

  if (const ErrorCode error = judge_status(state.status, kOpeningFaults); error != CFE_NONE) {
    return fail(driver, error);
  }
  if (state.status.flag_1_3()) {
    if (fp_link_broken(driver, fp_send(driver, {ESC, cmd::kShiftEnd}))) return CFR_FAILED;
    fp_wait_ready(driver, kShiftEndWaitMs);
  }
  if (const ErrorCode error = judge_status(state.status, kOpeningReadiness); error != CFE_NONE) {
    return fail(driver, error);
  }

  std::array<std::uint8_t, 6> buffer{};
  CommandBuilder command(buffer);
  if (opening_number > 0) {
    command.byte(ESC).byte(cmd::kOpenNumbered).int32(opening_number);
  } else {
    command.byte(ESC).byte(cmd::kOpen);
  }
  const CfResult sent = fp_command(driver, command.size(), command.data(), 0, nullptr);
  if (sent != CFR_OK || driver.answer_trouble == AnswerTrouble::odd_ack) {
    // The printer may have opened the receipt all the same (its ACK lost, damaged or
    // changed): its status says whether a transaction is open.
    if (!answer_in_doubt(driver)) return CFR_FAILED;
    const ErrorCode error = sent != CFR_OK ? state.last_error : CFE_PRINTER_LINK;
    switch (ask_transaction_open(driver)) {
      case Verdict::yes:
        break;
      case Verdict::no:
        return fail(driver, error);
      case Verdict::unknown:
        state.unsettled = static_cast<std::uint8_t>(Unsettled::receipt_open);
        state.receipt_opening_number = opening_number;
        state.receipt_total = 0;
        return fail(driver, error);
    }
  }

  state.receipt_open = 1;
  state.receipt_opening_number = opening_number;
  state.receipt_total = 0;
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_receipt_item(Driver& driver, std::int32_t plu, const char* name, char rate,
                         const char* unit, std::int32_t price, std::int32_t quantity,
                         std::int32_t value, std::uint8_t kind) {
  DriverState& state = driver.state;
  settle_unsettled(driver);
  if (state.receipt_open == 0) return fail(driver, CFE_RECEIPT_NOT_OPEN);
  if (const CfResult guard = require_state(state, SessionMode::receipt); guard != CFR_OK) {
    return guard;
  }
  for (std::int16_t n = 1; n <= 3; ++n) {
    if (fp_read_status(driver, n) != CFR_OK) return fail(driver, CFE_PRINTER_LINK);
  }
  // The printer lost its power since the last call: its receipt is void.
  if (note_power_loss(driver)) return fail(driver, CFE_PRINTER_LINK);
  // After a time-out a late answer may have been read out of step (an ACK, 0x06, reads as
  // paper out and a hardware fault); it must not cancel the receipt: a fault seen then is
  // asked once more, after what the line still carries is dropped.
  const bool fault_seen = state.status.paper_out() || state.status.paper_out_b() ||
                          state.status.hardware_fault() || state.status.printer_fault_b();
  if (fault_seen && driver.answer_may_come_late) {
    driver.answer_may_come_late = false;
    if (!ask_status(driver, 2)) return fail(driver, CFE_PRINTER_LINK);
  }
  if (state.status.paper_out() || state.status.paper_out_b()) {
    cf_cancel_receipt(driver);
    state.receipt_open = 0;
    return fail(driver, CFE_NO_PAPER);
  }
  if (state.status.hardware_fault()) return fail(driver, CFE_FISCAL_HARDWARE);
  if (state.status.printer_fault_b()) return fail(driver, CFE_PRINTER_LINK);

  const CharSet allowed(state.allowed_chars.data());
  std::array<char, kUnitLength + 1> unit_text{};
  std::array<char, kNameCopyLength + 1> name_text{};
  txt_copy_allowed(unit_text, unit, kUnitLength, allowed);
  txt_copy_allowed(name_text, name, kNameCopyLength, allowed);
  txt_filter_allowed(unit_text.data(), allowed);
  txt_filter_allowed(name_text.data(), allowed);
  txt_to_upper(unit_text.data());
  txt_to_upper(name_text.data());
  txt_fix_item_name(name_text, allowed);

  const auto rate_letter = static_cast<unsigned char>(rate);
  if (rate_letter < 'A' || rate_letter > 'E') return fail(driver, CFE_BAD_TAX_RATE);

  const QuantityDigits q = quantity_digits(quantity);
  if (!in_range(plu, 1, kMaxPlu) || !in_range(price, 1, kMaxPrice) ||
      !in_range(quantity, 1, kMaxQuantity) || q.digits > kMaxQuantityDigits) {
    return fail(driver, CFE_OUT_OF_RANGE);
  }
  if (value < 0) {
    value = num_mul_scaled(quantity, price, 3, state.num_overflow);
    if (state.num_overflow != 0) return fail(driver, CFE_OUT_OF_RANGE);
  }
  // A running total beyond 32 bits would be meaningless: such a line is refused
  // before anything changes.
  const std::int64_t new_total = static_cast<std::int64_t>(state.receipt_total) +
                                 (kind == kLineStorno ? -std::int64_t{value} : std::int64_t{value});
  if (new_total > std::numeric_limits<std::int32_t>::max() ||
      new_total < std::numeric_limits<std::int32_t>::min()) {
    return fail(driver, CFE_OUT_OF_RANGE);
  }

  std::array<std::uint8_t, kLineCommandSize> buffer{};
  CommandBuilder command(buffer);
  command.byte(ESC)
      .byte(cmd::kLine)
      .byte(kind)
      .field(name_text.data(), kRecordNameWidth)
      .byte('0')
      .int32(q.digits)
      .byte(q.decimals)
      .field(unit_text.data(), kRecordUnitWidth)
      .int32(price)
      .byte(ESC)
      .byte(static_cast<std::uint8_t>(rate_letter - 0x40))
      .int32(value);

  state.receipt_total = static_cast<std::int32_t>(new_total);
  if (!fp_write_raw(driver, command.data(), command.size())) return fail(driver, CFE_PRINTER_LINK);
  if (fp_read_status(driver, 2) != CFR_OK) {
    // The line's ACK waited in the UART for the status query. With it the printer has
    // the line, and its status, asked once more, says whether it refused it; without it
    // the printer, out of reach just then, may never have had it: nothing tells which.
    const UartByte line_answer = driver.waiting_byte;
    const bool line_taken = line_answer.present && !line_answer.damaged && line_answer.value != NAK;
    if (!ask_status(driver, 2)) {
      if (note_power_loss(driver)) return fail(driver, CFE_PRINTER_LINK);
      if (line_taken) state.unsettled = static_cast<std::uint8_t>(Unsettled::receipt_line);
      return fail(driver, CFE_PRINTER_LINK);
    }
    if (!line_taken && !state.status.item_refused()) return fail(driver, CFE_PRINTER_LINK);
  }
  if (note_power_loss(driver)) return fail(driver, CFE_PRINTER_LINK);  // the receipt is void
  if (state.status.item_refused()) {
    state.receipt_open = 0;  // the printer has ended the receipt itself
    return fail(driver, CFE_ITEM_NOT_SALEABLE);
  }
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_sell_item(Driver& driver, std::int32_t plu, const char* name, char rate,
                      const char* unit, std::int32_t price, std::int32_t quantity,
                      std::int32_t value) {
  return cf_receipt_item(driver, plu, name, rate, unit, price, quantity, value, kLineSale);
}

CfResult cf_storno_item(Driver& driver, std::int32_t plu, const char* name, char rate,
                        const char* unit, std::int32_t price, std::int32_t quantity,
                        std::int32_t value) {
  return cf_receipt_item(driver, plu, name, rate, unit, price, quantity, value, kLineStorno);
}

CfResult cf_cancel_receipt(Driver& driver) {
  DriverState& state = driver.state;
  settle_unsettled(driver);
  if (const CfResult guard = require_state(state, SessionMode::receipt); guard != CFR_OK) {
    return guard;
  }
  fp_send(driver, {ESC, cmd::kCancel});  // the receipt ends whether or not the printer agreed
  state.receipt_open = 0;
  state.document_open = 0;
  state.order_slip_open = 0;
  state.return_slip_open = 0;
  state.unsettled = static_cast<std::uint8_t>(Unsettled::none);
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_end_receipt(Driver& driver, std::int16_t discount, std::int32_t transaction,
                        std::int32_t paid) {
  DriverState& state = driver.state;
  settle_unsettled(driver);
  if (state.receipt_open == 0) return fail(driver, CFE_RECEIPT_NOT_OPEN);
  if (const CfResult guard = require_state(state, SessionMode::receipt); guard != CFR_OK) {
    return guard;
  }
  fp_line_setup(driver, kCloseTimeoutMs);
  if (discount > 99 || discount < 0) return fail(driver, CFE_OUT_OF_RANGE);

  // The change must be a 32-bit amount; a receipt whose change is not is refused
  // before anything is sent.
  std::uint8_t overflow = 0;
  const std::int32_t discounted =
      discount > 0 ? num_mul_scaled(state.receipt_total, 100 - discount, 2, overflow)
                   : state.receipt_total;
  const std::int64_t change = std::int64_t{paid} - discounted;
  if (paid > 0 && change > std::numeric_limits<std::int32_t>::max()) {
    return fail(driver, CFE_OUT_OF_RANGE);
  }

  if (discount > 0) {
    const std::array<std::uint8_t, 3> command = {ESC, cmd::kDiscount,
                                                 static_cast<std::uint8_t>(discount)};
    if (!fp_write_raw(driver, command.data(), command.size()))
      return fail(driver, CFE_PRINTER_LINK);
    if (const ErrorCode error = answer_error(fp_delay_taking_answer(driver, kPauseAfterDiscountMs));
        error != CFE_NONE) {
      return fail(driver, error);
    }
    state.num_overflow = overflow;
  }
  // The discounted total is kept only once the close command is reached: a close that
  // fails before it leaves the lines' total, so that a retry discounts it once again
  // rather than twice.

  std::array<std::uint8_t, 6> total_buffer{};
  CommandBuilder total(total_buffer);
  total.byte(ESC).byte(cmd::kEndOfLines);
  if (state.receipt_opening_number <= 0) total.int32(discounted);
  if (!fp_write_raw(driver, total.data(), total.size())) return fail(driver, CFE_PRINTER_LINK);
  if (const ErrorCode error = answer_error(fp_delay_taking_answer(driver, kPauseAfterTotalMs));
      error != CFE_NONE) {
    return fail(driver, error);
  }

  // The text lines: paid, change, transaction, operator, each only when it applies. Each
  // ESC 0x09 is answered; a refused or unanswered one stops the close before ESC "$", so
  // that no receipt is printed without a line the host asked for.
  const auto send_text_line = [&](const char* kind, const char* text) {
    std::array<std::uint8_t, 64> line_buffer{};
    CommandBuilder line(line_buffer);
    line.text(kind).text(text).byte(kLineFeed);
    const std::array<std::uint8_t, 2> start = {ESC, cmd::kTextLine};
    delay_ms(driver, kPauseAroundTextLineMs);
    if (!fp_write_raw(driver, start.data(), start.size())) return CFE_PRINTER_LINK;
    if (const ErrorCode error =
            answer_error(fp_delay_taking_answer(driver, kPauseAroundTextLineMs));
        error != CFE_NONE) {
      return error;
    }
    return fp_write_raw(driver, line.data(), line.size()) ? CFE_NONE : CFE_PRINTER_LINK;
  };

  std::array<char, 32> amount{};
  if (paid > 0) {
    amount_field(amount, paid, 26);
    if (const ErrorCode error = send_text_line("0", amount.data()); error != CFE_NONE) {
      return fail(driver, error);
    }
    if (change > 0) {
      amount_field(amount, static_cast<std::int32_t>(change), 29);
      if (const ErrorCode error = send_text_line("1", amount.data()); error != CFE_NONE) {
        return fail(driver, error);
      }
    }
  }

  std::array<char, 12 + 11> transaction_text{};
  txt_copy(transaction_text, "TRANSAKCJI ");
  std::array<char, 12> number{};
  num_to_text(transaction, number);
  txt_append(transaction_text, number.data());
  if (const ErrorCode error = send_text_line("<", transaction_text.data()); error != CFE_NONE) {
    return fail(driver, error);
  }

  const auto operator_number = static_cast<std::uint16_t>(state.operator_number);
  std::array<char, 4 + kOperatorNameLength> operator_text{};
  operator_text[0] = static_cast<char>('0' + operator_number / 10 % 10);
  operator_text[1] = static_cast<char>('0' + operator_number % 10);
  operator_text[2] = '-';
  txt_append(operator_text, state.operator_name.data());
  if (const ErrorCode error = send_text_line("5", operator_text.data()); error != CFE_NONE) {
    return fail(driver, error);
  }
  // A printer that lost its power meanwhile has voided the receipt: nothing to close.
  if (note_power_loss(driver)) return fail(driver, CFE_PRINTER_LINK);
  // A byte that came after the last line's answer is not the close's. (Dropping it here
  // also keeps the close's timing: the ACK already taken no longer waits for the close's
  // own drop, which takes one read fewer on an empty UART.)
  sio_discard_byte(driver.serial, driver.state.port_number);

  state.receipt_total = discounted;
  const CfResult closed = fp_send(driver, {ESC, cmd::kClose});
  state.receipt_open = 0;
  if (closed == CFR_OK && driver.answer_trouble != AnswerTrouble::odd_ack) {
    state.last_error = CFE_NONE;
    return CFR_OK;
  }
  // The printer may have closed and printed the receipt all the same: a closed one leaves
  // no transaction open. A receipt it did not close stays in it until the next opening
  // cancels it.
  if (!answer_in_doubt(driver)) return CFR_FAILED;
  const ErrorCode error = closed != CFR_OK ? state.last_error : CFE_PRINTER_LINK;
  switch (ask_transaction_open(driver)) {
    case Verdict::no:
      state.last_error = CFE_NONE;
      return CFR_OK;
    case Verdict::yes:
      return fail(driver, error);
    case Verdict::unknown:
      break;
  }
  state.unsettled = static_cast<std::uint8_t>(Unsettled::receipt_close);
  return fail(driver, error);
}

}  // namespace fpdrv
