#include "printer/pictures.h"

#include <algorithm>
#include <string_view>

#include "codec/cp852.h"

namespace fpdrv::printer {

namespace {

// ---- Roll geometry, in SVG user units (pixels at 100%).
constexpr int kFontSize = 14;
constexpr double kCharWidth = 8.4;  // a monospace font's advance at kFontSize
constexpr int kLineHeight = 18;
constexpr int kPaperPad = 14;   // paper margin around the text
constexpr int kCutGap = 16;     // between the pieces of a cut roll
constexpr int kRollMargin = 8;  // around the paper
constexpr int kTearDepth = 4;   // the teeth of a torn edge

constexpr std::string_view kPaperColour = "#fbfaf4";
constexpr std::string_view kInkColour = "#2a2b38";

// The UTF-8 characters of a text, each as its own string.
std::vector<std::string_view> characters(std::string_view utf8) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, utf8.size() - i);
    out.push_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

void append_number(std::string& out, double value) {
  const long long scaled = static_cast<long long>(value * 10 + (value < 0 ? -0.5 : 0.5));
  out += std::to_string(scaled / 10);
  if (scaled % 10 != 0) {
    out += '.';
    out += std::to_string((scaled < 0 ? -scaled : scaled) % 10);
  }
}

std::string number(double value) {
  std::string text;
  append_number(text, value);
  return text;
}

// A torn edge from x0 towards x1 (either way) at y, its teeth pointing down (+1) or up (-1).
std::string torn_edge(double x0, double x1, double y, int direction) {
  std::string points;
  const double step = x1 > x0 ? kTearDepth : -kTearDepth;
  const int teeth = static_cast<int>((x1 > x0 ? x1 - x0 : x0 - x1) / kTearDepth);
  for (int i = 0; i <= teeth; ++i) {
    append_number(points, x0 + i * step);
    points += ',';
    append_number(points, y + (i % 2 == 1 ? direction * kTearDepth : 0));
    points += ' ';
  }
  append_number(points, x1);
  points += ',';
  append_number(points, y);
  points += ' ';
  return points;
}

bool is_separator(std::string_view c) {
  return c == "." || c == ",";
}

// Display cells: a full stop or comma after a character that is not one shares its cell.
struct Cell {
  std::string_view glyph;
  std::string_view separator;
};

std::vector<Cell> cells(std::string_view utf8) {
  std::vector<Cell> out;
  bool previous_separator = false;
  for (std::string_view c : characters(utf8)) {
    const bool separator = is_separator(c);
    if (separator && !previous_separator && !out.empty() && out.back().separator.empty()) {
      out.back().separator = c;
    } else {
      out.push_back({c, {}});
    }
    previous_separator = separator;
  }
  return out;
}

// Seven segments, bit 0 for a (top) to bit 6 for g (middle).
struct SegmentGlyph {
  char c;
  std::uint8_t segments;
};
constexpr SegmentGlyph kSegmentGlyphs[] = {
    {'0', 0x3F}, {'1', 0x06}, {'2', 0x5B}, {'3', 0x4F}, {'4', 0x66}, {'5', 0x6D}, {'6', 0x7D},
    {'7', 0x07}, {'8', 0x7F}, {'9', 0x6F}, {'-', 0x40}, {'_', 0x08}, {'=', 0x48}, {'A', 0x77},
    {'B', 0x7C}, {'C', 0x39}, {'D', 0x5E}, {'E', 0x79}, {'F', 0x71}, {'G', 0x3D}, {'H', 0x76},
    {'I', 0x06}, {'J', 0x1E}, {'L', 0x38}, {'N', 0x54}, {'O', 0x3F}, {'P', 0x73}, {'R', 0x50},
    {'S', 0x6D}, {'T', 0x78}, {'U', 0x3E}, {'Y', 0x6E}, {'Z', 0x5B},
};

std::uint8_t segments_of(std::string_view c) {
  if (c.size() != 1) return 0;
  const char upper = c[0] >= 'a' && c[0] <= 'z' ? static_cast<char>(c[0] - 'a' + 'A') : c[0];
  for (const SegmentGlyph& glyph : kSegmentGlyphs) {
    if (glyph.c == upper) return glyph.segments;
  }
  return 0;
}

void append_svg_start(std::string& svg, double width, double height, std::string_view title) {
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
  svg += "<title>";
  append_xml_escaped(svg, title);
  svg += "</title>\n";
}

}  // namespace

void append_xml_escaped(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
}

