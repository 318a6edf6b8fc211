/*
 * Checks the text helpers that cut, filter, pad and shape the driver's one-byte-per-character
 * strings in fixed buffers. The tests first pin the character tables, then run the helpers over
 * case lists, and later ones chain filtering with upper-casing or padding as a field would need.
 * Destinations handed over as spans mostly sit in guarded buffers, so a case can check both the
 * resulting text and that nothing was written past the end. A buffer of N bytes holds at most N -
 * 1 characters, because the terminator takes the last one. The item name tests at the end combine
 * filtering, cutting and filling with full stops.
 */
#include "driver/encoding/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/encoding/guarded_buffer.h"

namespace fpdrv {
namespace {

using testing::Buffer;
using testing::GuardedBuffer;

// Counts the bytes of a name that belong to name_chars. The item name tests use it to check the
// minimum of ten independently of the exact expected text; full stops belong to the set, so filler
// counts too.
int significant_count(const std::string& name) {
  return static_cast<int>(
      std::count_if(name.begin(), name.end(), [](char c) { return txt_has_char(name_chars, c); }));
}

TEST(TextConstants, DefaultAllowedCharsHoldPrintableAsciiWithoutBackslashThenPolishLetters) {
  // Printable ASCII has 95 characters; without the backslash 94 remain, and 18 Polish letters
  // bring the total to 112.
  ASSERT_EQ(txt_length(kDefaultAllowedChars), 112);
  EXPECT_EQ(std::string(kDefaultAllowedChars, 3), " !\"");
  // The tilde is 94 places after the space in ASCII, but the missing backslash moves it down to
  // index 93, so the Polish letters start at 94.
  EXPECT_EQ(kDefaultAllowedChars[93], '~');
  EXPECT_FALSE(txt_has_char(kDefaultAllowedChars, '\\'));
  EXPECT_FALSE(txt_has_char(kDefaultAllowedChars, '\x7F'));
  EXPECT_FALSE(txt_has_char(kDefaultAllowedChars, '\n'));
  EXPECT_EQ(std::string(kDefaultAllowedChars + 94),
            "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE"
            "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD");
}

TEST(TextConstants, NameCharsAreLettersDigitsCommaAndFullStop) {
  // 52 ASCII letters, 10 digits, 18 Polish letters, the comma and the full stop make 82.
  ASSERT_EQ(txt_length(name_chars), 82);
  for (char c : std::string("azAZ09,.\xA5\xBE\xA4\xBD"))
    EXPECT_TRUE(txt_has_char(name_chars, c)) << c;
  for (char c : std::string(" -!/:\\\x80\xFF")) EXPECT_FALSE(txt_has_char(name_chars, c)) << c;
  // Polish letters sit in their alphabetical place.
  EXPECT_EQ(std::string(name_chars, 6), (std::string{'a', '\xA5', 'b', 'c', '\x86', 'd'}));
}

TEST(TextConstants, PolishTablesPairLowerAndUpperLetters) {
  // The two arrays are matched by index. The distance between partners varies (0xA5 goes down by 1
  // to 0xA4, 0x86 goes up by 9 to 0x8F), so upper-casing cannot use a fixed offset, and reordering
  // one table alone would break the pairs.
  constexpr std::array<std::uint8_t, 9> lower{0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE};
  constexpr std::array<std::uint8_t, 9> upper{0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD};
  EXPECT_EQ(polish_lower, lower);
  EXPECT_EQ(polish_upper, upper);
}

TEST(TxtLength, CountsBytesBeforeTheTerminator) {
  EXPECT_EQ(txt_length(""), 0);
  EXPECT_EQ(txt_length("abc"), 3);
  EXPECT_EQ(txt_length("\xA5\xFF"), 2);
  EXPECT_EQ(txt_length(nullptr), 0);
  // 300 is more than an 8-bit count can hold; such a count would wrap to 44.
  const std::string long_text(300, 'x');
  EXPECT_EQ(txt_length(long_text.c_str()), 300);
}

TEST(TxtLength, SaturatesAtTheLargestSixteenBitCount) {
  // 40000 does not fit in a signed 16-bit count and would wrap to -25536, so the length has to
  // stop at 32767 to stay usable as a size.
  const std::string huge(40000, 'x');
  EXPECT_EQ(txt_length(huge.c_str()), 32767);
}

struct CopyCase {
  const char* src;
  std::int16_t n;  // for txt_copy_n
  std::size_t capacity;
  const char* expected;
};

TEST(TxtCopy, CopiesWholeTextOrCutsItAtTheBuffer) {
  const CopyCase cases[] = {
      {"", 0, 4, ""},  {"abc", 0, 4, "abc"}, {"abcd", 0, 4, "abc"}, {"\xA5\xBE", 0, 3, "\xA5\xBE"},
      {"x", 0, 1, ""},
  };
  for (const CopyCase& c : cases) {
    // The buffer starts with other text, so an empty result must come from the call itself and not
    // from a fresh buffer.
    Buffer dst(c.capacity, "junkjunkjunk");
    txt_copy(dst.span(), c.src);
    EXPECT_EQ(dst.text(), c.expected) << c.src;
    EXPECT_TRUE(dst.guard_intact()) << c.src;
  }
}

TEST(TxtCopy, LongHostTextNeverOverrunsTheBuffer) {
  const std::string host_text(255, 'q');
  // 31 bytes take 30 characters and the terminator, however long the source is.
  GuardedBuffer<31> dst;
  txt_copy(dst.span(), host_text.c_str());
  EXPECT_EQ(dst.text(), std::string(30, 'q'));
  EXPECT_TRUE(dst.guard_intact());
}

TEST(TxtCopyN, CopiesAtMostNCharactersAndTerminates) {
  const CopyCase cases[] = {
      {"abcdef", 3, 10, "abc"},
      {"ab", 3, 10, "ab"},
      {"abcdef", 0, 10, ""},
      {"abcdef", -1, 10, ""},
      {"abcdef", 6, 10, "abcdef"},
      {"abcdef", 30, 4, "abc"},  // n beyond the buffer: cut at the buffer
      {"abcdef", 3, 4, "abc"},   // n characters need n + 1 bytes
  };
  for (const CopyCase& c : cases) {
    Buffer dst(c.capacity, "junkjunkjunk");
    // A count of zero or below still writes the terminator, so the old text is replaced by an
    // empty one. This differs from a null source, which leaves the destination as it was.
    txt_copy_n(dst.span(), c.src, c.n);
    EXPECT_EQ(dst.text(), c.expected) << c.src << " n=" << c.n;
    EXPECT_TRUE(dst.guard_intact());
  }
}

TEST(TxtCopy, NullSourceOrEmptyBufferWritesNothing) {
  GuardedBuffer<8> dst("keep");
  txt_copy(dst.span(), nullptr);
  txt_copy_n(dst.span(), nullptr, 3);
  txt_append(dst.span(), nullptr);
  EXPECT_EQ(dst.text(), "keep");
  // The empty span still points at the bytes of "keep", so even a lone terminator written through
  // it would show in the next check.
  txt_copy(dst.span().first(0), "abc");
  txt_copy_n(dst.span().first(0), "abc", 2);
  EXPECT_EQ(dst.text(), "keep");
}

struct AppendCase {
  const char* dst;
  const char* src;
  std::size_t capacity;
  const char* expected;
};

TEST(TxtAppend, AppendsAsFarAsTheBufferHasRoom) {
  const AppendCase cases[] = {
      {"ab", "cd", 8, "abcd"},   {"", "cd", 8, "cd"},      {"ab", "", 8, "ab"},
      {"ab", "cdef", 5, "abcd"}, {"abcd", "x", 5, "abcd"}, {"ab", "cdefgh", 7, "abcdef"},
  };
  for (const AppendCase& c : cases) {
    // The buffer begins with the text to be extended. With "ab" in 5 bytes there is room for two
    // more characters, so "cdef" adds only "cd".
    Buffer dst(c.capacity, c.dst);
    txt_append(dst.span(), c.src);
    EXPECT_EQ(dst.text(), c.expected) << c.dst << "+" << c.src;
    EXPECT_TRUE(dst.guard_intact());
  }
}

TEST(TxtAppend, BufferWithoutTerminatorIsLeftAlone) {
  GuardedBuffer<4> dst;
  // All four bytes are filled and none is zero, so there is no end of text to append at. The check
  // below passes an explicit length for the same reason.
  std::memcpy(dst.data(), "abcd", 4);
  txt_append(dst.span(), "x");
  EXPECT_EQ(std::string(dst.data(), 4), "abcd");
  EXPECT_TRUE(dst.guard_intact());
}

TEST(TxtHasChar, FindsBytesOfTheSetOnly) {
  struct Case {
    const char* set;
    char c;
    bool expected;
  };
  const Case cases[] = {
      {"abc", 'a', true},
      {"abc", 'c', true},
      {"abc", 'd', false},
      {"abc", '\0', false},  // the terminator is not part of the set
      {"", 'a', false},
      {nullptr, 'a', false},
      {kDefaultAllowedChars, '\xA5', true},
      {kDefaultAllowedChars, '\xBD', true},
      {kDefaultAllowedChars, '\xA6', false},
      {kDefaultAllowedChars, '\\', false},
  };
  for (const Case& c : cases) {
    // A null set is replaced in the message because streaming a null char pointer is undefined.
    // The cast through unsigned char prints 0xA5 as 165 even where char is signed.
    EXPECT_EQ(txt_has_char(c.set, c.c), c.expected)
        << (c.set ? c.set : "(null)") << " " << static_cast<int>(static_cast<unsigned char>(c.c));
  }
}

TEST(TxtIsBlank, EmptyOrSpacesOnly) {
  EXPECT_TRUE(txt_is_blank(""));
  EXPECT_TRUE(txt_is_blank("   "));
  EXPECT_FALSE(txt_is_blank("  a "));
  EXPECT_FALSE(txt_is_blank("\t"));  // only 0x20 counts as blank
  EXPECT_FALSE(txt_is_blank("."));
}

struct FilterCase {
  std::string text;
  std::string expected;
};

TEST(TxtFilterAllowed, ReplacesEveryCharacterOutsideTheSetBySpace) {
  const FilterCase cases[] = {
      {"", ""},
      {"Abc 123 ~{}", "Abc 123 ~{}"},
      {"a\\b", "a b"},
      {"line\nfeed\r\t", "line feed  "},
      {"\x7F\x80\xFF\xA5\xBD", "   \xA5\xBD"},
  };
  for (const FilterCase& c : cases) {
    // Filtering works in place, so each case is run on a copy. Bytes are replaced one for one and
    // the length stays the same.
    std::string text = c.text;
    txt_filter_allowed(text.data(), kDefaultAllowedChars);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(TxtFilterAllowed, EmptySetBlanksEverything) {
  std::string text = "ab\xA5";
  txt_filter_allowed(text.data(), "");
  EXPECT_EQ(text, "   ");
}

TEST(TxtFilterAndUpper, LettersBackslashAndPolishLetter) {
  std::string text = "a\xBE\\b";  // a ż \ b
  txt_filter_allowed(text.data(), kDefaultAllowedChars);
  txt_to_upper(text.data());
  EXPECT_EQ(text, "A\xBD B");  // A Ż space B
}

TEST(TxtCopyAllowed, CopiesAtMostNThenBlanksWhatIsNotAllowed) {
  // Three characters and the terminator fill the buffer exactly. The count cuts "kg\x" to "kg\",
  // and the backslash then becomes a space; the x is never reached.
  GuardedBuffer<4> dst;
  txt_copy_allowed(dst.span(), "kg\\x", 3, kDefaultAllowedChars);
  EXPECT_EQ(dst.text(), "kg ");
  EXPECT_TRUE(dst.guard_intact());
}

TEST(TxtCopyAllowed, LongSourceIsCutAtNAndAtTheBuffer) {
  const std::string host_text(255, '\\');
  // The count and the buffer agree here: 20 characters and a terminator need 21 bytes. In the
  // 8-byte buffer below, the buffer is the tighter limit and leaves 7.
  GuardedBuffer<21> slot;
  txt_copy_allowed(slot.span(), host_text.c_str(), 20, kDefaultAllowedChars);
  EXPECT_EQ(slot.text(), std::string(20, ' '));
  GuardedBuffer<8> small;
  txt_copy_allowed(small.span(), host_text.c_str(), 20, kDefaultAllowedChars);
  EXPECT_EQ(small.text(), std::string(7, ' '));
  EXPECT_TRUE(slot.guard_intact());
  EXPECT_TRUE(small.guard_intact());
}

TEST(TxtCopyAllowed, AbsentDestinationOrSourceWritesNothing) {
  GuardedBuffer<8> dst("keep");
  txt_copy_allowed(dst.span(), nullptr, 3, kDefaultAllowedChars);
  EXPECT_EQ(dst.text(), "keep");
  txt_copy_allowed({}, "abc", 3, kDefaultAllowedChars);  // must not crash
}

TEST(TxtToUpper, ConvertsAsciiAndPolishLowerCase) {
  std::string text = "abc xyz \xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE 09";
  txt_to_upper(text.data());
  EXPECT_EQ(text, "ABC XYZ \xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD 09");
}

TEST(TxtToUpper, LeavesEveryOtherByteUnchanged) {
  // All bytes from 1 to 255 except a..z and the nine Polish lower-case letters.
  std::string others;
  // Starts at 1 because a zero byte would end the text early and leave the bytes after it
  // untested.
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const bool ascii_lower = b >= 'a' && b <= 'z';
    const bool polish =
        std::find(polish_lower.begin(), polish_lower.end(), byte) != polish_lower.end();
    if (!ascii_lower && !polish) others.push_back(static_cast<char>(byte));
  }
  std::string text = others;
  txt_to_upper(text.data());
  EXPECT_EQ(text, others);
  // 0xE0 is already an upper-case letter in polish_upper, although it lies above 0x7F among codes
  // that include lower-case ones; a rule based on code ranges could change it by mistake.
  EXPECT_NE(others.find('\xE0'), std::string::npos);  // Ó stays Ó
  EXPECT_NE(others.find('\x80'), std::string::npos);
}

TEST(TxtToUpper, EmptyTextStaysEmpty) {
  char text[1] = "";
  txt_to_upper(text);
  EXPECT_STREQ(text, "");
}

struct PadCase {
  const char* text;
  std::int16_t width;
  PadMode mode;
  std::size_t capacity;
  const char* expected;
};

TEST(TxtPad, AlignsInWidthOrLeavesTheTextAlone) {
  const auto right = PadMode::align_right;
  const auto left = PadMode::align_left;
  // The width is the total length wanted, not the number of spaces: "12,50" has 5 characters, so
  // width 8 adds 3. Values outside the two modes, negative widths and texts already wide enough
  // leave the text unchanged.
  const PadCase cases[] = {
      {"12,50", 8, right, 9, "   12,50"},
      {"12,50", 8, left, 9, "12,50   "},
      {"", 0, right, 1, ""},
      {"", 0, left, 1, ""},
      {"", 3, right, 4, "   "},
      {"", 3, left, 4, "   "},
      {"abcde", 5, right, 9, "abcde"},   // already as wide
      {"abcdef", 5, left, 9, "abcdef"},  // wider
      {"ab", 5, static_cast<PadMode>(2), 9, "ab"},
      {"ab", 5, static_cast<PadMode>(-1), 9, "ab"},
      {"ab", -3, right, 9, "ab"},
      // A width beyond the buffer is clamped to what the buffer holds.
      {"ab", 20, right, 6, "   ab"},
      {"ab", 20, left, 6, "ab   "},
      {"ab", 32767, left, 6, "ab   "},
  };
  for (const PadCase& c : cases) {
    Buffer text(c.capacity, c.text);
    txt_pad(text.span(), c.width, c.mode);
    EXPECT_EQ(text.text(), c.expected)
        << c.text << " w=" << c.width << " mode=" << static_cast<int>(c.mode);
    EXPECT_TRUE(text.guard_intact());
  }
}

TEST(TxtPad, SlipFieldOfTwentyCharacters) {
  GuardedBuffer<21> field;
  // The source has 13 characters, and its final backslash becomes a space that still counts
  // towards the width. Right alignment therefore adds 7 spaces in front and keeps the one at the
  // end.
  txt_copy_allowed(field.span(), "Jan Kowalski\\", 20, kDefaultAllowedChars);
  txt_pad(field.span(), 20, PadMode::align_right);
  EXPECT_EQ(field.text(), "       Jan Kowalski ");
  EXPECT_TRUE(field.guard_intact());
}

struct ItemNameCase {
  std::string name;
  std::string expected;
};

TEST(TxtFixItemName, BringsNamesIntoTheReceiptLineShape) {
  const std::string spaces_23(23, ' ');
  // The expected names follow a fixed order: filter, cut to 28 characters, append full stops until
  // ten characters are significant or the length is 28, and only then overwrite insignificant
  // characters from the left. For 20 dashes, 8 full stops fit at the end, and the 2 still needed
  // replace the first two dashes.
  const ItemNameCase cases[] = {
      // 28 characters, enough significant: unchanged.
      {"MLEKO 3,2% KARTON 1L ZIELONE", "MLEKO 3,2% KARTON 1L ZIELONE"},
      // 29 significant characters lose the last one.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},
      // 30 characters from a 30-character copy.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},
      {"AB", "AB........"},
      {"", ".........."},
      {std::string(12, ' '), std::string(12, ' ') + std::string(10, '.')},
      // 10 characters, 3 significant: 7 full stops at the end.
      {"ABC       ", "ABC       ......."},
      // 28 characters, 5 significant: the first 5 others become full stops.
      {"ABCDE" + spaces_23, "ABCDE....." + std::string(18, ' ')},
      {" A B C D E" + std::string(18, ' '), ".A.B.C.D.E" + std::string(18, ' ')},
      // 20 insignificant characters: filled to 28, then two of them replaced.
      {std::string(20, '-'), ".." + std::string(18, '-') + std::string(8, '.')},
      // 30 characters with 2 significant: cut to 28, then 8 replaced.
      {"AB" + std::string(28, ' '), "AB........" + std::string(18, ' ')},
      // Filtering comes first: a backslash is an insignificant space.
      {"ABCDEFGHI\\", "ABCDEFGHI ."},
      // Polish letters are significant.
      {"0\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD", "0\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD"},
      {"!!!!!!!!!!", "!!!!!!!!!!.........."},
  };
  for (const ItemNameCase& c : cases) {
    // 31 bytes hold the longest inputs of 30 characters, so the cut to 28 is made by the function
    // and not by the buffer.
    GuardedBuffer<31> name(c.name);
    txt_fix_item_name(name.span(), kDefaultAllowedChars);
    const std::string result = name.text();
    EXPECT_EQ(result, c.expected) << "[" << c.name << "]";
    // These bounds hold for whatever case is added, provided the buffer has room for ten
    // characters: ten significant ones imply a length of at least ten.
    EXPECT_GE(result.size(), 10u);
    EXPECT_LE(result.size(), 28u);
    EXPECT_GE(significant_count(result), 10);
    EXPECT_TRUE(name.guard_intact());
  }
}

TEST(TxtFixItemName, TwentyNineByteBufferIsEnough) {
  // A finished name has at most 28 characters, so 29 bytes suffice. The name is already full
  // length, so nothing can be appended and the first ten spaces are overwritten.
  GuardedBuffer<29> name(std::string(28, ' '));
  txt_fix_item_name(name.span(), kDefaultAllowedChars);
  EXPECT_EQ(name.text(), std::string(10, '.') + std::string(18, ' '));
  EXPECT_TRUE(name.guard_intact());
}

TEST(TxtFixItemName, WithoutAllowedCharsEverythingBecomesFiller) {
  GuardedBuffer<31> name("ABC");
  // The empty set turns the three letters into spaces, yet the full stops survive: they are added
  // after filtering and are not checked against the set.
  txt_fix_item_name(name.span(), "");
  EXPECT_EQ(name.text(), "   " + std::string(10, '.'));
}

TEST(TxtFixItemName, SmallBufferIsFilledAsFarAsItGoesAndEnds) {
  // Only four characters fit, so ten significant ones cannot be reached. Filling has to stop at
  // the buffer's end instead of waiting for the count.
  GuardedBuffer<5> tiny("AB");
  txt_fix_item_name(tiny.span(), kDefaultAllowedChars);
  EXPECT_EQ(tiny.text(), "AB..");
  EXPECT_TRUE(tiny.guard_intact());

  // Eleven spaces fill the 12 bytes, so the name is full well before 28 characters and the ten
  // full stops have to replace existing spaces.
  GuardedBuffer<12> small(std::string(11, ' '));
  txt_fix_item_name(small.span(), kDefaultAllowedChars);
  EXPECT_EQ(small.text(), std::string(10, '.') + " ");
  EXPECT_TRUE(small.guard_intact());

  // One byte has room for the terminator alone, so the name must stay empty.
  GuardedBuffer<1> empty("");
  txt_fix_item_name(empty.span(), kDefaultAllowedChars);
  EXPECT_EQ(empty.text(), "");
  EXPECT_TRUE(empty.guard_intact());
}

}  // namespace
}  // namespace fpdrv
