/*
 * Checks the number formatting, scaled multiplication and date checks against tables of exact
 * results. Values are integers with an implied number of decimals, and texts use a comma for
 * decimals and full stops between thousands. Text functions work in caller-supplied buffers, so
 * most of their tests use a buffer with guard bytes and then check that the guard is intact. A
 * text is first produced from an integer and then grouped or trimmed in place, and one test runs
 * those steps in sequence.
 */
#include "driver/encoding/number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "tests/encoding/guarded_buffer.h"

namespace fpdrv {
namespace {

// Its magnitude, 2147483648, is one more than kMax32, so negating it in 32 bits overflows. That
// makes it the edge case for sign handling below.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

using testing::Buffer;

// The expected result is a × b with the last n decimal digits removed and rounded: 1500 × 1234 =
// 1851000, and n = 3 leaves 1851.
struct MulCase {
  std::int32_t a;
  std::int32_t b;
  std::int16_t n;
  std::int32_t expected;  // 0 with overflow: the result then has no meaning
  bool overflow;
};

void expect_product(const MulCase& c) {
  // 7 is neither outcome, so a call that leaves the flag untouched fails in both the overflow and
  // the normal cases.
  std::uint8_t overflow = 7;  // every call clears the flag first
  const std::int32_t result = num_mul_scaled(c.a, c.b, c.n, overflow);
  EXPECT_EQ(overflow, c.overflow ? 1 : 0) << c.a << " x " << c.b << " n=" << c.n;
  EXPECT_EQ(result, c.expected) << c.a << " x " << c.b << " n=" << c.n;
}

// Rounding works on the magnitude, with the sign applied after: -1 × 5 with n = 1 gives -1, not 0.
// Overflow is judged on the scaled result, so kMax32 × 10 is fine once a digit is dropped. The
// largest product, 2 to the power 62, has 19 digits and needs 64 bits; larger counts must give 0
// without computing a power of ten that does not fit.
TEST(NumMulScaled, RoundsHalfAwayFromZeroAndFlagsOverflow) {
  const MulCase cases[] = {
      {1500, 1234, 3, 1851, false},  // 1,500 × 12,34 = 18,51
      {1, 5, 1, 1, false},
      {-1, 5, 1, -1, false},
      {1, -5, 1, -1, false},
      {-1, -5, 1, 1, false},
      {1, 4, 1, 0, false},
      {-1, 4, 1, 0, false},
      {10000, 90, 2, 9000, false},  // 100,00 less 10 percent
      {333, 67, 2, 223, false},     // 223,11 rounds down
      {124449, 1, 2, 1244, false},
      {124450, 1, 2, 1245, false},
      {-124450, 1, 2, -1245, false},
      {145, 1, 2, 1, false},  // the first dropped digit alone decides
      {150, 1, 2, 2, false},
      {105, 1, 2, 1, false},
      {0, kMin32, 3, 0, false},
      {5, 1, 2, 0, false},  // 0,05: the first dropped digit is 0
      {999999000, 999999999, 3, 0, true},
      {300000, 9999999, 3, 0, true},   // 2999999700 fits 32 bits only unsigned
      {kMax32, 10, 1, kMax32, false},  // exactly the largest value
      {858993459, 25, 1, 0, true},     // 2147483647,5 rounds past the largest value
      {kMin32, 1, 1, -214748365, false},
      {kMin32, -1, 1, 214748365, false},
      {kMin32, kMin32, 3, 0, true},
      {kMin32, kMin32, 18, 5, false},  // 4,611686018427387904 rounds up
      {kMax32, kMax32, 18, 5, false},  // 4,611686014132420609
      {kMax32, kMax32, 19, 0, false},  // 0,46…: the first dropped digit is 4
      {kMin32, kMin32, 19, 0, false},
      {kMax32, kMax32, 20, 0, false},
      {kMax32, kMax32, 32767, 0, false},
  };
  for (const MulCase& c : cases) expect_product(c);
}

// The limit lies between 46340 squared, 2147395600, and 46341 squared, 2147488281. It applies to
// the magnitude, so results range from -2147483647 to 2147483647 and kMin32 × 1 is flagged
// although an int32 could hold it.
TEST(NumMulScaled, WithoutScalingReturnsTheExactProduct) {
  const MulCase cases[] = {
      {-7, 6, 0, -42, false},
      {46340, 46340, 0, 2147395600, false},
      {46341, 46341, 0, 0, true},
      {kMax32, 1, 0, kMax32, false},
      {kMax32, -1, 0, -kMax32, false},
      {kMin32, 1, 0, 0, true},  // magnitude 2147483648 exceeds the largest value
      {kMin32, -1, 0, 0, true},
      {12345, 10, -1, 123450, false},  // a negative count removes nothing
  };
  for (const MulCase& c : cases) expect_product(c);
}

TEST(NumMulScaled, EachCallClearsTheFlagFirst) {
  std::uint8_t overflow = 0;
  num_mul_scaled(300000, 9999999, 3, overflow);
  // Stops here if the flag was not raised, since the check that it is cleared would then prove
  // nothing.
  ASSERT_EQ(overflow, 1);
  EXPECT_EQ(num_mul_scaled(1500, 1234, 3, overflow), 1851);
  EXPECT_EQ(overflow, 0);
}

struct TextCase {
  std::int32_t value;
  const char* expected;
};

TEST(NumToText, WritesTheDecimalText) {
  const TextCase cases[] = {
      {0, "0"},
      {-7, "-7"},
      {10, "10"},
      {-125, "-125"},
      {2147483647, "2147483647"},
      {-2147483647, "-2147483647"},
      {kMin32, "-2147483648"},  // the true text: 11 characters fill the 12 bytes
  };
  for (const TextCase& c : cases) {
    // The old content shows that the function replaces the text instead of leaving or extending
    // it.
    Buffer out(kNumberTextSize, "junk");
    num_to_text(c.value, out.span());
    EXPECT_EQ(out.text(), c.expected);
    EXPECT_TRUE(out.guard_intact()) << c.expected;
  }
}

// "12345" needs six bytes with its terminator. With five the result is empty rather than "1234",
// so a cut number cannot pass for a real one.
TEST(NumToText, TextThatDoesNotFitTheBufferBecomesEmpty) {
  Buffer exact(6, "junk");
  num_to_text(12345, exact.span());
  EXPECT_EQ(exact.text(), "12345");
  Buffer short_by_one(5, "junk");
  num_to_text(12345, short_by_one.span());
  EXPECT_EQ(short_by_one.text(), "");
  EXPECT_TRUE(exact.guard_intact());
  EXPECT_TRUE(short_by_one.guard_intact());
  num_to_text(1, std::span<char>{});  // no room at all: nothing written
}

// decimals says how many of the value's last digits stand after the comma; zero or less gives a
// plain integer.
struct FixedCase {
  std::int32_t value;
  std::int16_t decimals;
  const char* expected;
};

// Short values are padded with zeros until one digit stands before the comma: 5 with 2 decimals
// gives "0,05". kMax32 has ten digits, so 9 decimals leave the 2 in front, while 10 need an added
// zero.
TEST(NumToTextFixed, PlacesTheCommaBeforeTheLastDecimals) {
  const FixedCase cases[] = {
      {123456, 2, "1234,56"},
      {5, 2, "0,05"},
      {-5, 2, "-0,05"},
      {0, 2, "0,00"},
      {1500, 3, "1,500"},
      {7, 3, "0,007"},
      {-123456, 2, "-1234,56"},
      {10, 1, "1,0"},
      {123, 0, "123"},
      {-123, -1, "-123"},
      {kMax32, 9, "2,147483647"},
      {kMax32, 10, "0,2147483647"},
      {kMin32, 2, "-21474836,48"},
      {kMax32, 18, "0,000000002147483647"},
      {kMin32, 18, "-0,000000002147483648"},  // 21 characters: the worst case fills 22 bytes
  };
  for (const FixedCase& c : cases) {
    Buffer out(kFixedNumberTextSize, "junk");
    num_to_text_fixed(c.value, c.decimals, out.span());
    EXPECT_EQ(out.text(), c.expected) << c.value << " decimals=" << c.decimals;
    EXPECT_TRUE(out.guard_intact()) << c.expected;
  }
}

// With 19 decimals kMin32 takes 22 characters: sign, zero, comma and 19 digits. The terminator
// makes 23 bytes, one more than the standard buffer has, so only the wider one holds it. A count
// of 32767 must be refused without writing past the end.
TEST(NumToTextFixed, MoreDecimalsThanTheBufferHoldsGiveTheEmptyText) {
  Buffer standard(kFixedNumberTextSize, "junk");
  num_to_text_fixed(kMin32, 19, standard.span());
  EXPECT_EQ(standard.text(), "");
  Buffer wider(kFixedNumberTextSize + 1, "junk");
  num_to_text_fixed(kMin32, 19, wider.span());
  EXPECT_EQ(wider.text(), "-0,0000000002147483648");
  Buffer huge_count(kFixedNumberTextSize, "junk");
  num_to_text_fixed(1, 32767, huge_count.span());
  EXPECT_EQ(huge_count.text(), "");
  EXPECT_TRUE(standard.guard_intact());
  EXPECT_TRUE(wider.guard_intact());
  EXPECT_TRUE(huge_count.guard_intact());
}

struct EditCase {
  const char* text;
  const char* expected;
};

// Zeros go only when a separator precedes them: "100,00" loses two zeros and the comma but keeps
// those of 100, and "1000" stays whole.
TEST(NumTrimZeros, RemovesTrailingFractionZerosAndABareSeparator) {
  const EditCase cases[] = {
      {"1,500", "1,5"}, {"2,000", "2"},     {"0,00", "0"},     {"100", "100"},
      {"1000", "1000"}, {"-0,50", "-0,5"},  {"10,10", "10,1"}, {"100,00", "100"},
      {"", ""},         {"1,234", "1,234"}, {"1.500", "1.5"},  // a full stop counts as separator
                                                               // too
  };
  for (const EditCase& c : cases) {
    std::string text = c.text;
    // No size is passed because the text can only get shorter.
    num_trim_zeros(text.data());
    // Goes through c_str() to stop at the new terminator, since the string's own length does not
    // change when it is edited through data().
    EXPECT_EQ(std::string(text.c_str()), c.expected) << c.text;
  }
}

// Groups are counted leftwards from the comma, or from the end if there is none. Seven integer
// digits take two full stops, six take one and three take none.
TEST(NumGroupThousands, InsertsFullStopsBetweenGroupsOfThreeIntegerDigits) {
  const EditCase cases[] = {
      {"1234567,89", "1.234.567,89"},
      {"1234,50", "1.234,50"},
      {"123,45", "123,45"},
      {"1234567", "1.234.567"},
      {"999,99", "999,99"},
      {"0,00", "0,00"},
      {"1000,00", "1.000,00"},
      {"12345", "12.345"},
      {"123456", "123.456"},
      {"2147483647,99", "2.147.483.647,99"},
      {"1,2345", "1,2345"},  // only the integer part is grouped
      {"", ""},
  };
  for (const EditCase& c : cases) {
    Buffer text(kFixedNumberTextSize, c.text);
    num_group_thousands(text.span());
    EXPECT_EQ(text.text(), c.expected) << c.text;
    EXPECT_TRUE(text.guard_intact());
  }
}

// "1234567,89" has 10 characters; two full stops and the terminator bring it to 13 bytes. With 12
// the original still fits but the result does not, and the text must stay as it was rather than be
// partly grouped.
TEST(NumGroupThousands, NeedsRoomForEveryFullStopOrLeavesTheTextUnchanged) {
  Buffer exact(std::strlen("1.234.567,89") + 1, "1234567,89");
  num_group_thousands(exact.span());
  EXPECT_EQ(exact.text(), "1.234.567,89");
  Buffer short_by_one(std::strlen("1.234.567,89"), "1234567,89");
  num_group_thousands(short_by_one.span());
  EXPECT_EQ(short_by_one.text(), "1234567,89");
  EXPECT_TRUE(exact.guard_intact());
  EXPECT_TRUE(short_by_one.guard_intact());
}

TEST(NumberTexts, AmountAndQuantityAsPrinted) {
  Buffer amount(kFixedNumberTextSize);
  num_to_text_fixed(123456789, 2, amount.span());
  num_group_thousands(amount.span());
  EXPECT_EQ(amount.text(), "1.234.567,89");

  Buffer quantity(kFixedNumberTextSize);
  num_to_text_fixed(1500, 3, quantity.span());
  // Trimming takes a full stop for a separator too, so it is applied here to a text without
  // thousands grouping.
  num_trim_zeros(quantity.bytes.data());
  EXPECT_EQ(quantity.text(), "1,5");
}

struct DateCase {
  std::int16_t year;
  std::int16_t month;
  std::int16_t day;
  bool valid;
};

// Within 1990 to 2089 every fourth year is a leap year, because 2000 divides by 400 and 2100 lies
// outside. The table has both sides of each year limit, and months such as 0, 13 and 32767, which
// must be rejected before they could serve as an index into month_days.
constexpr DateCase kDateCases[] = {
    {2000, 2, 29, true},   {1996, 2, 29, true},  {1999, 2, 29, false},    {2024, 2, 29, true},
    {2023, 2, 28, true},   {2023, 2, 29, false}, {2024, 2, 30, false},    {1989, 12, 31, false},
    {2090, 1, 1, false},   {1990, 1, 1, true},   {2089, 12, 31, true},    {2024, 4, 31, false},
    {2024, 4, 30, true},   {2024, 12, 31, true}, {2024, 1, 32, false},    {2024, 1, 0, false},
    {2024, 0, 1, false},   {2024, 13, 1, false}, {2024, -1, 1, false},    {2024, 6, -1, false},
    {-32768, 1, 1, false}, {32767, 1, 1, false}, {2024, 32767, 1, false},
};

TEST(DateIsValid, AcceptsRealDatesFrom1990To2089) {
  for (const DateCase& c : kDateCases) {
    EXPECT_EQ(date_is_valid(c.year, c.month, c.day), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

// Runs the same cases backwards, so leap and common years follow each other in another order. An
// implementation that changed February in the shared table would give wrong answers or leave the
// table altered, which the last check would show.
TEST(DateIsValid, AnswersDoNotDependOnEarlierCalls) {
  for (auto it = std::rbegin(kDateCases); it != std::rend(kDateCases); ++it) {
    EXPECT_EQ(date_is_valid(it->year, it->month, it->day), it->valid)
        << it->year << "-" << it->month << "-" << it->day;
  }
  // Entry 0 is a filler that lets the month number be the index: month 2 finds 28, the common-year
  // length.
  const std::array<std::int16_t, 13> common_year{-1, 31, 28, 31, 30, 31, 30,
                                                 31, 31, 30, 31, 30, 31};
  EXPECT_EQ(month_days, common_year);
}

}  // namespace
}  // namespace fpdrv
