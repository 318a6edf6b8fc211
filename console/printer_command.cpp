/*
 * Turns the words after .printer into calls on the virtual printer and reads the printer's fault
 * state back as text. The console words are first split again at blanks, then the first one picks
 * a row of a table, and that row's handler checks the remaining words before it touches the
 * printer, so a bad word leaves the printer as it was. Handlers return an error text or nothing,
 * and the caller then adds either a confirmation or a listing. Fault plans take a longer path:
 * target, point and action are collected into a local plan, which is armed as a whole at the end.
 * Nothing is remembered here between commands; the printer holds all the state.
 */
#include "console/printer_command.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "console/interpreter.h"
#include "console/parser.h"
#include "console/session_options.h"

namespace fpdrv::console {

namespace {

using printer::DateTime;
using printer::DisplayKind;
using printer::FaultAction;
using printer::FaultPlan;
using printer::FaultPoint;
using printer::FaultTarget;
using printer::Pending;
using printer::PrintJob;
using printer::TaxRates;
using printer::VirtualPrinter;

using Words = std::vector<std::string>;
using Error = std::optional<std::string>;

constexpr std::uint64_t kMaxPrintTimeMs = 3'600'000;  // one hour
constexpr std::uint64_t kMaxGarbled = 1'000'000;

// Compares against four fixed characters, so the result does not depend on the locale and a byte
// of a multi-byte UTF-8 character never counts as a blank.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends the blank-separated words of one console word; false for a bad quoted character.
bool split_word(std::string_view text, Words& words) {
  std::size_t i = 0;
  // Each turn either skips one blank or takes one whole word, so i grows every time and the loop
  // ends. Text that is empty or all blanks adds no words and still succeeds.
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    // A quote at the start of a word is handled before blanks are looked for, because the quoted
    // character may itself be a blank: ' ' must stay one word.
    if (text[i] == '\'') {
      // The closing quote must stand exactly two bytes after the opening one. This refuses '' and
      // 'ab', and also a character that takes several bytes in UTF-8. The length test comes first
      // so that text[i + 2] is never read past the end.
      if (i + 2 >= text.size() || text[i + 2] != '\'') return false;
      end = i + 3;
      // A fault plan's command may carry its occurrence: '$'#2.
      if (end < text.size() && text[end] == '#') {
        while (end < text.size() && !is_blank(text[end])) ++end;
      }
      // After the closing quote or the occurrence only a blank or the end may follow, so 'a'b is
      // refused instead of becoming two words.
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
  // Words from all arguments go into one flat list, so the handlers can count words without
  // knowing how the parser grouped them. One bad quoted character discards the whole list.
  Words words;
  for (const std::string& arg : args) {
    if (!split_word(arg, words)) return std::nullopt;
  }
  return words;
}

// Decimal, or hexadecimal after "0x"; no sign.
std::optional<std::uint64_t> parse_number(std::string_view word) {
  int base = 10;
  // More than two characters are required, so a bare 0x stays decimal and fails below, where the
  // conversion stops at the x.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  // The limit is counted after the prefix is gone. Twelve digits fit in 64 bits in either base (at
  // most 48 bits in hexadecimal), so the conversion below cannot overflow.
  if (word.empty() || word.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // The conversion stops at the first character it cannot use, so the end must be compared as
  // well: 12ab converts to 12 but is refused here. A minus sign is refused too, since the type is
  // unsigned.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// A number within [low, high], or an error naming what it is.
struct Ranged {
  // Empty exactly when error holds a message; callers test this field and then add their own
  // prefix to the error.
  std::optional<std::uint64_t> value;
  std::string error;
};

// Both bounds are included. The name in what appears only in the range error, as in "drawer 4 is
// not 1 to 3"; a word that is no number is quoted instead.
Ranged ranged(std::string_view word, std::string_view what, std::uint64_t low, std::uint64_t high) {
  const auto value = parse_number(word);
  if (!value) return {std::nullopt, std::string("'").append(word).append("' is not a number")};
  if (*value < low || *value > high) {
    return {std::nullopt, std::string(what) + " " + std::string(word) + " is not " +
                              std::to_string(low) + " to " + std::to_string(high)};
  }
  return {value, {}};
}

// The second word of a two-way switch: index 0 or 1 of `choices`.
std::optional<int> choice(const Words& words, std::string_view first, std::string_view second) {
  if (words.size() != 2) return std::nullopt;
  const std::string word = to_lower_ascii(words[1]);
  if (word == first) return 0;
  if (word == second) return 1;
  return std::nullopt;
}

// Takes a character in single quotes or a 0x number: '*' and 0x2A give the same byte. A plain
// decimal such as 42 is refused here; the bytes of a fault action accept it through a second
// attempt of their own.
std::optional<std::uint8_t> parse_command_byte(std::string_view word) {
  if (word.size() == 3 && word.front() == '\'' && word.back() == '\'') {
    return static_cast<std::uint8_t>(word[1]);
  }
  // Checks for the 0x prefix before parse_number, which would otherwise let decimals through.
  // Three characters is the shortest form, such as 0x5.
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
  // The words carry no seconds, so the printer's clock starts at the full minute.
  return DateTime{clock->year, clock->month, clock->day, clock->hour, clock->minute, 0};
}

// One row of the command table. The name must be lower case, because the typed word is lowered
// before the lookup and then compared exactly.
struct Subcommand {
  std::string_view name;
  std::string_view usage;
  // Checks the words (words[0] is the subcommand) and applies them; an error changes nothing.
  Error (*apply)(VirtualPrinter&, const Words&);
};

// For clear, whose usage text is empty, the blank before it is left out too: "printer clear:
// usage: .printer clear".
Error usage_error(const Subcommand& sub) {
  return "printer " + std::string(sub.name) + ": usage: .printer " + std::string(sub.name) +
         (sub.usage.empty() ? "" : " ") + std::string(sub.usage);
}

// Declared ahead of the handlers because they look up their own row for the usage line, while the
// table needs the handlers' addresses. The handlers dereference the result unchecked, so the name
// each one passes must match a row; renaming a row means changing its handler as well.
const Subcommand* find_subcommand(std::string_view name);

Error apply_status(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 3) return usage_error(*find_subcommand("status"));
  const Ranged byte = ranged(words[1], "status byte", 0, 3);
  if (!byte.value) return "printer status: " + byte.error;
  const int number = static_cast<int>(*byte.value);
  // The word auto is tested before the number is parsed, since it would fail as a number. It ends
  // the forcing of this status byte, where a value starts it.
  if (to_lower_ascii(words[2]) == "auto") {
    printer.release_status(number);
    return std::nullopt;
  }
  const Ranged value = ranged(words[2], "value", 0, 0xFF);
  if (!value.value) return "printer status: " + value.error;
  printer.force_status(number, static_cast<std::uint8_t>(*value.value));
  return std::nullopt;
}

Error apply_nak(VirtualPrinter& printer, const Words& words) {
  if (words.size() < 2 || words.size() > 3 ||
      (words.size() == 3 && to_lower_ascii(words[2]) != "off")) {
    return usage_error(*find_subcommand("nak"));
  }
  const auto command = parse_command_byte(words[1]);
  if (!command) {
    return "printer nak: '" + words[1] + "' is not a command byte (0x2A or a quoted character)";
  }
  // Two words arm the NAK and a third, already known to be off, disarms it: nak '*' passes true,
  // nak '*' off passes false.
  printer.set_nak(*command, words.size() == 2);
  return std::nullopt;
}

Error apply_silent(VirtualPrinter& printer, const Words& words) {
  const auto on = choice(words, "off", "on");
  if (!on) return usage_error(*find_subcommand("silent"));
  // Index 1 is "on", the second word given to choice.
  printer.set_silent(*on == 1);
  return std::nullopt;
}

Error apply_cts(VirtualPrinter& printer, const Words& words) {
  const auto high = choice(words, "low", "high");
  if (!high) return usage_error(*find_subcommand("cts"));
  printer.set_cts(*high == 1);
  return std::nullopt;
}

Error apply_clock(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 3) return usage_error(*find_subcommand("clock"));
  const auto time = printer_clock(words[1], words[2]);
  if (!time) {
    return "printer clock: '" + words[1] + " " + words[2] +
           "' is not a date and time YYYY-MM-DD HH:MM from 1990 to 2089";
  }
  printer.set_clock(*time);
  return std::nullopt;
}

Error apply_tax(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 5) return usage_error(*find_subcommand("tax"));
  TaxRates rates{};
  // Word 0 is the subcommand, so rate i is in word i + 1. The rates are gathered locally and set
  // together after the loop, so a bad fourth rate does not leave the first three changed.
  for (std::size_t i = 0; i < rates.size(); ++i) {
    const Ranged rate = ranged(words[i + 1], "rate", 0, 0xFF);
    if (!rate.value) return "printer tax: " + rate.error;
    rates[i] = static_cast<std::uint8_t>(*rate.value);
  }
  printer.set_tax_rates(rates);
  return std::nullopt;
}

Error apply_lasttx(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 2) return usage_error(*find_subcommand("lasttx"));
  const Ranged number = ranged(words[1], "transaction number", 0, 0xFFFF);
  if (!number.value) return "printer lasttx: " + number.error;
  printer.set_last_transaction(static_cast<std::uint16_t>(*number.value));
  return std::nullopt;
}

Error apply_refuse_item(VirtualPrinter& printer, const Words& words) {
  if (words.size() > 2 || (words.size() == 2 && to_lower_ascii(words[1]) != "off")) {
    return usage_error(*find_subcommand("refuse-item"));
  }
  // The bare subcommand arms the refusal; with a second word, which can only be off here, it is
  // withdrawn.
  printer.refuse_next_item(words.size() == 1);
  return std::nullopt;
}

Error apply_paper(VirtualPrinter& printer, const Words& words) {
  const auto ok = choice(words, "out", "ok");
  if (!ok) return usage_error(*find_subcommand("paper"));
  // The variable holds an index, not a yes or no: 0 stands for "out", so the test is against 0,
  // unlike in the on/off and low/high switches.
  printer.set_paper_out(*ok == 0);
  return std::nullopt;
}

Error apply_drawer(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 3) return usage_error(*find_subcommand("drawer"));
  const Ranged drawer = ranged(words[1], "drawer", 1, 3);
  if (!drawer.value) return "printer drawer: " + drawer.error;
  const std::string state = to_lower_ascii(words[2]);
  // The state is checked before the printer is called; otherwise a misspelt word would pass as
  // "not closed" and open the drawer.
  if (state != "open" && state != "closed") return usage_error(*find_subcommand("drawer"));
  printer.set_drawer_closed(static_cast<int>(*drawer.value), state == "closed");
  return std::nullopt;
}

