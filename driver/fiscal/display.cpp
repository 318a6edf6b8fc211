#include "driver/fiscal/display.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "driver/common/host_text.h"
#include "driver/encoding/number.h"
#include "driver/encoding/text.h"
#include "driver/fiscal/parameters.h"
#include "driver/link/settle.h"
#include "driver/link/transport.h"

namespace fpdrv {

namespace {

// Values of DriverState::display_type.
constexpr std::uint8_t kDisplayNine = 1;
constexpr std::uint8_t kDisplayNinePlus = 2;
constexpr std::uint8_t kDisplayTwoByTwenty = 3;

// Control bytes the displays interpret.
constexpr char CR = 0x0D;
constexpr char SO = 0x0E;
constexpr char DC2 = 0x12;
constexpr char VT = 0x0B;
constexpr char LF = 0x0A;
constexpr char FF = 0x0C;

// clang-format off
// What a seven-segment display can show: no K, M, V, W, X and no capital S-acute.
constexpr char kSevenSegmentSet[] =
    " 1234567890-=_,."
    "A\xA4" "BC\x8F" "DE\xA8" "FGHIJL\x9D" "N\xE3" "O\xE0" "PQRSTUYZ\x8D" "\xBD"
    "a\xA5" "bc\x86" "de\xA9" "fghijl\x88" "n\xE4" "o\xA2" "pqrs\x98" "tuyz\xAB" "\xBE";
static_assert(sizeof(kSevenSegmentSet) - 1 == 75);

// What the 2x20 display can show: its control bytes 0x01 to 0x09 and 0xFF, then
// printable characters without X and capital S-acute.
constexpr char kAlphanumericSet[] =
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\xFF"
    " !\"#$%&'()*+,-:./1234567890-=_,."
    "A\xA4" "BC\x8F" "DE\xA8" "FGHIJKL\x9D" "MN\xE3" "O\xE0" "PQRSTUVWYZ\x8D" "\xBD"
    "a\xA5" "bc\x86" "de\xA9" "fghijkl\x88" "mn\xE4" "o\xA2" "pqrs\x98" "tuvwyz\xAB" "\xBE";
// clang-format on
static_assert(sizeof(kAlphanumericSet) - 1 == 109);

struct DisplayDescription {
  const char* name;
  std::int16_t width;  // positions; -1 when no type is known
  std::int16_t lines;
  const char* character_set;
  std::int16_t fit_separator_mode;    // used when texts are fitted for output
  std::int16_t build_separator_mode;  // used when the operations build their lines
  CharSet shown;                      // character_set as a table, built at compile time
};

// A row of the table, its character set's table built from the set.
constexpr DisplayDescription describe_display(const char* name, std::int16_t width,
                                              std::int16_t lines, const char* character_set,
                                              std::int16_t fit_mode, std::int16_t build_mode) {
  return {name, width, lines, character_set, fit_mode, build_mode, CharSet::of(character_set)};
}

// Types 1 to 3, then the row for any other value.
constexpr std::array<DisplayDescription, 4> kDisplayTypes{{
    describe_display("FP600 9", 9, 1, kSevenSegmentSet, 0, 0),
    describe_display("FP600 9+", 9, 1, kSevenSegmentSet, 0, 0),
    describe_display("FP600 2*20", 20, 2, kAlphanumericSet, 0, 0),
    describe_display("????", -1, -1, "????", -1, -1),
}};

bool is_known_type(std::uint8_t type) {
  return type >= kDisplayNine && type <= kDisplayTwoByTwenty;
}

const DisplayDescription& describe(std::uint8_t type) {
  return kDisplayTypes[is_known_type(type) ? type - 1U : kDisplayTypes.size() - 1];
}

bool is_seven_segment(std::uint8_t type) {
  return type == kDisplayNine || type == kDisplayNinePlus;
}

bool is_separator(char c) {
  return c == ',' || c == '.';
}

// The longest text show_display_lines takes from each line.
constexpr std::int16_t kShownLength = 32;
// A fitted line holds at most two characters per position (a character and the
// separator sharing it) plus a leading separator: 41 for the widest display, so 64
// bytes never cut one.
constexpr std::size_t kLineSize = 64;
// CR SO DC2 VT, line 1, LF FF, line 2, LF.
constexpr std::size_t kOutputSize = 4 + kLineSize + 2 + kLineSize + 1;
// The longest text copied by the free-text operation.
constexpr std::int16_t kFreeTextLength = 50;
// The longest text copied by the two-amount operation.
constexpr std::int16_t kPairTextLength = 20;

// A text in a fixed buffer of at least one byte, edited at both ends; it stays
// terminated and never grows beyond the buffer (appends and prepends report false
// when it is full). A text without a terminator in the buffer is cut to fit.
class LineEditor {
 public:
  LineEditor(char* text, std::size_t size)
      : text_(text), size_(std::min<std::size_t>(size, std::numeric_limits<std::int16_t>::max())) {
    while (length_ + 1U < size_ && text_[length_] != '\0') ++length_;
    text_[length_] = '\0';
  }
  explicit LineEditor(std::span<char> buffer) : LineEditor(buffer.data(), buffer.size()) {}

