/*
 * Turns a byte stream into the picture a customer display shows. feed() hands each byte to one of
 * two decoders by display kind: one writes cells at a cursor over two rows, the other grows a
 * single string. Both let a separator share the position of the character before it, and lines()
 * joins or pads the result on request.
 */
#include "printer/customer_display.h"

namespace fpdrv::printer {

namespace {

constexpr int kWideColumns = 20;
constexpr int kNarrowPositions = 9;

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kVt = 0x0B;
constexpr std::uint8_t kFf = 0x0C;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kSo = 0x0E;
constexpr std::uint8_t kDc2 = 0x12;

bool is_separator(char c) {
  return c == '.' || c == ',';
}

// Bytes below 0x20 that the 2x20 display shows as characters of its own set.
bool is_glyph_control(std::uint8_t byte) {
  return byte >= 0x01 && byte <= 0x09;
}

}  // namespace

// A separator is free only right after a non-separator: "12.50" takes 4 positions, "1..2" takes 3
// and ".5" takes 2.
int display_positions(const std::string& text) {
  int positions = 0;
  bool previous_separator = false;
  bool first = true;
  for (char c : text) {
    const bool separator = is_separator(c);
    if (!(separator && !previous_separator && !first)) ++positions;
    previous_separator = separator;
    first = false;
  }
  return positions;
}

CustomerDisplay::CustomerDisplay(DisplayKind kind) : kind_(kind) {
  blank();
}

void CustomerDisplay::set_kind(DisplayKind kind) {
  kind_ = kind;
  // blank() leaves the indicators alone, so a change of kind has to reset them here, along with a
  // half-received indicator code.
  indicators_ = 0;
  indicator_next_ = false;
  blank();
}

void CustomerDisplay::blank() {
  // Cells hold a space rather than an empty string because lines() joins them without padding, and
  // an empty cell would shift the text left.
  for (auto& row : rows_) row.fill(" ");
  cell_takes_separator_ = false;
  row_ = 0;
  column_ = 0;
  line_.clear();
  line_ended_ = false;
}

void CustomerDisplay::feed(std::uint8_t byte) {
  if (kind_ == DisplayKind::two_by_twenty) {
    feed_two_lines(byte);
  } else {
    feed_one_line(byte);
  }
}

void CustomerDisplay::feed_two_lines(std::uint8_t byte) {
  const bool separator = byte == '.' || byte == ',';
  if (separator && cell_takes_separator_ && column_ > 0) {
    rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_ - 1)] +=
        static_cast<char>(byte);
    cell_takes_separator_ = false;
    return;
  }
  // Cleared before the early returns below, so a separator after a cursor move or after a
  // character beyond column 20 cannot join an older cell.
  cell_takes_separator_ = false;
  switch (byte) {
    case kCr:
      column_ = 0;
      return;
    case kLf:
      row_ = 1;
      column_ = 0;
      return;
    case kVt:
      row_ = 0;
      column_ = 0;
      return;
    case kFf:
      row_ = 1;
      column_ = 0;
      return;
    case kDc2:
      blank();
      return;
    case kSo:
      return;
    default:
      break;
  }
  if (byte < 0x20 && !is_glyph_control(byte)) return;
  if (column_ >= kWideColumns) return;
  rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] =
      std::string(1, static_cast<char>(byte));
  ++column_;
  cell_takes_separator_ = !separator;
}

void CustomerDisplay::feed_one_line(std::uint8_t byte) {
  // The byte after VT is consumed whatever it is, even on the display without indicators, so the
  // code does not appear as text.
  if (indicator_next_) {
    indicator_next_ = false;
    if (kind_ != DisplayKind::nine_plus) return;
    if (byte == '0') {
      indicators_ = 0;
    } else if (byte >= '1' && byte <= '3') {
      // Codes add up: "1" then "3" gives 1 | 4 = 5.
      indicators_ = static_cast<std::uint8_t>(indicators_ | (1u << (byte - '1')));
    }
    return;
  }
  switch (byte) {
    case kCr:
    case kLf:
    case kFf:
      line_ended_ = true;
      return;
    case kDc2:
      line_.clear();
      line_ended_ = false;
      return;
    case kVt:
      indicator_next_ = true;
      return;
    case kSo:
      return;
    default:
      break;
  }
  if (byte < 0x20) return;
  if (line_ended_) {
    line_.clear();
    line_ended_ = false;
  }
  // With nine digits shown, a tenth is dropped, but a full stop still fits because it shares the
  // ninth position.
  std::string longer = line_ + static_cast<char>(byte);
  if (display_positions(longer) <= kNarrowPositions) line_ = std::move(longer);
}

std::array<std::string, 2> CustomerDisplay::lines() const {
  if (kind_ == DisplayKind::two_by_twenty) {
    std::array<std::string, 2> shown;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      for (const std::string& cell : rows_[row]) shown[row] += cell;
    }
    return shown;
  }
  // Padding counts positions, not bytes: "12.5" takes 3 and gets six blanks.
  std::string shown = line_;
  while (display_positions(shown) < kNarrowPositions) shown += ' ';
  return {shown, std::string()};
}

}  // namespace fpdrv::printer