Error apply_display(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 2) return usage_error(*find_subcommand("display"));
  const Ranged kind = ranged(words[1], "display kind", 1, 3);
  if (!kind.value) return "printer display: " + kind.error;
  static constexpr std::array<DisplayKind, 3> kKinds = {DisplayKind::nine, DisplayKind::nine_plus,
                                                        DisplayKind::two_by_twenty};
  // The range check above admits 1 to 3, which keeps the index within the three entries; kind 2
  // picks entry 1, nine_plus.
  printer.set_display_kind(kKinds[static_cast<std::size_t>(*kind.value - 1)]);
  return std::nullopt;
}

Error apply_pending(VirtualPrinter& printer, const Words& words) {
  const auto shift = choice(words, "transaction", "shift");
  if (!shift) return usage_error(*find_subcommand("pending"));
  printer.set_pending_at_startup(*shift == 1 ? Pending::shift : Pending::transaction);
  return std::nullopt;
}

Error apply_print_time(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 2) return usage_error(*find_subcommand("print-time"));
  const Ranged ms = ranged(words[1], "print time", 0, kMaxPrintTimeMs);
  if (!ms.value) return "printer print-time: " + ms.error;
  // Reports and documents; the reset keeps its own short time.
  const emu::Nanos time = static_cast<emu::Nanos>(*ms.value) * emu::kMillisecond;
  // The one value is checked before the loop, so either all four jobs get the new time or none
  // does.
  for (PrintJob job :
       {PrintJob::receipt, PrintJob::report, PrintJob::slip, PrintJob::goods_batch}) {
    printer.set_print_time(job, time);
  }
  return std::nullopt;
}