  bool empty() const { return length_ == 0; }
  char front() const { return text_[0]; }
  char back() const { return text_[length_ - 1]; }
  std::int16_t positions(std::int16_t mode) const { return display_positions(text_, mode); }

  void remove_last() {
    if (length_ > 0) text_[--length_] = '\0';
  }
  bool append(char c) {
    if (length_ + 1U >= size_) return false;
    text_[length_++] = c;
    text_[length_] = '\0';
    return true;
  }
  void append(const char* text) {
    for (; text != nullptr && *text != '\0'; ++text) {
      if (!append(*text)) return;
    }
  }
  bool prepend(char c) {
    if (length_ + 1U >= size_) return false;
    std::copy_backward(text_, text_ + length_ + 1, text_ + length_ + 2);
    text_[0] = c;
    ++length_;
    return true;
  }
  void replace(char from, char to) { std::replace(text_, text_ + length_, from, to); }
  // Removes characters from the end while the text takes more than width positions.
  void cut_to(std::int16_t width, std::int16_t mode) {
    while (!empty() && positions(mode) > width) remove_last();
  }
  // Appends blanks while the text takes fewer than width positions (a blank is no
  // separator, so each takes one position of its own).
  void pad_to(std::int16_t width, std::int16_t mode) {
    for (std::int16_t p = positions(mode); p < width && append(' '); ++p) {
    }
  }

 private:
  char* text_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// An amount with two decimals, cut to width positions and aligned right in them.
void amount_line(LineEditor& line, std::int32_t amount, std::int16_t width, std::int16_t mode) {
  std::array<char, kFixedNumberTextSize> digits{};
  num_to_text_fixed(amount, 2, digits);
  line.append(digits.data());
  line.cut_to(width, mode);
  for (std::int16_t p = line.positions(mode); p < width && line.prepend(' '); ++p) {
  }
}

// A type-2 display lights an indicator for the kind of output; its failure is not
// judged, the lines that follow are.
void send_indicator(Driver& driver, std::span<const std::uint8_t> indicator) {
  if (driver.state.display_type != kDisplayNinePlus) return;
  fp_print_text(driver, indicator.data(), static_cast<std::uint16_t>(indicator.size()));
}

constexpr std::array<std::uint8_t, 4> kIndicatorItem{VT, '0', VT, '1'};
constexpr std::array<std::uint8_t, 4> kIndicatorTotal{VT, '0', VT, '2'};
constexpr std::array<std::uint8_t, 4> kIndicatorPairs{VT, '0', VT, '3'};
constexpr std::array<std::uint8_t, 2> kIndicatorText{VT, '0'};

// Bytes of one display output, bounded by the buffer.
class Output {
 public:
  void add(char c) {
    if (length_ < bytes_.size()) bytes_[length_++] = static_cast<std::uint8_t>(c);
  }
  void add(const char* text) {
    for (; *text != '\0'; ++text) add(*text);
  }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint16_t length() const { return static_cast<std::uint16_t>(length_); }

