#include "printer/row_text.h"

#include <algorithm>

namespace fpdrv::printer {

namespace {

// The magnitude's digits, most significant first, at the end of digits; returns their count.
std::size_t decimal_digits(std::uint64_t magnitude, std::array<char, 20>& digits) {
  std::size_t count = 0;
  do {
    digits[digits.size() - 1 - count] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++count;
  } while (magnitude != 0);
  return count;
}

// Through unsigned arithmetic, so the most negative value is safe too.
std::uint64_t magnitude_of(std::int64_t value) {
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

RowText& RowText::add(std::string_view text) {
  const std::size_t taken = std::min(text.size(), kCapacity - size_);
  std::copy_n(text.data(), taken, chars_.data() + size_);
  size_ += taken;
  return *this;
}

RowText& RowText::add(char c) {
  if (size_ < kCapacity) chars_[size_++] = c;
  return *this;
}

RowText& RowText::add_number(std::int64_t value, std::size_t min_digits) {
  if (value < 0) add('-');
  std::array<char, 20> digits{};
  const std::size_t count = decimal_digits(magnitude_of(value), digits);
  for (std::size_t zeros = count; zeros < min_digits; ++zeros) add('0');
  return add(std::string_view(digits.data() + digits.size() - count, count));
}

RowText& RowText::add_amount(std::int64_t hundredths) {
  const std::uint64_t magnitude = magnitude_of(hundredths);
  if (hundredths < 0) add('-');
  add_number(static_cast<std::int64_t>(magnitude / 100));
  add(',');
  return add_number(static_cast<std::int64_t>(magnitude % 100), 2);
}

RowText& RowText::add_quantity(std::int64_t digits, int decimals) {
  if (digits < 0) add('-');
  std::array<char, 20> buffer{};
  const std::size_t count = decimal_digits(magnitude_of(digits), buffer);
  const std::string_view shown(buffer.data() + buffer.size() - count, count);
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
