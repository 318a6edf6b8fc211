/*
 * Turns the words typed after `.printer` into calls on the virtual printer's table of controls.
 * run_printer_command splits the words at blanks, looks up the control by its lower-cased first
 * word, and has apply parse the rest into a local ControlCall. The printer is reached through
 * printer::apply_control after parsing has succeeded, which is what lets a bad word leave it
 * unchanged. Ordinary controls are parsed by parse_control from their parameter list, while `at`
 * goes through parse_at, which fills a fault plan from target, point and action words. Rows of the
 * tables are matched to enum values and controls by position or address, so table order matters
 * here.
 */
#include "console/printer_command.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/interpreter.h"
#include "console/parser.h"
#include "console/session_options.h"
#include "printer/controls.h"

namespace fpdrv::console {

namespace {

using printer::DateTime;
using printer::FaultPlan;
using printer::FaultTarget;
using printer::VirtualPrinter;

using Words = std::vector<std::string>;
using Error = std::optional<std::string>;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends the blank-separated words of one console word; false for a bad quoted character.
bool split_word(std::string_view text, Words& words) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    if (text[i] == '\'') {
      // The closing quote has to stand exactly two places after the opening one: '*' passes, 'ab'
      // does not. The size test comes first so that text[i + 2] stays inside the word. Because end
      // jumps over the three characters together, ' ' stays one word although its middle is a
      // blank.
      if (i + 2 >= text.size() || text[i + 2] != '\'') return false;
      end = i + 3;
      // A fault plan's command may carry its occurrence: '$'#2.
      if (end < text.size() && text[end] == '#') {
        while (end < text.size() && !is_blank(text[end])) ++end;
      }
      // Nothing but a blank, the end of the text or the # suffix may follow the closing quote, so
      // '$'x is refused rather than read as two words.
      if (end < text.size() && !is_blank(text[end])) return false;
    } else {
      while (end < text.size() && !is_blank(text[end])) ++end;
    }
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return true;
}

// The console's words split again at blanks: the subcommands take no quoted text, so a
// word the parser kept whole for its quotes ("a b") counts as the words its blanks
// separate. A quoted character such as ' ' or '*' is one word of three characters.
std::optional<Words> split(DotArgs args) {
  Words words;
  for (const std::string& arg : args) {
    // One bad quoted character drops the words gathered so far, and the caller reports it for the
    // command as a whole.
    if (!split_word(arg, words)) return std::nullopt;
  }
  return words;
}

// Decimal, or hexadecimal after "0x"; no sign.
std::optional<std::uint64_t> parse_number(std::string_view word) {
  int base = 10;
  // A bare "0x" is too short for this test and stays decimal. It then fails below, since
  // from_chars stops at the x.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  // Twelve digits are below 10^12 in decimal and below 2^48 in hexadecimal, so the conversion
  // cannot overflow and later casts to a signed 64-bit number keep the value.
  if (word.empty() || word.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // The end check refuses trailing characters: for "12a" from_chars succeeds with 12 but stops at
  // the a.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// A number within [low, high], or an error naming what it is.
struct Ranged {
  // Empty exactly when error holds a message, so callers test this field alone.
  std::optional<std::uint64_t> value;
  std::string error;
};

// Both bounds are inclusive. The message repeats the word as it was typed, so a hexadecimal word
// is quoted in hexadecimal beside decimal bounds.
Ranged ranged(std::string_view word, std::string_view what, std::uint64_t low, std::uint64_t high) {
  const auto value = parse_number(word);
  if (!value) return {std::nullopt, std::string("'").append(word).append("' is not a number")};
  if (*value < low || *value > high) {
    return {std::nullopt, std::string(what) + " " + std::string(word) + " is not " +
                              std::to_string(low) + " to " + std::to_string(high)};
  }
  return {value, {}};
}

// Takes 0x24 or '$' and refuses a plain 36, so that a command byte is not confused with a count.
// parse_fault_target tries it after the target names.
std::optional<std::uint8_t> parse_command_byte(std::string_view word) {
  if (word.size() == 3 && word.front() == '\'' && word.back() == '\'') {
    // The cast keeps a character above 127 in the range 128 to 255 where char is signed.
    return static_cast<std::uint8_t>(word[1]);
  }
  // The prefix is demanded here because parse_number alone would also accept decimal.
  if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return std::nullopt;
  const auto value = parse_number(word);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// The date and time words as the console's --clock takes them, "YYYY-MM-DD HH:MM".
std::optional<DateTime> printer_clock(std::string_view date, std::string_view time) {
  std::string error;  // the subcommand names its own error
  const auto clock = parse_clock(std::string(date) + " " + std::string(time), error);
  if (!clock) return std::nullopt;
  // The words go no finer than minutes, so the last field is a constant 0.
  return DateTime{clock->year, clock->month, clock->day, clock->hour, clock->minute, 0};
}

using printer::Control;
using printer::ControlCall;
using printer::ControlParam;
using printer::ControlValue;
using printer::FaultWord;
using printer::ParamKind;

Error usage_error(const Control& control) {
  const std::string usage = printer::params_usage(control.params);
  return "printer " + std::string(control.name) + ": usage: .printer " + std::string(control.name) +
         (usage.empty() ? "" : " ") + usage;
}

// How many words a parameter takes.
std::size_t word_count(const ControlParam& param) {
  // A date and time are two words because split has already separated them at the blank between
  // them.
  return param.kind == ParamKind::date_time ? 2 : 1;
}

// The index of `word` among the parameter's words, or -1.
int word_index(const ControlParam& param, std::string_view word) {
  // The typed word alone is lowered, so the entries of param.words have to be lower case to match.
  // The position found is what ends up in ControlValue::word.
  const std::string lower = to_lower_ascii(word);
  for (std::size_t i = 0; i < param.words.size(); ++i) {
    if (param.words[i] == lower) return static_cast<int>(i);
  }
  return -1;
}

// A byte value: a quoted character or a number within the parameter's range.
std::optional<std::uint8_t> parse_byte(const ControlParam& param, std::string_view word) {
  // 0x15 and '*' are settled here; a decimal such as 21 is not a command byte and goes on to the
  // range check.
  if (const auto quoted = parse_command_byte(word)) return quoted;
  const Ranged number = ranged(word, param.what, param.low, param.high);
  if (!number.value) return std::nullopt;
  return static_cast<std::uint8_t>(*number.value);
}

// The words of a control (words[0] is its name) as its parameters' values. First the
// count and the optional words are checked (a usage error), then each parameter in turn.
Error parse_control(const Control& control, const Words& words, ControlCall& call) {
  const std::string name = "printer " + std::string(control.name) + ": ";
  // The fewest and the most words the parameters can take together. A required date and time with
  // an optional number gives 2 and 3.
  std::size_t least = 0;
  std::size_t most = 0;
  for (const ControlParam& param : control.params) {
    if (!param.optional) least += word_count(param);
    most += word_count(param);
  }
  // words[0] is the control's name. The list must not be empty, or this subtraction would wrap;
  // run_printer_command returns earlier for an empty one.
  const std::size_t given = words.size() - 1;
  if (given < least || given > most) return usage_error(control);
  std::size_t at = 1;
  for (const ControlParam& param : control.params) {
    // An optional keyword is checked before the values are read, so a mistyped one yields the
    // usage text even when an earlier number is out of range too.
    if (at < words.size() && param.optional && param.kind == ParamKind::word &&
        word_index(param, words[at]) < 0) {
      return usage_error(control);
    }
    at += word_count(param);
  }
  at = 1;
  for (std::size_t i = 0; i < control.params.size(); ++i) {
    const ControlParam& param = control.params[i];
    // Values are stored at the index of their parameter, so call.values needs a slot for every
    // parameter of the control.
    ControlValue& value = call.values[i];
    if (at >= words.size()) break;  // optional ones left out
    const std::string& word = words[at];
    switch (param.kind) {
      case ParamKind::number:
        // A number parameter may also offer keywords. A word index of 0 or more means a keyword
        // was given and number was not set; -1 means the number counts.
        if ((value.word = word_index(param, word)) < 0) {
          const Ranged number = ranged(word, param.what, param.low, param.high);
          if (!number.value) return name + number.error;
          value.number = static_cast<std::int64_t>(*number.value);
        }
        break;
      case ParamKind::word:
        // This catches a required keyword that is wrong, which the first pass leaves alone.
        if ((value.word = word_index(param, word)) < 0) return usage_error(control);
        break;
      case ParamKind::command: {
        const auto command = parse_command_byte(word);
        if (!command) {
          return name + "'" + word + "' is not a " + std::string(param.what) +
                 " (0x2A or a quoted character)";
        }
        value.number = *command;
        break;
      }
      case ParamKind::date_time: {
        const auto time = printer_clock(word, words[at + 1]);
        // For a date and time the parameter's low and high bound the year. A text that is no valid
        // clock and a year outside the bounds get the same message.
        if (!time || time->year < param.low || time->year > param.high) {
          return name + "'" + word + " " + words[at + 1] + "' is not a " + std::string(param.what) +
                 " " + std::string(param.name) + " from " + std::to_string(param.low) + " to " +
                 std::to_string(param.high);
        }
        // The moment goes into call.clock, not into value, which stays as it was.
        call.clock = *time;
        break;
      }
      default:  // bytes and fault words are parsed with the fault plan
        break;
    }
    at += word_count(param);
  }
  return std::nullopt;
}

// `at TARGET POINT ACTION`: the words of printer/controls.h.
template <typename Enum>
const FaultWord* find_fault_word(std::span<const FaultWord> table, std::string_view word,
                                 Enum& found) {
  // The row number is cast straight to Enum, so each table must list its words in the order of its
  // enum. When no row matches, found is left untouched and nullptr is returned.
  const std::string lower = to_lower_ascii(word);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].name == lower) {
      found = static_cast<Enum>(i);
      return &table[i];
    }
  }
  return nullptr;
}

std::string word_list(std::span<const FaultWord> table) {
  std::string names;
  for (const FaultWord& word : table) names += (names.empty() ? "" : ", ") + std::string(word.name);
  return names;
}

// TARGET[#k]: a command byte, or a target word (any command, a goods record).
Error parse_fault_target(std::string_view word, FaultPlan& plan) {
  // A quoted command byte may itself be '#' ('#'#2): the occurrence's '#' follows the quotes.
  const std::size_t quoted_end = word.starts_with('\'') ? std::min<std::size_t>(3, word.size()) : 0;
  // Searching past the quotes keeps '#'#2 whole: the hash is found at index 3, the name is '#' in
  // quotes and the occurrence is 2. Without a suffix hash is npos, and the substr below takes the
  // whole word.
  const std::size_t hash = word.find('#', quoted_end);
  const std::string_view name = word.substr(0, hash);
  if (hash != std::string_view::npos) {
    const ControlParam& occurrence = printer::kFaultOccurrence;
    const Ranged k =
        ranged(word.substr(hash + 1), occurrence.what, occurrence.low, occurrence.high);
    // An empty suffix, as in any#, ends here too, because parse_number refuses an empty word.
    if (!k.value) return "printer at: " + k.error;
    plan.occurrence = static_cast<std::uint32_t>(*k.value);
  }
  FaultTarget target{};
  const FaultWord* named = find_fault_word(printer::fault_targets(), name, target);
  // A target row that has parameters cannot be chosen by its name; such a word falls through to
  // the command byte test and then to the error, which likewise lists just the rows without
  // parameters.
  if (named != nullptr && named->params.empty()) {
    plan.target = target;
    return std::nullopt;
  }
  if (const auto command = parse_command_byte(name)) {
    plan.target = FaultTarget::command;
    plan.command = *command;
    return std::nullopt;
  }
  std::string others;
  for (const FaultWord& other : printer::fault_targets()) {
    if (other.params.empty()) others += (others.empty() ? "" : " or ") + std::string(other.name);
  }
  return "printer at: '" + std::string(name) + "' is not a command byte (0x24 or '$'), " + others;
}

// `at` is the index of the action word, and the words behind it are its arguments. It must lie
// inside words, which parse_at ensures before calling.
Error parse_fault_action(const Words& words, std::size_t at, FaultPlan& plan) {
  const FaultWord* named = find_fault_word(printer::fault_actions(), words[at], plan.action);
  if (named == nullptr) {
    return "printer at: unknown action '" + words[at] + "' (" +
           word_list(printer::fault_actions()) + ")";
  }
  const std::string name(named->name);
  const std::size_t given = words.size() - at - 1;
  std::size_t least = 0;
  std::size_t most = 0;
  for (const ControlParam& param : named->params) {
    // Here a required parameter needs one word but may take up to param.most, unlike
    // parse_control, where a parameter has a fixed number of words.
    if (!param.optional) least += 1;
    most += param.most;
  }
  if (given < least || given > most) {
    const std::string usage = "printer at: usage of " + name + ": " + name;
    if (named->params.empty()) return usage + " takes nothing more";
    return usage + " " + printer::params_usage(named->params);
  }
  // Numbers fill the amount, byte values the bytes; a parameter left out its default.
  std::size_t next = at + 1;
  for (const ControlParam& param : named->params) {
    // Parameters take words greedily in table order. With two words left, a parameter whose most
    // is 4 takes both, and one after it gets none and falls back to its absent value.
    const std::size_t count = std::min<std::size_t>(param.most, words.size() - next);
    // Defaults are written into the plan here, so the plan holds explicit values whether or not
    // the words were typed.
    if (count == 0) {
      if (param.kind == ParamKind::byte) {
        plan.bytes.push_back(static_cast<std::uint8_t>(param.absent));
      } else {
        plan.amount = static_cast<std::uint32_t>(param.absent);
      }
      continue;
    }
    for (std::size_t n = 0; n < count; ++n, ++next) {
      if (param.kind == ParamKind::byte) {
        const auto byte = parse_byte(param, words[next]);
        if (!byte) return "printer at: '" + words[next] + "' is not a byte (0x15, 21 or '*')";
        // Bytes are appended, so they keep the order in which they were typed.
        plan.bytes.push_back(*byte);
      } else {
        const Ranged value = ranged(words[next], param.what, param.low, param.high);
        if (!value.value) return "printer at: " + value.error;
        // The plan has a single amount, so a later number replaces an earlier one.
        plan.amount = static_cast<std::uint32_t>(*value.value);
      }
    }
  }
  return std::nullopt;
}

Error parse_at(const Control& control, const Words& words, FaultPlan& plan) {
  // The shortest plan has four words: at, target, point and action.
  if (words.size() < 4) return usage_error(control);
  if (Error error = parse_fault_target(words[1], plan)) return error;
  const FaultWord* point = find_fault_word(printer::fault_points(), words[2], plan.point);
  if (point == nullptr) {
    return "printer at: unknown point '" + words[2] + "' (" + word_list(printer::fault_points()) +
           ")";
  }
  // The action's index moves by one for each parameter of the point. In `at '$' after-byte 2 drop`
  // the 2 at index 3 becomes reply_byte and the action is read at index 4.
  std::size_t action_at = 3;
  for (const ControlParam& param : point->params) {  // after-byte J
    const Ranged j = ranged(words[action_at], param.what, param.low, param.high);
    if (!j.value) return "printer at: " + j.error;
    plan.reply_byte = static_cast<std::uint32_t>(*j.value);
    ++action_at;
    // Without an action behind the point's number, parse_fault_action would index past the end of
    // words.
    if (words.size() <= action_at) return usage_error(control);
  }
  return parse_fault_action(words, action_at, plan);
}

// Parses the words of a control and applies it; an error changes nothing.
Error apply(VirtualPrinter& printer, const Control& control, const Words& words) {
  // The words are parsed into this local object, so a plan or value list left half filled by an
  // error is thrown away with it.
  ControlCall call;
  // Controls are told apart by address. `control` must therefore be a reference into the printer's
  // table, since a copy would not be recognised as `at`.
  const bool at = &control == &printer::control(printer::ControlId::at);
  if (Error error =
          at ? parse_at(control, words, call.plan) : parse_control(control, words, call)) {
    return error;
  }
  // The id is the row number, which requires the table to be contiguous and in the order of
  // ControlId.
  const auto id = static_cast<printer::ControlId>(&control - printer::controls().data());
  if (Error error = printer::apply_control(printer, id, call)) {
    return "printer " + std::string(control.name) + ": " + *error;
  }
  return std::nullopt;
}

// The controls the console offers, in the table's order.
std::vector<const Control*> console_controls() {
  std::vector<const Control*> offered;
  for (const Control& control : printer::controls()) {
    if (control.in_console) offered.push_back(&control);
  }
  return offered;
}

// Applies the same in_console filter as console_controls, so a control hidden from the list is
// also unknown when typed.
const Control* find_subcommand(std::string_view name) {
  const Control* control = printer::find_control(name);
  return control != nullptr && control->in_console ? control : nullptr;
}

std::string subcommand_names() {
  std::string names;
  for (const Control* control : console_controls())
    names += (names.empty() ? "" : ", ") + std::string(control->name);
  return names;
}

// What an unknown subcommand may have meant: a known one written together with its
// argument ("paper-out" for "paper out"), one within two edits, or else the whole list.
std::string subcommand_hint(const std::string& word) {
  for (const Control* control : console_controls()) {
    const std::string_view name = control->name;
    // At least one character must follow the separator, so "paper-" gets no such hint. The first
    // control in table order that fits wins.
    if (word.size() > name.size() + 1 && word.starts_with(name) &&
        (word[name.size()] == '-' || word[name.size()] == '_')) {
      return " (did you mean '" + std::string(name) + " " + word.substr(name.size() + 1) + "'?)";
    }
  }
  if (const std::string near = nearest_name(word, printer_subcommand_names()); !near.empty()) {
    return " (did you mean " + near + "?)";
  }
  return " (" + subcommand_names() + ")";
}

std::string hex_word(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// What the shell confirms after a subcommand.
std::string confirmation(const VirtualPrinter& printer, const Control& control,
                         const Words& words) {
  // The plan just armed is taken to be the last in the list. The emptiness test guards back(),
  // which is undefined on an empty container.
  if (&control == &printer::control(printer::ControlId::at) && !printer.armed_faults().empty()) {
    return "armed: " + std::string(control.name) + " " +
           printer::describe(printer.armed_faults().back().plan);
  }
  if (&control == &printer::control(printer::ControlId::clear)) return "every fault cleared";
  std::string text;
  // Other commands are echoed in lower case with single blanks, so "PAPER  Out" is confirmed as
  // "paper out".
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + to_lower_ascii(word);
  return text;
}

}  // namespace

// On success either shown or confirmation is filled: a bare command and `faults` show text, the
// rest confirm. On failure error is set and both stay empty.
PrinterCommandOutcome run_printer_command(VirtualPrinter& printer, DotArgs arguments) {
  PrinterCommandOutcome outcome;
  const auto words = split(arguments);
  if (!words) {
    outcome.error = "printer: a quoted character must be one character in single quotes";
    return outcome;
  }
  if (words->empty()) {  // a bare .printer lists the subcommands
    for (const Control* control : console_controls()) {
      const std::string usage = printer::params_usage(control->params);
      outcome.shown +=
          ".printer " + std::string(control->name) + (usage.empty() ? "" : " ") + usage + '\n';
    }
    return outcome;
  }
  // The lookup and the hint use the lower-cased word, while the error quotes it as typed.
  const Control* sub = find_subcommand(to_lower_ascii(words->front()));
  if (sub == nullptr) {
    outcome.error = "printer: unknown subcommand '" + words->front() + "'" +
                    subcommand_hint(to_lower_ascii(words->front()));
    return outcome;
  }
  // `faults` passes through here like the others, so surplus words after it are refused before
  // anything is shown.
  outcome.error = apply(printer, *sub, *words);
  if (outcome.error) return outcome;
  if (sub == &printer::control(printer::ControlId::faults)) {
    outcome.shown = describe_faults(printer);
  } else {
    outcome.confirmation = confirmation(printer, *sub, *words);
  }
  return outcome;
}

std::vector<std::string> printer_subcommand_names() {
  std::vector<std::string> names;
  for (const Control* control : console_controls()) names.emplace_back(control->name);
  return names;
}

std::optional<std::string> apply_printer_command(VirtualPrinter& printer, DotArgs arguments) {
  return run_printer_command(printer, arguments).error;
}

// Collects plans first and standing faults after them, in a fixed order, and substitutes the "no
// faults armed" line when nothing was added.
std::string describe_faults(const VirtualPrinter& printer) {
  using printer::ControlId;
  const auto name = [](ControlId id) { return std::string(printer::control(id).name); };
  // Both uses ask for index 0, so the first keyword of `silent` and of `cts` has to be the one
  // that names the faulty state. Reordering those words would make the listing say the opposite.
  const auto word = [](ControlId id, std::size_t index) {
    const printer::Control& control = printer::control(id);
    return std::string(control.name) + " " + std::string(control.params[0].words[index]);
  };
  std::string text = printer::describe_armed_faults(printer);
  for (int n = 0; n < 4; ++n) {
    // Presence is tested, not the value, so a forced status of 0x00 is listed as well.
    if (const auto forced = printer.forced_status(n)) {
      text += name(ControlId::status) + " " + std::to_string(n) + " " + hex_word(*forced) + "\n";
    }
  }
  // The counter is an int because an 8-bit one could never reach 256, and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    if (printer.nak_armed(static_cast<std::uint8_t>(code))) {
      text += name(ControlId::nak) + " " + hex_word(static_cast<std::uint8_t>(code)) + "\n";
    }
  }
  if (printer.silent()) text += word(ControlId::silent, 0) + "\n";
  if (!printer.cts_high()) text += word(ControlId::cts, 0) + "\n";
  if (printer.item_refusal_armed()) text += name(ControlId::refuse_item) + "\n";
  if (printer.garble_left() > 0) {
    text += name(ControlId::garble) + " " + std::to_string(printer.garble_left()) + "\n";
  }
  if (printer.reply_shortfall() > 0) {
    text += "short reply " + std::to_string(printer.reply_shortfall()) + "\n";
  }
  // The plan's silence is listed only while the power is on and the `silent` control is not set,
  // so one cause is not reported twice.
  if (!printer.powered())
    text += "power off\n";
  else if (!printer.answering() && !printer.silent())
    text += name(ControlId::silent) + " (a fault plan)\n";
  return text.empty() ? "no faults armed\n" : text;
}

}  // namespace fpdrv::console