 private:
  std::array<std::uint8_t, kOutputSize> bytes_{};
  std::size_t length_ = 0;
};

// Idle guard and all four status bytes; 0, the guard's result, or -2 with
// CFE_PRINTER_LINK.
CfResult read_status_for_flag(Driver& driver, std::int16_t* flag) {
  *flag = 0;
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  if (fp_read_all_status(driver) != CFR_OK) {
    driver.state.last_error = CFE_PRINTER_LINK;
    return CFR_FAILED;
  }
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

}  // namespace

std::int16_t display_positions(const char* text, std::int16_t mode) {
  if (text == nullptr) return 0;
  std::int16_t count = 0;
  bool previous_separator = false;
  for (std::int16_t i = 0; i < std::numeric_limits<std::int16_t>::max() && text[i] != '\0'; ++i) {
    const bool separator = is_separator(text[i]);
    // A separator after a character shares that character's position.
    if (mode != 0 || !separator || previous_separator) ++count;
    previous_separator = separator;
  }
  return count;
}

void fit_display_text(const Driver& driver, char* text, std::int16_t capacity, std::int16_t width) {
  if (text == nullptr || capacity < 1) return;
  const std::uint8_t type = driver.state.display_type;
  const DisplayDescription& display = describe(type);
  const std::int16_t mode = display.fit_separator_mode;
  LineEditor line(text, static_cast<std::size_t>(capacity));

  if (is_seven_segment(type)) {
    // A leading full stop needs a character to sit on; a trailing one is dropped.
    if (!line.empty() && line.front() == '.') {
      if (!line.prepend('_')) {
        line.remove_last();  // a full buffer gives up its last character for it
        line.prepend('_');
      }
    }
    if (!line.empty() && line.back() == '.') line.remove_last();
  }
  line.cut_to(width, mode);
  line.pad_to(width, mode);
  for (char* c = text; *c != '\0'; ++c) {
    if (!display.shown.has(*c)) *c = ' ';
  }
}

CfResult show_display_lines(Driver& driver, const char* line1, const char* line2) {
  const std::uint8_t type = driver.state.display_type;
  const DisplayDescription& display = describe(type);
  std::array<char, kLineSize> first{};
  std::array<char, kLineSize> second{};
  txt_copy_n(first, line1, kShownLength);
  txt_copy_n(second, line2, kShownLength);
  if (is_seven_segment(type)) {
    // The seven-segment digits have a decimal point, no comma.
    LineEditor(first).replace(',', '.');
    LineEditor(second).replace(',', '.');
  }
  fit_display_text(driver, first.data(), static_cast<std::int16_t>(first.size()), display.width);
  fit_display_text(driver, second.data(), static_cast<std::int16_t>(second.size()), display.width);

  driver.state.last_error = CFE_NONE;
  Output output;
  if (is_seven_segment(type)) {
    // One line only: the second one, the amount.
    output.add(second.data());
    output.add(LF);
  } else if (type == kDisplayTwoByTwenty) {
    output.add(CR);
    output.add(SO);
    output.add(DC2);
    output.add(VT);
    output.add(first.data());
    output.add(LF);
    output.add(FF);
    output.add(second.data());
    output.add(LF);
  }
  note_power_loss(driver);  // one seen before this call is not this call's
  // A power failure while the text went out has blanked the display.
  if (fp_print_text(driver, output.data(), output.length()) != CFR_OK || note_power_loss(driver)) {
    driver.state.last_error = CFE_DISPLAY_LINK;
    return CFR_FAILED;
  }
  return CFR_OK;
}

CfResult cf_par_display(Driver& driver, std::int16_t display_number, char* name,
                        std::int16_t* width, std::int16_t* lines, char* character_set,
                        std::int16_t* separator_mode1, std::int16_t* separator_mode2) {
  driver.state.last_error = CFE_NONE;
  if (display_number != 0) return CFR_NOTHING_DONE;
  if (!is_known_type(driver.state.display_type)) {
    driver.state.last_error = CFE_OTHER;
    return CFR_FAILED;
  }
  const DisplayDescription& display = describe(driver.state.display_type);
  txt_copy(std::span<char>(name, kHostTextCapacity), display.name);
  *width = display.width;
  *lines = display.lines;
  txt_copy(std::span<char>(character_set, kHostTextCapacity), display.character_set);
  *separator_mode1 = display.fit_separator_mode;
  *separator_mode2 = display.build_separator_mode;
  return CFR_OK;
}

CfResult cf_def_display(Driver& driver, std::int16_t, std::int16_t) {
  driver.state.last_error = CFE_NONE;
  return CFR_NOTHING_DONE;
}

CfResult cf_reserved_l(Driver& driver) {
  driver.state.last_error = CFE_NONE;
  return CFR_NOTHING_DONE;
}

CfResult cf_display_item(Driver& driver, const char* name, std::int32_t, std::int32_t quantity,
                         std::int32_t amount) {
  const DisplayDescription& display = describe(driver.state.display_type);
  const std::int16_t w = display.width;
  const std::int16_t mode = display.build_separator_mode;

  // At most w characters; none while no type is known (w is -1).
  std::array<char, kLineSize> name_part{};
  txt_copy_allowed(name_part, name, std::max<std::int16_t>(w, 0),
                   driver.state.allowed_chars.data());
  std::array<char, kFixedNumberTextSize> quantity_text{};
  num_to_text_fixed(quantity, 3, quantity_text);
  num_trim_zeros(quantity_text.data());

  std::array<char, kLineSize> first{};
  LineEditor line1(first);
  line1.append(quantity_text.data());
  line1.append('*');
  line1.append(name_part.data());
  line1.cut_to(w, mode);
  line1.pad_to(w, mode);

  std::array<char, kLineSize> second{};
  LineEditor line2(second);
  amount_line(line2, amount, w, mode);

  send_indicator(driver, kIndicatorItem);
  driver.state.last_error = CFE_NONE;
  return show_display_lines(driver, first.data(), second.data());
}

CfResult cf_display_total(Driver& driver, const char* text, std::int32_t amount) {
  const DisplayDescription& display = describe(driver.state.display_type);
  const std::int16_t w = display.width;
  const std::int16_t mode = display.build_separator_mode;

  std::array<char, kLineSize> first{};
  txt_copy_n(first, text, std::max<std::int16_t>(w, 0));
  LineEditor line1(first);
  line1.pad_to(w, mode);

  std::array<char, kLineSize> second{};
  LineEditor line2(second);
  amount_line(line2, amount, w, mode);

  send_indicator(driver, kIndicatorTotal);
  return show_display_lines(driver, first.data(), second.data());
}

CfResult cf_display_pairs(Driver& driver, const char* text1, std::int32_t amount1,
                          const char* text2, std::int32_t amount2) {
  const std::uint8_t type = driver.state.display_type;
  const DisplayDescription& display = describe(type);
  const std::int16_t w = display.width;
  const std::int16_t mode = display.build_separator_mode;

  std::array<char, kLineSize> first{};
  std::array<char, kLineSize> second{};
  // Only the 2x20 display shows the texts; the others show the amounts alone.
  if (type == kDisplayTwoByTwenty) {
    txt_copy_n(first, text1, kPairTextLength);
    txt_copy_n(second, text2, kPairTextLength);
  }
  // Text at the left, amount at the right, at least one blank between them. The amount
  // begins with a digit or a minus, so the positions of the two add up.
  const auto pair_line = [w, mode](std::span<char> buffer, std::int32_t amount) {
    std::array<char, kFixedNumberTextSize> digits{};
    num_to_text_fixed(amount, 2, digits);
    const std::int16_t amount_positions = display_positions(digits.data(), mode);
    LineEditor line(buffer);
    while (!line.empty() && line.positions(mode) + amount_positions > w - 1) line.remove_last();
    while (line.positions(mode) + amount_positions < w && line.append(' ')) {
    }
    line.append(digits.data());
  };
  pair_line(first, amount1);
  pair_line(second, amount2);

  send_indicator(driver, kIndicatorPairs);
  return show_display_lines(driver, first.data(), second.data());
}

CfResult cf_display_text(Driver& driver, const char* line1, const char* line2) {
  std::array<char, kFreeTextLength + 1> first{};
  std::array<char, kFreeTextLength + 1> second{};
  txt_copy_n(first, line1, kFreeTextLength);
  txt_copy_n(second, line2, kFreeTextLength);
  send_indicator(driver, kIndicatorText);
  return show_display_lines(driver, first.data(), second.data());
}

// ---- Status flags ----

CfResult cf_status_a(Driver& driver, std::int16_t* flag) {
  if (const CfResult result = read_status_for_flag(driver, flag); result != CFR_OK) return result;
  *flag = driver.state.status.flag_0_3() ? 1 : 0;
  return CFR_OK;
}

CfResult cf_status_b(Driver& driver, std::int16_t* flag) {
  *flag = 0;
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  *flag = 1;
  return CFR_OK;
}

CfResult cf_status_c(Driver& driver, std::int16_t* flag) {
  *flag = 0;
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  std::int32_t number = -1;
  if (cf_get_last_transaction(driver, &number) != CFR_OK) return CFR_FAILED;
  *flag = number > 0 ? 1 : 0;
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

// Not available with this printer: nothing is read and the flag is 0.
CfResult cf_status_d(Driver& driver, std::int16_t* flag) {
  *flag = 0;
  driver.state.last_error = CFE_NONE;
  return CFR_NOTHING_DONE;
}

CfResult cf_status_e(Driver& driver, std::int16_t* flag) {
  if (const CfResult result = read_status_for_flag(driver, flag); result != CFR_OK) return result;
  const PrinterStatus& status = driver.state.status;
  *flag = status.busy() || status.flag_1_1() ? 1 : 0;
  return CFR_OK;
}

CfResult cf_status_f(Driver& driver, std::int16_t* flag) {
  if (const CfResult result = read_status_for_flag(driver, flag); result != CFR_OK) return result;
  *flag = driver.state.status.paper_out() ? 1 : 0;
  return CFR_OK;
}

}  // namespace fpdrv
