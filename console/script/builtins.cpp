/*
 * Implements the script language's built-in functions and the table that lists them with their
 * argument counts and help texts. A handler takes the call's arguments, checks their types and
 * ranges through expect_type and whole_number_in, and returns a Value or throws ScriptFailure.
 * Handlers read arguments up to the row's minimum without looking at args.size(), so whoever calls
 * one must enforce the row's counts first. Numbers carry decimals and a width beside their value,
 * which STR uses when no length is given. Array functions work on the caller's elements in place,
 * and limits on text and array size are tested before or while a result grows.
 */
#include "console/script/builtins.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "codec/cp852.h"
#include "console/script/host_call_args.h"
#include "console/script/script_error.h"

namespace fpdrv::console {
namespace {

constexpr std::int64_t kMaxLength = static_cast<std::int64_t>(kMaxTextLength);

// The index counts from 0 but the message from 1. The reference returned points into args, so it
// must not outlive them.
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

// The range is tested on the whole part, so a fraction is dropped rather than refused, while the
// message shows the value as given. Both bounds are inclusive, and callers rely on them when they
// cast the result to int or std::size_t.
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

// Half away from zero; the nudge keeps 2.675 (stored as 2.67499...) rounding up. It is
// capped far below a half: relative alone it reached one at 10^12, so 1234567890123
// came out ...124. The scale is an exact power of ten, multiplied or divided by: 10^-2
// has no exact double, and a library's pow may miss it by an ulp, so ROUND(2843, -2)
// came out 2799.99...
double round_to(double n, int decimals) {
  static constexpr std::array<double, 23> kPowersOfTen = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // STR may ask for 30 decimals, but 10^22 is the largest power of ten a double holds exactly, so
  // larger scales are treated as 22.
  const auto index = static_cast<std::size_t>(std::min(std::abs(decimals), 22));
  const double factor = kPowersOfTen[index];
  const bool up = decimals >= 0;
  const double scaled = up ? n * factor : n / factor;
  // The relative part matters below 10^9; from there on the cap of 0.001 applies. For 2.675 and 2
  // decimals, scaled is just under 267.5 and the nudge of about 2.7e-10 lifts it to the half, so
  // the result is 2.68.
  const double nudge = std::min(std::abs(scaled) * 1e-12, 1e-3);
  // copysign moves a negative number further from zero, so -2.675 becomes -2.68 in the same way.
  const double rounded = std::round(scaled + std::copysign(nudge, scaled));
  // Undoes the scaling by the opposite operation. ROUND(2843, -2) divides to 28.43, rounds to 28
  // and multiplies back to 2800.
  return up ? rounded / factor : rounded * factor;
}

Value builtin_chr(const BuiltinArguments& args) {
  const auto code = whole_number_in("CHR", args, 0, 0, 255);
  return text_value(std::string(1, static_cast<char>(static_cast<std::uint8_t>(code))));
}

Value builtin_asc(const BuiltinArguments& args) {
  const std::string& text = text_arg("ASC", args, 0);
  // Without the cast, characters above 127 would give negative codes where char is signed. CHR
  // reverses this for codes 0 to 255.
  return Value::of_number(text.empty() ? 0 : static_cast<std::uint8_t>(text[0]));
}

Value builtin_len(const BuiltinArguments& args) {
  // An array answers with its element count. Whatever is neither array nor text is refused by
  // text_arg.
  if (args[0].is_array()) return Value::of_number(static_cast<double>(args[0].array->size()));
  return Value::of_number(static_cast<double>(text_arg("LEN", args, 0).size()));
}

Value builtin_replicate(const BuiltinArguments& args) {
  const std::string& text = text_arg("REPLICATE", args, 0);
  const auto count = static_cast<std::size_t>(whole_number_in("REPLICATE", args, 1, 0, kMaxLength));
  // Dividing the limit avoids a product that could overflow. An empty text is excepted because it
  // would divide by zero, and repeating it costs nothing.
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

// STR(n [, length [, decimals]]): right-aligned in length with decimals. Without a
// length, as the host runtime: the number's own width for its whole part (10 for a
// number written or computed, 3 for VAL's) and its own decimals after a point; with a
// length only, no decimals. Asterisks when it does not fit.
Value builtin_str(const BuiltinArguments& args) {
  const Value& number = expect_type("STR", args, 0, ValueType::number);
  // With one argument the number's own decimals apply, held to 0 to 30; a length alone means none.
  // A third argument overrides this on the next line.
  int decimals = args.size() >= 2 ? 0 : std::clamp(number.decimals, 0, 30);
  if (args.size() >= 3) decimals = static_cast<int>(whole_number_in("STR", args, 2, 0, 30));
  // The number's width covers the whole part, so the point and decimals are added to it.
  // VAL("12.50") has width 3 and 2 decimals, which makes 6, and STR gives " 12.50".
  std::int64_t length = std::clamp(number.width, 1, 255) + (decimals > 0 ? decimals + 1 : 0);
  if (args.size() >= 2) length = whole_number_in("STR", args, 1, 1, 255);
  // Below 1e300 a number has at most 300 digits before the point, so with a sign, the point and 30
  // decimals it fits easily.
  std::array<char, 400> buffer{};
  const double rounded = round_to(number.number, decimals);
  // A NaN fails this comparison as well, so it ends up as asterisks like a number that is too
  // large.
  const int size = std::abs(rounded) < 1e300
                       ? std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, rounded)
                       : -1;
  std::string digits = size > 0 && static_cast<std::size_t>(size) < buffer.size()
                           ? std::string(buffer.data(), static_cast<std::size_t>(size))
                           : std::string();
  // A negative number that rounds to zero shows no sign.
  if (digits.starts_with('-') && digits.find_first_not_of("-0.") == std::string::npos) {
    // Reached for instance by -0.004 with 2 decimals, which printf writes as -0.00.
    digits.erase(0, 1);
  }
  const auto width = static_cast<std::size_t>(length);
  // Empty digits mean the number could not be formatted, and that is shown like one too wide for
  // the length.
  if (digits.empty() || digits.size() > width) return text_value(std::string(width, '*'));
  return text_value(std::string(width - digits.size(), ' ') + digits);
}

// VAL(text): the number at the start of the text after blanks; 0 when there is none.
Value builtin_val(const BuiltinArguments& args) {
  const std::string& text = text_arg("VAL", args, 0);
  // Spaces alone are skipped here; a tab before the digits makes the result 0.
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return Value::of_number(0);
  std::size_t end = start;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  // Marks the place after the sign, so that a sign with no digits can be recognised below.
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
  // No digit was read: the scan did not move, as for "abc" or "-", or it passed a lone point. ".5"
  // gets through because its end is two past digits_start.
  if (end == digits_start || (end == digits_start + 1 && text[digits_start] == '.')) {
    return Value::of_number(0);
  }
  // from_chars accepts a minus but not a plus. Skipping the plus here also keeps it out of the
  // width counted below.
  if (text[start] == '+') ++start;
  double value = 0;
  // The range ends where the scan stopped, so an exponent is not read: "1e5" gives 1.
  const auto [stop, error] = std::from_chars(text.data() + start, text.data() + end, value);
  // A run of digits too large for a double comes back as a range error and counts as no number.
  if (error != std::errc() || !std::isfinite(value)) return Value::of_number(0);
  (void)stop;
  // STR shows VAL's number with a whole part of at least 3 digits.
  const auto whole_digits = static_cast<int>(end - start) - (decimals > 0 ? decimals + 1 : 0);
  return Value::of_number(value, decimals, std::max(3, whole_digits));
}

Value builtin_upper(const BuiltinArguments& args) {
  return text_value(codec::cp852_to_upper(text_arg("UPPER", args, 0)));
}
Value builtin_lower(const BuiltinArguments& args) {
  return text_value(codec::cp852_to_lower(text_arg("LOWER", args, 0)));
}

// SUBSTR(text, start [, count]): start counts from 1, or from the end when negative.
Value builtin_substr(const BuiltinArguments& args) {
  const std::string& text = text_arg("SUBSTR", args, 0);
  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t start = whole_number_in("SUBSTR", args, 1, -kMaxLength, kMaxLength);
  // In a text of 5 characters -2 becomes 4, the last but one. A start further back than the text
  // is long is moved to the first character.
  if (start < 0) start = std::max<std::int64_t>(size + start + 1, 1);
  // A start of 0 is taken as 1.
  if (start == 0) start = 1;
  // Without a count the whole size is asked for, and std::string::substr cuts that at the end of
  // the text.
  std::int64_t count = size;
  if (args.size() >= 3) count = whole_number_in("SUBSTR", args, 2, -kMaxLength, kMaxLength);
  // Tested before substr, which throws std::out_of_range for a position beyond the end, and before
  // a negative count could turn into a huge unsigned one.
  if (start > size || count <= 0) return text_value("");
  return text_value(
      text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

Value builtin_left(const BuiltinArguments& args) {
  const std::string& text = text_arg("LEFT", args, 0);
  const std::int64_t count = whole_number_in("LEFT", args, 1, -kMaxLength, kMaxLength);
  // A count above the text's length returns the whole text. The test for 0 or less keeps a
  // negative count from becoming a huge std::size_t.
  return text_value(count <= 0 ? "" : text.substr(0, static_cast<std::size_t>(count)));
}

Value builtin_right(const BuiltinArguments& args) {
  const std::string& text = text_arg("RIGHT", args, 0);
  const std::int64_t count = whole_number_in("RIGHT", args, 1, -kMaxLength, kMaxLength);
  if (count <= 0) return text_value("");
  // Limited to the text's length so that the subtraction below cannot wrap.
  const auto keep = std::min(text.size(), static_cast<std::size_t>(count));
  return text_value(text.substr(text.size() - keep));
}

std::string trim_right(std::string text) {
  // For a text of spaces alone the search returns npos, and adding 1 wraps it to 0, so the whole
  // text is erased. An empty text takes the same path.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
std::string trim_left(std::string text) {
  // The minimum turns npos, returned for a text of spaces alone, into the size, so the text is
  // emptied.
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

// PADR / PADL: a text (or a number as ? prints it, or a date as DTOC gives it) cut or
// filled to length.
Value pad(std::string_view function, const BuiltinArguments& args, bool on_the_right) {
  std::string text;
  if (args[0].is_number()) {
    text = format_value(args[0]);
  } else if (args[0].type == ValueType::date) {
    text = date_text(args[0].day());
  } else {
    text = text_arg(function, args, 0);
  }
  const auto length = static_cast<std::size_t>(whole_number_in(function, args, 1, 0, kMaxLength));
  char fill = ' ';
  if (args.size() >= 3) {
    // The first character of the third argument is used; an empty one leaves the space.
    const std::string& fill_text = text_arg(function, args, 2);
    if (!fill_text.empty()) fill = fill_text[0];
  }
  // Cutting keeps the start of the text for both functions, so PADL("12345", 3) gives "123" and
  // not the last three characters.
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
  // The decimals travel with the number for STR, but cannot be negative: rounding to hundreds with
  // -2 shows none.
  return Value::of_number(round_to(n, decimals), std::max(decimals, 0));
}

Value builtin_abs(const BuiltinArguments& args) {
  const Value& n = expect_type("ABS", args, 0, ValueType::number);
  // Decimals and width are passed on, so STR shows the result with as many decimals as it would
  // the argument.
  return Value::of_number(std::abs(n.number), n.decimals, n.width);
}

Value builtin_empty(const BuiltinArguments& args) {
  const Value& v = args[0];
  switch (v.type) {
    case ValueType::nil:
      return Value::of_logical(true);
    case ValueType::number:
      return Value::of_logical(v.number == 0);
    case ValueType::text:
      // Tabs and line ends count as blank here, whereas the trimming functions remove spaces
      // alone.
      return Value::of_logical(v.text.find_first_not_of(" \t\r\n") == std::string::npos);
    case ValueType::logical:
      return Value::of_logical(!v.logical);
    case ValueType::array:
      return Value::of_logical(v.array->empty());
    case ValueType::date:
      // Day number 0 stands for the empty date, as CTOD returns it for a text that is no date.
      return Value::of_logical(v.day() <= 0);
  }
  return Value::of_logical(true);
}

Value builtin_valtype(const BuiltinArguments& args) {
  return text_value(type_letter(args[0]));
}

// AT / RAT: where search starts in text, from 1; 0 when nowhere (and for "").
Value builtin_at(const BuiltinArguments& args) {
  const std::string& search = text_arg("AT", args, 0);
  const std::string& text = text_arg("AT", args, 1);
  // std::string finds "" at position 0, which would be reported as 1, so an empty search is
  // settled before searching.
  const std::size_t at = search.empty() ? std::string::npos : text.find(search);
  return Value::of_number(at == std::string::npos ? 0 : static_cast<double>(at + 1));
}

Value builtin_rat(const BuiltinArguments& args) {
  const std::string& search = text_arg("RAT", args, 0);
  const std::string& text = text_arg("RAT", args, 1);
  const std::size_t at = search.empty() ? std::string::npos : text.rfind(search);
  return Value::of_number(at == std::string::npos ? 0 : static_cast<double>(at + 1));
}

Value builtin_strtran(const BuiltinArguments& args) {
  const std::string& text = text_arg("STRTRAN", args, 0);
  const std::string& search = text_arg("STRTRAN", args, 1);
  const std::string with =
      args.size() >= 3 && !args[2].is_nil() ? text_arg("STRTRAN", args, 2) : "";
  const std::int64_t start = args.size() >= 4 && !args[3].is_nil()
                                 ? whole_number_in("STRTRAN", args, 3, 1, kMaxLength)
                                 : 1;
  const std::int64_t count = args.size() >= 5 && !args[4].is_nil()
                                 ? whole_number_in("STRTRAN", args, 4, 0, kMaxLength)
                                 : kMaxLength;
  // Needed for the loop to end: an empty match would leave `from` where it is and be found again
  // for ever.
  if (search.empty()) return text_value(text);
  std::string result;
  std::int64_t seen = 0;
  std::int64_t replaced = 0;
  std::size_t from = 0;
  for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search, from)) {
    ++seen;
    // seen counts the matches and replaced the changes made. STRTRAN("aXbXcX", "X", "-", 2, 1)
    // skips the first match, replaces the second and has used up its count at the third, giving
    // "aXb-cX".
    const bool replace = seen >= start && replaced < count;
    result.append(text, from, at - from);
    result += replace ? with : search;
    if (replace) ++replaced;
    // The search resumes behind the match in the original text, so matches do not overlap and the
    // inserted text is not searched again.
    from = at + search.size();
    // Tested in every round, so the result passes the limit by no more than one step before the
    // call fails.
    if (result.size() > kMaxTextLength) {
      throw ScriptFailure("STRTRAN: text longer than " + std::to_string(kMaxTextLength) +
                          " characters");
    }
  }
  result.append(text, from);
  // The rest of the text behind the last match can still take the result over the limit.
  if (result.size() > kMaxTextLength) {
    throw ScriptFailure("STRTRAN: text longer than " + std::to_string(kMaxTextLength) +
                        " characters");
  }
  return text_value(std::move(result));
}

Value builtin_stuff(const BuiltinArguments& args) {
  const std::string& text = text_arg("STUFF", args, 0);
  const auto size = static_cast<std::int64_t>(text.size());
  // A start of 0 becomes 1, and one beyond the end becomes size + 1, where the insertion turns
  // into an append.
  const std::int64_t start =
      std::clamp<std::int64_t>(whole_number_in("STUFF", args, 1, 0, kMaxLength), 1, size + 1);
  // Limited to the characters there are from start on: in a text of 5 with start 4, at most 2 are
  // removed. The size test below depends on this to keep its subtraction from wrapping.
  const std::int64_t removed =
      std::min(whole_number_in("STUFF", args, 2, 0, kMaxLength), size - start + 1);
  const std::string& insert = text_arg("STUFF", args, 3);
  if (text.size() - static_cast<std::size_t>(removed) + insert.size() > kMaxTextLength) {
    throw ScriptFailure("STUFF: text longer than " + std::to_string(kMaxTextLength) +
                        " characters");
  }
  std::string result = text;
  result.replace(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(removed), insert);
  return text_value(std::move(result));
}

// Although args is const, this gives a modifiable vector, because a Value reaches its elements
// through a pointer. AADD, ASIZE and ACOPY change the array they were passed in this way.
std::vector<Value>& array_arg(std::string_view function, const BuiltinArguments& args,
                              std::size_t index) {
  return *expect_type(function, args, index, ValueType::array).array;
}

constexpr std::int64_t kMaxElements = static_cast<std::int64_t>(kMaxArrayLength);

// Recurses once per size and ends with NIL. Each element is built by its own call, so the inner
// arrays of ARRAY(2, 3) are separate and changing one leaves the other alone. It checks no limits
// itself; nested_array does so before calling it.
Value nested_array_from(std::span<const std::size_t> sizes) {
  if (sizes.empty()) return Value::nil();
  std::vector<Value> elements(sizes.front());
  for (Value& element : elements) element = nested_array_from(sizes.subspan(1));
  return Value::of_array(std::move(elements));
}

Value builtin_array(const BuiltinArguments& args) {
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // This bounds a single dimension. The total over all dimensions is checked in nested_array.
    sizes.push_back(static_cast<std::size_t>(whole_number_in("ARRAY", args, i, 0, kMaxElements)));
  }
  return nested_array(sizes);
}

Value builtin_aadd(const BuiltinArguments& args) {
  std::vector<Value>& array = array_arg("AADD", args, 0);
  // The limit is tested before the element is added, so a failing call leaves the array as it was.
  if (array.size() >= kMaxArrayLength) {
    throw ScriptFailure("AADD: an array holds at most " + std::to_string(kMaxArrayLength) +
                        " elements");
  }
  array.push_back(args[1]);
  return args[1];
}

Value builtin_asize(const BuiltinArguments& args) {
  std::vector<Value>& array = array_arg("ASIZE", args, 0);
  // The new length is checked before resize runs, so an argument out of range leaves the array
  // untouched.
  array.resize(static_cast<std::size_t>(whole_number_in("ASIZE", args, 1, 0, kMaxElements)));
  return args[0];
}

// As = compares them: a text element equals a value it starts with.
bool scan_equal(const Value& element, const Value& value) {
  // Different types are unequal rather than an error, so ASCAN can search an array of mixed
  // values.
  if (element.type != value.type) return false;
  switch (value.type) {
    case ValueType::nil:
      return true;
    case ValueType::number:
    case ValueType::date:
      // A date is compared by the same number field as a number. The tolerance is 1e-9 up to a
      // magnitude of 1 and grows with the larger value above it, so 0.1 + 0.2 equals 0.3.
      return std::abs(element.number - value.number) <=
             1e-9 * std::max({1.0, std::abs(element.number), std::abs(value.number)});
    case ValueType::text:
      // The direction matters: the element "ABC" matches the value "AB" but not the reverse, and
      // an empty value matches any text element.
      return element.text.starts_with(value.text);
    case ValueType::logical:
      return element.logical == value.logical;
    case ValueType::array:
      // Compares the pointers, so two arrays are equal when they are the same array, not when
      // their contents agree.
      return element.array == value.array;
  }
  return false;
}

// The first (from) and how many (count) elements of an array a call works on.
std::pair<std::size_t, std::size_t> array_range(std::string_view function,
                                                const BuiltinArguments& args, std::size_t index,
                                                std::size_t size) {
  // The script's start counts from 1 and this from 0. For 5 elements, a start of 4 and a count of
  // 9 give {3, 2}.
  std::size_t first = 0;
  if (args.size() > index && !args[index].is_nil()) {
    first = static_cast<std::size_t>(whole_number_in(function, args, index, 1, kMaxElements) - 1);
  }
  // A start beyond the end gives an empty range, and returning here keeps the subtraction below
  // from wrapping. An empty array takes this path too.
  if (first >= size) return {size, 0};
  std::size_t count = size - first;
  if (args.size() > index + 1 && !args[index + 1].is_nil()) {
    count = std::min(count, static_cast<std::size_t>(
                                whole_number_in(function, args, index + 1, 0, kMaxElements)));
  }
  return {first, count};
}

Value builtin_ascan(const BuiltinArguments& args) {
  const std::vector<Value>& array = array_arg("ASCAN", args, 0);
  const auto [first, count] = array_range("ASCAN", args, 2, array.size());
  // array_range keeps first + count within the array, so no further bound is needed. The result
  // counts from the array's beginning, not from the start given.
  for (std::size_t i = first; i < first + count; ++i) {
    if (scan_equal(array[i], args[1])) return Value::of_number(static_cast<double>(i + 1));
  }
  return Value::of_number(0);
}

Value builtin_acopy(const BuiltinArguments& args) {
  const std::vector<Value> source = array_arg("ACOPY", args, 0);  // a copy: it may be the target
  std::vector<Value>& target = array_arg("ACOPY", args, 1);
  const auto [first, count] = array_range("ACOPY", args, 2, source.size());
  std::size_t at = 0;
  if (args.size() >= 5 && !args[4].is_nil()) {
    at = static_cast<std::size_t>(whole_number_in("ACOPY", args, 4, 1, kMaxElements) - 1);
  }
  // Stops at the end of the range or of the target, whichever comes first. The target does not
  // grow, and a position beyond its end copies nothing.
  for (std::size_t i = 0; i < count && at + i < target.size(); ++i) {
    target[at + i] = source[first + i];
  }
  return args[1];
}

// ---- Dates: SET DATE AMERICAN (mm/dd/yy), SET EPOCH 1900.

bool valid_day(const CalendarDay& day) {
  // February has 29 here, and the leap year test below takes the day away again in other years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day.month < 1 || day.month > 12 || day.day < 1 || day.year < 100 || day.year > 2999) {
    return false;
  }
  if (day.day > kDays[day.month - 1]) return false;
  // By the Gregorian rule 2000 is a leap year and 1900 is not.
  const bool leap = (day.year % 4 == 0 && day.year % 100 != 0) || day.year % 400 == 0;
  return !(day.month == 2 && day.day == 29 && !leap);
}

Value builtin_ctod(const BuiltinArguments& args) {
  const std::string& text = text_arg("CTOD", args, 0);
  // Month, day and year in the order they are written, with the count of digits read for each kept
  // beside them.
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  std::size_t part = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // A fifth digit makes the text no date, which also keeps the parts at 9999 or below.
      if (digits[part] == 4) return Value::of_date(0);
      parts[part] = parts[part] * 10 + (c - '0');
      ++digits[part];
    } else if (c == ' ' && digits[part] == 0) {
      // Spaces are skipped before a part's digits only; after a digit one makes the text no date,
      // so "1 /2/95" gives the empty date.
      continue;
    } else if ((c == '/' || c == '-' || c == '.') && part < 2) {
      ++part;
    } else {
      return Value::of_date(0);
    }
  }
  // Two separators and a year are required here. A missing month or day stays 0 and is refused by
  // valid_day.
  if (part != 2 || digits[2] == 0) return Value::of_date(0);
  CalendarDay day{parts[2], parts[0], parts[1]};
  // A year of one or two digits belongs to the 1900s, so "03/01/25" is in 1925, while "03/01/2025"
  // is taken as written.
  if (digits[2] <= 2) day.year += 1900;
  if (!valid_day(day)) return Value::of_date(0);
  return Value::of_date(day_number(day));
}

