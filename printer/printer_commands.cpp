/*
 * Turns a line of text into calls on a VirtualPrinter. apply_printer_command splits the text into
 * words, looks up the first in kSubcommands and calls the handler stored there with the whole word
 * list. The handlers check the word count, parse what arguments they take through ranged, choice
 * or a parser of their own, and call the printer only once everything has passed. An empty result
 * means success; otherwise the string is the error message.
 */
#include "printer/printer_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

namespace fpdrv::printer {

namespace {

using Words = std::vector<std::string>;
using Error = std::optional<std::string>;

constexpr std::uint64_t kMaxPrintTimeMs = 3'600'000;  // one hour
constexpr std::uint64_t kMaxGarbled = 1'000'000;

std::string lower(std::string_view word) {
  std::string text(word);
  // std::tolower is undefined for negative values other than EOF, hence the unsigned char
  // parameter: bytes above 0x7F can be negative as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits at blanks; a quoted character such as ' ' or '*' is one word of three characters.
std::optional<Words> split(std::string_view text) {
  Words words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    if (text[i] == '\'') {
      // The closing quote must sit exactly two places on, so '' and 'ab' are refused, while ''' is
      // a quoted quote. The bounds test comes first because it guards the read of text[i + 2].
      if (i + 2 >= text.size() || text[i + 2] != '\'') return std::nullopt;
      end = i + 3;
      if (end < text.size() && !is_blank(text[end])) return std::nullopt;
    } else {
      while (end < text.size() && !is_blank(text[end])) ++end;
    }
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// Decimal, or hexadecimal after "0x"; no sign.
std::optional<std::uint64_t> parse_number(std::string_view word) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  // Twelve hexadecimal digits are 48 bits, so the value cannot overflow. Leading zeros count
  // towards the twelve. A bare "0x" is not taken as a prefix above and fails below at the x.
  if (word.empty() || word.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // from_chars stops at the first character it cannot use and reports success for what came
  // before, so the end check is what rejects "12a".
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// A number within [low, high], or an error naming what it is.
struct Ranged {
  std::optional<std::uint64_t> value;
  std::string error;
};

// Both limits are inclusive. The message names no subcommand, so callers put their own prefix in
// front: the word 300 for a rate of 0 to 255 gives "rate 300 is not 0 to 255". The word is echoed
// as typed, the limits in decimal.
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
  // Only the typed word is lowered, so callers must pass first and second in lower case.
  const std::string word = lower(words[1]);
  if (word == first) return 0;
  if (word == second) return 1;
  return std::nullopt;
}

// A quoted character stands for its own byte, so '*' is 0x2A. Anything else needs the 0x prefix,
// and plain 42 is refused. The two forms differ for digits: '5' is 0x35, while 0x5 is 5.
std::optional<std::uint8_t> parse_command_byte(std::string_view word) {
  if (word.size() == 3 && word.front() == '\'' && word.back() == '\'') {
    return static_cast<std::uint8_t>(word[1]);
  }
  if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return std::nullopt;
  const auto value = parse_number(word);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<DateTime> parse_clock(std::string_view date, std::string_view time) {
  auto digits = [](std::string_view text, std::size_t at, std::size_t count) -> std::optional<int> {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // The exact lengths rule out short forms such as 2001-2-3 and make the fixed positions read
  // below valid.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  if (time.size() != 5 || time[2] != ':') return std::nullopt;
  const auto year = digits(date, 0, 4), month = digits(date, 5, 2), day = digits(date, 8, 2);
  const auto hour = digits(time, 0, 2), minute = digits(time, 3, 2);
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  DateTime t{*year, *month, *day, *hour, *minute, 0};
  // The digit checks alone would let month 13 through, so the assembled value has to pass is_valid
  // as well.
  if (!is_valid(t)) return std::nullopt;
  return t;
}

struct Subcommand {
  std::string_view name;
  std::string_view usage;
  // Checks the words (words[0] is the subcommand) and applies them; an error changes nothing.
  Error (*apply)(VirtualPrinter&, const Words&);
};

Error usage_error(const Subcommand& sub) {
  // For cts this gives "printer cts: usage: .printer cts low|high". An empty usage adds no
  // trailing blank.
  return "printer " + std::string(sub.name) + ": usage: .printer " + std::string(sub.name) +
         (sub.usage.empty() ? "" : " ") + std::string(sub.usage);
}

// Declared ahead of the handlers because they read their usage from kSubcommands, while that table
// needs their addresses.
const Subcommand* find_subcommand(std::string_view name);

Error apply_status(VirtualPrinter& printer, const Words& words) {
  // find_subcommand returns null for an unknown name and the result is dereferenced at once, so
  // the literal must equal this handler's name in kSubcommands. The same holds for the handlers
  // below: rename the entry and the literal together.
  if (words.size() != 3) return usage_error(*find_subcommand("status"));
  const Ranged byte = ranged(words[1], "status byte", 0, 3);
  if (!byte.value) return "printer status: " + byte.error;
  const int number = static_cast<int>(*byte.value);
  // The status number has been checked by now, so a bad one is reported even with auto. auto is
  // tested before ranged, which would refuse it as not a number.
  if (lower(words[2]) == "auto") {
    printer.release_status(number);
    return std::nullopt;
  }
  const Ranged value = ranged(words[2], "value", 0, 0xFF);
  if (!value.value) return "printer status: " + value.error;
  printer.force_status(number, static_cast<std::uint8_t>(*value.value));
  return std::nullopt;
}

Error apply_nak(VirtualPrinter& printer, const Words& words) {
  if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && lower(words[2]) != "off")) {
    return usage_error(*find_subcommand("nak"));
  }
  const auto command = parse_command_byte(words[1]);
  if (!command) {
    return "printer nak: '" + words[1] + "' is not a command byte (0x2A or a quoted character)";
  }
  // A third word, if there is one, is known to be "off" here, so the word count alone tells on
  // from off.
  printer.set_nak(*command, words.size() == 2);
  return std::nullopt;
}

Error apply_silent(VirtualPrinter& printer, const Words& words) {
  const auto on = choice(words, "off", "on");
  if (!on) return usage_error(*find_subcommand("silent"));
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
  const auto time = parse_clock(words[1], words[2]);
  if (!time) {
    return "printer clock: '" + words[1] + " " + words[2] +
           "' is not a date and time YYYY-MM-DD HH:MM from 1990 to 2089";
  }
  printer.set_clock(*time);
  return std::nullopt;
}

Error apply_tax(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 5) return usage_error(*find_subcommand("tax"));
  // Rates are gathered in a local array first, so a bad fourth rate leaves the printer as it was.
  // The test for five words must stay equal to rates.size() plus one, because words[i + 1] is read
  // without a bounds check of its own.
  TaxRates rates{};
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
  if (words.size() != 1) return usage_error(*find_subcommand("refuse-item"));
  printer.refuse_next_item();
  return std::nullopt;
}

Error apply_paper(VirtualPrinter& printer, const Words& words) {
  const auto ok = choice(words, "out", "ok");
  if (!ok) return usage_error(*find_subcommand("paper"));
  // Here index 0, "out", is the true case, while silent and cts test for index 1.
  printer.set_paper_out(*ok == 0);
  return std::nullopt;
}

Error apply_drawer(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 3) return usage_error(*find_subcommand("drawer"));
  const Ranged drawer = ranged(words[1], "drawer", 1, 3);
  if (!drawer.value) return "printer drawer: " + drawer.error;
  const std::string state = lower(words[2]);
  // Other words are refused before the call, so a state that is not "closed" can only be "open"
  // there.
  if (state != "open" && state != "closed") return usage_error(*find_subcommand("drawer"));
  printer.set_drawer_closed(static_cast<int>(*drawer.value), state == "closed");
  return std::nullopt;
}

Error apply_display(VirtualPrinter& printer, const Words& words) {
  if (words.size() != 2) return usage_error(*find_subcommand("display"));
  const Ranged kind = ranged(words[1], "display kind", 1, 3);
  if (!kind.value) return "printer display: " + kind.error;
  // The cast checks nothing, so the range 1 to 3 above has to stay in step with the values of
  // DisplayKind.
  printer.set_display_kind(static_cast<DisplayKind>(*kind.value));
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
  // One time is set for all four kinds listed; a kind added to PrintJob is not reached until it is
  // listed here.
  for (PrintJob job : {PrintJob::receipt, PrintJob::report, PrintJob::slip, PrintJob::goods_batch}) {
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

// Names must be in lower case, because the typed word is lowered before the exact comparison in
// find_subcommand. The order here is also the order of the names in the message for a missing
// subcommand.
constexpr Subcommand kSubcommands[] = {
    {"status", "N VALUE|auto", &apply_status},
    {"nak", "CMD [off]", &apply_nak},
    {"silent", "on|off", &apply_silent},
    {"cts", "low|high", &apply_cts},
    {"clock", "YYYY-MM-DD HH:MM", &apply_clock},
    {"tax", "R1 R2 R3 R4", &apply_tax},
    {"lasttx", "N", &apply_lasttx},
    {"refuse-item", "", &apply_refuse_item},
    {"paper", "out|ok", &apply_paper},
    {"drawer", "N open|closed", &apply_drawer},
    {"display", "1|2|3", &apply_display},
    {"pending", "transaction|shift", &apply_pending},
    {"print-time", "MS", &apply_print_time},
    {"garble", "N", &apply_garble},
};

const Subcommand* find_subcommand(std::string_view name) {
  for (const Subcommand& sub : kSubcommands) {
    if (sub.name == name) return &sub;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> apply_printer_command(VirtualPrinter& printer,
                                                 std::string_view arguments) {
  const auto words = split(arguments);
  if (!words) return "printer: a quoted character must be one character in single quotes";
  // Text made up of blanks alone ends up here too. The test must precede front(), which is
  // undefined on an empty vector.
  if (words->empty()) {
    std::string names;
    for (const Subcommand& sub : kSubcommands)
      names += (names.empty() ? "" : ", ") + std::string(sub.name);
    return "printer: a subcommand is missing (" + names + ")";
  }
  // Case is ignored for the lookup only: the message below quotes the word as typed, and handlers
  // lower the words they compare.
  const Subcommand* sub = find_subcommand(lower(words->front()));
  if (sub == nullptr) return "printer: unknown subcommand '" + words->front() + "'";
  return sub->apply(printer, *words);
}

}  // namespace fpdrv::printer
