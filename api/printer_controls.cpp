// The C interface to a virtual session's time and its printer's faults and settings.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "api/entry.h"
#include "api/session.h"
#include "codec/cp852.h"
#include "fpdrv/fpdrv.h"
#include "machine/virtual_machine.h"
#include "printer/controls.h"
#include "printer/fault_plan.h"
#include "printer/virtual_printer.h"

using fpdrv::api::Session;
using fpdrv::machine::VirtualMachine;
using fpdrv::printer::VirtualPrinter;

namespace {

using fpdrv::printer::ControlCall;
using fpdrv::printer::ControlId;
using fpdrv::printer::ControlParam;
using fpdrv::printer::ControlValue;
using fpdrv::printer::FaultPlan;

// A wait of exactly this length, 86,400,000 ms, is still accepted, because fpdrv_virtual_wait
// refuses just what is greater.
constexpr std::uint32_t kMaxWaitMs = 24U * 3600 * 1000;

// Runs work(Session&, VirtualMachine&) on a virtual session; a device session has no
// virtual printer, and so none of its controls.
template <typename Work>
fpdrv_status with_machine(fpdrv_session* handle, Work&& work) noexcept {
  return fpdrv::api::with_session(handle, [&](Session& s) -> fpdrv_status {
    VirtualMachine* machine = s.virtual_machine();
    // Checked here once, so each work function can take the machine by reference without testing
    // for a device session itself.
    if (machine == nullptr) {
      s.detail = "a session on a serial device has no virtual printer";
      return FPDRV_ERR_NOT_SUPPORTED;
    }
    return work(s, *machine);
  });
}

// Applies a control of printer/controls.h, its values checked against the table's ranges;
// the detail names a value out of range.
fpdrv_status apply_to(Session& s, VirtualMachine& m, ControlId id, const ControlCall& call) {
  // The returned optional holds the reason for a refusal; an empty one means the control took
  // effect.
  if (const auto error = fpdrv::printer::apply_control(m.printer, id, call)) {
    s.detail = *error;
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  return FPDRV_OK;
}

// The one-step route for controls whose arguments need no pointer check. Callers build the
// ControlCall first, and the lambda borrows it by reference while the session is held.
fpdrv_status apply(fpdrv_session* handle, ControlId id, const ControlCall& call) {
  return with_machine(handle,
                      [&](Session& s, VirtualMachine& m) { return apply_to(s, m, id, call); });
}

// The values of one use of a control, in the order of its parameters.
ControlCall call_of(std::initializer_list<ControlValue> values) {
  // Values fill the front of the array and the rest keep ControlCall's defaults, so call_of({}) is
  // the call of a control without parameters. std::copy does no bounds check: a list must not be
  // longer than the values array.
  ControlCall call;
  std::copy(values.begin(), values.end(), call.values.begin());
  return call;
}
// The second member is the word index, and -1 there marks a value that is a plain number. So
// number(0) is {0, -1}, which differs from word(0), {0, 0}.
ControlValue number(std::int64_t value) {
  return {value, -1};
}
// The index of one of a parameter's words: the C interface numbers them alike.
ControlValue word(int index) {
  return {0, index};
}
// A switch of the interface (nonzero or zero) as the word that means it.
ControlValue switch_word(int flag, int word_if_set, int word_if_clear) {
  // Any nonzero flag counts as set, negative ones included: switch_word(5, 0, 1) gives word 0.
  return word(flag != 0 ? word_if_set : word_if_clear);
}

// Hands a code page 852 text of the printer back in the session's encoding.
fpdrv_status hand_back(fpdrv_session* handle, std::string (*take)(VirtualMachine&),
                       const char** text, std::size_t* length) {
  // Since take is a plain function pointer, the lambdas passed for it cannot capture anything;
  // whatever they need must come from the machine.
  return with_machine(handle, [&](Session& s, VirtualMachine& m) -> fpdrv_status {
    // This test comes before take runs, so a call refused for a null pointer has not touched the
    // printer's text.
    if (text == nullptr) {
      s.detail = "the text pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    std::string cp852 = take(m);
    // The session owns the text. The pointer handed out is into returned_text, so it holds until
    // that string is next assigned or the session goes away; a caller that needs the text longer
    // must copy it.
    s.returned_text =
        s.encoding() == FPDRV_TEXT_CP852 ? std::move(cp852) : fpdrv::codec::cp852_to_utf8(cp852);
    *text = s.returned_text.c_str();
    // The length is optional and counts bytes after any conversion, without the closing NUL. In
    // UTF-8 it can exceed the number of characters printed.
    if (length != nullptr) *length = s.returned_text.size();
    return FPDRV_OK;
  });
}

// Both ends are included. The 64-bit parameters take signed and unsigned 32-bit fields without
// wrapping, so a target of -1 stays -1 and fails a low end of 0.
bool in_range(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// A fault plan of the interface as the printer's, or why it is not one. The enums'
// values are the printer's in the same order, and their counts the tables'.
static_assert(static_cast<int>(fpdrv::printer::FaultTarget::goods_record) ==
              FPDRV_FAULT_GOODS_RECORD);
// Each assertion pins one enumerator, so a value inserted before it on one side alone stops the
// build instead of shifting the meaning of the casts in fault_plan_of.
static_assert(static_cast<int>(fpdrv::printer::FaultPoint::carried_out) == FPDRV_FAULT_CARRIED_OUT);
static_assert(static_cast<int>(fpdrv::printer::FaultAction::refuse_item) ==
              FPDRV_FAULT_REFUSE_ITEM);
// byte_count is checked against the interface's constant, so the two limits must agree for the
// printer to accept each length that passes here.
static_assert(FPDRV_FAULT_MAX_BYTES == fpdrv::printer::kMaxSentFaultBytes);

// Returns nothing on success and the reason otherwise. The plan stays untouched until each range
// check has passed; fault_plan_error then judges the filled plan as a whole, so after an error the
// plan's contents must not be used.
std::optional<std::string> fault_plan_of(const fpdrv_fault_plan& given, FaultPlan& plan) {
  // The size must be tested before the other fields are read, since a smaller structure may end
  // before them. A zeroed plan reports 0 bytes and is refused here; a larger size is accepted.
  if (given.size < sizeof(fpdrv_fault_plan)) {
    return "a plan of " + std::to_string(given.size) + " bytes; use fpdrv_fault_plan_init";
  }
  const auto field_error = [](const char* field, std::int64_t value, std::int64_t low,
                              std::int64_t high) {
    return std::string(field) + " " + std::to_string(value) + " is not " + std::to_string(low) +
           " to " + std::to_string(high);
  };
  // The size becomes signed before 1 is taken off, so an empty table would give -1 and refuse each
  // index, not wrap to a huge upper limit.
  const auto last = [](auto table) { return static_cast<std::int64_t>(table.size()) - 1; };
  const std::int64_t last_target = last(fpdrv::printer::fault_targets());
  const std::int64_t last_point = last(fpdrv::printer::fault_points());
  const std::int64_t last_action = last(fpdrv::printer::fault_actions());
  const ControlParam& occurrence = fpdrv::printer::kFaultOccurrence;
  // The limits come from the printer's own table entry, whose first parameter is the byte
  // position. They are applied whatever point the plan names.
  const ControlParam& reply_byte =
      fpdrv::printer::fault_word(fpdrv::printer::FaultPoint::after_reply_byte).params[0];
  if (!in_range(given.target, 0, last_target)) {
    return field_error("target", given.target, 0, last_target);
  }
  // Checked before the cast to eight bits below, which would turn 256 into command 0.
  if (!in_range(given.command, 0, 0xFF)) return field_error("command", given.command, 0, 0xFF);
  if (!in_range(given.occurrence, occurrence.low, occurrence.high)) {
    return field_error("occurrence", given.occurrence, occurrence.low, occurrence.high);
  }
  if (!in_range(given.point, 0, last_point)) {
    return field_error("point", given.point, 0, last_point);
  }
  if (!in_range(given.reply_byte, reply_byte.low, reply_byte.high)) {
    return field_error("reply_byte", given.reply_byte, reply_byte.low, reply_byte.high);
  }
  if (!in_range(given.action, 0, last_action)) {
    return field_error("action", given.action, 0, last_action);
  }
  // This must precede the assign below, which reads byte_count bytes from the plan's array.
  if (given.byte_count > FPDRV_FAULT_MAX_BYTES) {
    return field_error("byte_count", given.byte_count, 0, FPDRV_FAULT_MAX_BYTES);
  }
  // The casts rely on the range checks above and on the shared order of the enums: an index inside
  // the table is also the printer's enumerator.
  plan.target = static_cast<fpdrv::printer::FaultTarget>(given.target);
  plan.command = static_cast<std::uint8_t>(given.command);
  plan.occurrence = given.occurrence;
  plan.point = static_cast<fpdrv::printer::FaultPoint>(given.point);
  plan.reply_byte = given.reply_byte;
  plan.action = static_cast<fpdrv::printer::FaultAction>(given.action);
  // The amount has no range check of its own here; it reaches fault_plan_error with the rest of
  // the plan.
  plan.amount = given.amount;
  plan.bytes.assign(given.bytes, given.bytes + given.byte_count);
  return fpdrv::printer::fault_plan_error(plan);
}

// ---- The controls, listed

static_assert(static_cast<int>(fpdrv::printer::ParamKind::fault_action) ==
              FPDRV_PARAM_FAULT_ACTION);

// One entry of a list: a control or a fault word.
struct Listed {
  // The members are views and own nothing, so a Listed can be copied freely but depends on the
  // tables staying in place.
  std::string_view name;
  std::string_view help;
  std::span<const ControlParam> params;
};

// An unknown list and an index past the end both give an empty result. The counting loop in
// fpdrv_control_count depends on that to stop.
std::optional<Listed> listed(int list, std::size_t index) {
  // The three fault tables share one element type, so one lambda does the bounds check and the
  // conversion for all of them.
  const auto fault_word = [index](std::span<const fpdrv::printer::FaultWord> table) {
    if (index >= table.size()) return std::optional<Listed>();
    const auto& word = table[index];
    return std::optional<Listed>(Listed{word.name, word.help, word.params});
  };
  switch (list) {
    case FPDRV_LIST_CONTROLS: {
      const auto table = fpdrv::printer::controls();
      if (index >= table.size()) return std::nullopt;
      return Listed{table[index].name, table[index].help, table[index].params};
    }
    case FPDRV_LIST_FAULT_TARGETS:
      return fault_word(fpdrv::printer::fault_targets());
    case FPDRV_LIST_FAULT_POINTS:
      return fault_word(fpdrv::printer::fault_points());
    case FPDRV_LIST_FAULT_ACTIONS:
      return fault_word(fpdrv::printer::fault_actions());
    default:
      return std::nullopt;
  }
}

const ControlParam* listed_param(int list, std::size_t index, std::size_t param) {
  const auto entry = listed(list, index);
  if (!entry || param >= entry->params.size()) return nullptr;
  // The pointer outlives the local entry because params is a span: it points at the table's
  // element, not at a copy inside entry.
  return &entry->params[param];
}

// The tables' texts are string literals, so each view ends where its literal's NUL is.
const char* text_of(std::string_view text) {
  // An empty view may have a null data pointer. Returning "" keeps null free to mean that there is
  // no such entry.
  return text.empty() ? "" : text.data();
}

}  // namespace

extern "C" {

fpdrv_status fpdrv_virtual_wait(fpdrv_session* session, std::uint32_t milliseconds) {
  return with_machine(session, [&](Session& s, VirtualMachine& m) {
    // Refused before the clock moves, so a wait that is too long changes nothing in the machine.
    if (milliseconds > kMaxWaitMs) {
      s.detail = std::to_string(milliseconds) + " ms is more than a day (" +
                 std::to_string(kMaxWaitMs) + " ms)";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    // Widened before the multiplication: a full day is 86,400,000 ms, or 86,400,000,000,000 ns,
    // far beyond 32 bits.
    m.pc.advance(static_cast<fpdrv::emu::Nanos>(milliseconds) * fpdrv::emu::kMillisecond);
    m.clear_wire();
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_virtual_now(fpdrv_session* session, std::int64_t* nanoseconds) {
  return with_machine(session, [&](Session& s, VirtualMachine& m) {
    // On any failure the caller's variable keeps its old value, so the status must be looked at
    // first.
    if (nanoseconds == nullptr) {
      s.detail = "the nanoseconds pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    *nanoseconds = m.pc.now();
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_virtual_set_pc_time(fpdrv_session* session, std::int32_t seconds) {
  return with_machine(session, [&](Session& s, VirtualMachine& m) {
    // The last second of a day is 24 * 3600 - 1 = 86399; 86400 is refused, not wrapped to
    // midnight.
    if (!in_range(seconds, 0, 86399)) {
      s.detail = "PC time of day " + std::to_string(seconds) + " is not 0 to 86399 seconds";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    m.pc.set_time_of_day(static_cast<fpdrv::emu::Nanos>(seconds) * fpdrv::emu::kSecond);
    return FPDRV_OK;
  });
}

// Each control below is an entry of printer/controls.h; a switch's words are in the order
// the table gives them (on|off, low|high, out|ok, open|closed).

fpdrv_status fpdrv_printer_force_status(fpdrv_session* session, int byte_number, int value) {
  return apply(session, ControlId::status, call_of({number(byte_number), number(value)}));
}

fpdrv_status fpdrv_printer_release_status(fpdrv_session* session, int byte_number) {
  // The same control as forcing, but its second value is a word and not a number. number(0) here
  // would force the byte to zero instead of releasing it.
  return apply(session, ControlId::status, call_of({number(byte_number), word(0)}));
}

// A zero refuse selects word 0, "off". A nonzero one becomes word(-1), that is {0, -1}, which
// names no word at all.
fpdrv_status fpdrv_printer_set_nak(fpdrv_session* session, int command, int refuse) {
  // The optional "off" left out refuses.
  return apply(session, ControlId::nak, call_of({number(command), switch_word(refuse, -1, 0)}));
}

fpdrv_status fpdrv_printer_set_silent(fpdrv_session* session, int silent) {
  return apply(session, ControlId::silent, call_of({switch_word(silent, 0, 1)}));
}

fpdrv_status fpdrv_printer_set_cts(fpdrv_session* session, int high) {
  // The table's order is low|high, so a set flag takes index 1, the reverse of
  // fpdrv_printer_set_silent.
  return apply(session, ControlId::cts, call_of({switch_word(high, 1, 0)}));
}

fpdrv_status fpdrv_printer_set_clock(fpdrv_session* session, const fpdrv_datetime* time) {
  // Not built on apply, because the time may be read only after the null check, and that check
  // needs the session to record its detail.
  return with_machine(session, [&](Session& s, VirtualMachine& m) {
    if (time == nullptr) {
      s.detail = "the time pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    ControlCall call;
    // The clock travels in its own member, not among the values. The last element, the seconds, is
    // set to 0, as the call fills in nothing finer than minutes.
    call.clock = {time->year, time->month, time->day, time->hour, time->minute, 0};
    return apply_to(s, m, ControlId::clock, call);
  });
}

fpdrv_status fpdrv_printer_set_tax_rates(fpdrv_session* session, int rate_a, int rate_b, int rate_c,
                                         int rate_d) {
  return apply(session, ControlId::tax,
               call_of({number(rate_a), number(rate_b), number(rate_c), number(rate_d)}));
}

fpdrv_status fpdrv_printer_set_last_transaction(fpdrv_session* session, int number_given) {
  return apply(session, ControlId::lasttx, call_of({number(number_given)}));
}

fpdrv_status fpdrv_printer_refuse_next_item(fpdrv_session* session) {
  return apply(session, ControlId::refuse_item, call_of({}));
}

fpdrv_status fpdrv_printer_set_paper_out(fpdrv_session* session, int out) {
  return apply(session, ControlId::paper, call_of({switch_word(out, 0, 1)}));
}

fpdrv_status fpdrv_printer_set_drawer_closed(fpdrv_session* session, int drawer, int closed) {
  // The order is open|closed, so a nonzero closed picks index 1.
  return apply(session, ControlId::drawer, call_of({number(drawer), switch_word(closed, 1, 0)}));
}

fpdrv_status fpdrv_printer_set_display_kind(fpdrv_session* session, int kind) {
  return apply(session, ControlId::display, call_of({number(kind)}));
}

fpdrv_status fpdrv_printer_set_pending_at_startup(fpdrv_session* session, int pending) {
  // The caller's number is used directly as a word index and is not checked here; judging it is
  // left to apply_control.
  return apply(session, ControlId::pending, call_of({word(pending)}));
}

fpdrv_status fpdrv_printer_set_pending_now(fpdrv_session* session, int pending, int on) {
  // On is index 1 and off is index 0 here, unlike the on|off order that fpdrv_printer_set_silent
  // uses.
  return apply(session, ControlId::pending_now, call_of({word(pending), switch_word(on, 1, 0)}));
}

fpdrv_status fpdrv_printer_set_job_print_time(fpdrv_session* session, int job,
                                              std::uint32_t milliseconds) {
  // The unsigned time widens to 64 bits, so 3,000,000,000 arrives as itself and not as a negative
  // number when it is compared with the range.
  return apply(session, ControlId::job_print_time, call_of({word(job), number(milliseconds)}));
}

fpdrv_status fpdrv_printer_set_print_time(fpdrv_session* session, std::uint32_t milliseconds) {
  return apply(session, ControlId::print_time, call_of({number(milliseconds)}));
}

fpdrv_status fpdrv_printer_garble_next(fpdrv_session* session, std::uint32_t byte_count) {
  return apply(session, ControlId::garble, call_of({number(byte_count)}));
}

fpdrv_status fpdrv_printer_shorten_next_reply(fpdrv_session* session, std::uint32_t missing) {
  return apply(session, ControlId::short_reply, call_of({number(missing)}));
}

fpdrv_status fpdrv_printer_set_condition(fpdrv_session* session, int condition, int on) {
  return apply(session, ControlId::condition, call_of({word(condition), switch_word(on, 1, 0)}));
}

fpdrv_status fpdrv_printer_set_version(fpdrv_session* session, int version) {
  return apply(session, ControlId::version, call_of({number(version)}));
}

fpdrv_status fpdrv_printer_take_journal(fpdrv_session* session, const char** text,
                                        std::size_t* length) {
  return hand_back(
      session, [](VirtualMachine& m) { return m.printer.take_journal_text(); }, text, length);
}

fpdrv_status fpdrv_printer_take_roll(fpdrv_session* session, const char** text,
                                     std::size_t* length) {
  return hand_back(
      session, [](VirtualMachine& m) { return m.printer.take_roll_text(); }, text, length);
}

fpdrv_status fpdrv_printer_display_line(fpdrv_session* session, int line, const char** text,
                                        std::size_t* length) {
  if (line == 1) {
    return hand_back(
        session, [](VirtualMachine& m) { return m.printer.display_lines()[0]; }, text, length);
  }
  if (line == 2) {
    return hand_back(
        session, [](VirtualMachine& m) { return m.printer.display_lines()[1]; }, text, length);
  }
  // This uses with_session, not with_machine, so a wrong line number is reported as an invalid
  // argument even on a serial device session.
  return fpdrv::api::with_session(session, [line](Session& s) {
    s.detail = "display line " + std::to_string(line) + " is not 1 or 2";
    return FPDRV_ERR_INVALID_ARGUMENT;
  });
}

// Overwrites the whole structure, so it has to be called before the caller sets any field. Fields
// not named below stay zero, among them command and byte_count. A null plan is ignored.
void fpdrv_fault_plan_init(fpdrv_fault_plan* plan) {
  if (plan == nullptr) return;
  *plan = fpdrv_fault_plan{};
  // Records the size the plan was built with, which fault_plan_of tests before it reads anything
  // else.
  plan->size = sizeof(fpdrv_fault_plan);
  plan->target = FPDRV_FAULT_COMMAND;
  plan->occurrence = 1;
  plan->point = FPDRV_FAULT_BEFORE_ACK;
  plan->action = FPDRV_FAULT_DROP;
}

fpdrv_status fpdrv_printer_arm_fault(fpdrv_session* session, const fpdrv_fault_plan* plan) {
  return with_machine(session, [&](Session& s, VirtualMachine& m) -> fpdrv_status {
    if (plan == nullptr) {
      s.detail = "the plan pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    ControlCall call;
    // The plan is translated straight into the call. apply_control runs only if that gave no
    // error, so a plan refused in translation never reaches the printer; either error gets the
    // same prefix in the detail.
    std::optional<std::string> error = fault_plan_of(*plan, call.plan);
    if (!error) error = fpdrv::printer::apply_control(m.printer, ControlId::at, call);
    if (error) {
      s.detail = "fault plan: " + *error;
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_printer_faults(fpdrv_session* session, const char** text, std::size_t* length) {
  // Going through hand_back puts this text under the same rules as the journal: it is converted to
  // the session's encoding and replaces the text returned before.
  return hand_back(
      session, [](VirtualMachine& m) { return fpdrv::printer::describe_armed_faults(m.printer); },
      text, length);
}

fpdrv_status fpdrv_printer_clear_faults(fpdrv_session* session) {
  return apply(session, ControlId::clear, call_of({}));
}

size_t fpdrv_control_count(int list) {
  // Counts by asking for entries until one is absent, so an unknown list gives 0 at the first try.
  std::size_t count = 0;
  while (listed(list, count)) ++count;
  return count;
}

const char* fpdrv_control_name(int list, size_t index) {
  const auto entry = listed(list, index);
  // Null means there is no such entry, while an entry with an empty name gives "". A caller can
  // therefore walk a list until it meets null.
  return entry ? text_of(entry->name) : nullptr;
}

const char* fpdrv_control_help(int list, size_t index) {
  const auto entry = listed(list, index);
  return entry ? text_of(entry->help) : nullptr;
}

size_t fpdrv_control_param_count(int list, size_t index) {
  const auto entry = listed(list, index);
  // 0 stands both for an entry without parameters and for an entry that does not exist; the name
  // tells them apart.
  return entry ? entry->params.size() : 0;
}

fpdrv_status fpdrv_control_param_info(int list, size_t index, size_t param,
                                      fpdrv_control_param* info) {
  const ControlParam* found = listed_param(list, index, param);
  // The order matters: info is tested for null before its size is read. Nothing is written to info
  // when this fails.
  if (found == nullptr || info == nullptr || info->size < sizeof(fpdrv_control_param)) {
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  // Kept aside because the clearing below would wipe it. A caller whose structure is larger gets
  // its own size back, and the bytes past the known fields stay as they were.
  const std::uint32_t size = info->size;
  *info = fpdrv_control_param{};
  info->size = size;
  info->name = text_of(found->name);
  info->what = text_of(found->what);
  info->kind = static_cast<std::int32_t>(found->kind);
  info->optional = found->optional ? 1 : 0;
  info->low = found->low;
  info->high = found->high;
  info->default_value = found->absent;
  info->most = found->most;
  // This is the bound for word_index in fpdrv_control_param_word; a parameter without words
  // reports 0.
  info->word_count = static_cast<std::uint32_t>(found->words.size());
  return FPDRV_OK;
}

// word_index is the same number that word() puts into a call, so listing the words shows which
// number to pass to setters such as fpdrv_printer_set_condition. A missing entry, parameter or
// word gives null.
const char* fpdrv_control_param_word(int list, size_t index, size_t param, size_t word_index) {
  const ControlParam* found = listed_param(list, index, param);
  if (found == nullptr || word_index >= found->words.size()) return nullptr;
  return text_of(found->words[word_index]);
}

}  // extern "C"