std::int64_t date_arg(std::string_view function, const BuiltinArguments& args, std::size_t index) {
  return expect_type(function, args, index, ValueType::date).day();
}

Value builtin_dtoc(const BuiltinArguments& args) {
  return text_value(date_text(date_arg("DTOC", args, 0)));
}

Value builtin_dow(const BuiltinArguments& args) {
  const std::int64_t day = date_arg("DOW", args, 0);
  // A day number that leaves 6 when divided by 7 is a Sunday: (6 + 1) % 7 + 1 is 1. The width of 3
  // is what STR uses for the result.
  return Value::of_number(day <= 0 ? 0 : static_cast<double>((day + 1) % 7 + 1), 0, 3);
}

Value builtin_day(const BuiltinArguments& args) {
  const std::int64_t day = date_arg("DAY", args, 0);
  return Value::of_number(day <= 0 ? 0 : calendar_day(day).day, 0, 3);
}

Value builtin_month(const BuiltinArguments& args) {
  const std::int64_t day = date_arg("MONTH", args, 0);
  return Value::of_number(day <= 0 ? 0 : calendar_day(day).month, 0, 3);
}

Value builtin_year(const BuiltinArguments& args) {
  const std::int64_t day = date_arg("YEAR", args, 0);
  // The width of 5 makes STR show a four-digit year with one space before it.
  return Value::of_number(day <= 0 ? 0 : calendar_day(day).year, 0, 5);
}

