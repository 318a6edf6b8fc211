// Pictures of what the printer shows, as a till developer sees them on the device: the
// paper roll as thermal paper, cut after each document, and the customer display. They
// are SVG (and the roll also a small HTML page around it), so that a bug report or a web
// page carries the receipt as it looked. Texts in the pictures are UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "printer/customer_display.h"
#include "printer/paper_roll.h"

namespace fpdrv::printer {

struct RollPicture {
  std::vector<std::string> lines;  // UTF-8, at most PaperRoll::kWidth characters each
  // The paper is cut after the first cuts[i] lines (ascending; 0 and lines.size() allowed).
  std::vector<std::size_t> cuts;
};

// The lines the roll keeps, with its cuts among them.
RollPicture roll_picture(const PaperRoll& roll);

std::string roll_svg(const RollPicture& roll);
// A page holding the roll's SVG, for a browser.
std::string roll_html(const RollPicture& roll);

struct DisplayPicture {
  DisplayKind kind = DisplayKind::two_by_twenty;
  std::array<std::string, 2> lines;  // UTF-8, as CustomerDisplay::lines() gives them
  std::uint8_t indicators = 0;       // the 9+ display's lit indicators, bit 0 for the first
};

// The 2x20 character display, or the 9-position seven-segment display (with its three
// indicators for kind 2).
std::string display_svg(const DisplayPicture& display);

// Text for XML: & < > " escaped, and control characters (which XML cannot carry) as
// U+FFFD. Appended to out.
void append_xml_escaped(std::string& out, std::string_view utf8);

}  // namespace fpdrv::printer
