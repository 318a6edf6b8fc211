#include "console/script/builtins.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/script/host_call_args.h"
#include "console/script/script_error.h"
#include "driver/encoding/text.h"

namespace fpdrv::console {
namespace {

constexpr std::int64_t kMaxLength = static_cast<std::int64_t>(kMaxTextLength);

const Value& expect_type(std::string_view function, const BuiltinArguments& args, std::size_t index,
                         ValueType type) {
  const Value& arg = args[index];
  if (arg.type != type) {
    throw ScriptFailure(std::string(function) + ": argument " + std::to_string(index + 1) +
                        " must be a " + type_name(type) + ", not " + type_name(arg.type));
  }
  return arg;
}

const std::string& text_arg(std::string_view function, const BuiltinArguments& args,
                            std::size_t index) {
  return expect_type(function, args, index, ValueType::text).text;
}

double number_arg(std::string_view function, const BuiltinArguments& args, std::size_t index) {
  return expect_type(function, args, index, ValueType::number).number;
}

std::int64_t whole_number_in(std::string_view function, const BuiltinArguments& args,
                             std::size_t index, std::int64_t minimum, std::int64_t maximum) {
  const Value& arg = expect_type(function, args, index, ValueType::number);
  const std::int64_t n = codec::truncate_number(arg.number);
  if (n < minimum || n > maximum) {
    throw ScriptFailure(std::string(function) + ": " + format_value(arg) + " is outside " +
                        std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return n;
}

Value text_value(std::string text) {
  return Value::of_text(std::move(text));
}

// Half away from zero; the nudge keeps 2.675 (stored as 2.67499...) rounding up.
double round_to(double n, int decimals) {
  const double factor = std::pow(10.0, decimals);
  const double scaled = n * factor;
  return std::round(scaled + std::copysign(std::abs(scaled) * 1e-12, scaled)) / factor;
}

Value builtin_chr(const BuiltinArguments& args) {
  const auto code = whole_number_in("CHR", args, 0, 0, 255);
  return text_value(std::string(1, static_cast<char>(static_cast<std::uint8_t>(code))));
}

Value builtin_asc(const BuiltinArguments& args) {
  const std::string& text = text_arg("ASC", args, 0);
  return Value::of_number(text.empty() ? 0 : static_cast<std::uint8_t>(text[0]));
}

Value builtin_len(const BuiltinArguments& args) {
  return Value::of_number(static_cast<double>(text_arg("LEN", args, 0).size()));
}

Value builtin_replicate(const BuiltinArguments& args) {
  const std::string& text = text_arg("REPLICATE", args, 0);
  const auto count = static_cast<std::size_t>(whole_number_in("REPLICATE", args, 1, 0, kMaxLength));
  if (!text.empty() && count > kMaxTextLength / text.size()) {
    throw ScriptFailure("REPLICATE: text longer than " + std::to_string(kMaxTextLength) +
                        " characters");
  }
  std::string result;
  result.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) result += text;
  return text_value(std::move(result));
}

Value builtin_space(const BuiltinArguments& args) {
  return text_value(
      std::string(static_cast<std::size_t>(whole_number_in("SPACE", args, 0, 0, kMaxLength)), ' '));
}

// STR(n [, length [, decimals]]): right-aligned in length (10 by default) with the
// number's own decimals (0 when only a length is given); asterisks when it does not fit.
Value builtin_str(const BuiltinArguments& args) {
  const Value& number = expect_type("STR", args, 0, ValueType::number);
  int decimals = args.size() >= 2 ? 0 : std::clamp(number.decimals, 0, 30);
  if (args.size() >= 3) decimals = static_cast<int>(whole_number_in("STR", args, 2, 0, 30));
  std::int64_t length = 10;
  if (args.size() >= 2) length = whole_number_in("STR", args, 1, 1, 255);
  std::array<char, 400> buffer{};
  const double rounded = round_to(number.number, decimals);
  const int size = std::abs(rounded) < 1e300
                       ? std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, rounded)
                       : -1;
  std::string digits = size > 0 && static_cast<std::size_t>(size) < buffer.size()
                           ? std::string(buffer.data(), static_cast<std::size_t>(size))
                           : std::string();
  // A negative number that rounds to zero shows no sign.
  if (digits.starts_with('-') && digits.find_first_not_of("-0.") == std::string::npos) {
    digits.erase(0, 1);
  }
  const auto width = static_cast<std::size_t>(length);
  if (digits.empty() || digits.size() > width) return text_value(std::string(width, '*'));
  return text_value(std::string(width - digits.size(), ' ') + digits);
}

// VAL(text): the number at the start of the text after blanks; 0 when there is none.
Value builtin_val(const BuiltinArguments& args) {
  const std::string& text = text_arg("VAL", args, 0);
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return Value::of_number(0);
  std::size_t end = start;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const std::size_t digits_start = end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  int decimals = 0;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      ++end;
      ++decimals;
    }
  }
  if (end == digits_start || (end == digits_start + 1 && text[digits_start] == '.')) {
    return Value::of_number(0);
  }
  if (text[start] == '+') ++start;
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data() + start, text.data() + end, value);
  if (error != std::errc() || !std::isfinite(value)) return Value::of_number(0);
  (void)stop;
  return Value::of_number(value, decimals);
}

