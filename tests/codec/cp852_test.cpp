/*
 * Checks the conversion between code page 852 bytes and Unicode, and the case mapping of those
 * bytes. Loops over the whole range show that the 256 bytes and their characters pair up one to
 * one. Two characters swapped in both directions would still pass them, so a table of known pairs
 * pins actual assignments. Rejected input is checked by its exact message, and the case functions
 * are compared with the driver's own Polish letter tables.
 */
#include "codec/cp852.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "driver/encoding/text.h"

namespace fpdrv::codec {
namespace {

TEST(Cp852, EveryByteHasItsOwnCharacterAndEncodesBack) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = cp852_to_code_point(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << byte << " shares its character";
    if (byte < 0x80) {
      EXPECT_EQ(cp, static_cast<char32_t>(byte));
    }
    const auto back = code_point_to_cp852(cp);
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, byte);
  }
}

TEST(Cp852, AllBytesRoundTripThroughUtf8) {
  std::string all;
  // Byte 0 comes first, so a conversion that stopped at a NUL would return an empty text and fail
  // here.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string utf8 = cp852_to_utf8(all);
  const Utf8Decoding back = utf8_to_cp852(utf8);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.cp852, all);
}

struct KnownByte {
  std::uint8_t byte;
  const char* utf8;
};

// The Polish letters and a few of the rest of the upper half.
constexpr KnownByte kKnownBytes[] = {
    {0xA5, "ą"},      {0x86, "ć"},    {0xA9, "ę"}, {0x88, "ł"}, {0xE4, "ń"},      {0xA2, "ó"},
    {0x98, "ś"},      {0xAB, "ź"},    {0xBE, "ż"}, {0xA4, "Ą"}, {0x8F, "Ć"},      {0xA8, "Ę"},
    {0x9D, "Ł"},      {0xE3, "Ń"},    {0xE0, "Ó"}, {0x97, "Ś"}, {0x8D, "Ź"},      {0xBD, "Ż"},
    {0x80, "Ç"},      {0xB0, "░"},    {0xC5, "┼"}, {0xE1, "ß"}, {0xF0, "\u00AD"}, {0xFE, "■"},
    {0xFF, "\u00A0"}, {0x7F, "\x7F"},
};

TEST(Cp852, KnownBytesDecodeAndEncode) {
  for (const KnownByte& known : kKnownBytes) {
    const std::string expected = known.utf8;
    const std::string byte(1, static_cast<char>(known.byte));
    EXPECT_EQ(cp852_to_utf8(byte), expected) << std::hex << int{known.byte};
    const Utf8Decoding back = utf8_to_cp852(expected);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.cp852, byte);
  }
}

TEST(Cp852, PolishTextConverts) {
  const Utf8Decoding text = utf8_to_cp852("Zażółć gęślą jaźń");
  ASSERT_TRUE(text.ok());
  // A hex escape takes in every hex digit that follows it, so this literal works only because the
  // next character is none, as the l after 0x98.
  EXPECT_EQ(text.cp852, "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4");
}

struct BadUtf8 {
  const char* name;
  std::string input;
  std::string error;
};

TEST(Cp852, BadInputIsAnErrorNamingTheCause) {
  // The first four are well-formed but have no byte in the code page; C2 80 decodes to U+0080,
  // whose message gives the number alone. The others are no valid UTF-8: C5 needs a byte from 80
  // to BF next, which 41 is not, and E0 80 AF spells U+002F in three bytes where one is enough.
  const BadUtf8 cases[] = {
      {"euro sign", "a\xE2\x82\xAC", "character U+20AC '€' is not in code page 852"},
      {"emoji", "\xF0\x9F\x98\x80", "character U+1F600 '😀' is not in code page 852"},
      {"cyrillic", "Ж", "character U+0416 'Ж' is not in code page 852"},
      {"control above 0x7F", "\xC2\x80", "character U+0080 is not in code page 852"},
      {"lone continuation byte", "\x80", "malformed UTF-8"},
      {"truncated sequence", "ab\xC5", "malformed UTF-8"},
      {"bad continuation", "\xC5\x41", "malformed UTF-8"},
      {"overlong NUL", "\xC0\x80", "malformed UTF-8"},
      {"overlong slash", "\xE0\x80\xAF", "malformed UTF-8"},
      {"surrogate", "\xED\xA0\x80", "malformed UTF-8"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "malformed UTF-8"},
      {"invalid lead byte", "\xFF", "malformed UTF-8"},
  };
  for (const BadUtf8& bad : cases) {
    const Utf8Decoding result = utf8_to_cp852(bad.input);
    EXPECT_FALSE(result.ok()) << bad.name;
    EXPECT_EQ(result.error, bad.error) << bad.name;
  }
}

// The case the console gives a byte: the driver's own Polish letter tables (the letters it
// upper-cases in texts for the printer) and the ASCII letters change, nothing else does.
TEST(Cp852Case, AgreesWithTheDriversPolishLetterTables) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    // Both start as the byte itself, so one that no rule below touches, such as a digit, is
    // expected unchanged in both directions.
    std::uint8_t upper = byte;
    std::uint8_t lower = byte;
    if (byte >= 'a' && byte <= 'z') upper = static_cast<std::uint8_t>(byte - 'a' + 'A');
    if (byte >= 'A' && byte <= 'Z') lower = static_cast<std::uint8_t>(byte - 'A' + 'a');
    const auto* small = std::find(polish_lower.begin(), polish_lower.end(), byte);
    // The two tables run parallel: the position found in one is the partner's index in the other,
    // which takes ą, 0xA5, to Ą, 0xA4.
    if (small != polish_lower.end())
      upper = polish_upper[std::size_t(small - polish_lower.begin())];
    const auto* capital = std::find(polish_upper.begin(), polish_upper.end(), byte);
    if (capital != polish_upper.end()) {
      lower = polish_lower[std::size_t(capital - polish_upper.begin())];
    }
    EXPECT_EQ(cp852_upper(byte), upper) << "byte " << value;
    EXPECT_EQ(cp852_lower(byte), lower) << "byte " << value;
  }
}

TEST(Cp852Case, TextsKeepTheirLengthAndEveryOtherByte) {
  // é and ß must stay small in the upper-case result and Ü a capital in the lower-case one. The x
  // behind the zero byte shows that the conversion goes on past it.
  const std::string text = utf8_to_cp852("Zażółć gęślą jaźń, é Ü ß 9").cp852 + '\0' + "x";
  EXPECT_EQ(cp852_to_utf8(cp852_to_upper(text)),
            std::string("ZAŻÓŁĆ GĘŚLĄ JAŹŃ, é Ü ß 9") + '\0' + "X");
  EXPECT_EQ(cp852_to_utf8(cp852_to_lower(text)),
            std::string("zażółć gęślą jaźń, é Ü ß 9") + '\0' + "x");
  EXPECT_EQ(cp852_to_upper(""), "");
}

}  // namespace
}  // namespace fpdrv::codec
