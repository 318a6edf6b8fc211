#include "printer/row_text.h"

#include <algorithm>

namespace fpdrv::printer {

namespace {

// Room for a 64-bit magnitude's digits, a sign and a decimal comma with its cents.
using NumberBuffer = std::array<char, 24>;

// Writes the magnitude's digits backwards, ending before end, with zeros in front up to
// min_digits digits; returns where they start.
char* digits_before(char* end, std::uint64_t magnitude, std::size_t min_digits = 1) {
  char* start = end;
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (static_cast<std::size_t>(end - start) < min_digits) *--start = '0';
  return start;
}

// Through unsigned arithmetic, so the most negative value is safe too.
std::uint64_t magnitude_of(std::int64_t value) {
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

std::string_view between(const char* start, const char* end) {
  return {start, static_cast<std::size_t>(end - start)};
}

}  // namespace

RowText& RowText::add_number(std::int64_t value, std::size_t min_digits) {
  if (value < 0) add('-');
  NumberBuffer buffer;
  char* const end = buffer.data() + buffer.size();
  // Zeros beyond the buffer's room go one by one (only a very wide min_digits needs them).
  const std::size_t in_buffer = std::min(min_digits, buffer.size());
  for (std::size_t zeros = in_buffer; zeros < min_digits; ++zeros) add('0');
  return add(between(digits_before(end, magnitude_of(value), in_buffer), end));
}

RowText& RowText::add_amount(std::int64_t hundredths) {
  const std::uint64_t magnitude = magnitude_of(hundredths);
  NumberBuffer buffer;
  char* const end = buffer.data() + buffer.size();
  char* start = digits_before(end, magnitude % 100, 2);
  *--start = ',';
  start = digits_before(start, magnitude / 100);
  if (hundredths < 0) *--start = '-';
  return add(between(start, end));
}

RowText& RowText::add_quantity(std::int64_t digits, int decimals) {
  if (digits < 0) add('-');
  NumberBuffer buffer;
  char* const end = buffer.data() + buffer.size();
  const std::string_view shown = between(digits_before(end, magnitude_of(digits)), end);
  const std::size_t count = shown.size();
  if (decimals <= 0) return add(shown);
  // At least one digit before the comma: 5 with 3 places is "0,005".
  const auto places = static_cast<std::size_t>(decimals);
  const std::size_t width = std::max(count, places + 1);
  for (std::size_t i = 0; i < width; ++i) {
    if (i == width - places) add(',');
    add(i < width - count ? '0' : shown[i - (width - count)]);
  }
  return *this;
}

RowText& RowText::add_rate_letter(int rate_index) {
  if (rate_index >= 1 && rate_index <= 5) return add(static_cast<char>('@' + rate_index));
  return add_number(rate_index);
}

RowText& RowText::add_clock(const DateTime& time) {
  add_number(time.year).add('-').add_number(time.month, 2).add('-').add_number(time.day, 2);
  return add(' ').add_number(time.hour, 2).add(':').add_number(time.minute, 2);
}

}  // namespace fpdrv::printer
