// Composing a printout's row in place: numbers as the roll prints them, and a row that
// keeps no more than the roll's width.
#include "printer/row_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "printer/paper_roll.h"

namespace fpdrv::printer {
namespace {

// The expected views point at string literals, which last for the whole run, so the table needs no
// storage for them. Each compose gets an empty row and may chain several calls on it.
struct RowCase {
  const char* name;
  std::function<void(RowText&)> compose;
  std::string_view expected;
};

// The ends of the range are tried because the least value has no positive counterpart in 64 bits:
// negating it before printing its digits would overflow.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

// Amounts are in hundredths, so 5 gives 0,05, and the minus sign must show even when the whole
// part is 0. The last two rows fill 40 columns: "KASJER " takes 7 and leaves room for 33 of the 50
// x's, and 36 dashes leave room for four characters of 1234,56.
const RowCase kRows[] = {
    {"amount", [](RowText& r) { r.add_amount(123456); }, "1234,56"},
    {"amount under a unit", [](RowText& r) { r.add_amount(5); }, "0,05"},
    {"zero amount", [](RowText& r) { r.add_amount(0); }, "0,00"},
    {"negative amount", [](RowText& r) { r.add_amount(-150); }, "-1,50"},
    {"negative amount under a unit", [](RowText& r) { r.add_amount(-7); }, "-0,07"},
    {"largest amount", [](RowText& r) { r.add_amount(kMost); }, "92233720368547758,07"},
    {"least amount", [](RowText& r) { r.add_amount(kLeast); }, "-92233720368547758,08"},
    {"number", [](RowText& r) { r.add_number(42); }, "42"},
    {"number with zeros in front", [](RowText& r) { r.add_number(18, 4); }, "0018"},
    {"number wider than its zeros", [](RowText& r) { r.add_number(65535, 4); }, "65535"},
    {"negative number", [](RowText& r) { r.add_number(-12); }, "-12"},
    {"least number", [](RowText& r) { r.add_number(kLeast); }, "-9223372036854775808"},
    {"zero padded wider than a number holds", [](RowText& r) { r.add_number(7, 30); },
     "000000000000000000000000000007"},
    {"whole quantity", [](RowText& r) { r.add_quantity(3, 0); }, "3"},
    {"quantity with a decimal", [](RowText& r) { r.add_quantity(15, 1); }, "1,5"},
    {"quantity under one", [](RowText& r) { r.add_quantity(5, 3); }, "0,005"},
    {"quantity of exactly its places", [](RowText& r) { r.add_quantity(125, 3); }, "0,125"},
    {"negative quantity", [](RowText& r) { r.add_quantity(-25, 1); }, "-2,5"},
    {"rate letters", [](RowText& r) { r.add_rate_letter(1).add_rate_letter(5); }, "AE"},
    {"rate index without a letter", [](RowText& r) { r.add_rate_letter(7); }, "7"},
    {"clock",
     [](RowText& r) {
       // The 59 seconds are dropped, not rounded up to 09:06.
       r.add_clock({2025, 3, 1, 9, 5, 59});
     },
     "2025-03-01 09:05"},
    {"text cut at the width",
     [](RowText& r) { r.add("KASJER ").add(std::string(50, 'x')).add('!'); },
     "KASJER xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    {"number cut at the width", [](RowText& r) { r.add(std::string(36, '-')).add_amount(123456); },
     "------------------------------------1234"},
};

TEST(RowText, ComposesNumbersAndTextAsTheRollPrintsThem) {
  for (const RowCase& c : kRows) {
    RowText row;
    c.compose(row);
    EXPECT_EQ(row.view(), c.expected) << c.name;
  }
}

// The first text is longer than the 40 columns, so the row is full when it is cleared; if its fill
// were not reset, SUMA would find no room.
TEST(RowText, ClearedRowStartsAgain) {
  RowText row;
  row.add(std::string(45, 'a'));
  row.clear();
  EXPECT_EQ(row.add("SUMA").view(), "SUMA");
}

// The free function has to agree with add_amount() at the least value too.
TEST(RowText, AmountAsTextIsTheSameAsTheRowShows) {
  EXPECT_EQ(format_amount(-123456), "-1234,56");
  EXPECT_EQ(format_amount(kLeast), "-92233720368547758,08");
}

}  // namespace
}  // namespace fpdrv::printer
