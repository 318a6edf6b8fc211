#include "codec/cp852.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace fpdrv::codec {
namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 0x80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 0x88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 0x90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // 0xA0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // 0xB0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 0xC8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // 0xD0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // 0xE0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // 0xE8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // 0xF8
};

// The Polish letters as code points, each small letter with its capital. Their bytes, and
// so the case tables below, come from the table above.
struct CasePair {
  char16_t lower;
  char16_t upper;
};
constexpr std::array<CasePair, 9> kPolishLetters{{
    {0x0105, 0x0104},  // ą Ą
    {0x0107, 0x0106},  // ć Ć
    {0x0119, 0x0118},  // ę Ę
    {0x0142, 0x0141},  // ł Ł
    {0x0144, 0x0143},  // ń Ń
    {0x00F3, 0x00D3},  // ó Ó
    {0x015B, 0x015A},  // ś Ś
    {0x017A, 0x0179},  // ź Ź
    {0x017C, 0x017B},  // ż Ż
}};

// The upper-half byte of a code point; 0 when the code page lacks it.
constexpr std::uint8_t upper_half_byte(char16_t code_point) {
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  }
  return 0;
}

struct CaseTables {
  std::array<std::uint8_t, 256> upper;
  std::array<std::uint8_t, 256> lower;
};

constexpr CaseTables make_case_tables() {
  CaseTables tables{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    tables.upper[byte] = tables.lower[byte] = static_cast<std::uint8_t>(byte);
  }
  for (std::uint8_t small = 'a'; small <= 'z'; ++small) {
    const auto capital = static_cast<std::uint8_t>(small - 'a' + 'A');
    tables.upper[small] = capital;
    tables.lower[capital] = small;
  }
  for (const CasePair& letter : kPolishLetters) {
    const std::uint8_t small = upper_half_byte(letter.lower);
    const std::uint8_t capital = upper_half_byte(letter.upper);
    tables.upper[small] = capital;
    tables.lower[capital] = small;
  }
  return tables;
}

constexpr CaseTables kCase = make_case_tables();
static_assert(std::all_of(kPolishLetters.begin(), kPolishLetters.end(), [](const CasePair& letter) {
  return upper_half_byte(letter.lower) != 0 && upper_half_byte(letter.upper) != 0;
}));

std::string change_case(std::string_view text, const std::array<std::uint8_t, 256>& table) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(table[static_cast<std::uint8_t>(c)]);
  return result;
}

struct ReverseEntry {
  char16_t code_point;
  std::uint8_t byte;
};

// The upper half sorted by code point, for encoding.
constexpr std::array<ReverseEntry, 128> make_reverse_table() {
  std::array<ReverseEntry, 128> table{};
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    // The index gives the byte back: kUpperHalf[0x25] is 0x0105, so the entry is {0x0105, 0xA5}.
    table[i] = {kUpperHalf[i], static_cast<std::uint8_t>(0x80 + i)};
  }
  // The binary search in code_point_to_cp852 relies on this order.
  std::sort(table.begin(), table.end(), [](const ReverseEntry& a, const ReverseEntry& b) {
    return a.code_point < b.code_point;
  });
  return table;
}

constexpr std::array<ReverseEntry, 128> kReverse = make_reverse_table();

// The UTF-8 form of every byte (at most 3 bytes: the upper half lies below U+10000).
struct Utf8Form {
  // Only the first length entries of bytes belong to the character; the rest are zero padding.
  std::uint8_t length;
  std::array<char, 3> bytes;
};

constexpr std::array<Utf8Form, 256> make_utf8_forms() {
  std::array<Utf8Form, 256> forms{};
  for (std::size_t byte = 0; byte < forms.size(); ++byte) {
    const char32_t cp = byte < 0x80 ? char32_t(byte) : char32_t{kUpperHalf[byte - 0x80]};
    Utf8Form& f = forms[byte];
    if (cp < 0x80) {
      f = {1, {static_cast<char>(cp), 0, 0}};
    } else if (cp < 0x800) {
      f = {2, {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}};
    } else {
      // For example 0x2500 (byte 0xC4) becomes E2 94 80.
      f = {3,
           {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))}};
    }
  }
  return forms;
}

