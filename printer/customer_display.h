// The customer display carried by the printer. It receives the bytes of the display
// pass-through one at a time and keeps what it shows.
//
// The 2x20 display (kind 3) has a cursor over two lines of 20 positions:
//   CR  column 1 of the current line      LF  column 1 of the next line (stays on line 2)
//   VT  column 1 of line 1 (home)         FF  column 1 of line 2
//   DC2 blank both lines, cursor home     SO  select the display's character set (no effect)
// Characters beyond the 20th position of a line are not shown.
//
// The 9-position displays (kinds 1 and 2) show one line. A full stop or comma after a
// character that is not itself one shares that character's position (a seven-segment
// digit's decimal point). CR, LF and FF end the line: the next character starts a new
// one; DC2 blanks the line at once. VT takes the next byte as an indicator code: "0"
// puts every indicator out, "1" to "3" light indicators 1 to 3 (only kind 2 has them).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fpdrv::printer {

// The values are the display kinds the driver reports: 1 "9", 2 "9+", 3 "2x20".
enum class DisplayKind : std::uint8_t { nine = 1, nine_plus = 2, two_by_twenty = 3 };

class CustomerDisplay {
 public:
  explicit CustomerDisplay(DisplayKind kind = DisplayKind::two_by_twenty);

  // Changing the kind blanks the display.
  void set_kind(DisplayKind kind);
  DisplayKind kind() const { return kind_; }

  void feed(std::uint8_t byte);

  // What the display shows, each line filled with blanks to the display's width; a
  // one-line display gives its line first and an empty second line.
  std::array<std::string, 2> lines() const;

  // Lit indicators of the 9+ display: bit 0 for indicator 1 up to bit 2 for indicator 3.
  std::uint8_t indicators() const { return indicators_; }

 private:
  void feed_two_lines(std::uint8_t byte);
  void feed_one_line(std::uint8_t byte);
  void blank();

  DisplayKind kind_;
  // The 2x20 display's cells, 20 a line. A full stop or comma written right after
  // another character shares that character's cell, as the driver lays texts out.
  std::array<std::array<std::string, 20>, 2> rows_;
  bool cell_takes_separator_ = false;  // the last byte filled a cell with a character
  int row_ = 0;
  int column_ = 0;
  std::string line_;  // the one-line display's text, as written
  bool line_ended_ = false;
  bool indicator_next_ = false;
  std::uint8_t indicators_ = 0;
};

// Display positions a one-line display text takes (separators share a position).
int display_positions(const std::string& text);

}  // namespace fpdrv::printer