RollPicture roll_picture(const PaperRoll& roll) {
  RollPicture picture;
  const std::string& text = roll.text();
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    picture.lines.push_back(
        codec::cp852_to_utf8(std::string_view(text).substr(start, stop - start)));
    start = stop + 1;
  }
  const std::size_t first = roll.forgotten_lines();
  for (std::size_t cut : roll.cuts()) {
    if (cut > first && cut - first <= picture.lines.size()) picture.cuts.push_back(cut - first);
  }
  return picture;
}

std::string roll_svg(const RollPicture& roll) {
  // The pieces of paper between the cuts; the last one is still on the roll.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t begin = 0;
  for (std::size_t cut : roll.cuts) {
    if (cut <= begin || cut > roll.lines.size()) continue;
    pieces.emplace_back(begin, cut);
    begin = cut;
  }
  if (begin < roll.lines.size() || pieces.empty()) pieces.emplace_back(begin, roll.lines.size());

  const double paper_width = PaperRoll::kWidth * kCharWidth + 2 * kPaperPad;
  const double width = paper_width + 2 * kRollMargin;
  double height = 2 * kRollMargin;
  for (const auto& [from, to] : pieces) {
    height += static_cast<double>(to - from) * kLineHeight + 2 * kPaperPad;
  }
  height += static_cast<double>(pieces.size() - 1) * kCutGap;

  std::string svg;
  std::string title = "paper roll";
  for (const std::string& line : roll.lines) title += "\n" + line;
  append_svg_start(svg, width, height, title);
  svg += "<g font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\" font-size=\"" +
         std::to_string(kFontSize) + "\" fill=\"" + std::string(kInkColour) + "\">\n";
  double top = kRollMargin;
  const double left = kRollMargin;
  const double right = left + paper_width;
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    const auto [from, to] = pieces[piece];
    const double bottom = top + static_cast<double>(to - from) * kLineHeight + 2 * kPaperPad;
    const bool cut_above = piece > 0;
    const bool cut_below =
        piece + 1 < pieces.size() ||
        (to > from && std::find(roll.cuts.begin(), roll.cuts.end(), to) != roll.cuts.end());
    // The paper: straight sides, a torn edge where it was cut.
    std::string outline = cut_above ? torn_edge(left, right, top, -1)
                                    : number(left) + "," + number(top) + " " + number(right) + "," +
                                          number(top) + " ";
    outline += cut_below ? torn_edge(right, left, bottom, 1)
                         : number(right) + "," + number(bottom) + " " + number(left) + "," +
                               number(bottom);
    svg += "<polygon class=\"paper\" points=\"" + outline + "\" fill=\"" +
           std::string(kPaperColour) + "\" stroke=\"#d8d5c8\" stroke-width=\"1\"/>\n";
    for (std::size_t i = from; i < to; ++i) {
      const double baseline = top + kPaperPad + static_cast<double>(i - from + 1) * kLineHeight - 4;
      svg += "<text x=\"" + number(left + kPaperPad) + "\" y=\"" + number(baseline) +
             "\" xml:space=\"preserve\">";
      append_xml_escaped(svg, roll.lines[i]);
      svg += "</text>\n";
    }
    top = bottom + kCutGap;
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

std::string roll_html(const RollPicture& roll) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>paper roll</title></head>\n"
         "<body style=\"background:#5b5f66;margin:16px\">\n" +
         roll_svg(roll) + "</body></html>\n";
}

