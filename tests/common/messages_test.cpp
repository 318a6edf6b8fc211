/*
 * Checks the Polish texts that describe error codes and label receipts, and how an error code
 * finds its two texts. cf_describe_error turns a code into a class index and a detail index and
 * copies both texts into the caller's buffers; message_text looks up one index across two tables
 * that share a single numbering, messages first and labels after them. The expected texts are code
 * page 852 bytes, so Polish letters appear as escapes.
 */
#include "driver/common/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace fpdrv {
namespace {

constexpr char kCanary = '\x5A';

const std::string kNoError = "Wykonanie poprawne";
// The literal is split because a \x escape takes in as many hex digits as follow it: written
// together, \xA5 and the d would form one number too large for a char.
const std::string kOtherError =
    "Inny b\x88\xA5"
    "d";
const std::string kSoftError =
    "B\x88\xA5"
    "d \"mi\xA9kki\"";

struct DescribeCase {
  ErrorCode code;
  std::int16_t class_index;
  std::int16_t detail_index;
};

// The high byte picks the class, with 0x00 giving class 1 unless the whole code is 0. A known code
// has its own detail index, such as 0x310, which gives 13 + 0x10 = 29. Codes without one fall back
// to index 0, so 0x311 keeps class 4 but gets the success text as its detail. Negative codes and
// those from 0x400 up give 0 for both.
TEST(CfDescribeError, ClassByHighByteAndDetailByExactCode) {
  const DescribeCase cases[] = {
      {0, 0, 0},
      {5, 1, 0},
      {0xFF, 1, 0},
      {0x100, 2, 0},
      {0x101, 2, 5},
      {0x102, 2, 6},
      {0x103, 2, 7},
      {0x104, 2, 0},
      {0x1FF, 2, 0},
      {0x200, 3, 0},
      {0x201, 3, 8},
      {0x202, 3, 9},
      {0x206, 3, 13},
      {0x207, 3, 0},
      {0x300, 4, 0},
      {0x301, 4, 14},
      {0x302, 4, 15},
      {0x303, 4, 16},
      {0x308, 4, 21},
      {0x30B, 4, 24},
      {0x310, 4, 29},
      {0x311, 4, 0},
      {0x3FF, 4, 0},
      {0x400, 0, 0},
      {0x7FFF, 0, 0},
      {-1, 0, 0},
      {static_cast<ErrorCode>(0x8301), 0, 0},  // negative: high byte 0x83
      {std::numeric_limits<ErrorCode>::min(), 0, 0},
  };
  for (const DescribeCase& c : cases) {
    std::array<char, 256> class_text;
    std::array<char, 256> detail_text;
    // The filler leaves no NUL in the buffers, so the terminator that the string comparison stops
    // at has to come from the call.
    class_text.fill('#');
    detail_text.fill('#');
    EXPECT_EQ(cf_describe_error(c.code, class_text.data(), detail_text.data()), CFR_OK);
    EXPECT_STREQ(class_text.data(), message_text(c.class_index)) << std::hex << c.code;
    EXPECT_STREQ(detail_text.data(), message_text(c.detail_index)) << std::hex << c.code;
  }
}

TEST(CfDescribeError, TextsOfTheNotableCodes) {
  struct Case {
    ErrorCode code;
    std::string class_text;
    std::string detail_text;
  };
  const Case cases[] = {
      {CFE_NONE, kNoError, kNoError},
      {CFE_OUT_OF_RANGE, kSoftError, "Przekroczenie zakresu"},
      {CFE_RESERVED_308, kSoftError, "***"},
      {5, kOtherError, kNoError},
      {0x311, kSoftError, kNoError},
      {0x400, kNoError, kNoError},
      {-1, kNoError, kNoError},
      {CFE_PRINTER_LINK,
       "Niekrytyczny b\x88\xA5"
       "d sprz\xA9towy",
       "B\x88\xA5"
       "d komunikacji z drukark\xA5"},
      {CFE_FISCAL_HARDWARE,
       "Krytyczny b\x88\xA5"
       "d sprz\xA9towy",
       "B\x88\xA5"
       "d sprz\xA9towy w cz\xA9\x98"
       "ci fiskalnej"},
      {CFE_OTHER, kSoftError, kOtherError},
      {CFE_NO_PAPER, kSoftError, "Brak papieru"},
  };
  for (const Case& c : cases) {
    char class_text[256];
    char detail_text[256];
    cf_describe_error(c.code, class_text, detail_text);
    EXPECT_EQ(class_text, c.class_text) << std::hex << c.code;
    EXPECT_EQ(detail_text, c.detail_text) << std::hex << c.code;
  }
}

// The 37 characters and their NUL take 38 bytes. The eight canary bytes after the first 39 show
// that neither text writes beyond the size a caller has to provide.
TEST(CfDescribeError, LongestDetailTextArrivesWholeInThirtyNineBytes) {
  const std::string expected =
      "Niedopuszczalne zagnie\xBE"
      "d\xBE"
      "enie funkcji";
  ASSERT_EQ(expected.size(), 37u);
  std::array<char, 39 + 8> class_text;
  std::array<char, 39 + 8> detail_text;
  class_text.fill(kCanary);
  detail_text.fill(kCanary);
  cf_describe_error(CFE_BAD_NESTING, class_text.data(), detail_text.data());
  EXPECT_EQ(std::string(detail_text.data()), expected);
  EXPECT_EQ(std::string(class_text.data()), kSoftError);
  for (std::size_t i = 39; i < detail_text.size(); ++i) {
    EXPECT_EQ(detail_text[i], kCanary);
    EXPECT_EQ(class_text[i], kCanary);
  }
}

// A caller that wants one text may pass null for the other, and the call still reports CFR_OK with
// both left out.
TEST(CfDescribeError, NullBufferIsSkipped) {
  char detail_text[39];
  EXPECT_EQ(cf_describe_error(CFE_NO_PAPER, nullptr, detail_text), CFR_OK);
  EXPECT_STREQ(detail_text, "Brak papieru");
  EXPECT_EQ(cf_describe_error(CFE_NO_PAPER, nullptr, nullptr), CFR_OK);
}

TEST(MessageText, IndexesOutsideTheTablesGiveTheOwnStars) {
  EXPECT_STREQ(message_text(0), "Wykonanie poprawne");
  EXPECT_STREQ(message_text(29), "Brak papieru");
  EXPECT_STREQ(message_text(30), "RAZEM WARTO\x97\x8F");
  EXPECT_STREQ(message_text(76), "Skasowany");
  EXPECT_STREQ(message_text(kLabelDeletedItem), "Skasowany");
  for (std::int16_t index :
       {std::int16_t{-1}, std::int16_t{77}, std::int16_t{1000},
        std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()}) {
    // Both sides are char pointers, so this compares addresses: a bad index must return the shared
    // kNoMessageText itself, which lets a caller tell it from a slot that merely holds stars.
    EXPECT_EQ(message_text(index), kNoMessageText) << index;
  }
  EXPECT_STREQ(kNoMessageText, "***");
  // Slot 21 holds its own copy of the stars.
  EXPECT_STREQ(message_text(21), "***");
  EXPECT_NE(message_text(21), kNoMessageText);
}

TEST(MessageText, PolishLettersAreCodePage852Bytes) {
  struct Case {
    std::int16_t index;
    std::string bytes;
  };
  // The texts given as character lists avoid the splitting that an escape followed by a letter
  // from A to F would need.
  const Case cases[] = {
      {4, {'B', '\x88', '\xA5', 'd', ' ', '"', 'm', 'i', '\xA9', 'k', 'k', 'i', '"'}},
      {8, "Brak komunikacji z wy\x98wietlaczem"},
      {18,
       "Towar nie mo\xBE"
       "e by\x86 sprzedany"},
      {30, {'R', 'A', 'Z', 'E', 'M', ' ', 'W', 'A', 'R', 'T', 'O', '\x97', '\x8F'}},
      {32,
       "UWZGL\xA8"
       "DNIONO RABAT"},
      {47,
       "WP\x9D"
       "ACAJ\xA4"
       "CY"},
      {55, "KWIT ZAM\xE0WIENIA"},
      {69, {'R', '\xE0', '\xBD', 'N', 'I', 'C', 'A'}},
      {75, std::string(12, '-')},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(message_text(c.index)), c.bytes) << c.index;
  EXPECT_EQ(std::strlen(message_text(4)), 13u);  // the inner double quotes belong to it
}

// Catches a text saved in another encoding, whose high bytes would mostly fall outside these 18
// codes, the nine Polish letters in both cases.
TEST(MessageText, EveryHighByteIsAPolishLetter) {
  const std::string polish =
      "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD";
  for (std::int16_t index = 0; index < kFirstLabelIndex + kLabelSlotCount; ++index) {
    for (const char* p = message_text(index); *p != '\0'; ++p) {
      if (static_cast<unsigned char>(*p) >= 0x80) {
        EXPECT_NE(polish.find(*p), std::string::npos)
            << "index " << index << " byte " << static_cast<int>(static_cast<unsigned char>(*p));
      }
    }
  }
}

TEST(MessageText, EverySlotHoldsATextThatFits) {
  // The tables are fixed-width slots without gaps, 30 of 39 bytes and 47 of 26, so the last label
  // has index 30 + 47 - 1 = 76.
  static_assert(sizeof(message_table) == 30 * 39);
  static_assert(sizeof(label_table) == 47 * 26);
  for (std::int16_t index = 0; index < kMessageSlotCount; ++index) {
    const std::size_t length = std::strlen(message_text(index));
    // Three is the length of the stars, the shortest text allowed, so an empty slot fails. The
    // upper limit leaves room for the NUL.
    EXPECT_GE(length, 3u) << index;
    EXPECT_LE(length, kMessageSlotSize - 1) << index;
  }
  for (std::int16_t index = kFirstLabelIndex; index < kFirstLabelIndex + kLabelSlotCount; ++index) {
    const std::size_t length = std::strlen(message_text(index));
    EXPECT_GE(length, 3u) << index;
    EXPECT_LE(length, kLabelSlotSize - 1) << index;
  }
}

}  // namespace
}  // namespace fpdrv
