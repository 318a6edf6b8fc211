// Fixed-point amounts (hundredths) and quantities (thousandths), their scaled product,
// their decimal texts ("," decimal separator, "." thousands separator) and the calendar
// check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fpdrv {

// Room for the text of any signed 32-bit number: "-2147483648" and its terminator.
inline constexpr std::size_t kNumberTextSize = 12;
// Room for num_to_text_fixed with up to 18 decimals: "-", 19 digits, "," and terminator.
inline constexpr std::size_t kFixedNumberTextSize = 22;
inline constexpr std::int16_t kMaxFixedDecimals = 18;

// a × b / 10^n, rounded half away from zero by the first dropped digit. overflow is
// cleared, then set to 1 when the rounded magnitude exceeds 2147483647; the result is
// then 0 and has no meaning. n of 0 or less returns the exact product unrounded, under
// the same overflow rule.
std::int32_t num_mul_scaled(std::int32_t a, std::int32_t b, std::int16_t n, std::uint8_t& overflow);

// The decimal text of value, such as "-125" or "0". -2147483648 gets its true text
// "-2147483648". A buffer below 12 bytes that cannot hold the text gets the empty text.
void num_to_text(std::int32_t value, std::span<char> out);

// value with decimals implied places, e.g. 123456 with 2 decimals is "1234,56" and -5 is
// "-0,05". decimals of 0 or less gives the plain integer text. 22 bytes hold every value
// with up to 18 decimals; a text that does not fit the buffer becomes the empty text.
void num_to_text_fixed(std::int32_t value, std::int16_t decimals, std::span<char> out);

// Removes trailing zeros of the fraction, and the separator when no digit follows it.
// Apply before num_group_thousands: a full stop counts as separator too.
void num_trim_zeros(char* text);

// Inserts "." between groups of three digits of the integer part of a non-negative
// decimal text. The text is left unchanged when the grouped text would not fit.
void num_group_thousands(std::span<char> text);

// Days of each month in a common year; entry 0 is never read.
inline constexpr std::array<std::int16_t, 13> month_days{-1, 31, 28, 31, 30, 31, 30,
                                                         31, 31, 30, 31, 30, 31};

// Whether the date exists in the calendar and the year lies from 1990 to 2089.
bool date_is_valid(std::int16_t year, std::int16_t month, std::int16_t day);

}  // namespace fpdrv
