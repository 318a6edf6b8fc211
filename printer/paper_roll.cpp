#include "printer/paper_roll.h"

#include <algorithm>

#include "printer/row_text.h"

namespace fpdrv::printer {

PaperRoll::PaperRoll(std::size_t kept_bytes)
    : kept_bytes_(kept_bytes < kWidth + 1 ? kWidth + 1 : kept_bytes) {
  // Printing trims the text once it reaches twice the kept bytes, a line past that at
  // most; paper coming back adds what was held (at most the kept bytes and a line).
  constexpr std::size_t kLine = kWidth + 1;
  text_.reserve(3 * kept_bytes_ + 2 * kLine);
  held_.reserve(kept_bytes_ + kLine);
  // A cut follows a document's closing rule, a full line: one per line kept, and one more.
  cuts_.reserve((text_.capacity() + held_.capacity()) / kLine + 1);
}

void PaperRoll::line(std::string_view text) {
  std::string& printed = paper_ ? text_ : held_;
  printed += text.substr(0, kWidth);
  printed += '\n';
  if (paper_) {
    ++printed_lines_;
    keep_newest();
  } else {
    ++held_lines_;
    if (held_.size() > kept_bytes_) {
      held_.erase(0, held_.find('\n') + 1);
      ++held_forgotten_;
    }
  }
}

void PaperRoll::cut() {
  // Cut after the held lines too: they come out before anything printed later.
  const std::size_t at = printed_lines_ + held_lines_;
  if (cuts_.empty() || cuts_.back() != at) cuts_.push_back(at);
}

void PaperRoll::set_paper(bool present) {
  paper_ = present;
  if (!paper_ || held_.empty()) return;
  // Lines the hold could not keep count as forgotten when the rest comes out.
  forgotten_lines_ += held_forgotten_;
  forgotten_untaken_ += held_forgotten_;
  held_forgotten_ = 0;
  text_ += held_;
  held_.clear();
  printed_lines_ += held_lines_;
  held_lines_ = 0;
  keep_newest();
}

void PaperRoll::keep_newest() {
  if (text_.size() < 2 * kept_bytes_) return;
  // Whole lines go, as many as leave the newest kept_bytes_ or a little more.
  const std::size_t last_gone = text_.rfind('\n', text_.size() - kept_bytes_ - 1);
  if (last_gone == std::string::npos) return;
  const std::size_t cut = last_gone + 1;
  const auto gone_lines = static_cast<std::size_t>(
      std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(cut), '\n'));
  if (taken_ < cut) {
    forgotten_untaken_ += static_cast<std::size_t>(
        std::count(text_.begin() + static_cast<std::ptrdiff_t>(taken_),
                   text_.begin() + static_cast<std::ptrdiff_t>(cut), '\n'));
  }
  taken_ = taken_ > cut ? taken_ - cut : 0;
  forgotten_lines_ += gone_lines;
  text_.erase(0, cut);
  std::erase_if(cuts_, [this](std::size_t at) { return at <= forgotten_lines_; });
}

void PaperRoll::pair(std::string_view left, std::string_view right) {
  right = right.substr(0, kWidth);
  const std::size_t room = kWidth - right.size();
  left = left.substr(0, room > 0 ? room - 1 : 0);
  char* const gap = std::copy(left.begin(), left.end(), row_.data());
  std::copy(right.begin(), right.end(), std::fill_n(gap, room - left.size(), ' '));
  line({row_.data(), kWidth});
}

void PaperRoll::centred(std::string_view text) {
  text = text.substr(0, kWidth);
  char* const start = std::fill_n(row_.data(), (kWidth - text.size()) / 2, ' ');
  const char* const end = std::copy(text.begin(), text.end(), start);
  line({row_.data(), static_cast<std::size_t>(end - row_.data())});
}

void PaperRoll::rule(char c) {
  row_.fill(c);
  line({row_.data(), kWidth});
}

std::string PaperRoll::take() {
  std::string fresh;
  if (forgotten_untaken_ > 0) {
    fresh = "(" + std::to_string(forgotten_untaken_) + " older lines forgotten)\n";
    forgotten_untaken_ = 0;
  }
  fresh += std::string_view(text_).substr(taken_);
  taken_ = text_.size();
  return fresh;
}

std::string format_amount(std::int64_t hundredths) {
  return RowText().add_amount(hundredths).str();
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_right(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace fpdrv::printer