// ---- TRANSFORM: a picture is "@functions mask", either part optional.

struct Picture {
  // Upper-cased by split_picture, so tests against it use capitals, whereas mask keeps its case.
  std::string functions;  // the letters after @, upper case
  std::string mask;
};

Picture split_picture(const std::string& picture) {
  Picture result;
  if (!picture.starts_with('@')) {
    result.mask = picture;
    return result;
  }
  const std::size_t space = picture.find(' ');
  // The functions run from behind the @ to the first space: "@E 999.99" has functions "E" and mask
  // "999.99". Without a space everything is functions and the mask stays empty.
  result.functions = codec::cp852_to_upper(
      picture.substr(1, space == std::string::npos ? std::string::npos : space - 1));
  if (space != std::string::npos) result.mask = picture.substr(space + 1);
  return result;
}

bool is_digit_place(char c) {
  return c == '9' || c == '#' || c == '*' || c == '$';
}

// A number through a mask: 9 and # take a digit (* and $ too, filling the places left of
// the number with themselves), . the decimal point, , a thousands separator (shown only
// between digits); any other character stands as it is. Asterisks when it does not fit.
std::string masked_number(double number, const std::string& mask) {
  const std::size_t point = mask.find('.');
  int decimals = 0;
  if (point != std::string::npos) {
    // Adds 1 for each digit place behind the first point; other characters there take no decimal.
    for (std::size_t i = point + 1; i < mask.size(); ++i) decimals += is_digit_place(mask[i]);
  }
  // The size is rounded without its sign, which is placed on its own later because it needs a
  // place in the mask.
  const double rounded = round_to(std::abs(number), decimals);
  std::array<char, 400> buffer{};
  const int size =
      rounded < 1e300 ? std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, rounded) : -1;
  // The result for a number that does not fit: digit places and commas become asterisks and the
  // rest stays, so "9,999.99" gives "*****.**".
  std::string stars(mask);
  for (char& c : stars) {
    if (is_digit_place(c) || c == ',') c = '*';
  }
  if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) return stars;
  const std::string digits(buffer.data(), static_cast<std::size_t>(size));
  const std::size_t digit_point = digits.find('.');
  std::string whole = digits.substr(0, digit_point);
  const std::string fraction =
      digit_point == std::string::npos ? "" : digits.substr(digit_point + 1);
  // A number that rounds to zero loses its sign, so -0.004 through 9.99 needs no place for a
  // minus.
  const bool negative = number < 0 && digits.find_first_not_of("0.") != std::string::npos;
  // .50 shows as 0.50 only with room for the 0 in a place of its own (and the sign's).
  if (whole == "0" && decimals > 0) {
    const auto whole_places =
        std::count_if(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(point),
                      [](char c) { return c == '9' || c == '#'; });
    // With the 0 dropped, -0.5 through "9.99" becomes "-.50", the sign using the one place.
    // "99.99" has room for both and gives "-0.50".
    if (whole_places < (negative ? 2 : 1)) whole.clear();
  }
  std::string result(mask);
  const std::size_t whole_end = point == std::string::npos ? mask.size() : point;
  std::size_t next = whole.size();  // digits of whole still to place, from the right
  bool sign_placed = !negative;
  // Fills the whole part from right to left: digits first, then the sign, then blanks or the fill
  // character. -12 through "9,999" places 2, 1 and the minus, and the comma and first place turn
  // blank, which gives "  -12".
  for (std::size_t i = whole_end; i-- > 0;) {
    const char place = mask[i];
    if (is_digit_place(place)) {
      if (next > 0) {
        result[i] = whole[--next];
      } else if (!sign_placed) {
        result[i] = '-';
        sign_placed = true;
      } else {
        result[i] = place == '*' || place == '$' ? place : ' ';
      }
    } else if (place == ',') {
      // A comma is kept while digits remain to its left. Otherwise it becomes blank, or takes the
      // * or $ of the place before it so that the filling has no gap.
      result[i] = next > 0
                      ? ','
                      : (i > 0 && (mask[i - 1] == '*' || mask[i - 1] == '$') ? mask[i - 1] : ' ');
    }
  }
  // Digits or a sign left without a place mean the mask is too small, as for 1234 through "999".
  // The partly filled result is dropped.
  if (next > 0 || !sign_placed) return stars;
  std::size_t taken = 0;
  for (std::size_t i = whole_end + 1; i < mask.size() && point != std::string::npos; ++i) {
    // The number was formatted with as many decimals as there are digit places here, so each place
    // finds its digit; other characters of the mask stay.
    if (is_digit_place(mask[i])) result[i] = taken < fraction.size() ? fraction[taken++] : '0';
  }
  return result;
}