Error apply_garble(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 2) return usage_error(*find_subcommand("garble"));
  const Ranged count = ranged(words[1], "byte count", 0, kMaxGarbled);
  if (!count.value) return "printer garble: " + count.error;
  printer.garble_next(static_cast<std::size_t>(*count.value));
  return std::nullopt;
}

// `at TARGET POINT ACTION`: see the usage line below and printer/fault_plan.h.
struct NamedPoint {
  std::string_view word;
  FaultPoint point;
};
constexpr NamedPoint kPoints[] = {
    {"before-ack", FaultPoint::before_ack},
    {"after-ack", FaultPoint::after_ack},
    {"after-byte", FaultPoint::after_reply_byte},
    {"carried-out", FaultPoint::carried_out},
};

// How an action takes its words after its name.
enum class ActionWords : std::uint8_t {
  none,
  optional_ms,     // silent [MS], power-off [MS]
  ms,              // delay MS
  value,           // replace V
  optional_count,  // parity [N], framing [N]
  bytes,           // send B...
  burst,           // burst N [V]
};
// Ties an action's word to its fault and to the form of its arguments. An action that reuses a
// form needs only a new row; a new form also needs a case in parse_fault_action.
struct NamedAction {
  std::string_view word;
  FaultAction action;
  ActionWords words;
};
constexpr NamedAction kActions[] = {
    {"drop", FaultAction::drop, ActionWords::none},
    {"nak", FaultAction::nak, ActionWords::none},
    {"silent", FaultAction::silence, ActionWords::optional_ms},
    {"delay", FaultAction::delay, ActionWords::ms},
    {"replace", FaultAction::replace, ActionWords::value},
    {"parity", FaultAction::parity_error, ActionWords::optional_count},
    {"framing", FaultAction::framing_error, ActionWords::optional_count},
    {"send", FaultAction::send, ActionWords::bytes},
    {"burst", FaultAction::burst, ActionWords::burst},
    {"power-off", FaultAction::power_loss, ActionWords::optional_ms},
    {"refuse-item", FaultAction::refuse_item, ActionWords::none},
};

