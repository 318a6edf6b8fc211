#include "printer/controls.h"

#include <cstdio>

#include "printer/virtual_printer.h"

namespace fpdrv::printer {

namespace {

constexpr std::int64_t kMaxPrintTimeMs = 3'600'000;  // one hour
constexpr std::int64_t kMaxGarbled = 1'000'000;
constexpr std::int64_t kMaxReplyByte = 0xFFFF;

// ---- Words

// Words that name both a control and a fault action.
constexpr std::string_view kNak = "nak";
constexpr std::string_view kSilent = "silent";
constexpr std::string_view kRefuseItem = "refuse-item";

constexpr std::string_view kOff[] = {"off"};
constexpr std::string_view kOffOn[] = {"off", "on"};
constexpr std::string_view kOnOff[] = {"on", "off"};
constexpr std::string_view kAuto[] = {"auto"};
constexpr std::string_view kCts[] = {"low", "high"};
constexpr std::string_view kPaper[] = {"out", "ok"};
constexpr std::string_view kDrawer[] = {"open", "closed"};
// In the order of Pending, PrintJob and Condition.
constexpr std::string_view kPending[] = {"transaction", "shift"};
constexpr std::string_view kJobs[] = {"reset", "receipt", "report", "slip", "goods_batch"};
constexpr std::string_view kConditions[] = {
    "initialised",     "service_initialised", "service_block_a", "flag_0_3",
    "service_block_b", "service_block_c",     "display_fault",   "printer_fault",
    "hardware_fault",  "low_battery",         "paper_out_b",     "printer_fault_b"};
static_assert(std::size(kJobs) == kPrintJobCount);
static_assert(static_cast<std::size_t>(Condition::printer_fault_b) + 1 == std::size(kConditions));
static_assert(static_cast<int>(Pending::shift) == 1);

// ---- Parameters

constexpr ControlParam kStatusParams[] = {
    {.name = "N", .what = "status byte", .high = 3},
    {.name = "VALUE", .what = "value", .high = 0xFF, .words = kAuto},
};
constexpr ControlParam kNakParams[] = {
    {.name = "CMD", .what = "command byte", .kind = ParamKind::command, .high = 0xFF},
    {.name = "off", .what = "off", .kind = ParamKind::word, .words = kOff, .optional = true},
};
constexpr ControlParam kSilentParams[] = {
    {.name = "STATE", .what = "state", .kind = ParamKind::word, .words = kOnOff}};
constexpr ControlParam kCtsParams[] = {
    {.name = "LEVEL", .what = "level", .kind = ParamKind::word, .words = kCts}};
constexpr ControlParam kClockParams[] = {{.name = "YYYY-MM-DD HH:MM",
                                          .what = "date and time",
                                          .kind = ParamKind::date_time,
                                          .low = kFirstYear,
                                          .high = kLastYear}};
constexpr ControlParam kTaxParams[] = {
    {.name = "R1", .what = "rate", .high = 0xFF},
    {.name = "R2", .what = "rate", .high = 0xFF},
    {.name = "R3", .what = "rate", .high = 0xFF},
    {.name = "R4", .what = "rate", .high = 0xFF},
};
constexpr ControlParam kLastTxParams[] = {
    {.name = "N", .what = "transaction number", .high = 0xFFFF}};
constexpr ControlParam kRefuseParams[] = {
    {.name = "off", .what = "off", .kind = ParamKind::word, .words = kOff, .optional = true}};
constexpr ControlParam kPaperParams[] = {
    {.name = "STATE", .what = "paper", .kind = ParamKind::word, .words = kPaper}};
constexpr ControlParam kDrawerParams[] = {
    {.name = "N", .what = "drawer", .low = 1, .high = 3},
    {.name = "STATE", .what = "sensor", .kind = ParamKind::word, .words = kDrawer},
};
constexpr ControlParam kDisplayParams[] = {
    {.name = "KIND", .what = "display kind", .low = 1, .high = 3, .usage = "1|2|3"}};
constexpr ControlParam kPendingParams[] = {
    {.name = "WHAT", .what = "pending condition", .kind = ParamKind::word, .words = kPending}};
constexpr ControlParam kPrintTimeParams[] = {
    {.name = "MS", .what = "print time", .high = kMaxPrintTimeMs}};
constexpr ControlParam kGarbleParams[] = {{.name = "N", .what = "byte count", .high = kMaxGarbled}};
constexpr ControlParam kAtParams[] = {
    {.name = "CMD", .what = "target", .kind = ParamKind::fault_target, .usage = "CMD[#K]"},
    {.name = "POINT", .what = "point", .kind = ParamKind::fault_point},
    {.name = "ACTION", .what = "action", .kind = ParamKind::fault_action, .usage = "ACTION [ARGS]"},
};
constexpr ControlParam kPendingNowParams[] = {
    {.name = "WHAT", .what = "pending condition", .kind = ParamKind::word, .words = kPending},
    {.name = "STATE", .what = "state", .kind = ParamKind::word, .words = kOffOn},
};
constexpr ControlParam kJobPrintTimeParams[] = {
    {.name = "JOB", .what = "print job", .kind = ParamKind::word, .words = kJobs},
    {.name = "MS", .what = "print time", .high = kMaxPrintTimeMs},
};
constexpr ControlParam kShortReplyParams[] = {
    {.name = "N", .what = "missing bytes", .high = kMaxGarbled}};
constexpr ControlParam kConditionParams[] = {
    {.name = "CONDITION", .what = "condition", .kind = ParamKind::word, .words = kConditions},
    {.name = "STATE", .what = "state", .kind = ParamKind::word, .words = kOffOn},
};
constexpr ControlParam kVersionParams[] = {{.name = "N", .what = "version", .high = 15}};

// ---- Applying them (the values are in range)

std::uint8_t byte_of(const ControlValue& value) {
  return static_cast<std::uint8_t>(value.number);
}

ControlError refused(bool done, std::string_view what) {
  if (done) return std::nullopt;
  return std::string(what) + " refused by the printer";
}

ControlError apply_status(VirtualPrinter& p, const ControlCall& call) {
  const int number = static_cast<int>(call.values[0].number);
  if (call.values[1].word == 0) return refused(p.release_status(number), "status byte");
  return refused(p.force_status(number, byte_of(call.values[1])), "status byte");
}

ControlError apply_nak(VirtualPrinter& p, const ControlCall& call) {
  p.set_nak(byte_of(call.values[0]), call.values[1].word != 0);
  return std::nullopt;
}

ControlError apply_silent(VirtualPrinter& p, const ControlCall& call) {
  p.set_silent(call.values[0].word == 0);
  return std::nullopt;
}

ControlError apply_cts(VirtualPrinter& p, const ControlCall& call) {
  p.set_cts(call.values[0].word == 1);
  return std::nullopt;
}

ControlError apply_clock(VirtualPrinter& p, const ControlCall& call) {
  return refused(p.set_clock(call.clock), "date and time");
}

ControlError apply_tax(VirtualPrinter& p, const ControlCall& call) {
  TaxRates rates{};
  for (std::size_t i = 0; i < rates.size(); ++i) rates[i] = byte_of(call.values[i]);
  p.set_tax_rates(rates);
  return std::nullopt;
}

ControlError apply_lasttx(VirtualPrinter& p, const ControlCall& call) {
  p.set_last_transaction(static_cast<std::uint16_t>(call.values[0].number));
  return std::nullopt;
}

ControlError apply_refuse_item(VirtualPrinter& p, const ControlCall& call) {
  p.refuse_next_item(call.values[0].word != 0);
  return std::nullopt;
}

ControlError apply_paper(VirtualPrinter& p, const ControlCall& call) {
  p.set_paper_out(call.values[0].word == 0);
  return std::nullopt;
}

ControlError apply_drawer(VirtualPrinter& p, const ControlCall& call) {
  return refused(
      p.set_drawer_closed(static_cast<int>(call.values[0].number), call.values[1].word == 1),
      "drawer");
}

ControlError apply_display(VirtualPrinter& p, const ControlCall& call) {
  // DisplayKind's values are the kinds' numbers.
  p.set_display_kind(static_cast<DisplayKind>(call.values[0].number));
  return std::nullopt;
}

ControlError apply_pending(VirtualPrinter& p, const ControlCall& call) {
  p.set_pending_at_startup(static_cast<Pending>(call.values[0].word));
  return std::nullopt;
}

emu::Nanos milliseconds(const ControlValue& value) {
  return static_cast<emu::Nanos>(value.number) * emu::kMillisecond;
}

ControlError apply_print_time(VirtualPrinter& p, const ControlCall& call) {
  // Reports and documents; the reset keeps its own short time.
  for (PrintJob job :
       {PrintJob::receipt, PrintJob::report, PrintJob::slip, PrintJob::goods_batch}) {
    p.set_print_time(job, milliseconds(call.values[0]));
  }
  return std::nullopt;
}

ControlError apply_garble(VirtualPrinter& p, const ControlCall& call) {
  p.garble_next(static_cast<std::size_t>(call.values[0].number));
  return std::nullopt;
}

ControlError apply_at(VirtualPrinter& p, const ControlCall& call) {
  return p.arm_fault(call.plan);
}

ControlError apply_faults(VirtualPrinter&, const ControlCall&) {
  return std::nullopt;  // it only shows them
}

ControlError apply_clear(VirtualPrinter& p, const ControlCall&) {
  p.clear_faults();
  return std::nullopt;
}

ControlError apply_pending_now(VirtualPrinter& p, const ControlCall& call) {
  const bool on = call.values[1].word == 1;
  if (static_cast<Pending>(call.values[0].word) == Pending::shift) {
    p.set_shift_pending(on);
  } else {
    p.set_transaction_pending(on);
  }
  return std::nullopt;
}

ControlError apply_job_print_time(VirtualPrinter& p, const ControlCall& call) {
  p.set_print_time(static_cast<PrintJob>(call.values[0].word), milliseconds(call.values[1]));
  return std::nullopt;
}

ControlError apply_short_reply(VirtualPrinter& p, const ControlCall& call) {
  p.shorten_next_reply(static_cast<std::size_t>(call.values[0].number));
  return std::nullopt;
}

ControlError apply_condition(VirtualPrinter& p, const ControlCall& call) {
  p.set_condition(static_cast<Condition>(call.values[0].word), call.values[1].word == 1);
  return std::nullopt;
}

ControlError apply_version(VirtualPrinter& p, const ControlCall& call) {
  return refused(p.set_version(static_cast<int>(call.values[0].number)), "version");
}

constexpr Control kControls[] = {
    {"status", "forces status byte N to VALUE in every answer, or gives it back (auto)",
     kStatusParams, true, &apply_status},
    {kNak, "answers NAK to the command byte CMD, or stops doing so (off)", kNakParams, true,
     &apply_nak},
    {kSilent, "answers nothing and ignores what it receives, as if switched off", kSilentParams,
     true, &apply_silent},
    {"cts", "holds CTS low (not ready to receive) or high", kCtsParams, true, &apply_cts},
    {"clock", "sets the printer's clock; it runs on from there", kClockParams, true, &apply_clock},
    {"tax", "tax rates A to D in whole percent; 255 marks a rate not in use", kTaxParams, true,
     &apply_tax},
    {"lasttx", "the number of the last transaction", kLastTxParams, true, &apply_lasttx},
    {kRefuseItem, "refuses the next receipt line, or no longer (off)", kRefuseParams, true,
     &apply_refuse_item},
    {"paper", "paper runs out, or is put back", kPaperParams, true, &apply_paper},
    {"drawer", "the sensor of drawer N (1 to 3) open or closed", kDrawerParams, true,
     &apply_drawer},
    {"display", "the customer display fitted: 1 (9 positions), 2 (9+), 3 (2x20)", kDisplayParams,
     true, &apply_display},
    {"pending", "reported pending from the next start-up on", kPendingParams, true, &apply_pending},
    {"print-time", "how long receipts, reports, slips and goods batches keep it busy",
     kPrintTimeParams, true, &apply_print_time},
    {"garble", "corrupts the next N bytes it sends", kGarbleParams, true, &apply_garble},
    {"at", "arms a fault plan: at the point of the k-th matching command, the action", kAtParams,
     true, &apply_at},
    {"faults", "shows the faults armed", {}, true, &apply_faults},
    {"clear", "disarms every injected fault", {}, true, &apply_clear},
    {"pending-now", "reported pending from now on, or no longer", kPendingNowParams, false,
     &apply_pending_now},
    {"job-print-time", "how long one job keeps it busy", kJobPrintTimeParams, false,
     &apply_job_print_time},
    {"short-reply", "the next query reply lacks its last N bytes", kShortReplyParams, false,
     &apply_short_reply},
    {"condition", "a condition behind a status bit, on or off", kConditionParams, false,
     &apply_condition},
    {"version", "the firmware version it reports", kVersionParams, false, &apply_version},
};
static_assert(std::size(kControls) == static_cast<std::size_t>(ControlId::version) + 1);

// ---- Fault words

constexpr std::int64_t kMaxMs = kMaxFaultMs;
constexpr std::int64_t kMaxBytes = kMaxFaultBytes;

constexpr ControlParam kCommandTargetParams[] = {
    {.name = "CMD", .what = "command byte", .kind = ParamKind::command, .high = 0xFF}};
constexpr FaultWord kTargets[] = {
    {"command", "the command whose byte after ESC is CMD (0x24 or '$')", kCommandTargetParams},
    {"any", "any command"},
    {"record", "a record of a goods batch (it has no answer)"},
};

constexpr ControlParam kReplyByteParams[] = {
    {.name = "J", .what = "reply byte", .high = kMaxReplyByte}};
constexpr FaultWord kPoints[] = {
    {"before-ack", "the command byte has arrived; nothing answered or done yet"},
    {"after-ack", "the ACK has gone; what follows is the reply, or the arguments"},
    {"after-byte", "J bytes of the reply have gone", kReplyByteParams},
    {"carried-out", "the command is done and its whole answer queued"},
};

constexpr ControlParam kOptionalMs[] = {
    {.name = "MS", .what = "time", .high = kMaxMs, .optional = true}};
constexpr ControlParam kDelayMs[] = {{.name = "MS", .what = "delay", .low = 1, .high = kMaxMs}};
constexpr ControlParam kValue[] = {
    {.name = "VALUE", .what = "byte", .kind = ParamKind::byte, .high = 0xFF}};
constexpr ControlParam kOptionalCount[] = {{.name = "N",
                                            .what = "byte count",
                                            .low = 1,
                                            .high = kMaxBytes,
                                            .optional = true,
                                            .absent = 1}};
constexpr ControlParam kSentBytes[] = {{.name = "BYTE",
                                        .what = "byte",
                                        .kind = ParamKind::byte,
                                        .high = 0xFF,
                                        .most = kMaxSentFaultBytes}};
constexpr ControlParam kBurst[] = {
    {.name = "N", .what = "burst", .low = 1, .high = kMaxBytes},
    {.name = "VALUE",
     .what = "byte",
     .kind = ParamKind::byte,
     .high = 0xFF,
     .optional = true,
     .absent = 0x55},
};
constexpr FaultWord kActions[] = {
    {"drop", "the answer from the point on is lost; the command is still carried out"},
    {kNak, "before the ACK only: NAK, and the command is not carried out"},
    {kSilent, "answers nothing for MS ms (0: until cleared)", kOptionalMs},
    {"delay", "the answer from the point on leaves MS ms late", kDelayMs},
    {"replace", "the answer byte at the point becomes VALUE", kValue},
    {"parity", "N answer bytes from the point arrive with a parity error", kOptionalCount},
    {"framing", "N answer bytes from the point arrive with a framing error", kOptionalCount},
    {"send", "these bytes go out at the point, unasked for", kSentBytes},
    {"burst", "N bytes of VALUE go out at the point", kBurst},
    {"power-off", "the power fails for MS ms (0: back at once); the open receipt is lost",
     kOptionalMs},
    {kRefuseItem, "the receipt line is refused"},
};
static_assert(std::size(kTargets) == static_cast<std::size_t>(FaultTarget::goods_record) + 1);
static_assert(std::size(kPoints) == static_cast<std::size_t>(FaultPoint::carried_out) + 1);
static_assert(std::size(kActions) == static_cast<std::size_t>(FaultAction::refuse_item) + 1);

std::string hex(std::int64_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte & 0xFF));
  return text;
}