Value builtin_transform(const BuiltinArguments& args) {
  const Value& value = args[0];
  const Picture picture = split_picture(text_arg("TRANSFORM", args, 1));
  const auto has = [&](char function) {
    return picture.functions.find(function) != std::string::npos;
  };
  std::string result;
  switch (value.type) {
    case ValueType::number: {
      // The value is tested before rounding, so 0.001 is not blanked even where the mask would
      // show it as zero. The blanks are as many as the formatted number would take.
      if (has('Z') && value.number == 0) {
        const std::size_t width =
            picture.mask.empty() ? builtin_str({value}).text.size() : picture.mask.size();
        return text_value(std::string(width, ' '));
      }
      // Without a mask the number is shown as STR does with one argument, in its own width and
      // decimals.
      result = picture.mask.empty() ? builtin_str({value}).text
                                    : masked_number(value.number, picture.mask);
      if (has('E')) {
        // Both characters are swapped in one pass, since two replacements in turn would change the
        // first one back. "1,234.50" becomes "1.234,50".
        for (char& c : result) c = c == ',' ? '.' : c == '.' ? ',' : c;
      }
      if (has('B')) {
        const std::size_t width = result.size();
        result = trim_left(result);
        // The spaces taken from the left are put back on the right, so the number moves but the
        // width stays.
        result.resize(width, ' ');
      }
      return text_value(std::move(result));
    }
    case ValueType::text: {
      const std::string& text = value.text;
      if (picture.mask.empty()) {
        return text_value(has('!') ? codec::cp852_to_upper(text) : text);
      }
      std::size_t next = 0;
      const bool insert = has('R');
      for (char place : picture.mask) {
        const bool takes = std::string_view("9#XANLY!").find(place) != std::string_view::npos;
        if (takes) {
          // Once the text has run out, the remaining places are filled with spaces, so the result
          // is as long as the mask.
          const char c = next < text.size() ? text[next++] : ' ';
          result += place == '!' || has('!') ? codec::cp852_to_upper(std::string(1, c))
                                             : std::string(1, c);
        } else {
          result += place;
          // "12345" through "99-999" gives "12-45 ", the 3 being lost under the hyphen; with @R it
          // gives "12-345". next may run past the text here, which the size test above allows for.
          if (!insert) ++next;  // without @R the mask's own character stands for one of the text
        }
      }
      return text_value(std::move(result));
    }
    case ValueType::logical: {
      // Y may come as a function or, in either case, in the mask; any other picture gives T or F.
      const bool yes_no = picture.mask.find_first_of("Yy") != std::string::npos || has('Y');
      return text_value(yes_no ? (value.logical ? "Y" : "N") : (value.logical ? "T" : "F"));
    }
    case ValueType::date:
      return text_value(date_text(value.day()));
    default:
      throw ScriptFailure(std::string("TRANSFORM: argument 1 must be a number, text, logical or "
                                      "date, not ") +
                          type_name(value.type));
  }
}

