// The fiscal receipt: opening, lines, closing and cancelling, byte for byte.
#include "driver/fiscal/receipt.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/fiscal/session_start.h"
#include "driver/link/transport.h"
#include "tests/support/machine_fixture.h"

namespace fpdrv {
namespace {

using testing::Bytes;
using testing::le32;
using testing::text_bytes;
using testing::operator+;

// Defaults form a valid sale, so a test changes just the field it is about. The quantity counts
// thousandths and the value -1 asks the driver to work the value out: 1234 x 1500 / 1000 = 1851.
struct Line {
  std::int32_t plu = 1;
  const char* name = "Mleko 3,2% 1l";
  char rate = 'A';
  const char* unit = "szt";
  std::int32_t price = 1234;
  std::int32_t quantity = 1500;
  std::int32_t value = -1;
};

class Receipt : public testing::MachineTest {
 protected:
  void SetUp() override { start_session(); }
  // The wire is cleared after the opening, so that sent() starts with the first call the test
  // itself makes. A failed ASSERT here leaves this helper but not the calling test.
  void open(std::int32_t number = 0) {
    ASSERT_EQ(cf_begin_receipt(driver(), number), CFR_OK);
    clear_wire();
  }
  CfResult sell(const Line& l, std::uint8_t kind = kLineSale) {
    return cf_receipt_item(driver(), l.plu, l.name, l.rate, l.unit, l.price, l.quantity, l.value,
                           kind);
  }
  // The 49-byte record of the last receipt line sent.
  Bytes last_record() const {
    // The scan runs from the end, so the newest line wins over earlier ones and over the status
    // reads before it. The length check skips a header without its whole record, such as a refused
    // one. The ESC inside a record stands before the rate index, 1 to 5, and so does not look like
    // the 0x06 header.
    const Bytes bytes = sent();
    for (std::size_t i = bytes.size(); i-- > 1;) {
      if (bytes[i - 1] == ESC && bytes[i] == 0x06 && i + 50 <= bytes.size()) {
        return Bytes(bytes.begin() + static_cast<long>(i + 1),
                     bytes.begin() + static_cast<long>(i + 50));
      }
    }
    ADD_FAILURE() << "no receipt line sent";
    return {};
  }
};

TEST_F(Receipt, LineRecordFieldByField) {
  open();
  ASSERT_EQ(sell({}), CFR_OK);
  // The offsets other tests rely on come from this layout: kind at 0, name at 1 to 28, quantity
  // digits at 30 to 33, decimals at 34, unit at 35, price at 39, ESC at 43, rate at 44 and value
  // at 45 to 48. Quantity 1500 goes out as 15 with one decimal.
  const Bytes expected = Bytes{0x20} + text_bytes("MLEKO 3,2% 1L               ") + Bytes{'0'} +
                         le32(15) + Bytes{1} + text_bytes("SZT ") + le32(1234) + Bytes{ESC, 1} +
                         le32(1851);
  EXPECT_EQ(last_record(), expected);
  EXPECT_EQ(state().receipt_total, 1851);
  EXPECT_EQ(state().last_error, 0);
}

TEST_F(Receipt, QuantityDigitsAndTheirDecimals) {
  struct Case {
    std::int32_t quantity;
    std::int32_t digits;
    std::uint8_t decimals;
  };
  // Trailing zeros of the thousandths are dropped, three at most: 1500 is 1,5, sent as 15 with 1
  // decimal; 10 is 0,01, sent as 1 with 2. For 999999000 the dropping ends at 999999 with no
  // decimals left.
  const Case cases[] = {{1500, 15, 1},          {1000, 1, 0}, {1234, 1234, 3},
                        {999999000, 999999, 0}, {1, 1, 3},    {10, 1, 2}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    Line line;
    line.quantity = c.quantity;
    // A given value keeps the running total small: the largest quantity would otherwise add 1234 x
    // 999999 = 1233998766 to it.
    line.value = 100;
    ASSERT_EQ(sell(line), CFR_OK);
    const Bytes record = last_record();
    EXPECT_EQ(Bytes(record.begin() + 30, record.begin() + 34), le32(c.digits));
    EXPECT_EQ(record[34], c.decimals);
  }
}

TEST_F(Receipt, ValidationsRefuseBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    Line line;
    ErrorCode error;
  };
  // Starts from the valid default line and applies one change, so that a refusal can come from
  // nothing but the field named in the case.
  const auto with = [](auto change) {
    Line l;
    change(l);
    return l;
  };
  const Case cases[] = {
      {"lower-case rate", with([](Line& l) { l.rate = 'a'; }), CFE_BAD_TAX_RATE},
      {"no rate", with([](Line& l) { l.rate = 0; }), CFE_BAD_TAX_RATE},
      {"rate F", with([](Line& l) { l.rate = 'F'; }), CFE_BAD_TAX_RATE},
      {"plu 0", with([](Line& l) { l.plu = 0; }), CFE_OUT_OF_RANGE},
      {"plu 1000000", with([](Line& l) { l.plu = 1000000; }), CFE_OUT_OF_RANGE},
      {"price 0", with([](Line& l) { l.price = 0; }), CFE_OUT_OF_RANGE},
      {"price too high", with([](Line& l) { l.price = 1000000000; }), CFE_OUT_OF_RANGE},
      {"quantity 0", with([](Line& l) { l.quantity = 0; }), CFE_OUT_OF_RANGE},
      {"seven digits", with([](Line& l) { l.quantity = 1234567; }), CFE_OUT_OF_RANGE},
      {"quantity too high", with([](Line& l) { l.quantity = 999999001; }), CFE_OUT_OF_RANGE},
      {"value overflows", with([](Line& l) {
         // Price and quantity are each within range here; their product is not: 300 x 9999999 =
         // 2999999700, above the 2147483647 that 32 signed bits hold.
         l.quantity = 300000;
         l.price = 9999999;
       }),
       CFE_OUT_OF_RANGE},
  };
  open();
  // All cases run on one open receipt. This works because a refused line neither adds to the total
  // nor closes the receipt, which the check after the loop confirms.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_wire();
    EXPECT_EQ(sell(c.line), CFR_FAILED);
    EXPECT_EQ(state().last_error, c.error);
    EXPECT_EQ(state().receipt_total, 0);
    // Only the three status reads went out.
    EXPECT_EQ(sent(), (Bytes{ESC, 'T', ESC, 'U', ESC, 'V'}));
  }
  EXPECT_EQ(state().receipt_open, 1);
}

