// The paper roll: what the printer has printed, 40 columns wide, in code page 852. It
// keeps the newest lines only, so a printer that serves for days holds a bounded text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fpdrv::printer {

class PaperRoll {
 public:
  static constexpr std::size_t kWidth = 40;
  // Text kept: at least this many bytes of the newest whole lines, and fewer than twice
  // as many (the oldest half goes at once, so printing stays cheap).
  static constexpr std::size_t kDefaultKeptBytes = 64 * 1024;

  // Sized up front for the most it keeps, so printing allocates nothing.
  explicit PaperRoll(std::size_t kept_bytes = kDefaultKeptBytes);

  void line(std::string_view text);
  // left at the left margin and right at the right one (one blank at least between).
  void pair(std::string_view left, std::string_view right);
  void centred(std::string_view text);
  void rule(char c);
  // The paper is cut after the last line printed (or held without paper): a document ends.
  void cut();
  // Without paper the printer holds what it was given and prints it once paper is back,
  // as it finishes a receipt it was printing when the roll ran out (at most the kept
  // bytes are held; older held lines count as forgotten).
  void set_paper(bool present);

  // The lines kept, oldest first.
  const std::string& text() const { return text_; }
  // Lines dropped from the front so far.
  std::size_t forgotten_lines() const { return forgotten_lines_; }
  // Lines printed so far, forgotten ones included: the kept lines are those numbered
  // forgotten_lines() to printed_lines() - 1.
  std::size_t printed_lines() const { return printed_lines_; }
  // Where the paper was cut, oldest first, each as the number of lines printed before
  // it; only cuts after a kept line are kept.
  const std::vector<std::size_t>& cuts() const { return cuts_; }
  // What was printed since the last take; lines dropped before they were taken are
  // counted in a line of their own first.
  std::string take();

 private:
  void keep_newest();

  std::size_t kept_bytes_;
  std::string text_;
  std::size_t printed_lines_ = 0;
  std::size_t held_lines_ = 0;
  std::vector<std::size_t> cuts_;
  std::array<char, kWidth> row_{};  // the row being laid out
  std::string held_;                // lines given while there was no paper
  std::size_t held_forgotten_ = 0;  // of them, the oldest the hold could not keep
  bool paper_ = true;
  std::size_t taken_ = 0;
  std::size_t forgotten_lines_ = 0;
  std::size_t forgotten_untaken_ = 0;  // lines dropped before any take showed them
};

// Hundredths as "1234,56" (no grouping), with a minus sign when negative.
std::string format_amount(std::int64_t hundredths);
// Trailing blanks removed.
std::string_view trim_right(std::string_view text);
// Leading and trailing blanks removed.
std::string_view trim(std::string_view text);

}  // namespace fpdrv::printer