// The two numbers of a row are the least and the most arguments, and a handler has to test
// args.size() before it reads beyond the least. TYPE, DATE and TIME have a null handler and a
// BuiltinSpecial mark, so a caller must look at the mark before calling through the pointer.
constexpr Builtin kBuiltins[] = {
    {"CHR", 1, 1, builtin_chr, "CHR(code)", "the character of a code page 852 code, 0 to 255"},
    {"ASC", 1, 1, builtin_asc, "ASC(text)", "the code of the first character (0 for \"\")"},
    {"LEN", 1, 1, builtin_len, "LEN(text or array)", "the number of characters or elements"},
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
     "the text (or number, or date) filled on the right, or cut, to length"},
    {"PADL", 2, 3, builtin_padl, "PADL(value, length [, fill])",
     "the text (or number, or date) filled on the left, or cut, to length"},
    {"INT", 1, 1, builtin_int, "INT(number)", "the whole part, toward zero"},
    {"ROUND", 2, 2, builtin_round, "ROUND(number, decimals)", "rounded half away from zero"},
    {"ABS", 1, 1, builtin_abs, "ABS(number)", "without its sign"},
    {"EMPTY", 1, 1, builtin_empty, "EMPTY(value)", ".T. for NIL, 0, .F. and a blank text"},
    {"VALTYPE", 1, 1, builtin_valtype, "VALTYPE(value)",
     "\"N\", \"C\", \"L\", \"A\" (array), \"D\" (date) or \"U\" (NIL)"},
    {"TYPE", 1, 1, nullptr, "TYPE(\"expression\")",
     "the type letter of the expression in the text: \"U\" for a variable never assigned, "
     "\"UE\" when it does not parse, \"UI\" when it calls a host function or one of the script's "
     "(which it does not run)",
     BuiltinSpecial::type},
    {"AT", 2, 2, builtin_at, "AT(search, text)",
     "where search first starts in text (1 is the first character; 0 if nowhere)"},
    {"RAT", 2, 2, builtin_rat, "RAT(search, text)",
     "where search last starts in text (0 if nowhere)"},
    {"STRTRAN", 2, 5, builtin_strtran, "STRTRAN(text, search [, with [, start [, count]]])",
     "the text with search replaced (by \"\" when with is left out), from its start-th "
     "occurrence, count times (all by default)"},
    {"STUFF", 4, 4, builtin_stuff, "STUFF(text, start, delete, insert)",
     "the text with delete characters from start replaced by insert"},
    {"ARRAY", 1, 16, builtin_array, "ARRAY(n [, n2, ...])",
     "an array of n NILs (of n arrays of n2 NILs, ...)"},
    {"AADD", 2, 2, builtin_aadd, "AADD(array, value)", "adds value at the end; returns value"},
    {"ASIZE", 2, 2, builtin_asize, "ASIZE(array, n)",
     "makes the array n long (cut, or filled with NIL); returns the array"},
    {"ASCAN", 2, 4, builtin_ascan, "ASCAN(array, value [, start [, count]])",
     "the first element = value (texts as = compares them), 0 if none"},
    {"ACOPY", 2, 5, builtin_acopy, "ACOPY(from, to [, start [, count [, at]]])",
     "copies elements of from into to, as many as fit; returns to"},
    {"DATE", 0, 0, nullptr, "DATE()", "today, a date (the computer's clock)", BuiltinSpecial::date},
    {"TIME", 0, 0, nullptr, "TIME()", "the time of day, \"hh:mm:ss\" (the emulated PC's clock)",
     BuiltinSpecial::time},
    {"CTOD", 1, 1, builtin_ctod, "CTOD(\"mm/dd/yy\")",
     "the date in the text (SET DATE AMERICAN; yy is 19yy); the empty date if it is none"},
    {"DTOC", 1, 1, builtin_dtoc, "DTOC(date)", "the date as \"mm/dd/yy\" (\"  /  /  \" if empty)"},
    {"DOW", 1, 1, builtin_dow, "DOW(date)", "the day of the week, 1 (Sunday) to 7; 0 if empty"},
    {"DAY", 1, 1, builtin_day, "DAY(date)", "the day of the month, 1 to 31; 0 if empty"},
    {"MONTH", 1, 1, builtin_month, "MONTH(date)", "the month, 1 to 12; 0 if empty"},
    {"YEAR", 1, 1, builtin_year, "YEAR(date)", "the year, as 2025; 0 if empty"},
    {"TRANSFORM", 2, 2, builtin_transform, "TRANSFORM(value, picture)",
     "the number, text, logical or date formatted by a picture (help language lists them)"},
};

}  // namespace