TEST_F(Receipt, RateLettersBecomeIndexes) {
  open();
  for (char rate : {'A', 'B', 'C', 'D', 'E'}) {
    Line line;
    line.rate = rate;
    ASSERT_EQ(sell(line), CFR_OK);
    // Byte 44 follows the ESC in the record. 'A' is 0x41 and gives 1, 'E' is 0x45 and gives 5.
    EXPECT_EQ(last_record()[44], rate - 0x40);
  }
}

TEST_F(Receipt, NamesAreShapedForTheReceipt) {
  struct Case {
    const char* given;
    std::string sent;  // 28 bytes
  };
  // A name is cut at 28 bytes. A short one gets dots until it has ten characters that are not
  // spaces, then spaces up to 28: "AB" takes eight dots, and so does "A B", since its space, made
  // from the backslash, does not count. Bytes above 0x7F are replaced one for one, so the length
  // stays.
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyzabcdefghi", "ABCDEFGHIJKLMNOPQRSTUVWXYZAB"},
      {"AB", "AB........                  "},
      {"\xBE\xA2\x88\x86 g\xA9\x98l\xA5", "\xBD\xE0\x9D\x8F G\xA8\x97L\xA4.                 "},
      {"a\\b", "A B........                 "},
  };
  open();
  for (const Case& c : cases) {
    Line line;
    line.name = c.given;
    ASSERT_EQ(sell(line), CFR_OK);
    const Bytes record = last_record();
    EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 29), c.sent) << c.given;
  }
}

// Zero is a value like any other and must not be mistaken for the -1 that asks for a calculation,
// which would give 1851. The second line shows that a given value need not match price times
// quantity.
TEST_F(Receipt, GivenValuesAreTakenAsTheyAre) {
  open();
  Line zero;
  zero.value = 0;
  ASSERT_EQ(sell(zero), CFR_OK);
  const Bytes record = last_record();
  EXPECT_EQ(Bytes(record.begin() + 45, record.end()), le32(0));
  Line big;
  big.value = 5000000;
  ASSERT_EQ(sell(big), CFR_OK);
  EXPECT_EQ(state().receipt_total, 5000000);
}