// Works for any table whose rows have a word field, and takes the length from the array itself, so
// the lists in error messages follow the tables.
template <typename Named, std::size_t N>
std::string word_list(const Named (&table)[N]) {
  std::string names;
  for (const Named& named : table) names += (names.empty() ? "" : ", ") + std::string(named.word);
  return names;
}

// TARGET[#k]: a command byte, any (any command) or record (a goods record).
Error parse_fault_target(std::string_view word, FaultPlan& plan) {
  const std::size_t hash = word.find('#');
  const std::string_view name = word.substr(0, hash);
  // Without an occurrence the plan keeps its default one. With it, any#3 gives the target any and
  // the occurrence 3; 0 is refused, as counting starts at 1.
  if (hash != std::string_view::npos) {
    const Ranged k = ranged(word.substr(hash + 1), "occurrence", 1, printer::kMaxFaultOccurrence);
    if (!k.value) return "printer at: " + k.error;
    plan.occurrence = static_cast<std::uint32_t>(*k.value);
  }
  const std::string lower = to_lower_ascii(name);
  if (lower == "any") {
    plan.target = FaultTarget::any_command;
  } else if (lower == "record") {
    plan.target = FaultTarget::goods_record;
  } else if (const auto command = parse_command_byte(name)) {
    plan.target = FaultTarget::command;
    plan.command = *command;
  } else {
    return "printer at: '" + std::string(name) +
           "' is not a command byte (0x24 or '$'), any or record";
  }
  return std::nullopt;
}

