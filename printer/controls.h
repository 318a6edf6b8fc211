// The virtual printer's controls, each stated once: its name (the console's `.printer`
// subcommand), its parameters with their ranges, its help, and the function that applies
// it. The fault plans' words (targets, points, actions) are stated here the same way.
//
// The console parses its words against these tables, the C interface checks its typed
// arguments against them and lists them, and the Python module builds its words from
// that list; none of them spells a control's word or limit again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "printer/calendar.h"
#include "printer/fault_plan.h"

namespace fpdrv::printer {

class VirtualPrinter;

// What a parameter takes. The values are those of the C interface's fpdrv_param_kind.
enum class ParamKind : std::uint8_t {
  number,        // an integer, low to high; or one of its words, when it has any
  word,          // one of its words, by index
  command,       // a command byte: 0x2A, or a quoted character '*'
  byte,          // a byte value: 0x15, 21 or '*'
  date_time,     // a date and time, YYYY-MM-DD HH:MM, in the years low to high
  fault_target,  // the fault plan's words below
  fault_point,
  fault_action,
};

struct ControlParam {
  std::string_view name;  // as a usage shows it: "N", "MS"
  std::string_view what;  // as an error names it: "status byte"
  ParamKind kind = ParamKind::number;
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::span<const std::string_view> words = {};
  bool optional = false;        // may be left out (only the last ones)
  std::int64_t absent = 0;      // an optional number or byte left out
  std::uint32_t most = 1;       // how many times it may be given in a row (send: 64)
  std::string_view usage = {};  // shown instead of the name, when set
};

// One given parameter: a number, or the index of one of the parameter's words (-1 for a
// number, or an optional word left out).
struct ControlValue {
  std::int64_t number = 0;
  int word = -1;
};

inline constexpr std::size_t kMaxControlParams = 4;

// The parameters of one use of a control, already parsed.
struct ControlCall {
  std::array<ControlValue, kMaxControlParams> values{};
  DateTime clock{};  // a date_time parameter
  FaultPlan plan{};  // `at`
};

using ControlError = std::optional<std::string>;

struct Control {
  std::string_view name;
  std::string_view help;
  std::span<const ControlParam> params;
  bool in_console;  // the console's `.printer` offers it
  ControlError (*apply)(VirtualPrinter&, const ControlCall&);
};

// The controls, by their place in the table (the order a bare `.printer` lists them).
enum class ControlId : std::uint8_t {
  status,
  nak,
  silent,
  cts,
  clock,
  tax,
  lasttx,
  refuse_item,
  paper,
  drawer,
  display,
  pending,
  print_time,
  garble,
  at,
  faults,
  clear,
  pending_now,
  job_print_time,
  short_reply,
  condition,
  version,
};

std::span<const Control> controls();
const Control& control(ControlId id);
// The control of that name (lower case), or null.
const Control* find_control(std::string_view name);
// Checks the values against the control's parameters and applies them; an error changes
// nothing. Numbers out of range are named as "status byte 9 is not 0 to 3".
ControlError apply_control(VirtualPrinter& printer, ControlId id, const ControlCall& call);
// "status byte 9 is not 0 to 3": a value as given (the console's word, or a number).
std::string out_of_range(const ControlParam& param, std::string_view given);

// A word of a fault plan: a target, a point or an action, with the parameters it takes.
struct FaultWord {
  std::string_view name;
  std::string_view help;
  std::span<const ControlParam> params = {};
};

// Indexed by the enums' values.
std::span<const FaultWord> fault_targets();
std::span<const FaultWord> fault_points();
std::span<const FaultWord> fault_actions();
const FaultWord& fault_word(FaultTarget target);
const FaultWord& fault_word(FaultPoint point);
const FaultWord& fault_word(FaultAction action);

// The armed plans, one a line, in the order armed, with how many matching commands each
// has seen: "at '$'#1 before-ack drop (seen 0)\n"; empty when none is armed.
std::string describe_armed_faults(const VirtualPrinter& printer);

// "k" in CMD#k, and how a plan's parameters fill it.
extern const ControlParam kFaultOccurrence;

// The usage of one parameter as a help shows it: "N", "[off]", "on|off", "BYTE...".
std::string param_usage(const ControlParam& param);
// A control's or a fault word's parameters, one usage after another.
std::string params_usage(std::span<const ControlParam> params);

}  // namespace fpdrv::printer