std::string display_svg(const DisplayPicture& display) {
  std::string svg;
  const std::string title = display.lines[0] + "\n" + display.lines[1];
  if (display.kind == DisplayKind::two_by_twenty) {
    // A vacuum-fluorescent 2x20 character display.
    constexpr double kCellWidth = 15;
    constexpr double kCellHeight = 24;
    constexpr double kGap = 2;
    constexpr double kPad = 12;
    const double width = 20 * (kCellWidth + kGap) - kGap + 2 * kPad;
    const double height = 2 * (kCellHeight + kGap) - kGap + 2 * kPad;
    append_svg_start(svg, width, height, title);
    svg += "<rect width=\"" + number(width) + "\" height=\"" + number(height) +
           "\" rx=\"6\" fill=\"#0d1512\"/>\n"
           "<g font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\" font-size=\"18\" "
           "fill=\"#5ff5c8\" text-anchor=\"middle\">\n";
    for (std::size_t row = 0; row < 2; ++row) {
      const std::vector<Cell> row_cells = cells(display.lines[row]);
      for (std::size_t column = 0; column < 20; ++column) {
        const double x = kPad + static_cast<double>(column) * (kCellWidth + kGap);
        const double y = kPad + static_cast<double>(row) * (kCellHeight + kGap);
        svg += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
               number(kCellWidth) + "\" height=\"" + number(kCellHeight) +
               "\" fill=\"#14221d\"/>\n";
        if (column >= row_cells.size()) continue;
        const Cell& cell = row_cells[column];
        if (cell.glyph != " ") {
          svg += "<text x=\"" + number(x + kCellWidth / 2) + "\" y=\"" + number(y + 18) +
                 "\" xml:space=\"preserve\">";
          append_xml_escaped(svg, cell.glyph);
          svg += "</text>\n";
        }
        if (!cell.separator.empty()) {
          svg += "<circle cx=\"" + number(x + kCellWidth - 1.5) + "\" cy=\"" +
                 number(y + kCellHeight - 3) + "\" r=\"1.6\"/>\n";
        }
      }
    }
    svg += "</g>\n</svg>\n";
    return svg;
  }
  // Nine seven-segment digits with their decimal points; the 9+ display has three
  // indicators above them.
  constexpr double kDigitWidth = 26;
  constexpr double kDigitHeight = 44;
  constexpr double kPad = 12;
  constexpr double kSegment = 4;  // thickness
  const bool has_indicators = display.kind == DisplayKind::nine_plus;
  const double indicator_row = has_indicators ? 18 : 0;
  const double width = 9 * kDigitWidth + 2 * kPad;
  const double height = kDigitHeight + 2 * kPad + indicator_row;
  append_svg_start(svg, width, height, title);
  svg += "<rect width=\"" + number(width) + "\" height=\"" + number(height) +
         "\" rx=\"6\" fill=\"#120707\"/>\n";
  constexpr std::string_view kLit = "#ff4030";
  constexpr std::string_view kUnlit = "#2e1210";
  if (has_indicators) {
    for (int i = 0; i < 3; ++i) {
      const bool lit = ((display.indicators >> i) & 1) != 0;
      svg += "<rect class=\"indicator\" x=\"" + number(kPad + 4 + i * 3 * kDigitWidth) + "\" y=\"" +
             number(kPad - 4) + "\" width=\"16\" height=\"8\" rx=\"2\" fill=\"" +
             std::string(lit ? kLit : kUnlit) + "\"/>\n";
    }
  }
  // Segment a to g as rectangles within a digit: x, y, width, height.
  const double w = kDigitWidth - 10;
  const double half = (kDigitHeight - kSegment) / 2;
  const double segment_boxes[7][4] = {
      {kSegment, 0, w - 2 * kSegment, kSegment},                   // a
      {w - kSegment, kSegment, kSegment, half - kSegment},         // b
      {w - kSegment, half + kSegment, kSegment, half - kSegment},  // c
      {kSegment, 2 * half, w - 2 * kSegment, kSegment},            // d
      {0, half + kSegment, kSegment, half - kSegment},             // e
      {0, kSegment, kSegment, half - kSegment},                    // f
      {kSegment, half, w - 2 * kSegment, kSegment},                // g
  };
  const std::vector<Cell> digit_cells = cells(display.lines[0]);
  for (std::size_t position = 0; position < 9; ++position) {
    const double x = kPad + 3 + static_cast<double>(position) * kDigitWidth;
    const double y = kPad + indicator_row;
    const Cell* cell = position < digit_cells.size() ? &digit_cells[position] : nullptr;
    const std::uint8_t lit = cell != nullptr ? segments_of(cell->glyph) : 0;
    for (int s = 0; s < 7; ++s) {
      const auto& box = segment_boxes[s];
      svg += "<rect x=\"" + number(x + box[0]) + "\" y=\"" + number(y + box[1]) + "\" width=\"" +
             number(box[2]) + "\" height=\"" + number(box[3]) + "\" rx=\"1\" fill=\"" +
             std::string((lit >> s) & 1 ? kLit : kUnlit) + "\"/>\n";
    }
    const bool point = cell != nullptr && (!cell->separator.empty() || is_separator(cell->glyph));
    svg += "<circle cx=\"" + number(x + w + 3) + "\" cy=\"" + number(y + kDigitHeight - 2) +
           "\" r=\"2.2\" fill=\"" + std::string(point ? kLit : kUnlit) + "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace fpdrv::printer