// Reads the action at index at and the words after it into the plan. On an error the plan may be
// half filled, so the caller must drop it.
Error parse_fault_action(const Words& words, std::size_t at, FaultPlan& plan) {
  const std::string name = to_lower_ascii(words[at]);
  const NamedAction* named = nullptr;
  for (const NamedAction& action : kActions) {
    if (action.word == name) named = &action;
  }
  if (named == nullptr) {
    return "printer at: unknown action '" + words[at] + "' (" + word_list(kActions) + ")";
  }
  plan.action = named->action;
  // Counts the words after the action's name. For "at any after-byte 2 send 0x15 0x06" there are 7
  // words and the action is at index 4, which leaves 2.
  const std::size_t given = words.size() - at - 1;
  // Writes to out only when the word is in range. The limits passed in must fit 32 bits, since the
  // value is narrowed.
  const auto number = [&](std::size_t index, std::string_view what, std::uint64_t low,
                          std::uint64_t high, std::uint32_t& out) -> Error {
    const Ranged value = ranged(words[index], what, low, high);
    if (!value.value) return "printer at: " + value.error;
    out = static_cast<std::uint32_t>(*value.value);
    return std::nullopt;
  };
  // Tries the quoted and 0x forms first, then a plain decimal, so 0x15, 21 and '*' are all
  // accepted. Bytes are appended, so they keep the order in which they were written.
  const auto byte = [&](std::size_t index) -> Error {
    const auto value = parse_command_byte(words[index]);
    const Ranged number_value = ranged(words[index], "byte", 0, 0xFF);
    if (value) {
      plan.bytes.push_back(*value);
    } else if (number_value.value) {
      plan.bytes.push_back(static_cast<std::uint8_t>(*number_value.value));
    } else {
      return "printer at: '" + words[index] + "' is not a byte (0x15, 21 or '*')";
    }
    return std::nullopt;
  };
  const std::string usage = "printer at: usage of " + name + ": ";
  switch (named->words) {
    case ActionWords::none:
      if (given != 0) return usage + name + " takes nothing more";
      return std::nullopt;
    // Without a time the plan's amount keeps its default. A time of 0 may be given here, while
    // delay needs at least 1.
    case ActionWords::optional_ms:
      if (given > 1) return usage + name + " [MS]";
      return given == 1 ? number(at + 1, "time", 0, printer::kMaxFaultMs, plan.amount)
                        : std::nullopt;
    case ActionWords::ms:
      if (given != 1) return usage + name + " MS";
      return number(at + 1, "delay", 1, printer::kMaxFaultMs, plan.amount);
    case ActionWords::value:
      if (given != 1) return usage + name + " VALUE";
      return byte(at + 1);
    case ActionWords::optional_count:
      // Set before the optional number is read, so parity alone means one byte and parity 3
      // overwrites the 1.
      plan.amount = 1;
      if (given > 1) return usage + name + " [N]";
      return given == 1 ? number(at + 1, "byte count", 1, printer::kMaxFaultBytes, plan.amount)
                        : std::nullopt;
    case ActionWords::bytes:
      if (given < 1 || given > printer::kMaxSentFaultBytes) return usage + name + " BYTE...";
      // Runs to the last word, so nothing can follow the bytes of send; the count was limited just
      // above.
      for (std::size_t i = at + 1; i < words.size(); ++i) {
        if (Error error = byte(i)) return error;
      }
      return std::nullopt;
    case ActionWords::burst:
      if (given < 1 || given > 2) return usage + name + " N [VALUE]";
      if (Error error = number(at + 1, "burst", 1, printer::kMaxFaultBytes, plan.amount)) {
        return error;
      }
      if (given == 2) return byte(at + 2);
      // The byte repeated when no value is given: burst 3 leaves an amount of 3 and the single
      // byte 0x55.
      plan.bytes.push_back(0x55);
      return std::nullopt;
  }
  return std::nullopt;
}

