/*
 * Copies, appends, filters, upper-cases, pads and reshapes texts in place, keeping no state
 * between calls. Copying and appending both end in copy_bounded, which reserves the byte for the
 * terminator. Appending, padding and name shaping first look for the terminator within the span
 * and give up when there is none. The overloads that take the allowed characters as text build a
 * CharSet and hand over to the CharSet overloads, so a caller with many texts can build the set
 * once.
 */
#include "driver/encoding/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace fpdrv {
namespace {

// Where char is signed, a byte such as 0xA5 is negative and would never equal the table value
// 0xA5.
constexpr std::uint8_t byte_of(char c) {
  return static_cast<std::uint8_t>(c);
}

// The default set is built by one rule; check the literal against it.
consteval bool default_allowed_chars_follow_the_rule() {
  std::size_t pos = 0;
  for (int c = 0x20; c <= 0x7E; ++c) {
    if (c == '\\') continue;
    if (byte_of(kDefaultAllowedChars[pos++]) != c) return false;
  }
  for (std::uint8_t c : polish_lower) {
    if (byte_of(kDefaultAllowedChars[pos++]) != c) return false;
  }
  for (std::uint8_t c : polish_upper) {
    if (byte_of(kDefaultAllowedChars[pos++]) != c) return false;
  }
  // 95 printable characters less the backslash, plus 9 and 9 Polish letters, make 112.
  return pos == kDefaultAllowedCharsLength && kDefaultAllowedChars[pos] == '\0';
}
static_assert(default_allowed_chars_follow_the_rule());

// Position of the terminator inside the buffer, or -1 when the buffer holds none.
std::ptrdiff_t terminator_position(std::span<const char> buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), '\0');
  return end == buffer.end() ? -1 : end - buffer.begin();
}

// Copies at most limit characters of src to dst[0..] and terminates; dst is not empty.
void copy_bounded(std::span<char> dst, const char* src, std::size_t limit) {
  // Callers rule out an empty dst first, since size() - 1 would wrap to a huge limit.
  limit = std::min(limit, dst.size() - 1);
  std::size_t i = 0;
  for (; i < limit && src[i] != '\0'; ++i) dst[i] = src[i];
  dst[i] = '\0';
}

constexpr CharSet kNameChars = CharSet::of({name_chars, sizeof(name_chars) - 1});

bool is_significant(char c) {
  return kNameChars.has(c);
}

}  // namespace

std::int16_t txt_length(const char* text) {
  if (text == nullptr) return 0;
  // The cap keeps the 16-bit counter from overflowing on longer texts.
  constexpr std::int16_t kMax = std::numeric_limits<std::int16_t>::max();
  std::int16_t length = 0;
  while (length < kMax && text[length] != '\0') ++length;
  return length;
}

void txt_copy(std::span<char> dst, const char* src) {
  if (dst.empty() || src == nullptr) return;
  copy_bounded(dst, src, dst.size());
}

void txt_copy_n(std::span<char> dst, const char* src, std::int16_t n) {
  if (dst.empty() || src == nullptr) return;
  // A negative n cast straight to size_t would become a huge limit.
  copy_bounded(dst, src, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void txt_append(std::span<char> dst, const char* src) {
  if (src == nullptr) return;
  const std::ptrdiff_t end = terminator_position(dst);
  if (end < 0) return;
  // The subspan starts at the old terminator, which the first appended character overwrites. With
  // "abc" in 10 bytes, 7 remain, so 6 characters fit.
  copy_bounded(dst.subspan(static_cast<std::size_t>(end)), src, dst.size());
}

bool txt_has_char(const char* set, char c) {
  if (set == nullptr || c == '\0') return false;
  for (; *set != '\0'; ++set) {
    if (byte_of(*set) == byte_of(c)) return true;
  }
  return false;
}

bool txt_is_blank(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text) {
    if (*text != ' ') return false;
  }
  return true;
}

void txt_filter_allowed(char* text, const char* allowed_chars) {
  if (text == nullptr || *text == '\0') return;
  txt_filter_allowed(text, CharSet(allowed_chars));
}

void txt_filter_allowed(char* text, const CharSet& allowed) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    if (!allowed.has(*text)) *text = ' ';
  }
}

