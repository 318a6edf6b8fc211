#include "driver/encoding/number.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace fpdrv {
namespace {

constexpr std::uint64_t kMaxMagnitude = std::numeric_limits<std::int32_t>::max();

// |value| without signed overflow, also for INT32_MIN.
constexpr std::uint32_t magnitude_of(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return value < 0 ? 0u - bits : bits;
}

// The decimal digits of a magnitude, most significant first.
struct DecimalDigits {
  std::array<char, 10> digit{};
  std::ptrdiff_t count = 0;
};

DecimalDigits decimal_digits(std::uint32_t magnitude) {
  DecimalDigits result;
  std::array<char, 10> reversed{};
  do {
    reversed[static_cast<std::size_t>(result.count++)] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::reverse_copy(reversed.begin(), reversed.begin() + result.count, result.digit.begin());
  return result;
}

void write_empty(std::span<char> out) {
  if (!out.empty()) out[0] = '\0';
}

// Index of the terminator inside the buffer, or -1 when there is none.
std::ptrdiff_t terminator_position(std::span<const char> buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  return end == buffer.end() ? -1 : end - buffer.begin();
}

}  // namespace

std::int32_t num_mul_scaled(std::int32_t a, std::int32_t b, std::int16_t n,
                            std::uint8_t& overflow) {
  overflow = 0;
  const bool negative = (a < 0) != (b < 0);
  // At most 2^31 × 2^31 = 2^62: exact in 64 bits.
  std::uint64_t value = std::uint64_t{magnitude_of(a)} * magnitude_of(b);
  std::uint64_t first_dropped_digit = 0;
  for (std::int16_t i = 0; i < n; ++i) {
    if (value == 0) {  // every further digit dropped is 0 as well
      first_dropped_digit = 0;
      break;
    }
    first_dropped_digit = value % 10;
    value /= 10;
  }
  if (first_dropped_digit >= 5) ++value;
  if (value > kMaxMagnitude) {
    overflow = 1;
    return 0;
  }
  const auto result = static_cast<std::int32_t>(value);
  return negative ? -result : result;
}

void num_to_text(std::int32_t value, std::span<char> out) {
  // Working on the unsigned magnitude gives -2147483648 its true text too.
  const DecimalDigits digits = decimal_digits(magnitude_of(value));
  const std::ptrdiff_t sign = value < 0 ? 1 : 0;
  if (sign + digits.count + 1 > std::ssize(out)) return write_empty(out);
  auto pos = out.begin();
  if (sign != 0) *pos++ = '-';
  pos = std::copy_n(digits.digit.begin(), digits.count, pos);
  *pos = '\0';
}

void num_to_text_fixed(std::int32_t value, std::int16_t decimals, std::span<char> out) {
  if (decimals <= 0) return num_to_text(value, out);
  const DecimalDigits digits = decimal_digits(magnitude_of(value));
  const std::ptrdiff_t sign = value < 0 ? 1 : 0;
  // Leading zeros make at least one integer digit.
  const std::ptrdiff_t total_digits = std::max<std::ptrdiff_t>(digits.count, decimals + 1);
  const std::ptrdiff_t leading_zeros = total_digits - digits.count;
  if (sign + total_digits + 2 > std::ssize(out)) return write_empty(out);
  auto pos = out.begin();
  if (sign != 0) *pos++ = '-';
  for (std::ptrdiff_t i = 0; i < total_digits; ++i) {
    if (i == total_digits - decimals) *pos++ = ',';
    *pos++ = i < leading_zeros ? '0' : digits.digit[static_cast<std::size_t>(i - leading_zeros)];
  }
  *pos = '\0';
}

void num_trim_zeros(char* text) {
  if (text == nullptr) return;
  std::size_t len = std::strlen(text);
  const char* separator = nullptr;
  for (std::size_t i = len; i > 0; --i) {
    if (text[i - 1] == ',' || text[i - 1] == '.') {
      separator = &text[i - 1];
      break;
    }
  }
  if (separator == nullptr) return;
  while (len > 0 && text[len - 1] == '0') --len;
  if (len > 0 && &text[len - 1] == separator) --len;
  text[len] = '\0';
}

void num_group_thousands(std::span<char> text) {
  const std::ptrdiff_t len = terminator_position(text);
  if (len < 0) return;
  const auto at = [&](std::ptrdiff_t i) -> char& { return text[static_cast<std::size_t>(i)]; };
  // The integer part ends at the last comma, or with the text.
  std::ptrdiff_t integer_end = len;
  for (std::ptrdiff_t i = len - 1; i >= 0; --i) {
    if (at(i) == ',') {
      integer_end = i;
      break;
    }
  }
  const std::ptrdiff_t separators = integer_end >= 4 ? (integer_end - 1) / 3 : 0;
  if (separators == 0 || len + separators + 1 > std::ssize(text)) return;

  // Move the text right, from its terminator down, putting a "." before each group of
  // three integer digits that has more digits in front of it.
  std::ptrdiff_t from = len;
  std::ptrdiff_t to = len + separators;
  while (from >= integer_end) at(to--) = at(from--);
  int group = 0;
  while (from >= 0) {
    if (group == 3) {
      at(to--) = '.';
      group = 0;
    }
    at(to--) = at(from--);
    ++group;
  }
}

bool date_is_valid(std::int16_t year, std::int16_t month, std::int16_t day) {
  if (year < 1990 || year > 2089 || month < 1 || month > 12) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const std::int16_t length =
      month == 2 && leap ? std::int16_t{29} : month_days[static_cast<std::size_t>(month)];
  return day >= 1 && day <= length;
}

}  // namespace fpdrv