// ASCII letters from first to first + 25 and the Polish letters of `from` become their
// partners; every other byte (a NUL included: texts may hold one) stays.
std::string change_case(std::string_view text, char first,
                        const std::array<std::uint8_t, kPolishLetterCount>& from,
                        const std::array<std::uint8_t, kPolishLetterCount>& to) {
  std::string result(text);
  for (char& c : result) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c >= first && c <= first + 25) {
      c = static_cast<char>(byte ^ 0x20);  // 'a' and 'A' differ in this bit only
      continue;
    }
    const auto* partner = std::find(from.begin(), from.end(), byte);
    if (partner != from.end()) {
      c = static_cast<char>(to[static_cast<std::size_t>(partner - from.begin())]);
    }
  }
  return result;
}

}  // namespace

std::string upper_cp852(std::string_view text) {
  return change_case(text, 'a', polish_lower, polish_upper);
}

std::string lower_cp852(std::string_view text) {
  return change_case(text, 'A', polish_upper, polish_lower);
}

namespace {

Value builtin_upper(const BuiltinArguments& args) {
  return text_value(upper_cp852(text_arg("UPPER", args, 0)));
}
Value builtin_lower(const BuiltinArguments& args) {
  return text_value(lower_cp852(text_arg("LOWER", args, 0)));
}

// SUBSTR(text, start [, count]): start counts from 1, or from the end when negative.
Value builtin_substr(const BuiltinArguments& args) {
  const std::string& text = text_arg("SUBSTR", args, 0);
  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t start = whole_number_in("SUBSTR", args, 1, -kMaxLength, kMaxLength);
  if (start < 0) start = std::max<std::int64_t>(size + start + 1, 1);
  if (start == 0) start = 1;
  std::int64_t count = size;
  if (args.size() >= 3) count = whole_number_in("SUBSTR", args, 2, -kMaxLength, kMaxLength);
  if (start > size || count <= 0) return text_value("");
  return text_value(
      text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

Value builtin_left(const BuiltinArguments& args) {
  const std::string& text = text_arg("LEFT", args, 0);
  const std::int64_t count = whole_number_in("LEFT", args, 1, -kMaxLength, kMaxLength);
  return text_value(count <= 0 ? "" : text.substr(0, static_cast<std::size_t>(count)));
}

Value builtin_right(const BuiltinArguments& args) {
  const std::string& text = text_arg("RIGHT", args, 0);
  const std::int64_t count = whole_number_in("RIGHT", args, 1, -kMaxLength, kMaxLength);
  if (count <= 0) return text_value("");
  const auto keep = std::min(text.size(), static_cast<std::size_t>(count));
  return text_value(text.substr(text.size() - keep));
}

std::string trim_right(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
std::string trim_left(std::string text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

Value builtin_rtrim(const BuiltinArguments& args) {
  return text_value(trim_right(text_arg("RTRIM", args, 0)));
}
Value builtin_trim(const BuiltinArguments& args) {
  return text_value(trim_right(text_arg("TRIM", args, 0)));
}
Value builtin_ltrim(const BuiltinArguments& args) {
  return text_value(trim_left(text_arg("LTRIM", args, 0)));
}
Value builtin_alltrim(const BuiltinArguments& args) {
  return text_value(trim_left(trim_right(text_arg("ALLTRIM", args, 0))));
}

// PADR / PADL: a text (or a number, as ? prints it) cut or filled to length.
Value pad(std::string_view function, const BuiltinArguments& args, bool on_the_right) {
  std::string text;
  if (args[0].is_number()) {
    text = format_value(args[0]);
  } else {
    text = text_arg(function, args, 0);
  }
  const auto length = static_cast<std::size_t>(whole_number_in(function, args, 1, 0, kMaxLength));
  char fill = ' ';
  if (args.size() >= 3) {
    const std::string& fill_text = text_arg(function, args, 2);
    if (!fill_text.empty()) fill = fill_text[0];
  }
  if (text.size() >= length) return text_value(text.substr(0, length));
  const std::string padding(length - text.size(), fill);
  return text_value(on_the_right ? text + padding : padding + text);
}
Value builtin_padr(const BuiltinArguments& args) {
  return pad("PADR", args, true);
}
Value builtin_padl(const BuiltinArguments& args) {
  return pad("PADL", args, false);
}

Value builtin_int(const BuiltinArguments& args) {
  return Value::of_number(std::trunc(number_arg("INT", args, 0)));
}

Value builtin_round(const BuiltinArguments& args) {
  const double n = number_arg("ROUND", args, 0);
  const auto decimals = static_cast<int>(whole_number_in("ROUND", args, 1, -15, 15));
  return Value::of_number(round_to(n, decimals), std::max(decimals, 0));
}

Value builtin_abs(const BuiltinArguments& args) {
  const Value& n = expect_type("ABS", args, 0, ValueType::number);
  return Value::of_number(std::abs(n.number), n.decimals);
}

Value builtin_empty(const BuiltinArguments& args) {
  const Value& v = args[0];
  switch (v.type) {
    case ValueType::nil:
      return Value::of_logical(true);
    case ValueType::number:
      return Value::of_logical(v.number == 0);
    case ValueType::text:
      return Value::of_logical(v.text.find_first_not_of(" \t\r\n") == std::string::npos);
    case ValueType::logical:
      return Value::of_logical(!v.logical);
  }
  return Value::of_logical(true);
}

Value builtin_valtype(const BuiltinArguments& args) {
  return text_value(type_letter(args[0]));
}

constexpr Builtin kBuiltins[] = {
    {"CHR", 1, 1, builtin_chr, "CHR(code)", "the character of a code page 852 code, 0 to 255"},
    {"ASC", 1, 1, builtin_asc, "ASC(text)", "the code of the first character (0 for \"\")"},
    {"LEN", 1, 1, builtin_len, "LEN(text)", "the number of characters"},
    {"REPLICATE", 2, 2, builtin_replicate, "REPLICATE(text, n)", "the text n times"},
    {"SPACE", 1, 1, builtin_space, "SPACE(n)", "n spaces"},
    {"STR", 1, 3, builtin_str, "STR(number [, length [, decimals]])",
     "the number right-aligned in length characters (10 by default)"},
    {"VAL", 1, 1, builtin_val, "VAL(text)", "the number the text starts with (0 if none)"},
    {"UPPER", 1, 1, builtin_upper, "UPPER(text)", "in capitals, Polish letters included"},
    {"LOWER", 1, 1, builtin_lower, "LOWER(text)", "in small letters, Polish letters included"},
    {"SUBSTR", 2, 3, builtin_substr, "SUBSTR(text, start [, count])",
     "count characters from start (1 is the first; negative counts from the end)"},
    {"LEFT", 2, 2, builtin_left, "LEFT(text, n)", "the first n characters"},
    {"RIGHT", 2, 2, builtin_right, "RIGHT(text, n)", "the last n characters"},
    {"TRIM", 1, 1, builtin_trim, "TRIM(text)", "without trailing spaces (as RTRIM)"},
    {"RTRIM", 1, 1, builtin_rtrim, "RTRIM(text)", "without trailing spaces"},
    {"LTRIM", 1, 1, builtin_ltrim, "LTRIM(text)", "without leading spaces"},
    {"ALLTRIM", 1, 1, builtin_alltrim, "ALLTRIM(text)", "without leading and trailing spaces"},
    {"PADR", 2, 3, builtin_padr, "PADR(value, length [, fill])",
     "the text (or number) filled on the right, or cut, to length"},
    {"PADL", 2, 3, builtin_padl, "PADL(value, length [, fill])",
     "the text (or number) filled on the left, or cut, to length"},
    {"INT", 1, 1, builtin_int, "INT(number)", "the whole part, toward zero"},
    {"ROUND", 2, 2, builtin_round, "ROUND(number, decimals)", "rounded half away from zero"},
    {"ABS", 1, 1, builtin_abs, "ABS(number)", "without its sign"},
    {"EMPTY", 1, 1, builtin_empty, "EMPTY(value)", ".T. for NIL, 0, .F. and a blank text"},
    {"VALTYPE", 1, 1, builtin_valtype, "VALTYPE(value)", "\"N\", \"C\", \"L\" or \"U\" (NIL)"},
    {"TYPE", 1, 1, nullptr, "TYPE(\"expression\")",
     "the type letter of the expression in the text: \"U\" for a variable never assigned, "
     "\"UE\" when it does not parse, \"UI\" when it calls a host function"},
};

}  // namespace

std::span<const Builtin> builtins() {
  return kBuiltins;
}

const Builtin* find_builtin(std::string_view upper_name) {
  for (const Builtin& builtin : kBuiltins) {
    if (builtin.name == upper_name) return &builtin;
  }
  return nullptr;
}

const char* type_letter(const Value& value) {
  switch (value.type) {
    case ValueType::nil:
      return "U";
    case ValueType::number:
      return "N";
    case ValueType::text:
      return "C";
    case ValueType::logical:
      return "L";
  }
  return "U";
}

}  // namespace fpdrv::console
