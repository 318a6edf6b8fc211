#include "console/script/dot_command.h"

#include <charconv>

#include "codec/cp852.h"
#include "console/script/parser.h"
#include "console/script/script_error.h"

namespace fpdrv::console {
namespace {

[[noreturn]] void bad_argument(std::string_view command, std::string_view word,
                               std::string_view why) {
  throw ScriptFailure("." + std::string(command) + ": bad argument '" + std::string(word) + "' (" +
                      std::string(why) + ")");
}

}  // namespace

void expect_words(std::string_view command, DotArgs args, std::size_t count,
                  std::string_view usage) {
  if (args.size() != count) {
    throw ScriptFailure("usage: ." + std::string(command) +
                        (usage.empty() ? "" : " " + std::string(usage)));
  }
}

std::int64_t dot_number(std::string_view command, std::string_view word, std::int64_t minimum,
                        std::int64_t maximum) {
  std::string_view digits = word;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::int64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    bad_argument(command, word, "expected a number");
  }
  if (value < minimum || value > maximum) {
    bad_argument(command, word,
                 "expected " + std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return value;
}

std::size_t dot_keyword(std::string_view command, std::string_view word,
                        std::initializer_list<std::string_view> keywords) {
  const std::string lower = to_lower_ascii(word);
  std::string choices;
  std::size_t index = 0;
  for (std::string_view keyword : keywords) {
    if (lower == keyword) return index;
    choices += (index == 0 ? "" : index + 1 == keywords.size() ? " or " : ", ");
    choices += keyword;
    ++index;
  }
  bad_argument(command, word, "expected " + choices);
}

std::uint8_t dot_byte(std::string_view command, std::string_view word) {
  if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"') &&
      word.back() == word.front()) {
    const codec::Utf8Decoding decoded = codec::utf8_to_cp852(word.substr(1, word.size() - 2));
    if (!decoded.ok()) bad_argument(command, word, decoded.error);
    if (decoded.cp852.size() != 1) bad_argument(command, word, "expected one character");
    return static_cast<std::uint8_t>(decoded.cp852[0]);
  }
  return static_cast<std::uint8_t>(dot_number(command, word, 0, 255));
}

std::string dot_path(std::string_view word) {
  if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'') &&
      word.back() == word.front()) {
    word = word.substr(1, word.size() - 2);
  }
  return std::string(word);
}

}  // namespace fpdrv::console
