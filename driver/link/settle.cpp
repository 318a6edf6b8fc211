#include "driver/link/settle.h"

#include <array>

#include "driver/link/transport.h"

namespace fpdrv {

bool answer_in_doubt(const Driver& driver) {
  switch (driver.answer_trouble) {
    case AnswerTrouble::no_answer:
    case AnswerTrouble::damaged:
    case AnswerTrouble::odd_ack:
    case AnswerTrouble::refused:
      return true;
    case AnswerTrouble::none:
    case AnswerTrouble::not_sent:
      return false;
  }
  return false;
}

namespace {

// Bits no printer sets in status bytes 0 to 3: a byte with one of them is another answer
// read out of step (a late ACK taken for the status byte).
constexpr std::array<std::uint8_t, 4> kUnusedStatusBits = {0x00, 0x24, 0x20, 0xC0};

bool read_plausible_status(Driver& driver, std::int16_t n) {
  return fp_read_status(driver, n) == CFR_OK &&
         (driver.state.status.bytes[static_cast<std::size_t>(n)] &
          kUnusedStatusBits[static_cast<std::size_t>(n)]) == 0;
}

}  // namespace

bool ask_status(Driver& driver, std::int16_t n) {
  const ErrorCode error = driver.state.last_error;
  fp_drop_stray_bytes(driver);
  bool read = read_plausible_status(driver, n);
  if (!read && driver.answer_trouble != AnswerTrouble::no_answer) {
    fp_drop_stray_bytes(driver);
    read = read_plausible_status(driver, n);
  }
  driver.state.last_error = error;
  return read;
}

Verdict ask_transaction_open(Driver& driver) {
  if (!ask_status(driver, 1)) return Verdict::unknown;
  return driver.state.status.flag_1_1() ? Verdict::yes : Verdict::no;
}

CfResult settle_print(Driver& driver, CfResult sent) {
  DriverState& state = driver.state;
  if (sent == CFR_OK && driver.answer_trouble != AnswerTrouble::odd_ack) return CFR_OK;
  if (!answer_in_doubt(driver)) return CFR_FAILED;
  const ErrorCode error = sent != CFR_OK ? state.last_error : CFE_PRINTER_LINK;
  if (ask_status(driver, 2) && state.status.busy()) {
    state.last_error = CFE_NONE;
    return CFR_OK;
  }
  return fail(driver, error);
}

bool note_power_loss(Driver& driver) {
  if (!sio_take_dsr_change(driver.serial)) return false;
  DriverState& state = driver.state;
  state.receipt_open = 0;
  state.goods_list_open = 0;
  if (state.unsettled != static_cast<std::uint8_t>(Unsettled::receipt_close)) {
    state.unsettled = static_cast<std::uint8_t>(Unsettled::none);
  }
  return true;
}

void settle_unsettled(Driver& driver) {
  DriverState& state = driver.state;
  const auto question = static_cast<Unsettled>(state.unsettled);
  if (question == Unsettled::none) return;
  switch (question) {
    case Unsettled::none:
      return;
    case Unsettled::receipt_open:
    case Unsettled::receipt_close: {
      const Verdict open = ask_transaction_open(driver);
      if (open == Verdict::unknown) return;
      // An opening that was carried out leaves the receipt open; a close that was not
      // leaves it in the printer until the next opening cancels it.
      if (question == Unsettled::receipt_open && open == Verdict::yes) state.receipt_open = 1;
      break;
    }
    case Unsettled::receipt_line:
      if (!ask_status(driver, 2)) return;
      if (state.status.item_refused()) state.receipt_open = 0;  // the printer ended it
      break;
  }
  state.unsettled = static_cast<std::uint8_t>(Unsettled::none);
  note_power_loss(driver);
}

}  // namespace fpdrv