// The storno carries a positive value and its kind byte, 0x2D in place of 0x20, makes it a
// subtraction: 1851 - 500 = 1351.
TEST_F(Receipt, StornoSubtractsItsValue) {
  open();
  ASSERT_EQ(sell({}), CFR_OK);
  Line storno;
  storno.value = 500;
  ASSERT_EQ(sell(storno, kLineStorno), CFR_OK);
  EXPECT_EQ(last_record()[0], 0x2D);
  EXPECT_EQ(state().receipt_total, 1351);
}

// Two lines of 2000000000 would make 4000000000. The sum is checked before the record goes out, so
// the driver's total stays at the first line and the printer never sees the second.
TEST_F(Receipt, TotalBeyond32BitsIsRefused) {
  open();
  Line line;
  line.value = 2000000000;
  ASSERT_EQ(sell(line), CFR_OK);
  clear_wire();
  EXPECT_EQ(sell(line), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
  EXPECT_EQ(state().receipt_total, 2000000000);
  EXPECT_EQ(sent(), (Bytes{ESC, 'T', ESC, 'U', ESC, 'V'}));
}

TEST_F(Receipt, LinesNeedAnOpenReceipt) {
  EXPECT_EQ(sell({}), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_RECEIPT_NOT_OPEN);
  EXPECT_EQ(cf_end_receipt(driver(), 0, 1, 0), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_RECEIPT_NOT_OPEN);
}

// The second sale fails for another reason than the first: the refusal has already cleared the
// open flag, so the driver now reports that no receipt is open.
TEST_F(Receipt, RefusedItemEndsTheReceipt) {
  open();
  printer().refuse_next_item();
  EXPECT_EQ(sell({}), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_ITEM_NOT_SALEABLE);
  EXPECT_EQ(state().receipt_open, 0);
  EXPECT_EQ(sell({}), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_RECEIPT_NOT_OPEN);
}

// The status reads find the paper out, and the driver then sends the cancel command, ESC "#", in
// place of the line record.
TEST_F(Receipt, PaperOutBeforeALineCancelsTheReceipt) {
  open();
  printer().set_paper_out(true);
  EXPECT_EQ(sell({}), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_NO_PAPER);
  EXPECT_EQ(state().receipt_open, 0);
  EXPECT_EQ(sent(), (Bytes{ESC, 'T', ESC, 'U', ESC, 'V', ESC, '#'}));
}

// Unlike missing paper, this status leaves the receipt open: the line fails, but the flag is kept.
TEST_F(Receipt, HardwareFaultBeforeALine) {
  open();
  printer().force_status(2, 0x04);
  EXPECT_EQ(sell({}), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_FISCAL_HARDWARE);
  EXPECT_EQ(state().receipt_open, 1);
}

TEST_F(Receipt, ClosingWritesTotalPaymentChangeTransactionAndOperator) {
  open();
  ASSERT_EQ(sell({}), CFR_OK);
  clear_wire();
  EXPECT_EQ(cf_end_receipt(driver(), 0, 17, 2000), CFR_OK);
  EXPECT_EQ(state().receipt_open, 0);
  const Bytes text_line = {ESC, 0x09};
  // Each text line begins with a character for its kind: "0" for the payment, "1" for the change,
  // "<" for the transaction, "5" for the operator, followed by the two-digit number, a hyphen and
  // the name. Amounts are right-aligned, in 26 columns for the payment and 29 for the change. The
  // change is 20,00 - 18,51 = 1,49.
  const Bytes expected = Bytes{ESC, 0x07} + le32(1851) + text_line +
                         text_bytes("0" + std::string(21, ' ') + "20,00\n") + text_line +
                         text_bytes("1" + std::string(25, ' ') + "1,49\n") + text_line +
                         text_bytes("<TRANSAKCJI 17\n") + text_line + text_bytes("503-\n") +
                         Bytes{ESC, '$'};
  EXPECT_EQ(sent(), expected);
}

TEST_F(Receipt, ClosingPausesAsThePrinterNeeds) {
  open();
  ASSERT_EQ(sell({}), CFR_OK);
  const emu::Nanos begin = now();
  // The discount of 10 brings in the pause after the discount command, and a payment of 0 leaves
  // two text lines, transaction and operator. The bounds below come to 725 and 1300 ms of virtual
  // time.
  ASSERT_EQ(cf_end_receipt(driver(), 10, 1, 0), CFR_OK);
  // 150 after the discount, 250 after the total, 2 x 150 around each of two lines, on
  // a clock that counts 55 ms ticks.
  const emu::Nanos waited = now() - begin;
  EXPECT_GE(waited, (150 + 250 + 4 * 150 - 5 * 55) * emu::kMillisecond);
  EXPECT_LE(waited, (150 + 250 + 4 * 150 + 300) * emu::kMillisecond);
}

TEST_F(Receipt, DiscountReducesTheTotalBeforeItIsSent) {
  open();
  Line line;
  line.value = 10000;
  ASSERT_EQ(sell(line), CFR_OK);
  clear_wire();
  ASSERT_EQ(cf_end_receipt(driver(), 10, 5, 0), CFR_OK);
  const Bytes bytes = sent();
  // The discount command, ESC ESC and the percentage, must come before the total, which is already
  // reduced: 10000 less 10 percent is 9000.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 9), (Bytes{ESC, ESC, 10, ESC, 0x07} + le32(9000)));
}

TEST_F(Receipt, DiscountIsRoundedAsThePrinterRoundsIt) {
  open();
  Line line;
  line.value = 50;
  ASSERT_EQ(sell(line), CFR_OK);
  ASSERT_EQ(cf_end_receipt(driver(), 1, 1, 0), CFR_OK);  // 50 x 0,99 = 49,5: 50
  EXPECT_EQ(state().receipt_total, 50);
  for (const auto& entry : printer().journal()) {
    EXPECT_EQ(entry.text.find("printer's total"), std::string::npos) << entry.text;
  }
  EXPECT_EQ(printer().last_transaction(), 1);
}

TEST_F(Receipt, DiscountOutOfRangeKeepsTheReceiptOpen) {
  open();
  ASSERT_EQ(sell({}), CFR_OK);
  // Both values lie just outside the range 0 to 99. They are refused before even a status read
  // goes out, so the same receipt serves both passes.
  for (std::int16_t discount : {100, -1}) {
    clear_wire();
    EXPECT_EQ(cf_end_receipt(driver(), discount, 1, 0), CFR_FAILED);
    EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
    EXPECT_EQ(state().receipt_open, 1);
    EXPECT_TRUE(sent().empty());
  }
}

TEST_F(Receipt, PaymentLinesDependOnTheAmountPaid) {
  struct Case {
    std::int32_t paid;
    std::string kinds;  // first characters of the text lines
  };
  // The total is 1851 each time. Nothing paid, or a negative amount, gives no payment line; the
  // exact amount gives one without change; one unit more adds the change line.
  const Case cases[] = {{0, "<5"}, {1851, "0<5"}, {1852, "01<5"}, {-5, "<5"}, {123456789, "01<5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paid);
    open();
    ASSERT_EQ(sell({}), CFR_OK);
    clear_wire();
    ASSERT_EQ(cf_end_receipt(driver(), 0, 1, c.paid), CFR_OK);
    std::string kinds;
    const Bytes bytes = sent();
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
      if (bytes[i] == ESC && bytes[i + 1] == 0x09) kinds += static_cast<char>(bytes[i + 2]);
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST_F(Receipt, ThousandsAreGroupedInPaymentLines) {
  open();
  ASSERT_EQ(sell({}), CFR_OK);
  clear_wire();
  ASSERT_EQ(cf_end_receipt(driver(), 0, 1, 123456789), CFR_OK);
  const Bytes bytes = sent();
  const std::string text(bytes.begin(), bytes.end());
  // Longer amounts take the place of leading spaces, so the columns hold. The change is 123456789
  // - 1851 = 123454938.
  EXPECT_NE(text.find("0" + std::string(14, ' ') + "1.234.567,89\n"), std::string::npos);
  EXPECT_NE(text.find("1" + std::string(17, ' ') + "1.234.549,38\n"), std::string::npos);
}

// A number other than 0 opens with ESC 0x20 and the number, low byte first. At the close ESC 0x07
// then stands alone: the first text line follows at once, without the four bytes of a total.
TEST_F(Receipt, NumberedReceiptSendsNoTotal) {
  ASSERT_EQ(cf_begin_receipt(driver(), 0x01020304), CFR_OK);
  const Bytes bytes = sent();
  EXPECT_EQ(Bytes(bytes.end() - 6, bytes.end()), (Bytes{ESC, 0x20, 4, 3, 2, 1}));
  ASSERT_EQ(sell({}), CFR_OK);
  clear_wire();
  ASSERT_EQ(cf_end_receipt(driver(), 0, 1, 0), CFR_OK);
  const Bytes closing = sent();
  EXPECT_EQ(Bytes(closing.begin(), closing.begin() + 4), (Bytes{ESC, 0x07, ESC, 0x09}));
}

TEST_F(Receipt, OpeningTwiceIsRefused) {
  open();
  EXPECT_EQ(cf_begin_receipt(driver(), 0), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_RECEIPT_OPEN);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Receipt, OpeningJudgesTheStatus) {
  struct Case {
    const char* what;
    int byte;
    std::uint8_t value;
    ErrorCode error;
  };
  // In status byte 0 the high nibble is the printer's version, so 0x22 and 0x27 differ just in the
  // low nibble, which decides between the two errors. Each forced byte is released after its case,
  // or it would spoil the next one.
  const Case cases[] = {
      {"printer fault", 1, 0x80, CFE_PRINTER_LINK},
      {"low battery", 2, 0x08, CFE_LOW_BATTERY},
      {"paper out", 2, 0x02, CFE_NO_PAPER},
      {"not initialised", 0, 0x22, CFE_NOT_INITIALISED},
      {"service block", 0, 0x27, CFE_NOT_SERVICED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printer().force_status(c.byte, c.value);
    EXPECT_EQ(cf_begin_receipt(driver(), 0), CFR_FAILED);
    EXPECT_EQ(state().last_error, c.error);
    EXPECT_EQ(state().receipt_open, 0);
    printer().release_status(c.byte);
  }
}

// A shift that must be closed first is ended before the receipt opens. The printer
// refusing that is passed over (the open command still goes, and the printer, its shift
// still pending, refuses it); a broken link ends the opening there.
TEST_F(Receipt, OpeningEndsAPendingShiftFirst) {
  enum class ShiftEnd : std::uint8_t { accepted, refused, lost };
  struct Case {
    const char* what;
    ShiftEnd shift_end;
    CfResult result;
    ErrorCode error;
    bool open_sent;
  };
  const Case cases[] = {
      {"accepted", ShiftEnd::accepted, CFR_OK, CFE_NONE, true},
      {"refused", ShiftEnd::refused, CFR_FAILED, CFE_OTHER, true},
      {"link lost", ShiftEnd::lost, CFR_FAILED, CFE_PRINTER_LINK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    printer().set_shift_pending(true);
    if (c.shift_end == ShiftEnd::refused) printer().set_nak('%', true);
    // The silence outlasts the driver's wait for an acknowledgement, so the end of the shift fails
    // as a broken link and not as a refusal.
    if (c.shift_end == ShiftEnd::lost) {
      printer::FaultPlan plan;
      plan.command = '%';
      plan.action = printer::FaultAction::silence;
      plan.amount = 6000;
      ASSERT_FALSE(printer().arm_fault(plan));
    }
    clear_wire();
    EXPECT_EQ(cf_begin_receipt(driver(), 0), c.result);
    EXPECT_EQ(state().last_error, c.error);
    EXPECT_EQ(state().receipt_open, c.result == CFR_OK ? 1 : 0);
    const Bytes bytes = sent();
    const std::string wire(bytes.begin(), bytes.end());
    const std::size_t shift_end = wire.find("\x1B%");
    const std::size_t open = wire.find("\x1B!");
    ASSERT_NE(shift_end, std::string::npos);
    if (c.open_sent) {
      ASSERT_NE(open, std::string::npos);
      EXPECT_LT(shift_end, open);
    } else {
      EXPECT_EQ(open, std::string::npos);
    }
    EXPECT_EQ(printer().shift_pending(), c.shift_end != ShiftEnd::accepted);
    // Only the accepted case leaves a receipt open. It has to be cancelled, or the next opening
    // would be refused as a second one.
    if (state().receipt_open != 0) {
      ASSERT_EQ(cf_cancel_receipt(driver()), CFR_OK);
    }
    printer().set_nak('%', false);
    printer().set_shift_pending(false);
    // Virtual time moves past the planned silence of 6000 ms, so that it cannot reach into
    // whatever is sent next.
    pc().advance(7 * emu::kSecond);
  }
}

// The driver gives up its receipt whatever the printer answers: the NAK shows neither in the
// result nor in last_error, and the caller can open a new receipt.
TEST_F(Receipt, CancelEndsTheReceiptEvenWhenRefused) {
  open();
  printer().set_nak('#', true);
  EXPECT_EQ(cf_cancel_receipt(driver()), CFR_OK);
  EXPECT_EQ(state().last_error, 0);
  EXPECT_EQ(state().receipt_open, 0);
  EXPECT_EQ(sent(), (Bytes{ESC, '#'}));
}

TEST_F(Receipt, CancelWithoutASessionSendsNothing) {
  state().session_open = 0;
  clear_wire();
  EXPECT_EQ(cf_cancel_receipt(driver()), CFR_NO_SESSION);
  EXPECT_TRUE(sent().empty());
}

// The two fields are the ones cf_def_pos records; setting them directly keeps that command out of
// the test. Number 7 is printed as two digits after the "5", giving "507-AB".
TEST_F(Receipt, OperatorLineShowsTheLastPositionDefinition) {
  state().operator_number = 7;
  txt_copy(state().operator_name, "AB");
  open();
  ASSERT_EQ(sell({}), CFR_OK);
  clear_wire();
  ASSERT_EQ(cf_end_receipt(driver(), 0, 1, 0), CFR_OK);
  const Bytes bytes = sent();
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("507-AB\n"), std::string::npos);
}

// A close that fails after its discount keeps the lines' total: the retry discounts once,
// and the printer's total, the driver's and the change printed agree.
TEST_F(Receipt, RetriedCloseAfterALostTextLineDiscountsOnce) {
  open();
  ASSERT_EQ(sell({1, "Ser zolty", 'A', "szt", 10000, 1000, -1}), CFR_OK);
  printer().set_cts(false);  // the first text line cannot be written
  EXPECT_EQ(cf_end_receipt(driver(), 10, 1, 10000), CFR_FAILED);
  EXPECT_EQ(state().receipt_open, 1);
  // The total is still that of the lines, not the discounted 9000. Were the reduced total kept,
  // the retry would take 10 percent off again and arrive at 8100. With 9000 the change from 10000
  // is 1000, printed as 10,00.
  EXPECT_EQ(state().receipt_total, 10000);
  printer().set_cts(true);
  clear_wire();
  ASSERT_EQ(cf_end_receipt(driver(), 10, 1, 10000), CFR_OK);
  EXPECT_EQ(state().receipt_total, 9000);
  const std::string roll = printer().take_roll_text();
  EXPECT_NE(roll.find("90,00"), std::string::npos) << roll;
  EXPECT_NE(roll.find("10,00"), std::string::npos) << roll;  // the change
  EXPECT_EQ(printer().shift_totals().total, 9000);
}

// A NAK of the line record ends the printer's receipt as a refusal by content does, so
// the driver's flag and the printer's agree.
TEST_F(Receipt, NakedLineEndsTheReceiptOnBothSides) {
  open();
  // 0x06 is the command byte of the line record, so the status reads before it are still answered
  // and the line itself is refused.
  printer().set_nak(0x06, true);
  EXPECT_EQ(sell({}), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_ITEM_NOT_SALEABLE);
  EXPECT_EQ(state().receipt_open, 0);
  EXPECT_EQ(printer().open_receipt(), nullptr);
}

// A status byte that arrives with a parity error is not taken as a value: it is asked for
// once more, and only a second damaged answer is a link failure (the line, sent before the
// status reads, is not sent then).
TEST_F(Receipt, DamagedStatusByteIsAskedAgainThenALinkFailure) {
  for (std::uint32_t damaged : {1U, 2U}) {
    SCOPED_TRACE(damaged);
    open();
    // The plans are armed after the opening, so that they fall on the status reads of the sale.
    // One plan damages the first answer to ESC "T"; with two, the repeated question gets a damaged
    // answer as well.
    for (std::uint32_t k = 1; k <= damaged; ++k) {
      printer::FaultPlan plan;
      plan.command = 'T';
      plan.occurrence = k;
      plan.point = printer::FaultPoint::after_ack;
      plan.action = printer::FaultAction::parity_error;
      plan.amount = 1;
      ASSERT_FALSE(printer().arm_fault(plan));
    }
    const CfResult result = sell({});
    ASSERT_NE(printer().open_receipt(), nullptr);
    if (damaged == 1) {
      EXPECT_EQ(result, CFR_OK);
      EXPECT_EQ(printer().open_receipt()->line_count, 1);
    } else {
      EXPECT_EQ(result, CFR_FAILED);
      EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
      EXPECT_EQ(printer().open_receipt()->line_count, 0);
    }
    // A link failure during the status reads leaves the receipt open on both sides, so in both
    // passes it is cancelled here to let the next one open.
    EXPECT_EQ(state().receipt_open, 1);
    EXPECT_EQ(cf_cancel_receipt(driver()), CFR_OK);
  }
}

}  // namespace
}  // namespace fpdrv