// Everything is parsed into a local plan and the printer is called only in the last step, so an
// error in a later word arms nothing.
Error apply_at(VirtualPrinter& printer, const Words& words) {
  // The shortest form has four words: at, target, point and action.
  if (words.size() < 4) return usage_error(*find_subcommand("at"));
  FaultPlan plan;
  if (Error error = parse_fault_target(words[1], plan)) return error;
  const std::string point = to_lower_ascii(words[2]);
  const NamedPoint* named = nullptr;
  for (const NamedPoint& p : kPoints) {
    if (p.word == point) named = &p;
  }
  if (named == nullptr) {
    return "printer at: unknown point '" + words[2] + "' (" + word_list(kPoints) + ")";
  }
  plan.point = named->point;
  std::size_t action_at = 3;
  // This point has its number between itself and the action, so the action moves from index 3 to
  // 4. With only four words the number is still read first: "at any after-byte drop" reports that
  // drop is not a number, while "at any after-byte 2" gets the usage line.
  if (plan.point == FaultPoint::after_reply_byte) {
    const Ranged j = ranged(words[3], "reply byte", 0, 0xFFFF);
    if (!j.value) return "printer at: " + j.error;
    plan.reply_byte = static_cast<std::uint32_t>(*j.value);
    action_at = 4;
    if (words.size() < 5) return usage_error(*find_subcommand("at"));
  }
  if (Error error = parse_fault_action(words, action_at, plan)) return error;
  // The printer may still refuse a plan whose words were all valid; its reason is passed on under
  // the same prefix.
  if (auto error = printer.arm_fault(plan)) return "printer at: " + *error;
  return std::nullopt;
}

Error apply_clear(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 1) return usage_error(*find_subcommand("clear"));
  printer.clear_faults();
  return std::nullopt;
}

// Only checks that no words follow. The handler has no way to return text, so run_printer_command
// makes the listing once this succeeds.
Error apply_faults(VirtualPrinter&, const Words& words) {
  if (words.size() != 1) return usage_error(*find_subcommand("faults"));
  return std::nullopt;  // shown by the caller
}

// The order of the rows is the order of the bare .printer listing, of the completion names and of
// the names in an error message.
constexpr Subcommand kSubcommands[] = {
    {"status", "N VALUE|auto", &apply_status},
    {"nak", "CMD [off]", &apply_nak},
    {"silent", "on|off", &apply_silent},
    {"cts", "low|high", &apply_cts},
    {"clock", "YYYY-MM-DD HH:MM", &apply_clock},
    {"tax", "R1 R2 R3 R4", &apply_tax},
    {"lasttx", "N", &apply_lasttx},
    {"refuse-item", "[off]", &apply_refuse_item},
    {"paper", "out|ok", &apply_paper},
    {"drawer", "N open|closed", &apply_drawer},
    {"display", "1|2|3", &apply_display},
    {"pending", "transaction|shift", &apply_pending},
    {"print-time", "MS", &apply_print_time},
    {"garble", "N", &apply_garble},
    {"at", "CMD[#K] before-ack|after-ack|after-byte J|carried-out ACTION [ARGS]", &apply_at},
    {"faults", "", &apply_faults},
    {"clear", "", &apply_clear},
};

std::string subcommand_names() {
  std::string names;
  for (const Subcommand& sub : kSubcommands)
    names += (names.empty() ? "" : ", ") + std::string(sub.name);
  return names;
}

