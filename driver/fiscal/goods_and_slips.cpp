#include "driver/fiscal/goods_and_slips.h"

#include <array>
#include <limits>

#include "driver/common/messages.h"
#include "driver/encoding/text.h"
#include "driver/fiscal/template_document.h"
#include "driver/link/command_bytes.h"
#include "driver/link/recovery.h"
#include "driver/link/settle.h"
#include "driver/link/transport.h"

namespace fpdrv {

namespace {

constexpr std::int32_t kBatchSize = 400;
constexpr std::int32_t kGoodsEndWaitMs = 155000;
constexpr std::int32_t kSlipWaitMs = 15000;
constexpr std::int16_t kGoodsNameLength = 28;
constexpr std::size_t kGoodsRecordSize = 1 + kGoodsNameLength;

bool is_rate_letter(char rate) {
  const auto letter = static_cast<unsigned char>(rate);
  return letter >= 'A' && letter <= 'E';
}

// Slip texts: at most 20 allowed characters, right-aligned in 20.
void prepare_slip_text(SlipFields::Slot& slot, const char* text, const char* allowed_chars) {
  const CharSet allowed(allowed_chars);
  txt_copy_allowed(slot, text, kSlipTextLength, allowed);
  txt_filter_allowed(slot.data(), allowed);
  txt_pad(slot, kSlipTextLength, PadMode::align_right);
}

std::uint8_t& slip_open_flag(DriverState& state, SlipKind kind) {
  return kind == SlipKind::order ? state.order_slip_open : state.return_slip_open;
}

std::array<std::uint8_t, 3>& line_flags(DriverState& state, SlipKind kind) {
  return kind == SlipKind::order ? state.slip.order_line_set : state.slip.return_line_set;
}

// The guard that admits an open document, then the slip of this kind must be open;
// -1 when it is not.
CfResult require_open_slip(DriverState& state, SlipKind kind) {
  if (const CfResult guard = require_state(state, SessionMode::document); guard != CFR_OK) {
    return guard;
  }
  if (slip_open_flag(state, kind) == 0) {
    state.last_error = CFE_NONE;
    return CFR_NO_SESSION;
  }
  return CFR_OK;
}

}  // namespace

CfResult cf_begin_goods(Driver& driver, std::int32_t* first, std::int32_t* last) {
  DriverState& state = driver.state;
  // The guard comes before the printer re-check: the re-check ends whatever the printer
  // has open (ESC "#" cancels a receipt), so it must not run while the driver keeps a
  // receipt or a slip open, nor without a session.
  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  if (const CfResult result = fp_reinitialise(driver); result != CFR_OK) return result;
  note_power_loss(driver);  // before the recovery, which has dealt with it
  // The difference is taken exactly: a batch never promises more than 400 names, also
  // for numbers so far apart that a 32-bit difference would wrap.
  if (std::int64_t{*last} - *first > kBatchSize - 1) *last = *first + (kBatchSize - 1);
  // No status tells whether a batch is open, but opening one again only opens it empty:
  // when the answer went wrong (lost, damaged, out of step) ESC "?" is sent once more,
  // after what the line still carries is dropped, and that answer decides.
  CfResult opened = fp_send(driver, {ESC, cmd::kGoodsBatch});
  const bool doubtful = opened != CFR_OK ? driver.answer_trouble != AnswerTrouble::refused &&
                                               driver.answer_trouble != AnswerTrouble::not_sent
                                         : driver.answer_trouble == AnswerTrouble::odd_ack;
  if (doubtful) {
    fp_drop_stray_bytes(driver);
    opened = fp_send(driver, {ESC, cmd::kGoodsBatch});
    if (opened == CFR_OK && driver.answer_trouble == AnswerTrouble::odd_ack) {
      opened = fail(driver, CFE_PRINTER_LINK);
    }
  }
  if (opened != CFR_OK) return CFR_FAILED;
  state.goods_list_open = 1;
  state.goods_count = 0;
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_def_goods(Driver& driver, std::int32_t /*ignored_number*/, const char* name,
                      char rate) {
  DriverState& state = driver.state;
  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  // Every call counts, also one that fails later; the count stops short of wrapping.
  if (state.goods_count < std::numeric_limits<std::int32_t>::max()) ++state.goods_count;
  if (state.goods_count > kBatchSize) return fail(driver, CFE_OUT_OF_RANGE);
  note_power_loss(driver);  // a batch lost with the power is no longer open

  const CharSet allowed(state.allowed_chars.data());
  std::array<char, kGoodsNameLength + 2> goods_name{};
  txt_copy_allowed(goods_name, name, kGoodsNameLength, allowed);
  if (txt_is_blank(goods_name.data())) {  // an emptied table entry
    txt_copy(goods_name, message_text(kLabelDeletedItem));
    rate = 'A';
  }
  txt_filter_allowed(goods_name.data(), allowed);
  txt_to_upper(goods_name.data());
  txt_fix_item_name(goods_name, allowed);
  txt_pad(goods_name, kGoodsNameLength, PadMode::align_left);

  if (state.goods_list_open == 0) {
    state.last_error = CFE_NONE;
    return CFR_NO_SESSION;  // -1: no batch is open
  }
  if (!is_rate_letter(rate)) return fail(driver, CFE_BAD_TAX_RATE);

  std::array<std::uint8_t, kGoodsRecordSize> record{};
  record[0] = static_cast<std::uint8_t>(static_cast<unsigned char>(rate) - 0x40);
  for (std::size_t i = 0; i < kGoodsNameLength; ++i) {
    record[i + 1] = static_cast<std::uint8_t>(goods_name[i]);
  }
  if (!fp_write_raw(driver, record.data(), record.size())) {
    return fail(driver, CFE_PRINTER_LINK);
  }
  // A printer that lost its power while the record went out has lost the batch.
  if (note_power_loss(driver)) return fail(driver, CFE_PRINTER_LINK);
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_end_goods(Driver& driver) {
  DriverState& state = driver.state;
  state.last_error = CFE_NONE;
  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  if (note_power_loss(driver)) return fail(driver, CFE_PRINTER_LINK);  // the batch is lost
  if (state.goods_list_open == 0) return CFR_NO_SESSION;               // -1: no batch is open
  // The records get no answer, so the acknowledgement of the batch's end is the only sign
  // that the printer took it: a silent printer is a link failure, a refusal the
  // transport's error, and the batch stays open either way.
  const CfResult sent = fp_send(driver, {ESC, cmd::kEndOfDocument});
  if (sent != CFR_OK || driver.answer_trouble == AnswerTrouble::odd_ack) {
    // A printer that took ESC "Q" is storing the batch, busy; asked at once (a damaged or
    // changed ACK) it says so. After a time-out it may be done already, so it is not
    // asked: the batch stays open for another try, which a printer that stored it answers
    // as well.
    if (!answer_in_doubt(driver) || driver.answer_trouble == AnswerTrouble::no_answer) {
      return CFR_FAILED;
    }
    const ErrorCode error = sent != CFR_OK ? state.last_error : CFE_PRINTER_LINK;
    const bool storing = ask_status(driver, 2) && state.status.busy();
    if (!storing || note_power_loss(driver)) return fail(driver, error);
  }
  // ESC "Q" ends the batch whether or not the printer still had it: one that lost its
  // power on the way has stored nothing.
  if (note_power_loss(driver)) return fail(driver, CFE_PRINTER_LINK);
  fp_wait_ready(driver, kGoodsEndWaitMs);
  state.goods_list_open = 0;
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_par_order(Driver& driver) {
  driver.state.last_error = CFE_NONE;
  return driver.state.session_open != 0 ? CFR_OK : CFR_NO_SESSION;
}

CfResult cf_par_return(Driver& driver) {
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_begin_slip(Driver& driver, SlipKind kind, const char* heading1, const char* heading2) {
  DriverState& state = driver.state;
  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  prepare_slip_text(state.slip.heading_1, heading1, state.allowed_chars.data());
  prepare_slip_text(state.slip.heading_2, heading2, state.allowed_chars.data());
  line_flags(state, kind) = {};  // old texts stay; only flagged lines are printed
  slip_open_flag(state, kind) = 1;
  state.document_open = 1;
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_slip_line(Driver& driver, SlipKind kind, std::int16_t index, const char* extra,
                      const char* value) {
  DriverState& state = driver.state;
  if (const CfResult refused = require_open_slip(state, kind); refused != CFR_OK) return refused;
  if (index < 0 || index > 2) return fail(driver, CFE_OUT_OF_RANGE);
  const auto i = static_cast<std::size_t>(index);
  auto& flags = line_flags(state, kind);
  if (flags[i] == 0) {  // the first text given for a line stays
    prepare_slip_text(state.slip.line_value[i], value, state.allowed_chars.data());
    flags[i] = 1;
    if (index == 2) prepare_slip_text(state.slip.line_extra, extra, state.allowed_chars.data());
  }
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_end_slip(Driver& driver, SlipKind kind) {
  DriverState& state = driver.state;
  if (const CfResult refused = require_open_slip(state, kind); refused != CFR_OK) return refused;

  static constexpr const char* kBlank = " ";
  static constexpr const char* kZeroAmount = "                0,00";  // a 20-character field
  const SlipFields& slip = state.slip;
  const auto& set = line_flags(state, kind);
  TemplateDocument document(kind == SlipKind::order ? "40" : "50");
  if (set[0] != 0) {
    document.field("10", kBlank).field("20", kZeroAmount);
    if (set[2] != 0) document.field("30", slip.line_value[2].data());
    document.field("40", slip.line_value[0].data()).field("50", kBlank);
  }
  if (set[1] != 0) {
    document.field("70", kBlank).field("80", kZeroAmount);
    document.field("90", slip.line_value[1].data()).field("01", kBlank);
  }
  if (set[2] != 0) {
    document.field("21", kBlank).field("41", slip.line_extra.data()).field("51", kBlank);
  }
  document.field("71", slip.heading_1.data()).field("81", slip.heading_2.data());
  document.finish();

  if (const CfResult result = fp_reinitialise(driver); result != CFR_OK) return result;
  if (fp_command(driver, document.size(), document.data(), 0, nullptr) != CFR_OK) {
    return CFR_FAILED;  // the slip stays open for another try
  }
  slip_open_flag(state, kind) = 0;
  state.document_open = 0;
  fp_wait_ready(driver, kSlipWaitMs);
  state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult cf_abort_document(Driver& driver) {
  DriverState& state = driver.state;
  state.document_open = 0;
  state.order_slip_open = 0;
  state.return_slip_open = 0;
  state.last_error = CFE_NONE;
  return CFR_OK;
}

}  // namespace fpdrv