constexpr std::array<Utf8Form, 256> kUtf8Forms = make_utf8_forms();

// The code point must be a valid scalar value, because append_utf8 encodes it unchecked.
std::string describe_code_point(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  std::string text = name;
  // Show the character itself unless it is a control or invisible one.
  if (code_point >= 0xA0 && code_point != 0xAD) {
    text += " '";
    append_utf8(text, code_point);
    text += "'";
  }
  return text;
}

}  // namespace

char32_t cp852_to_code_point(std::uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kUpperHalf[byte - 0x80]};
}

std::optional<std::uint8_t> code_point_to_cp852(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  // The comparison widens the entry rather than narrowing cp: cut to 16 bits, U+10105 would
  // wrongly match 0x0105.
  auto it = std::lower_bound(
      kReverse.begin(), kReverse.end(), code_point,
      [](const ReverseEntry& entry, char32_t cp) { return char32_t{entry.code_point} < cp; });
  // lower_bound gives the first entry not below the code point, which need not be equal: U+20AC
  // lands on 0x2500 and so has no byte. Past 0x25A0 it gives end(), which must be ruled out before
  // the dereference.
  if (it == kReverse.end() || char32_t{it->code_point} != code_point) return std::nullopt;
  return it->byte;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// cp852 must not point into out, since the resize can move that buffer before the input is read.
void append_cp852_as_utf8(std::string_view cp852, std::string& out) {
  // Sized for the longest form, written through a pointer, then cut to what was written.
  const std::size_t start = out.size();
  out.resize(start + cp852.size() * 3);
  char* to = out.data() + start;
  for (char c : cp852) {
    const Utf8Form& form = kUtf8Forms[static_cast<std::uint8_t>(c)];
    // All three bytes are copied whatever the length, which saves a branch; the next form or the
    // final resize removes the surplus. Three bytes of room per input byte keep even the last copy
    // in bounds.
    to[0] = form.bytes[0];
    to[1] = form.bytes[1];
    to[2] = form.bytes[2];
    to += form.length;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string cp852_to_utf8(std::string_view cp852) {
  std::string out;
  append_cp852_as_utf8(cp852, out);
  return out;
}

bool append_utf8_as_cp852(std::string_view utf8, std::string& out, std::string& error) {
  // Every character takes at least one byte of UTF-8 and gives one byte.
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  char* to = out.data() + start;
  // Captures to by reference, so out is cut after the last character converted before the fault.
  const auto fail = [&](std::string why) {
    out.resize(static_cast<std::size_t>(to - out.data()));
    error = std::move(why);
    return false;
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      *to++ = static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;  // the smallest code point of this length (no overlong forms)
    // The lead byte's high bits give the length, its low bits the top of the code point. Stray
    // continuation bytes (0x80 to 0xBF) and 0xF8 and up match no pattern and fail.
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
      minimum = 0x10000;
    } else {
      return fail("malformed UTF-8");
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the
    // input is not read past.
    if (utf8.size() - i < length) {
      return fail("malformed UTF-8");
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        return fail("malformed UTF-8");
      }
      // Each continuation byte adds six bits: C4 85 starts as 4 and becomes (4 << 6) | 5 = 0x105.
      cp = (cp << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below 0x80), values past the Unicode range (F4 90 80
    // 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return fail("malformed UTF-8");
    }
    const auto byte = code_point_to_cp852(cp);
    if (!byte) {
      return fail("character " + describe_code_point(cp) + " is not in code page 852");
    }
    *to++ = static_cast<char>(*byte);
    i += length;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

std::uint8_t cp852_upper(std::uint8_t byte) {
  return kCase.upper[byte];
}
std::uint8_t cp852_lower(std::uint8_t byte) {
  return kCase.lower[byte];
}

std::string cp852_to_upper(std::string_view cp852) {
  return change_case(cp852, kCase.upper);
}
std::string cp852_to_lower(std::string_view cp852) {
  return change_case(cp852, kCase.lower);
}

Utf8Decoding utf8_to_cp852(std::string_view utf8) {
  Utf8Decoding result;
  // Drops the partly converted text, so a failed result carries only its error.
  if (!append_utf8_as_cp852(utf8, result.cp852, result.error)) result.cp852.clear();
  return result;
}

}  // namespace fpdrv::codec
