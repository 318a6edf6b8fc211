// Layout rules of the customer display and its description, without a printer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "driver/fiscal/display.h"
#include "tests/fiscal/offline_driver.h"

namespace fpdrv::fiscal_test {
namespace {

// text followed by n blanks (built with append: GCC 12 at -O3 misreads
// literal + std::string as overlapping copies).
std::string padded(const char* text, std::size_t n) {
  return std::string(text).append(n, ' ');
}

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

// The mode decides whether separators share positions: the mode 0 rows count fewer positions than
// characters, while the rows with modes 1, -1 and 2 expect the plain length of the text.
struct PositionsCase {
  const char* text;
  std::int16_t mode;
  std::int16_t expected;
};

// In mode 0 a full stop or comma is free when it opens the text or follows an ordinary character,
// but a separator right after another separator takes a position. So "1.,5" counts one for "1.",
// one for "," and one for "5", giving 3, and ".." gives 0 + 1 = 1.
TEST(DisplayPositions, SeparatorsShareThePositionBeforeThem) {
  const PositionsCase cases[] = {
      {"12,50", 0, 4}, {".5", 0, 1},   {"1.,5", 0, 3},  {"", 0, 0},    {"12.345.678,9", 0, 9},
      {"..", 0, 1},    {"A.B.", 0, 2}, {"12,50", 1, 5}, {".5", -1, 2}, {"1.,5", 2, 4},
  };
  for (const PositionsCase& c : cases) {
    EXPECT_EQ(display_positions(c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
  }
  // A null text is accepted and counts as no positions, like the empty one.
  EXPECT_EQ(display_positions(nullptr, 0), 0);
}

struct FitCase {
  std::uint8_t type;
  const char* input;
  std::string expected;
};

// The -1 for an unknown type goes into fit_display_text as the width, and the last two rows of the
// table below expect an empty text from it.
constexpr std::int16_t width_of(std::uint8_t type) {
  return type == 3 ? 20 : (type == 1 || type == 2) ? 9 : -1;
}

// Padding is counted in positions, not characters. "_.5" takes two of the nine positions, so seven
// blanks follow and the result is ten characters long. The "." row also fixes the order of two
// steps: "_" is put in front first and the final full stop dropped afterwards, which leaves "_"
// and not an empty text.
TEST(FitDisplayText, FitsToTheWidthAndBlanksWhatTheDisplayCannotShow) {
  const FitCase cases[] = {
      // A leading full stop gets a character to sit on on seven-segment displays only.
      {1, ".5", padded("_.5", 7)},
      {2, ".5", padded("_.5", 7)},
      {3, ".5", padded(".5", 19)},
      // A final full stop is dropped on seven-segment displays only.
      {1, "ABC.", padded("ABC", 6)},
      {3, "ABC.", padded("ABC.", 17)},
      {1, ".", padded("_", 8)},
      // Characters the set lacks become blanks, after fitting.
      {1, "KM", blanks(9)},
      {1, "vwx", blanks(9)},
      {1, "\x97\x98", padded(" \x98", 7)},  // no capital S-acute, small one shown
      {3, "XxKM\x97", padded("  KM ", 15)},
      {3, "\x01\x09\xFF\"", padded("\x01\x09\xFF\"", 16)},
      {3, "\\", blanks(20)},
      // Shared positions let more characters than positions through.
      {1, "1234567.89", "1234567.89"},
      {1, "12.345.678.9", "12.345.678.9"},
      {1, "1..5", padded("1..5", 6)},
      // Too long: cut from the end.
      {1, "12345678901", "123456789"},
      {3, "ABCDEFGHIJKLMNOPQRSTUVWYZ0123456", "ABCDEFGHIJKLMNOPQRST"},
      {1, "", blanks(9)},
      // No display type known: every text becomes empty.
      {0, "ABC", ""},
      {7, ".5", ""},
  };
  for (const FitCase& c : cases) {
    OfflineDriver offline;
    offline.driver.state.display_type = c.type;
    // The fitted text can be longer than the input, since blanks and a leading "_" are added in
    // place; 64 bytes leave room for the widest result.
    std::array<char, 64> text{};
    std::strcpy(text.data(), c.input);
    fit_display_text(offline.driver, text.data(), static_cast<std::int16_t>(text.size()),
                     width_of(c.type));
    EXPECT_EQ(std::string(text.data()), c.expected) << "type " << int{c.type} << " " << c.input;
  }
}

// A buffer too small for the width is filled up to its end and no further.
TEST(FitDisplayText, StaysInsideItsBuffer) {
  // The canary lies directly behind the text, so a write past the eighth byte changes one of its
  // '#' characters.
  struct Guarded {
    std::array<char, 8> text{};
    std::array<char, 8> canary{};
  };
  // Where the capacity is 4 or 1 the array is larger than what the function is told, so the length
  // check, not the canary, catches an overrun there.
  const struct {
    std::uint8_t type;
    const char* input;
    std::int16_t capacity;
  } cases[] = {
      {3, "AB", 8},
      {1, ".......", 8},  // full buffer that must still take the leading "_"
      {1, "...", 4},
      {3, "AB", 1},
  };
  for (const auto& c : cases) {
    OfflineDriver offline;
    offline.driver.state.display_type = c.type;
    Guarded buffer;
    buffer.canary.fill('#');
    // One byte less than the array is copied, so the zero it was initialised with stays as
    // terminator even after the seven full stops.
    std::strncpy(buffer.text.data(), c.input, buffer.text.size() - 1);
    fit_display_text(offline.driver, buffer.text.data(), c.capacity, width_of(c.type));
    // Strictly less, because the terminator must fit too: a capacity of 1 leaves only the empty
    // text.
    EXPECT_LT(std::strlen(buffer.text.data()), static_cast<std::size_t>(c.capacity)) << c.input;
    EXPECT_EQ(std::string(buffer.canary.begin(), buffer.canary.end()), std::string(8, '#'));
  }
}

TEST(FitDisplayText, TextWithoutTerminatorIsCutToItsBuffer) {
  OfflineDriver offline;
  offline.driver.state.display_type = 3;
  std::array<char, 12> buffer{};
  buffer.fill('A');  // the first 6 bytes are the text's buffer, none of them NUL
  // The width of 20 cannot be reached in 6 bytes, so the capacity decides: five characters stay
  // and the sixth byte becomes the terminator.
  fit_display_text(offline.driver, buffer.data(), 6, 20);
  EXPECT_EQ(std::string(buffer.data()), "AAAAA");
  // The first byte behind the stated buffer must still hold its fill character.
  EXPECT_EQ(buffer[6], 'A');
}

// ---- The display description ----

struct Description {
  // The odd starting values are ones the tests never expect from a successful call, so an output
  // that was left alone can be told from one that was written.
  CfResult result = -99;
  std::array<char, 256> name{};
  std::int16_t width = -7;
  std::int16_t lines = -7;
  std::array<char, 256> character_set{};
  std::int16_t separator_mode1 = -7;
  std::int16_t separator_mode2 = -7;
};

// Runs one cf_par_display call on a fresh driver and checks what holds for every outcome: the
// machine is not touched and last_error fits the result.
Description describe(std::uint8_t type, std::int16_t display_number = 0) {
  OfflineDriver offline;
  offline.driver.state.display_type = type;
  // A stale error is planted so that the check below proves the call resets it, even when it
  // returns CFR_NOTHING_DONE.
  offline.driver.state.last_error = CFE_PRINTER_LINK;
  Description d;
  std::strcpy(d.name.data(), "untouched");
  d.result = cf_par_display(offline.driver, display_number, d.name.data(), &d.width, &d.lines,
                            d.character_set.data(), &d.separator_mode1, &d.separator_mode2);
  EXPECT_TRUE(offline.machine_untouched());
  EXPECT_EQ(offline.driver.state.last_error, d.result == CFR_FAILED ? CFE_OTHER : CFE_NONE);
  return d;
}

bool shows(const Description& d, char c) {
  // The search stops before the terminator, so the zeros that fill the rest of the array are not
  // taken for shown characters.
  return std::memchr(d.character_set.data(), c, std::strlen(d.character_set.data())) != nullptr;
}

TEST(DisplayDescription, SevenSegmentTypes) {
  for (std::uint8_t type : {1, 2}) {
    const Description d = describe(type);
    EXPECT_EQ(d.result, CFR_OK);
    EXPECT_STREQ(d.name.data(), type == 1 ? "FP600 9" : "FP600 9+");
    EXPECT_EQ(d.width, 9);
    EXPECT_EQ(d.lines, 1);
    EXPECT_EQ(d.separator_mode1, 0);
    EXPECT_EQ(d.separator_mode2, 0);
    EXPECT_EQ(std::strlen(d.character_set.data()), 75U);
    EXPECT_EQ(std::string(d.character_set.data(), 16), " 1234567890-=_,.");
    // The type 3 display shows K, M, V and W, so these letters tell the two character sets apart.
    for (char missing : std::string("KMVWXkmvwx\x97\\*"))
      EXPECT_FALSE(shows(d, missing)) << missing;
    for (char present : std::string("AQYZaqyz_=\xA4\x8F\xA8\x9D\xE3\xE0\x8D\xBD"
                                    "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE")) {
      EXPECT_TRUE(shows(d, present)) << present;
    }
  }
}

TEST(DisplayDescription, TwoByTwentyType) {
  const Description d = describe(3);
  EXPECT_EQ(d.result, CFR_OK);
  EXPECT_STREQ(d.name.data(), "FP600 2*20");
  EXPECT_EQ(d.width, 20);
  EXPECT_EQ(d.lines, 2);
  EXPECT_EQ(d.separator_mode1, 0);
  EXPECT_EQ(d.separator_mode2, 0);
  EXPECT_EQ(std::strlen(d.character_set.data()), 109U);
  // The set starts with ten codes outside printable ASCII, which a text may therefore contain
  // without having them blanked.
  EXPECT_EQ(std::string(d.character_set.data(), 13),
            "\x01\x02\x03\x04\x05\x06\x07\x08\x09\xFF !\"");
  for (char missing : std::string("Xx\x97\\;@")) EXPECT_FALSE(shows(d, missing)) << missing;
  for (char present : std::string("KMVWkmvw:*#'\xA4\x98\xBE")) EXPECT_TRUE(shows(d, present));
}

TEST(DisplayDescription, OnlyDisplayZeroExistsAndOnlyOnceTheTypeIsKnown) {
  // The type is a known one here, so only the display number can be the reason for the refusal.
  const Description other_display = describe(3, 1);
  EXPECT_EQ(other_display.result, CFR_NOTHING_DONE);
  EXPECT_STREQ(other_display.name.data(), "untouched");
  EXPECT_EQ(other_display.width, -7);

  // 0 and 4 are the values just outside the known range of 1 to 3, and 255 is the largest the
  // field can hold.
  for (std::uint8_t type : {0, 4, 255}) {
    const Description unknown = describe(type);
    EXPECT_EQ(unknown.result, CFR_FAILED) << int{type};
    EXPECT_STREQ(unknown.name.data(), "untouched");
    EXPECT_EQ(unknown.width, -7);
  }
}

}  // namespace
}  // namespace fpdrv::fiscal_test
