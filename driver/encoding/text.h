// The text toolkit: NUL-terminated code page 852 texts in caller-owned fixed buffers.
//
// Operations that may lengthen a text or write a new one take the whole destination
// buffer as a std::span and never read or write outside it: a result that does not fit
// is cut at the buffer's end (copies, appends) or clamped to it (padding, name shape),
// and a destination that holds no terminator is left alone. Operations that keep the
// length (filtering, upper-casing) work on a char* up to its terminator.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace fpdrv {

// The Polish letters in code page 852; entry i of one table is the partner of entry i of
// the other.
inline constexpr int kPolishLetterCount = 9;
inline constexpr std::array<std::uint8_t, kPolishLetterCount> polish_lower{
    0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE};  // ą ć ę ł ń ó ś ź ż
inline constexpr std::array<std::uint8_t, kPolishLetterCount> polish_upper{
    0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD};  // Ą Ć Ę Ł Ń Ó Ś Ź Ż

// The characters the printer accepts in printed texts: printable ASCII without the
// backslash, then the Polish lower-case and upper-case letters. The session start copies
// it into the driver's allowed_chars.
inline constexpr char kDefaultAllowedChars[] =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE"
    "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD";
inline constexpr std::int16_t kDefaultAllowedCharsLength = 112;
static_assert(sizeof(kDefaultAllowedChars) == kDefaultAllowedCharsLength + 1);

// The characters that count as significant in a goods name: letters (Polish ones in
// alphabetical position), digits, comma and full stop.
// clang-format off
inline constexpr char name_chars[] =
    "a\xA5" "bc\x86" "de\xA9" "fghijkl\x88" "mn\xE4" "o\xA2" "pqrs\x98" "tuvwxyz\xAB\xBE"
    "A\xA4" "BC\x8F" "DE\xA8" "FGHIJKL\x9D" "MN\xE3" "O\xE0" "PQRS\x97" "TUVWXYZ\x8D\xBD"
    "0123456789,.";
// clang-format on
static_assert(sizeof(name_chars) == 82 + 1);

// Goods names on a receipt line: at most 28 characters, at least 10 of them significant.
inline constexpr std::int16_t kItemNameMaxLength = 28;
inline constexpr std::int16_t kItemNameMinSignificant = 10;
inline constexpr char kItemNameFiller = '.';

// A set of bytes as a 256-entry table, so membership is one lookup rather than a scan
// of the set's text.
class CharSet {
 public:
  constexpr CharSet() = default;
  // The bytes of a NUL-terminated text; none for a null text. The terminator is not a
  // member.
  constexpr explicit CharSet(const char* members) {
    if (members == nullptr) return;
    for (; *members != '\0'; ++members) member_[static_cast<std::uint8_t>(*members)] = true;
  }
  // The bytes of a text given with its length (any byte but NUL), for constant sets.
  static constexpr CharSet of(std::string_view members) {
    CharSet set;
    for (const char c : members) {
      if (c != '\0') set.member_[static_cast<std::uint8_t>(c)] = true;
    }
    return set;
  }
  constexpr bool has(char c) const { return member_[static_cast<std::uint8_t>(c)]; }

 private:
  std::array<bool, 256> member_{};
};

enum class PadMode : std::int16_t {
  align_right = 0,  // spaces in front
  align_left = 1,   // spaces after
};

// Bytes before the terminator; 0 for a null text, at most 32767.
std::int16_t txt_length(const char* text);

// Copies src into dst, cut to what dst holds; dst is always terminated. A null src
// writes nothing.
void txt_copy(std::span<char> dst, const char* src);

// Copies at most n characters of src into dst (fewer when dst is smaller) and always
// terminates dst. A null src writes nothing; n of 0 or less gives the empty text.
void txt_copy_n(std::span<char> dst, const char* src, std::int16_t n);

// Appends src to the text in dst, as far as dst has room.
void txt_append(std::span<char> dst, const char* src);

// Whether byte c occurs in the text set (the terminator is not part of it).
bool txt_has_char(const char* set, char c);

// Whether the text is empty or holds spaces only.
bool txt_is_blank(const char* text);

// Every character not in allowed_chars becomes a space; the length stays.
void txt_filter_allowed(char* text, const char* allowed_chars);
void txt_filter_allowed(char* text, const CharSet& allowed);

// Copies at most n characters of src into dst, terminates it and filters it. When dst
// is empty (absent) or src is null nothing is written.
void txt_copy_allowed(std::span<char> dst, const char* src, std::int16_t n,
                      const char* allowed_chars);
void txt_copy_allowed(std::span<char> dst, const char* src, std::int16_t n, const CharSet& allowed);

// a..z and the Polish lower-case letters to their capitals; all else unchanged.
void txt_to_upper(char* text);

// Pads the text with spaces to width characters, in front (align_right) or after
// (align_left). A text of width characters or more, or another mode, is left unchanged;
// a width beyond the buffer is clamped to the buffer.
void txt_pad(std::span<char> text, std::int16_t width, PadMode mode);

// Filters a goods name and brings it into the receipt-line shape: 10 to 28 characters,
// at least 10 significant, filled with full stops. A buffer of 29 bytes or more always
// reaches the shape; a smaller one is filled as far as it goes.
void txt_fix_item_name(std::span<char> name, const char* allowed_chars);
void txt_fix_item_name(std::span<char> name, const CharSet& allowed);

}  // namespace fpdrv
