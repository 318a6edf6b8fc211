// The paper roll: what the printer has printed, 40 columns wide, in code page 852.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fpdrv::printer {

class PaperRoll {
 public:
  static constexpr std::size_t kWidth = 40;

  void line(std::string_view text);
  // left at the left margin and right at the right one (one blank at least between).
  void pair(std::string_view left, std::string_view right);
  void centred(std::string_view text);
  void rule(char c);
  // Without paper nothing is printed.
  void set_paper(bool present) { paper_ = present; }

  const std::string& text() const { return text_; }
  // What was printed since the last take.
  std::string take();

 private:
  std::string text_;
  bool paper_ = true;
  std::size_t taken_ = 0;
};

// Hundredths as "1234,56" (no grouping), with a minus sign when negative.
std::string format_amount(std::int64_t hundredths);
// Quantity digits with their decimal places: 15 and 1 give "1,5".
std::string format_quantity(std::int64_t digits, int decimals);
// Trailing blanks removed.
std::string_view trim_right(std::string_view text);
// Leading and trailing blanks removed.
std::string_view trim(std::string_view text);

}  // namespace fpdrv::printer
