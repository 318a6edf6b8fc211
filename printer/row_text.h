// A row of a printout being composed, in place: at most a line's width is kept, as the
// roll prints no more of a line, so composing a row allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "printer/calendar.h"
#include "printer/paper_roll.h"

namespace fpdrv::printer {

class RowText {
 public:
  static constexpr std::size_t kCapacity = PaperRoll::kWidth;

  RowText& add(std::string_view text) {
    const std::size_t taken = text.size() < kCapacity - size_ ? text.size() : kCapacity - size_;
    std::copy_n(text.data(), taken, chars_.data() + size_);
    size_ += taken;
    return *this;
  }
  RowText& add(char c) {
    if (size_ < kCapacity) chars_[size_++] = c;
    return *this;
  }
  // In decimal, a minus sign first when negative; zeros in front up to min_digits digits.
  RowText& add_number(std::int64_t value, std::size_t min_digits = 1);
  // Hundredths as "1234,56" (no grouping), with a minus sign when negative.
  RowText& add_amount(std::int64_t hundredths);
  // Quantity digits with their decimal places: 15 and 1 give "1,5".
  RowText& add_quantity(std::int64_t digits, int decimals);
  // "A" to "E" for rate index 1 to 5; any other index as its number.
  RowText& add_rate_letter(int rate_index);
  // The clock as printed: "2025-01-01 12:00".
  RowText& add_clock(const DateTime& time);

  void clear() { size_ = 0; }
  std::string_view view() const { return {chars_.data(), size_}; }
  std::string str() const { return std::string(view()); }

 private:
  std::array<char, kCapacity> chars_{};
  std::size_t size_ = 0;
};

}  // namespace fpdrv::printer
