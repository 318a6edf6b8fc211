/*
 * Feeds raw bytes one at a time to a CustomerDisplay and compares the text of its lines and, for
 * the one-line kinds, the indicator bits. Feeds within a test build on each other, so an
 * expectation depends on what the earlier bytes left behind. On the two-line kind 0x0B and 0x0C
 * pick the line; on the nine-position kinds 0x0B introduces an indicator code instead.
 */
#include "printer/customer_display.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fpdrv::printer {
namespace {

void feed(CustomerDisplay& display, std::string_view bytes) {
  for (char c : bytes) display.feed(static_cast<std::uint8_t>(c));
}

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

TEST(TwoLineDisplay, ControlBytesPlaceTheTwoLines) {
  CustomerDisplay display(DisplayKind::two_by_twenty);
  // The literals are split because a hex escape takes in every hex digit after it: \x0B and the 2
  // in one literal would be a single character.
  feed(display,
       "\r\x0E\x12\x0B"
       "2*MLEKO\n\x0C"
       "3,98\n");
  EXPECT_EQ(display.lines()[0], "2*MLEKO" + blanks(13));
  EXPECT_EQ(display.lines()[1], "3,98" + blanks(17));  // the comma shares the 3's cell
}

TEST(TwoLineDisplay, SeparatorAfterACharacterSharesItsCell) {
  CustomerDisplay display(DisplayKind::two_by_twenty);
  feed(display, "\x0B" + blanks(17) + "3,98\n\x0C.5,,1.");
  EXPECT_EQ(display.lines()[0], blanks(17) + "3,98");
  // Six characters in four positions: the leading dot and the second comma have no free character
  // before them and take their own, so 16 blanks fill the 20.
  EXPECT_EQ(display.lines()[1], ".5,,1." + blanks(16));
}

TEST(TwoLineDisplay, ClearBlanksAndOverlongLinesAreCut) {
  CustomerDisplay display(DisplayKind::two_by_twenty);
  feed(display,
       "\x0B"
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x0C"
       "second");
  EXPECT_EQ(display.lines()[0], "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(display.lines()[1], "second" + blanks(14));
  feed(display,
       "\x12"
       "new");
  EXPECT_EQ(display.lines()[0], "new" + blanks(17));
  EXPECT_EQ(display.lines()[1], blanks(20));
}

TEST(TwoLineDisplay, CarriageReturnOverwritesTheCurrentLine) {
  CustomerDisplay display(DisplayKind::two_by_twenty);
  feed(display,
       "\x0B"
       "12345\rab");
  // The return goes back to the first position without clearing, so 345 stays.
  EXPECT_EQ(display.lines()[0], "ab345" + blanks(15));
}

TEST(OneLineDisplay, SeparatorsShareThePositionOfTheDigitBefore) {
  CustomerDisplay display(DisplayKind::nine);
  feed(display, "1234567.89\n");
  EXPECT_EQ(display.lines()[0], "1234567.89");
  EXPECT_EQ(display.lines()[1], "");
  feed(display, "1234567890\n");  // a tenth position does not fit
  EXPECT_EQ(display.lines()[0], "123456789");
}

TEST(OneLineDisplay, EachLineReplacesThePreviousOne) {
  CustomerDisplay display(DisplayKind::nine);
  feed(display, "    12.50\n");
  feed(display, "5\n");
  EXPECT_EQ(display.lines()[0], "5" + blanks(8));
}

TEST(OneLineDisplay, IndicatorsOnlyOnTheNinePlusDisplay) {
  CustomerDisplay plus(DisplayKind::nine_plus);
  feed(plus,
       "\x0B"
       "0\x0B"
       "2\x0B"
       "3");
  // Codes add up until 0 clears them: 2 sets bit 1 and 3 sets bit 2, together 0x06.
  EXPECT_EQ(plus.indicators(), 0x06);
  feed(plus,
       "\x0B"
       "0");
  EXPECT_EQ(plus.indicators(), 0x00);
  EXPECT_EQ(plus.lines()[0], blanks(9));  // indicator codes are not shown

  CustomerDisplay nine(DisplayKind::nine);
  feed(nine,
       "\x0B"
       "1");
  EXPECT_EQ(nine.indicators(), 0x00);
  EXPECT_EQ(nine.lines()[0], blanks(9));
}

TEST(DisplayKind, ChangingTheKindBlanksTheDisplay) {
  CustomerDisplay display(DisplayKind::two_by_twenty);
  feed(display,
       "\x0B"
       "HELLO");
  display.set_kind(DisplayKind::nine);
  EXPECT_EQ(display.lines()[0], blanks(9));
}

}  // namespace
}  // namespace fpdrv::printer