Value nested_array(std::span<const std::size_t> sizes) {
  // Every level's elements, counted before any is made: level k holds the product of the
  // first k sizes.
  std::size_t in_all = 0;
  // Elements at the current depth. Sizes 2 and 3 give 2 and then 6, so in_all reaches 8. A size of
  // 0 makes this and the deeper levels 0.
  std::size_t level = 1;
  for (const std::size_t size : sizes) {
    level *= size;  // at most kMaxElementsMadeAtOnce * kMaxArrayLength: no overflow
    in_all += level;
    // Checked at each level before the next multiplication, which keeps level bounded and prevents
    // any array from being built for a request that is too large.
    if (in_all > kMaxElementsMadeAtOnce) {
      throw ScriptFailure("too many elements: an array holds at most " +
                          std::to_string(kMaxElementsMadeAtOnce) +
                          " in all, those of the arrays in it included");
    }
  }
  return nested_array_from(sizes);
}

std::span<const Builtin> builtins() {
  return kBuiltins;
}

// The comparison is exact and the table is in capitals, so the caller must convert the name first.
// Returns nullptr for an unknown name; otherwise the pointer stays valid for the whole run, as the
// table is static.
const Builtin* find_builtin(std::string_view upper_name) {
  for (const Builtin& builtin : kBuiltins) {
    if (builtin.name == upper_name) return &builtin;
  }
  return nullptr;
}

// Returns string literals, so the result needs no freeing. The last return serves a type outside
// the enum and answers as for NIL.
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
    case ValueType::array:
      return "A";
    case ValueType::date:
      return "D";
  }
  return "U";
}

}  // namespace fpdrv::console