void txt_copy_allowed(std::span<char> dst, const char* src, std::int16_t n,
                      const char* allowed_chars) {
  if (dst.empty() || src == nullptr) return;
  txt_copy_allowed(dst, src, n, CharSet(allowed_chars));
}

void txt_copy_allowed(std::span<char> dst, const char* src, std::int16_t n,
                      const CharSet& allowed) {
  // Without this check a null src would leave dst uncopied, and the filter would then run over its
  // old contents.
  if (dst.empty() || src == nullptr) return;
  txt_copy_n(dst, src, n);
  txt_filter_allowed(dst.data(), allowed);
}

void txt_to_upper(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    const std::uint8_t c = byte_of(*text);
    if (c >= 'a' && c <= 'z') {
      *text = static_cast<char>(c - ('a' - 'A'));
      continue;
    }
    // The index found in one table selects the capital in the other: 0x86 is entry 1 and becomes
    // 0x8F.
    const auto* lower = std::find(polish_lower.begin(), polish_lower.end(), c);
    if (lower != polish_lower.end()) {
      *text =
          static_cast<char>(polish_upper[static_cast<std::size_t>(lower - polish_lower.begin())]);
    }
  }
}

void txt_pad(std::span<char> text, std::int16_t width, PadMode mode) {
  if (mode != PadMode::align_right && mode != PadMode::align_left) return;
  const std::ptrdiff_t len = terminator_position(text);
  if (len < 0) return;
  // The widest text the buffer holds, with its terminator.
  const std::ptrdiff_t w = std::min<std::ptrdiff_t>(width, std::ssize(text) - 1);
  // Also covers a zero or negative width.
  if (len >= w) return;
  const std::ptrdiff_t shift = w - len;
  if (mode == PadMode::align_right) {
    // The ranges can overlap, so the copy runs from the end; len + 1 takes the terminator along.
    // "abc" at width 5 moves by 2.
    std::copy_backward(text.begin(), text.begin() + len + 1, text.begin() + w + 1);
    std::fill(text.begin(), text.begin() + shift, ' ');
  } else {
    std::fill(text.begin() + len, text.begin() + w, ' ');
    text[static_cast<std::size_t>(w)] = '\0';
  }
}

void txt_fix_item_name(std::span<char> name, const char* allowed_chars) {
  txt_fix_item_name(name, CharSet(allowed_chars));
}

void txt_fix_item_name(std::span<char> name, const CharSet& allowed) {
  std::ptrdiff_t len = terminator_position(name);
  if (len < 0) return;
  txt_filter_allowed(name.data(), allowed);

  // Captures len by reference, so each call counts the name at its current length.
  const auto count_significant = [&] {
    return std::count_if(name.begin(), name.begin() + len, is_significant);
  };
  std::ptrdiff_t significant = count_significant();
  if (significant >= kItemNameMinSignificant && len <= kItemNameMaxLength) return;

  // Longest name the buffer holds with its terminator.
  const std::ptrdiff_t max_len = std::min<std::ptrdiff_t>(kItemNameMaxLength, std::ssize(name) - 1);
  const auto append_filler = [&] {
    name[static_cast<std::size_t>(len)] = kItemNameFiller;
    name[static_cast<std::size_t>(++len)] = '\0';
  };

  // The cut can remove significant characters, hence the recount below.
  if (len > kItemNameMaxLength) {
    len = kItemNameMaxLength;
    name[static_cast<std::size_t>(len)] = '\0';
  }
  while (len < kItemNameMinSignificant && len < max_len) append_filler();

  significant = count_significant();
  // Fill at the end while there is room, then turn the first characters that are not
  // significant into full stops (which are).
  std::ptrdiff_t next_insignificant = 0;
  // "A & B" has 2 significant characters, and 7 once filled to 10 characters; three more full
  // stops end it at 13.
  while (significant < kItemNameMinSignificant) {
    if (len < max_len) {
      append_filler();
    } else {
      // The index never moves back: everything before it is already significant, including
      // characters replaced in earlier rounds.
      while (next_insignificant < len &&
             is_significant(name[static_cast<std::size_t>(next_insignificant)])) {
        ++next_insignificant;
      }
      if (next_insignificant == len) return;  // only a buffer below 11 bytes gets here
      name[static_cast<std::size_t>(next_insignificant)] = kItemNameFiller;
    }
    // Either branch adds exactly one significant character, so no recount is needed.
    ++significant;
  }
}

}  // namespace fpdrv