std::string command_word(std::uint8_t command) {
  if (command > 0x20 && command < 0x7F && command != '\'') {
    return std::string("'") + static_cast<char>(command) + "'";
  }
  return hex(command);
}

std::string joined(std::span<const std::string_view> words, std::string_view between) {
  std::string text;
  for (std::string_view word : words) {
    if (!text.empty()) text += between;
    text += word;
  }
  return text;
}

std::string named_usage(std::span<const FaultWord> words) {
  std::string text;
  for (const FaultWord& word : words) {
    if (!text.empty()) text += '|';
    text += word.name;
    if (!word.params.empty()) text += " " + params_usage(word.params);
  }
  return text;
}

}  // namespace

const ControlParam kFaultOccurrence = {
    .name = "K", .what = "occurrence", .low = 1, .high = kMaxFaultOccurrence};

std::span<const Control> controls() {
  return kControls;
}

const Control& control(ControlId id) {
  return kControls[static_cast<std::size_t>(id)];
}

const Control* find_control(std::string_view name) {
  for (const Control& c : kControls) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string out_of_range(const ControlParam& param, std::string_view given) {
  return std::string(param.what) + " " + std::string(given) + " is not " +
         std::to_string(param.low) + " to " + std::to_string(param.high);
}

ControlError apply_control(VirtualPrinter& printer, ControlId id, const ControlCall& call) {
  const Control& c = control(id);
  for (std::size_t i = 0; i < c.params.size() && i < kMaxControlParams; ++i) {
    const ControlParam& param = c.params[i];
    const ControlValue& value = call.values[i];
    switch (param.kind) {
      case ParamKind::number:
      case ParamKind::command:
      case ParamKind::byte:
        if (value.word < 0 && (value.number < param.low || value.number > param.high)) {
          return out_of_range(param, std::to_string(value.number));
        }
        if (value.word >= static_cast<int>(param.words.size())) {
          return std::string(param.what) + ": no such word";
        }
        break;
      case ParamKind::word:
        if (value.word >= static_cast<int>(param.words.size()) ||
            (value.word < 0 && !param.optional)) {
          return std::string(param.what) + " " + std::to_string(value.word) + " is not 0 to " +
                 std::to_string(param.words.size() - 1);
        }
        break;
      case ParamKind::date_time:
        if (!is_valid(call.clock) || call.clock.year < param.low || call.clock.year > param.high) {
          return std::string(param.what) + " is not from " + std::to_string(param.low) + " to " +
                 std::to_string(param.high);
        }
        break;
      default:  // a fault plan, checked as it is armed
        break;
    }
  }
  return c.apply(printer, call);
}

std::span<const FaultWord> fault_targets() {
  return kTargets;
}
std::span<const FaultWord> fault_points() {
  return kPoints;
}
std::span<const FaultWord> fault_actions() {
  return kActions;
}
const FaultWord& fault_word(FaultTarget target) {
  return kTargets[static_cast<std::size_t>(target)];
}
const FaultWord& fault_word(FaultPoint point) {
  return kPoints[static_cast<std::size_t>(point)];
}
const FaultWord& fault_word(FaultAction action) {
  return kActions[static_cast<std::size_t>(action)];
}

std::string param_usage(const ControlParam& param) {
  std::string text;
  if (!param.usage.empty()) {
    text = param.usage;
  } else if (param.kind == ParamKind::fault_point) {
    text = named_usage(kPoints);
  } else if (param.kind == ParamKind::word) {
    text = joined(param.words, "|");
  } else {
    text = param.name;
    if (!param.words.empty()) text += "|" + joined(param.words, "|");
  }
  if (param.most > 1) text += "...";
  return param.optional ? "[" + text + "]" : text;
}

std::string params_usage(std::span<const ControlParam> params) {
  std::string text;
  for (const ControlParam& param : params) {
    if (!text.empty()) text += ' ';
    text += param_usage(param);
  }
  return text;
}

// The plan in the console's words, from the same tables the console parses.
std::string describe(const FaultPlan& plan) {
  std::string text = plan.target == FaultTarget::command
                         ? command_word(plan.command)
                         : std::string(fault_word(plan.target).name);
  text += "#" + std::to_string(plan.occurrence) + " ";
  text += fault_word(plan.point).name;
  if (plan.point == FaultPoint::after_reply_byte) text += " " + std::to_string(plan.reply_byte);
  const FaultWord& action = fault_word(plan.action);
  text += " ";
  text += action.name;
  // Numbers fill the amount (an optional one shown unless 0), byte values the bytes.
  std::size_t next_byte = 0;
  for (const ControlParam& param : action.params) {
    if (param.kind == ParamKind::byte) {
      for (std::uint32_t n = 0; n < param.most && next_byte < plan.bytes.size(); ++n) {
        text += " " + hex(plan.bytes[next_byte++]);
      }
    } else if (!param.optional || plan.amount > 0) {
      text += " " + std::to_string(plan.amount);
    }
  }
  return text;
}

std::string describe_armed_faults(const VirtualPrinter& printer) {
  std::string text;
  for (const VirtualPrinter::ArmedFault& armed : printer.armed_faults()) {
    text += std::string(control(ControlId::at).name) + " " + describe(armed.plan) + " (seen " +
            std::to_string(armed.seen) + ")\n";
  }
  return text;
}

}  // namespace fpdrv::printer