// What an unknown subcommand may have meant: a known one written together with its
// argument ("paper-out" for "paper out"), one within two edits, or else the whole list.
std::string subcommand_hint(const std::string& word) {
  // The word must already be lower case. For paper-out the name paper matches, a separator follows
  // and "out" remains, which suggests 'paper out'. At least one character must follow the
  // separator, so "paper-" goes on to the nearest name.
  for (const Subcommand& sub : kSubcommands) {
    const std::string_view name = sub.name;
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

// Always four characters with upper-case digits, such as 0x0A, which fits the buffer with its
// terminating null.
std::string hex_word(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// What the shell confirms after a subcommand.
std::string confirmation(const VirtualPrinter& printer, const Words& words) {
  const std::string name = to_lower_ascii(words.front());
  // Called after the command succeeded, so the last plan in the printer's list is taken as the one
  // just armed and is described in the printer's own words.
  if (name == "at" && !printer.armed_faults().empty()) {
    return "armed: at " + printer::describe(printer.armed_faults().back().plan);
  }
  if (name == "clear") return "every fault cleared";
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + to_lower_ascii(word);
  return text;
}

// Matches exactly and gives null for an unknown name. The pointer leads into the constant table,
// so it stays valid and must not be freed.
const Subcommand* find_subcommand(std::string_view name) {
  for (const Subcommand& sub : kSubcommands) {
    if (sub.name == name) return &sub;
  }
  return nullptr;
}

}  // namespace

// On failure only error is set. On success a bare .printer and faults fill shown, and the other
// subcommands fill confirmation, so the caller can tell from the fields what to print.
PrinterCommandOutcome run_printer_command(VirtualPrinter& printer, DotArgs arguments) {
  PrinterCommandOutcome outcome;
  const auto words = split(arguments);
  if (!words) {
    outcome.error = "printer: a quoted character must be one character in single quotes";
    return outcome;
  }
  if (words->empty()) {  // a bare .printer lists the subcommands
    for (const Subcommand& sub : kSubcommands) {
      outcome.shown += ".printer " + std::string(sub.name) + (sub.usage.empty() ? "" : " ") +
                       std::string(sub.usage) + '\n';
    }
    return outcome;
  }
  const Subcommand* sub = find_subcommand(to_lower_ascii(words->front()));
  if (sub == nullptr) {
    // The message repeats the word as it was typed, while the hint gets it in lower case to
    // compare with the table.
    outcome.error = "printer: unknown subcommand '" + words->front() + "'" +
                    subcommand_hint(to_lower_ascii(words->front()));
    return outcome;
  }
  outcome.error = sub->apply(printer, *words);
  // Returning here keeps a failed command from being confirmed.
  if (outcome.error) return outcome;
  if (sub->name == "faults") {
    outcome.shown = describe_faults(printer);
  } else {
    outcome.confirmation = confirmation(printer, *words);
  }
  return outcome;
}

std::vector<std::string> printer_subcommand_names() {
  std::vector<std::string> names;
  for (const Subcommand& sub : kSubcommands) names.emplace_back(sub.name);
  return names;
}

// Drops the confirmation and the listing, so faults or a bare .printer simply counts as applied
// here.
std::optional<std::string> apply_printer_command(VirtualPrinter& printer, DotArgs arguments) {
  return run_printer_command(printer, arguments).error;
}

// Lists plans first, then forced status bytes, NAKs and the remaining switches, one a line.
// Settings such as paper, drawers, clock and tax rates do not appear, even when a subcommand
// changed them.
std::string describe_faults(const VirtualPrinter& printer) {
  std::string text;
  for (const auto& armed : printer.armed_faults()) {
    text += "at " + printer::describe(armed.plan) + " (seen " + std::to_string(armed.seen) + ")\n";
  }
  // Covers the same status bytes, 0 to 3, that the status subcommand accepts; the two ranges must
  // change together.
  for (int n = 0; n < 4; ++n) {
    if (const auto forced = printer.forced_status(n)) {
      text += "status " + std::to_string(n) + " " + hex_word(*forced) + "\n";
    }
  }
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code < 256; ++code) {
    if (printer.nak_armed(static_cast<std::uint8_t>(code))) {
      text += "nak " + hex_word(static_cast<std::uint8_t>(code)) + "\n";
    }
  }
  if (printer.silent()) text += "silent on\n";
  if (!printer.cts_high()) text += "cts low\n";
  if (printer.item_refusal_armed()) text += "refuse-item\n";
  if (printer.garble_left() > 0) text += "garble " + std::to_string(printer.garble_left()) + "\n";
  if (printer.reply_shortfall() > 0) {
    text += "short reply " + std::to_string(printer.reply_shortfall()) + "\n";
  }
  // A printer without power gets only the power line. Otherwise, a printer that does not answer
  // although the silent switch is off is shown as silenced by a plan, so this line never appears
  // together with "silent on".
  if (!printer.powered())
    text += "power off\n";
  else if (!printer.answering() && !printer.silent())
    text += "silent (a fault plan)\n";
  return text.empty() ? "no faults armed\n" : text;
}

}  // namespace fpdrv::console
