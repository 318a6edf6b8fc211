// The printer's state behind its status bytes, what its commands do to that state, and
// what it prints.
#include <gtest/gtest.h>

#include <string>

#include "tests/printer/printer_bench.h"

namespace fpdrv::printer {
namespace {

using testing::Bytes;
using testing::join;
using testing::le32;
using testing::line_command;
using testing::LineFields;
using testing::padded;
using testing::PrinterBench;
using testing::text_bytes;

// Each mask belongs to one status byte. kTransactionOpen and kPaperOut are both 0x02, so a mask
// compared with the wrong byte can still seem to match.
constexpr std::uint8_t kTransactionOpen = 0x02;  // status byte 1
constexpr std::uint8_t kShiftPending = 0x08;     // status byte 1
constexpr std::uint8_t kBusy = 0x01;             // status byte 2
constexpr std::uint8_t kPaperOut = 0x02;         // status byte 2
constexpr std::uint8_t kItemRefused = 0x10;      // status byte 2

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------------------
// Status bits follow the state

TEST(StatusBits, AClosedReceiptClearsItsFlagRaisesTheTransactionAndPrintsForItsTime) {
  PrinterBench bench;
  // The close below takes the number after this one, 42.
  bench.printer.set_last_transaction(41);
  bench.printer.set_print_time(PrintJob::receipt, 1500 * emu::kMillisecond);
  EXPECT_EQ(bench.command(0x21), Bytes{kAck});
  EXPECT_EQ(bench.status(1), kTransactionOpen);
  // The refusal leaves the first receipt open: the line and the close that follow still belong to
  // it.
  EXPECT_EQ(bench.command(0x21), Bytes{kNak});  // one receipt at a time

  bench.stream(line_command({}));
  EXPECT_EQ(bench.command('$'), Bytes{kAck});
  EXPECT_EQ(bench.status(1), 0);
  EXPECT_EQ(bench.printer.last_transaction(), 42);
  // The number follows the ACK as two bytes, low byte first.
  EXPECT_EQ(bench.command('f'), (Bytes{kAck, 42, 0}));

  EXPECT_EQ(bench.status(2), kBusy);
  // Each bench command lets at least 25 ms pass (5 before the answer, 20 after). The four since
  // the close began make 100, so this wait brings the next query to a little over 1400 of the 1500
  // ms.
  bench.wait_ms(1300);
  EXPECT_EQ(bench.status(2), kBusy);
  // Now at least 1625 ms have passed since the close, more than the print time.
  bench.wait_ms(200);
  EXPECT_EQ(bench.status(2), 0);
}

TEST(StatusBits, LastTransactionWrapsAfter65535) {
  PrinterBench bench;
  bench.printer.set_last_transaction(0xFFFF);
  bench.command(0x21);
  // This receipt has no lines, yet its close is carried out and uses up a transaction number. The
  // number has 16 bits, as in the two-byte answer to 'f', so 65535 is followed by 0.
  bench.command('$');
  EXPECT_EQ(bench.printer.last_transaction(), 0);
}

TEST(StatusBits, APendingShiftAppearsAtTheNextResetAndAShiftEndClearsIt) {
  PrinterBench bench;
  // This only arms the condition. The status byte stays 0 until the reset command '*' brings it
  // out.
  bench.printer.set_pending_at_startup(Pending::shift);
  EXPECT_EQ(bench.status(1), 0);
  bench.command('*');
  EXPECT_EQ(bench.status(1), kShiftPending);
  EXPECT_EQ(bench.command(0x21), Bytes{kNak});  // the shift must be closed first
  EXPECT_EQ(bench.command('%'), Bytes{kAck});
  EXPECT_EQ(bench.status(1), 0);
  EXPECT_TRUE(contains(bench.printer.roll(), "RAPORT DOBOWY FISKALNY"));
  bench.command('*');
  EXPECT_EQ(bench.status(1), 0);  // armed once only
}

TEST(StatusBits, APendingTransactionIsEndedByTheCancel) {
  PrinterBench bench;
  bench.printer.set_pending_at_startup(Pending::transaction);
  bench.command('*');
  EXPECT_EQ(bench.status(1), kTransactionOpen);
  // 'Q' is acknowledged here but leaves the pending transaction alone, and a new receipt stays
  // refused until '#' ends it.
  EXPECT_EQ(bench.command('Q'), Bytes{kAck});
  EXPECT_EQ(bench.status(1), kTransactionOpen);
  EXPECT_EQ(bench.command(0x21), Bytes{kNak});
  EXPECT_EQ(bench.command('#'), Bytes{kAck});
  EXPECT_EQ(bench.status(1), 0);
  EXPECT_EQ(bench.command(0x21), Bytes{kAck});
}

// The expected value is the whole status byte, not a mask, so bits that are set on a fresh printer
// show up in it as well. The lambdas capture nothing, which lets them convert to plain function
// pointers.
struct BitCase {
  const char* name;
  void (*apply)(VirtualPrinter&);
  int byte_number;
  std::uint8_t expected;
};

// Byte 0 of a fresh printer is 0x23: the first two rows clear one bit each (0x22, 0x21) and the
// next two add one (0x27, 0x2B). Byte 3 starts at 0x3A, where the display kind moves a single bit
// among the low three (0x3A, 0x39, 0x3C) and opening drawer 2 clears 0x10.
const BitCase kBits[] = {
    {"not initialised", [](VirtualPrinter& p) { p.set_condition(Condition::initialised, false); },
     0, 0x22},
    {"not serviced",
     [](VirtualPrinter& p) { p.set_condition(Condition::service_initialised, false); }, 0, 0x21},
    {"service block a",
     [](VirtualPrinter& p) { p.set_condition(Condition::service_block_a, true); }, 0, 0x27},
    {"flag 0.3", [](VirtualPrinter& p) { p.set_condition(Condition::flag_0_3, true); }, 0, 0x2B},
    {"service block b",
     [](VirtualPrinter& p) { p.set_condition(Condition::service_block_b, true); }, 1, 0x01},
    {"service block c",
     [](VirtualPrinter& p) { p.set_condition(Condition::service_block_c, true); }, 1, 0x10},
    {"display fault", [](VirtualPrinter& p) { p.set_condition(Condition::display_fault, true); }, 1,
     0x40},
    {"printer fault", [](VirtualPrinter& p) { p.set_condition(Condition::printer_fault, true); }, 1,
     0x80},
    {"paper out", [](VirtualPrinter& p) { p.set_paper_out(true); }, 2, kPaperOut},
    {"hardware fault", [](VirtualPrinter& p) { p.set_condition(Condition::hardware_fault, true); },
     2, 0x04},
    {"low battery", [](VirtualPrinter& p) { p.set_condition(Condition::low_battery, true); }, 2,
     0x08},
    {"paper out b", [](VirtualPrinter& p) { p.set_condition(Condition::paper_out_b, true); }, 2,
     0x40},
    {"printer fault b",
     [](VirtualPrinter& p) { p.set_condition(Condition::printer_fault_b, true); }, 2, 0x80},
    {"display 9", [](VirtualPrinter& p) { p.set_display_kind(DisplayKind::nine); }, 3, 0x39},
    {"display 9+", [](VirtualPrinter& p) { p.set_display_kind(DisplayKind::nine_plus); }, 3, 0x3C},
    {"drawer 2 open", [](VirtualPrinter& p) { p.set_drawer_closed(2, false); }, 3, 0x2A},
    {"transaction pending now", [](VirtualPrinter& p) { p.set_transaction_pending(true); }, 1,
     kTransactionOpen},
    {"shift pending now", [](VirtualPrinter& p) { p.set_shift_pending(true); }, 1, kShiftPending},
};

TEST(StatusBits, EachConditionHasItsBit) {
  for (const BitCase& c : kBits) {
    SCOPED_TRACE(c.name);
    // Each row gets its own printer; on a shared one the conditions would pile up and the
    // whole-byte comparison would fail from the second row of a byte on. A missing answer reads as
    // 0xEE, which no row expects.
    PrinterBench bench;
    c.apply(bench.printer);
    EXPECT_EQ(bench.status(c.byte_number), c.expected);
  }
}

TEST(StatusBits, DrawerCommandOpensItsDrawer) {
  PrinterBench bench;
  EXPECT_EQ(bench.command('X'), Bytes{kAck});
  EXPECT_EQ(bench.status(3), 0x2A);
  EXPECT_FALSE(bench.printer.drawer_closed(2));
  // The drawer stays open in the status until it is closed from outside, as by a hand; that sets
  // bit 0x10 again.
  bench.printer.set_drawer_closed(2, true);
  EXPECT_EQ(bench.status(3), 0x3A);
}

TEST(StatusBits, PaperOutRefusesPrintingButNotTheCancel) {
  PrinterBench bench;
  bench.command(0x21);
  bench.printer.set_paper_out(true);
  // Cancelling first also matters for the loop below: with no receipt open, its refusals cannot be
  // put down to an open receipt, just to the paper.
  EXPECT_EQ(bench.command('#'), Bytes{kAck});
  for (std::uint8_t code : {std::uint8_t{0x21}, std::uint8_t{'%'}, std::uint8_t{'&'},
                            std::uint8_t{0x22}, std::uint8_t{'s'}}) {
    EXPECT_EQ(bench.command(code), Bytes{kNak}) << command_label(code);
  }
  // Nothing but the paper changes between the refused 0x21 in the loop and the accepted one here.
  bench.printer.set_paper_out(false);
  EXPECT_EQ(bench.command(0x21), Bytes{kAck});
}

// ---------------------------------------------------------------------------------------
// Receipt lines

TEST(ReceiptLine, IsDecodedFieldByField) {
  PrinterBench bench;
  bench.command(0x21);
  // The fields add up to the 49 bytes checked below: kind 1, name 28, the '0' 1, quantity 4,
  // decimals 1, unit 4, price 4, ESC 1, rate 1, value 4.
  bench.stream(line_command({.kind = ' ',
                             .name = "MLEKO 3,2% 1L",
                             .quantity_digits = 15,
                             .decimals = 1,
                             .unit = "SZT",
                             .price = 1234,
                             .rate = 1,
                             .value = 1851}));
  // A plain pause, not a status query: queries are journalled too, and last_entry() would then be
  // the query instead of the sale.
  bench.wait_ms(5);
  const JournalEntry& entry = bench.last_entry();
  ASSERT_EQ(entry.command, std::optional<std::uint8_t>(0x06));
  const auto* line = std::get_if<ReceiptLine>(&entry.details);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->storno);
  // Name and unit keep the blanks that pad them on the wire; the roll leaves them out when it
  // prints.
  EXPECT_EQ(line->name, padded("MLEKO 3,2% 1L", 28));
  EXPECT_EQ(line->quantity_digits, 15);
  EXPECT_EQ(line->quantity_decimals, 1);
  // 15 with one decimal is 1.5, which is 1500 thousandths.
  EXPECT_EQ(line->quantity_thousandths(), 1500);
  EXPECT_EQ(line->unit, "SZT ");
  EXPECT_EQ(line->unit_price, 1234);
  EXPECT_EQ(line->rate_index, 1);
  EXPECT_EQ(line->value, 1851);
  EXPECT_EQ(entry.arguments.size(), 49u);
  EXPECT_EQ(entry.text,
            "ESC 0x06 sale \"MLEKO 3,2% 1L               \" quantity 15 (1 decimals) unit "
            "\"SZT \" price 1234 rate A value 1851");

  // A storno carries a positive value and the kind '-' makes it count against the total: 1851 -
  // 500 = 1351. The price keeps its default of 1234, so the value is taken as sent and not worked
  // out from quantity and price.
  bench.stream(line_command({.kind = '-', .quantity_digits = 1, .decimals = 0, .value = 500}));
  bench.wait_ms(5);
  EXPECT_TRUE(std::get<ReceiptLine>(bench.last_entry().details).storno);
  EXPECT_EQ(bench.printer.open_receipt()->total, 1351);
  // The storno counts as a line of its own; it does not remove the one before it.
  EXPECT_EQ(bench.printer.open_receipt()->line_count, 2);
  // Rate indexes on the wire start at 1, the totals by rate at 0.
  EXPECT_EQ(bench.printer.open_receipt()->by_rate[0], 1351);  // both at rate A
}

TEST(ReceiptLine, NegativeNumbersAreTwosComplement) {
  PrinterBench bench;
  bench.command(0x21);
  // -1 travels as four 0xFF bytes; read as unsigned it would be 4294967295.
  bench.stream(line_command({.price = -1}));
  bench.wait_ms(5);
  EXPECT_EQ(std::get<ReceiptLine>(bench.last_entry().details).unit_price, -1);
}

// The setup runs once the receipt is open, and the reason is looked for as a part of the journal
// text, not as the whole of it.
struct RefusalCase {
  const char* name;
  void (*setup)(VirtualPrinter&);
  LineFields line;
  const char* reason;
};

// The first three rows put the printer in a state that refuses an otherwise good line, helped by
// rate 4 in the third. The rest leave the printer alone and spoil one field of the line.
const RefusalCase kRefusals[] = {
    {"on request", [](VirtualPrinter& p) { p.refuse_next_item(); }, {}, "refused on request"},
    {"paper out", [](VirtualPrinter& p) { p.set_paper_out(true); }, {}, "paper out"},
    {"rate not in use",
     [](VirtualPrinter& p) {
       // The fourth slot is the one not in use, so rate index 4, letter D, is refused.
       p.set_tax_rates({23, 8, 5, kRateNotInUse});
     },
     {.rate = 4},
     "rate D not in use"},
    {"rate index 6", [](VirtualPrinter&) {}, {.rate = 6}, "rate index 6 out of range"},
    {"four decimals", [](VirtualPrinter&) {}, {.decimals = 4}, "4 quantity decimals"},
    {"zero quantity", [](VirtualPrinter&) {}, {.quantity_digits = 0}, "quantity not positive"},
};

TEST(ReceiptLine, RefusedItemEndsTheReceiptAndSetsItemRefused) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    PrinterBench bench;
    // The receipt has to be opened before the setup: with the paper already out, 0x21 itself would
    // be refused and no line could be tried.
    bench.command(0x21);
    c.setup(bench.printer);
    bench.stream(line_command(c.line));
    // The comparison is masked because the paper-out row has its own bit, 0x02, in the same byte.
    EXPECT_EQ(bench.status(2) & kItemRefused, kItemRefused);
    // The status query just above added the newest entry, so the refusal is the one before it.
    // Another command put between the two would shift this index.
    EXPECT_TRUE(contains(bench.printer.journal().end()[-2].text, c.reason))
        << bench.printer.journal().end()[-2].text;
    EXPECT_EQ(bench.printer.open_receipt(), nullptr);  // the refusal ended the receipt
    EXPECT_EQ(bench.status(1) & 0x02, 0);
  }
  PrinterBench bench;
  bench.command(0x21);
  bench.printer.refuse_next_item();
  bench.stream(line_command({}));
  // The refusal ended the first receipt, so the second line needs a new one; without it there
  // would be no receipt to sell into.
  bench.command(0x21);
  bench.stream(line_command({}));  // only the next one is refused
  // The whole byte is 0, so the item-refused bit from the first line has gone by now.
  EXPECT_EQ(bench.status(2), 0);
  ASSERT_NE(bench.printer.open_receipt(), nullptr);
  EXPECT_EQ(bench.printer.open_receipt()->line_count, 1);
}

TEST(ReceiptLine, ARecordOutOfStepIsDroppedNotSold) {
  PrinterBench bench;
  bench.command(0x21);
  Bytes line = line_command({});
  // The count includes the command itself: ESC and 0x06, then 43 bytes from the kind to the price.
  line[45] = 'X';  // offset 45 must be ESC
  bench.stream(line);
  bench.wait_ms(5);
  EXPECT_TRUE(contains(bench.printer.take_journal_text(), "no ESC before the rate index"));
  // A malformed record differs from a refused item: the receipt stays open, just without the line.
  EXPECT_EQ(bench.printer.open_receipt()->line_count, 0);
}

// ---------------------------------------------------------------------------------------
// Receipt close and cancel on the roll

void write_text_line(PrinterBench& bench, std::string_view text) {
  // The text follows its command after a pause. The line end is added here, so callers pass the
  // text without one.
  bench.stream({kEsc, 0x09});
  bench.wait_ms(150);
  bench.stream(text_bytes(std::string(text) + "\n"));
  bench.wait_ms(150);
}

TEST(ReceiptRoll, PrintsLinesDiscountTotalPaymentAndFooter) {
  PrinterBench bench;
  bench.printer.set_clock({2025, 3, 1, 9, 30, 0});
  // The receipt therefore closes as transaction 18, printed as NR 0018. The 17 in the text line
  // further down is the host's own wording and is printed as sent.
  bench.printer.set_last_transaction(17);
  bench.command(0x21);
  bench.stream(line_command({}));
  bench.stream(line_command({.kind = '-',
                             .name = "CHLEB",
                             .quantity_digits = 1,
                             .decimals = 0,
                             .unit = "",
                             .price = 351,
                             .rate = 2,
                             .value = 351}));
  // A discount of 10 percent: the lines come to 1851 - 351 = 1500, the discount is 150, and 1350
  // is left. That is also the total declared next, and what the shift totals count.
  bench.stream({kEsc, kEsc, 10});
  bench.wait_ms(150);
  bench.stream(join({{kEsc, 0x07}, le32(1350)}));
  bench.wait_ms(250);
  // The first character of a text line picks how it is printed: '0' gives the paid row, '1' the
  // change, '5' the cashier, and '<' prints the rest as it stands. The blanks between it and an
  // amount are not copied; the roll aligns the amount itself.
  write_text_line(bench, "0" + std::string(21, ' ') + "20,00");
  write_text_line(bench, "1" + std::string(25, ' ') + "6,50");
  write_text_line(bench, "<TRANSAKCJI 17");
  write_text_line(bench, "503-ANNA");
  EXPECT_EQ(bench.command('$'), Bytes{kAck});

  // The literal is split after \x9D because a hex escape takes in all the hex digits that follow
  // it, and the A and C of the next letters are hex digits. The empty unit of the second line
  // leaves no gap before the x.
  const std::string expected =
      "========================================\n"
      "            PARAGON FISKALNY\n"
      "2025-03-01 09:30\n"
      "----------------------------------------\n"
      "MLEKO 3,2% 1L\n"
      "  1,5 SZT x 12,34                18,51 A\n"
      "STORNO CHLEB\n"
      "  1 x 3,51                       -3,51 B\n"
      "----------------------------------------\n"
      "RABAT 10%                          -1,50\n"
      "SUMA PLN                           13,50\n"
      "ZAP\x9D"
      "ACONO                          20,00\n"
      "RESZTA                              6,50\n"
      "TRANSAKCJI 17\n"
      "KASJER 03-ANNA\n"
      "NR 0018                 2025-03-01 09:30\n"
      "========================================\n";
  EXPECT_EQ(bench.printer.take_roll_text(), expected);
  // Taking the text empties it, so a second take shows whether anything was printed twice.
  EXPECT_EQ(bench.printer.take_roll_text(), "");
  EXPECT_EQ(bench.printer.shift_totals().receipts, 1);
  EXPECT_EQ(bench.printer.shift_totals().total, 1350);
  EXPECT_TRUE(contains(bench.printer.take_journal_text(),
                       "ESC \"$\" receipt close: total 1350, transaction 18\n"));
}

// The printer keeps one receipt's storage from receipt to receipt: nothing of a closed
// receipt (its number, discount or text lines) shows on the next one.
TEST(ReceiptRoll, NextReceiptShowsNothingOfTheLastOne) {
  PrinterBench bench;
  bench.printer.set_clock({2025, 3, 1, 9, 30, 0});
  // 0x20 opens a receipt with a number given by the host, where 0x21 opens one without. The
  // number, the discount and the text lines are what could leak into the next receipt.
  bench.command(0x20, le32(12));
  bench.stream(line_command({}));
  bench.stream({kEsc, kEsc, 10});
  bench.wait_ms(150);
  // The total command is sent here without its four amount bytes, and the receipt must still
  // close.
  bench.stream({kEsc, 0x07});
  bench.wait_ms(250);
  write_text_line(bench, "0" + std::string(21, ' ') + "20,00");
  write_text_line(bench, "<TRANSAKCJI 1");
  write_text_line(bench, "503-ANNA");
  ASSERT_EQ(bench.command('$'), Bytes{kAck});
  // The first printout is thrown away so that the exact comparison below sees the second receipt
  // alone.
  bench.printer.take_roll_text();

  bench.command(0x21);
  ASSERT_NE(bench.printer.open_receipt(), nullptr);
  // Checked before any line is sent: what was left over would have to be cleared at the opening,
  // not at the next close.
  EXPECT_FALSE(bench.printer.open_receipt()->number.has_value());
  EXPECT_TRUE(bench.printer.open_receipt()->text_lines.empty());
  bench.stream(line_command({}));
  bench.stream(join({{kEsc, 0x07}, le32(1851)}));
  bench.wait_ms(250);
  EXPECT_EQ(bench.command('$'), Bytes{kAck});
  // There is no discount row, no payment and no footer text. NR 0002 follows from the printer's
  // own count, which starts at 0; the host's number 12 had no part in it.
  EXPECT_EQ(bench.printer.take_roll_text(),
            "========================================\n"
            "            PARAGON FISKALNY\n"
            "2025-03-01 09:30\n"
            "----------------------------------------\n"
            "MLEKO 3,2% 1L\n"
            "  1,5 SZT x 12,34                18,51 A\n"
            "----------------------------------------\n"
            "SUMA PLN                           18,51\n"
            "NR 0002                 2025-03-01 09:30\n"
            "========================================\n");
}

// A text line as long as the printer takes is kept whole: the amount at the end of a
// long paid line is the one printed.
TEST(ReceiptRoll, LongestTextLinesAreKeptWhole) {
  PrinterBench bench;
  bench.command(0x21);
  bench.stream(line_command({}));
  bench.stream(join({{kEsc, 0x07}, le32(1851)}));
  bench.wait_ms(250);
  // This text and the next are 256 characters long before the line end: 1 + 250 + 5 here, and 1 +
  // 215 + 12 + 28 in the other.
  write_text_line(bench, "0" + std::string(250, ' ') + "20,00");
  write_text_line(bench, "<" + std::string(215, '.') + "TRANSAKCJI 7" + std::string(28, '.'));
  EXPECT_EQ(bench.command('$'), Bytes{kAck});
  const std::string roll = bench.printer.take_roll_text();
  EXPECT_TRUE(contains(roll,
                       "ZAP\x9D"
                       "ACONO                          20,00\n"))
      << roll;
  // A full row of 40 dots can come only from the 215 in front, as the run at the end has 28.
  EXPECT_TRUE(contains(roll, "\n" + std::string(40, '.') + "\n")) << roll;
}

TEST(ReceiptRoll, DeclaredTotalThatDiffersIsJournalled) {
  PrinterBench bench;
  bench.command(0x21);
  bench.stream(line_command({}));
  // One less than the line's value. The journal entry shows both figures, the host's and the
  // printer's own.
  bench.stream(join({{kEsc, 0x07}, le32(1850)}));
  bench.wait_ms(5);
  EXPECT_EQ(bench.last_entry().text, "ESC 0x07 receipt total 1850 (printer's total 1851)");
}

TEST(ReceiptRoll, CancelPrintsItsMarkerAndCountsIt) {
  PrinterBench bench;
  bench.command(0x20, le32(12));
  EXPECT_EQ(bench.printer.open_receipt()->number, 12);
  bench.stream(line_command({}));
  bench.command('#');
  EXPECT_EQ(bench.printer.open_receipt(), nullptr);
  const std::string roll = bench.printer.take_roll_text();
  EXPECT_TRUE(contains(roll, "nr 12\n"));
  EXPECT_TRUE(contains(roll, "*** PARAGON ANULOWANY ***"));
  EXPECT_EQ(bench.printer.shift_totals().cancelled, 1);
  // A cancelled receipt uses up no transaction number; it counts in the shift's cancelled receipts
  // instead.
  EXPECT_EQ(bench.printer.last_transaction(), 0);
}

// ---------------------------------------------------------------------------------------
// Reports

TEST(Reports, PeriodReportTakesTwelveDigitBytes) {
  PrinterBench bench;
  // The digits are sent as values 0 to 9, not as characters: year, month and day of the first
  // date, then of the last.
  EXPECT_EQ(bench.command('(', {9, 7, 0, 1, 0, 5, 9, 7, 1, 2, 3, 1}), Bytes{kAck});
  EXPECT_TRUE(contains(bench.printer.take_roll_text(), "OD 97-01-05 DO 97-12-31\n"));
  EXPECT_EQ(bench.last_entry().text, "ESC \"(\" detailed period report 97-01-05 to 97-12-31");
  EXPECT_TRUE(bench.printer.busy());

  // The last byte is the character '1', which is 0x31 and no digit value, so the command is
  // dropped as a whole and nothing is printed.
  bench.command(')', {9, 7, 0, 1, 0, 5, 9, 7, 1, 2, 3, '1'});
  EXPECT_EQ(bench.last_entry().kind, JournalKind::dropped);
  EXPECT_EQ(bench.printer.take_roll_text(), "");
}

TEST(Reports, AreRefusedInsideAReceipt) {
  PrinterBench bench;
  bench.command(0x21);
  for (std::uint8_t code : {std::uint8_t{'%'}, std::uint8_t{'&'}, std::uint8_t{0x22},
                            std::uint8_t{'('}, std::uint8_t{')'}, std::uint8_t{'?'}}) {
    // The refusal comes on the command code alone: '(' and ')' are sent without their twelve date
    // bytes and get the same NAK.
    EXPECT_EQ(bench.command(code), Bytes{kNak}) << command_label(code);
  }
}

TEST(Reports, PrintTimeIsConfigurablePerJob) {
  PrinterBench bench;
  // With a print time of 0 the printer is no longer busy by the time of the next query.
  bench.printer.set_print_time(PrintJob::report, 0);
  bench.command('&');
  EXPECT_EQ(bench.status(2), 0);
  bench.printer.set_print_time_all(10'000 * emu::kMillisecond);
  bench.command('%');
  // With the 25 ms of the command this is just over 9 of the 10 seconds; the query and the last
  // wait carry it past the end.
  bench.wait_ms(9'000);
  EXPECT_EQ(bench.status(2), kBusy);
  bench.wait_ms(1'000);
  EXPECT_EQ(bench.status(2), 0);
}

TEST(Reports, PrintJobsQueueUp) {
  PrinterBench bench;
  bench.printer.set_print_time_all(1'000 * emu::kMillisecond);
  bench.command('&');
  bench.command('&');
  // Side by side, both jobs would be done soon after 1000 ms. Still busy at about 1550 ms means
  // that the second waited for the first, so the end is at 2000 ms. Being busy does not refuse the
  // second report.
  bench.wait_ms(1'500);
  EXPECT_EQ(bench.status(2), kBusy);
  bench.wait_ms(500);
  EXPECT_EQ(bench.status(2), 0);
}

// ---------------------------------------------------------------------------------------
// Template documents and goods batches

TEST(TemplateDocument, IsAssembledUntilEscQ) {
  PrinterBench bench;
  // The leading "20" is the document's code; after it each field is a two-digit code, its text and
  // a line end. The later "20" is a field code, told apart by its place alone.
  const std::string fields = std::string("20") + "10" + padded("", 17) + "123\n" + "20" +
                             padded("JAN KOWALSKI", 20) + "\n" + "30" + padded("ZALICZKA", 20) +
                             "\n" + "40" + padded("100,00", 20) + "\n";
  // One ACK covers the whole document: the ESC 'Q' that ends it gets no second one, unlike the end
  // of a goods batch.
  EXPECT_EQ(bench.command('s', join({text_bytes(fields), {kEsc, 'Q'}})), Bytes{kAck});
  ASSERT_EQ(bench.printer.documents().size(), 1u);
  const TemplateDocument& document = bench.printer.documents()[0];
  EXPECT_EQ(document.code, "20");
  ASSERT_EQ(document.fields.size(), 4u);
  // The stored field keeps its padding and loses its code and line end. On the roll the trailing
  // blanks go, so the amount ends at the right edge.
  EXPECT_EQ(document.fields[0], (DocumentField{"10", padded("", 17) + "123"}));
  EXPECT_EQ(document.fields[3], (DocumentField{"40", padded("100,00", 20)}));
  const std::string roll = bench.printer.take_roll_text();
  EXPECT_TRUE(contains(roll,
                       "POKWITOWANIE WP\x9D"
                       "ATY"));
  EXPECT_TRUE(contains(roll, "KWOTA                             100,00\n"));
  EXPECT_TRUE(bench.printer.busy());
}

TEST(TemplateDocument, UnknownFormIsJournalledButNotPrinted) {
  PrinterBench bench;
  // Code 99 with one field. The document is read to its end, so that its bytes are not taken for
  // commands, but it is not stored either.
  bench.command('s', join({text_bytes("9910X\n"), {kEsc, 'Q'}}));
  EXPECT_TRUE(contains(bench.last_entry().text, "unknown form, not printed"));
  EXPECT_EQ(bench.printer.take_roll_text(), "");
  EXPECT_TRUE(bench.printer.documents().empty());
}

// A record is 29 bytes with no ESC in front: the rate byte itself marks its start, which is how
// the printer tells it from a command.
Bytes goods_record(std::uint8_t rate, std::string_view name) {
  return join({{rate}, text_bytes(padded(name, 28))});
}

TEST(GoodsBatch, RecordsAreTakenUntilEscQAndOtherCommandsStillWork) {
  PrinterBench bench;
  EXPECT_EQ(bench.command('?'), Bytes{kAck});
  bench.stream(goods_record(1, "MLEKO 3,2% 1L"));
  // The query falls between two records, where an ESC starts a command. It leaves the batch open,
  // and the printer is not busy yet.
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));
  bench.stream(goods_record(2, "CHLEB ....."));
  EXPECT_TRUE(bench.printer.goods_table().empty());  // filled when the batch ends
  bench.stream({kEsc, 'Q'});
  bench.wait_ms(5);
  // The earlier query took what was sent before it, so this ACK belongs to the end of the batch,
  // and the records got no answer of their own.
  EXPECT_EQ(bench.take(), Bytes{kAck});
  ASSERT_EQ(bench.printer.goods_table().size(), 2u);
  EXPECT_EQ(bench.printer.goods_table()[1], (GoodsName{2, padded("CHLEB .....", 28)}));
  EXPECT_FALSE(bench.printer.goods_batch_open());
  // Ending the batch prints the list of names, which is why the printer is busy now and was not
  // during the batch.
  EXPECT_EQ(bench.status(2), kBusy);

  const std::string journal = bench.printer.take_journal_text();
  EXPECT_TRUE(contains(journal, "goods name 1: rate A \"MLEKO 3,2% 1L"));
  EXPECT_TRUE(contains(journal, "ESC \"Q\" end of document: goods batch of 2 names\n"));
  EXPECT_TRUE(contains(bench.printer.take_roll_text(), "  2 B CHLEB .....\n"));
}

TEST(GoodsBatch, BytesThatCannotStartARecordAreDropped) {
  PrinterBench bench;
  bench.command('?');
  // Neither byte can be a rate. If one were taken as the start of a record, the good record after
  // it would be read out of step.
  bench.stream({0x00, 0x41});
  bench.stream(goods_record(3, "WODA"));
  bench.command('Q');
  EXPECT_EQ(bench.printer.goods_table().size(), 1u);
  // Entry 0 is the '?' command; the two stray bytes share one entry.
  EXPECT_EQ(bench.printer.journal()[1].text,
            "dropped 2 bytes outside a command or goods record: 00 41");
}

TEST(GoodsBatch, TruncatedRecordGivesWayToTheEndOfTheBatch) {
  PrinterBench bench;
  bench.command('?');
  // Three of a record's 29 bytes, so the ESC 'Q' that follows arrives where more of the name is
  // due. Within the 600 ms the batch must have ended all the same, with the partial record left
  // out of the table.
  bench.stream(Bytes{1, 'A', 'B'});
  bench.stream({kEsc, 'Q'});
  bench.wait_ms(600);
  EXPECT_FALSE(bench.printer.goods_batch_open());
  EXPECT_TRUE(bench.printer.goods_table().empty());
}

// ---------------------------------------------------------------------------------------
// The display pass-through

Bytes passthrough(const Bytes& text) {
  // The text travels between ESC 'R' and ESC 'S', so a longer text is sent as several such chunks.
  return join({{kEsc, 'R'}, text, {kEsc, 'S'}});
}

TEST(DisplayPassthrough, TwoLineDisplayShowsBothLines) {
  PrinterBench bench;
  const Bytes shown = join({{0x0D, 0x0E, 0x12, 0x0B},
                            text_bytes(padded("Fiskalniczek", 20)),
                            {0x0A, 0x0C},
                            text_bytes(padded("FP-600", 20)),
                            {0x0A}});
  // In chunks of 30 bytes, as a host sends it.
  bench.stream(passthrough(Bytes(shown.begin(), shown.begin() + 30)));
  // The text has 47 bytes, so the cut at 30 falls inside the second line, after "FP-6". The
  // printer has to keep its place on the display from one chunk to the next.
  bench.stream(passthrough(Bytes(shown.begin() + 30, shown.end())));
  bench.wait_ms(5);
  // One ACK for each chunk.
  EXPECT_EQ(bench.take(), (Bytes{kAck, kAck}));
  EXPECT_EQ(bench.printer.display_lines()[0], padded("Fiskalniczek", 20));
  EXPECT_EQ(bench.printer.display_lines()[1], padded("FP-600", 20));
  EXPECT_TRUE(contains(bench.printer.take_journal_text(),
                       "ESC \"R\" display \"<CR><SO><DC2><VT>Fiskalniczek "));
}

TEST(DisplayPassthrough, NinePositionDisplayShowsOneLineWithSharedDecimalPoint) {
  PrinterBench bench;
  bench.printer.set_display_kind(DisplayKind::nine_plus);
  bench.stream(passthrough({0x0B, '0', 0x0B, '1'}));
  // Ten characters fit nine positions because the decimal point shares the place of the digit
  // before it. The digits sent after 0x0B in the first chunk must not turn up in this text.
  bench.stream(passthrough(join({text_bytes("     12.50"), {0x0A}})));
  EXPECT_EQ(bench.printer.display_lines()[0], "     12.50");
  // The second line is empty here, not a row of blanks.
  EXPECT_EQ(bench.printer.display_lines()[1], "");
  EXPECT_EQ(bench.printer.display_indicators(), 0x01);
}

TEST(DisplayPassthrough, EmptyChunkChangesNothing) {
  PrinterBench bench;
  bench.stream(passthrough({}));
  bench.wait_ms(5);
  // A chunk without text is still a complete command: it is acknowledged and journalled.
  EXPECT_EQ(bench.take(), Bytes{kAck});
  EXPECT_EQ(bench.last_entry().text, "ESC \"R\" display \"\"");
}

// ---------------------------------------------------------------------------------------
// Other commands

TEST(OtherCommands, AreAcceptedAndJournalled) {
  PrinterBench bench;
  bench.command('t', text_bytes("0"));
  // This argument is a raw byte and is journalled in hex, while those of 't' and 'C' are
  // characters and are shown as such.
  bench.command('F', {0x03});
  bench.command('*');
  bench.command('C', text_bytes("0203"));
  EXPECT_EQ(bench.printer.take_journal_text(),
            "ESC \"t\" option \"0\"\n"
            "ESC \"F\" option 0x03\n"
            "ESC \"*\" reset\n"
            "ESC \"C\" position 02, operator 03\n");
}

TEST(OtherCommands, RepeatedIdenticalEntriesAreCounted) {
  PrinterBench bench;
  for (int i = 0; i < 3; ++i) bench.status(2);
  EXPECT_EQ(bench.printer.take_journal_text(), "ESC \"U\" status 2 -> 0x00 (x3)\n");
  // Once the journal text has been taken, the same query starts a new line with its own count;
  // adding to the old entry would show (x4) or nothing new at all.
  bench.status(2);
  EXPECT_EQ(bench.printer.take_journal_text(), "ESC \"U\" status 2 -> 0x00\n");
}

}  // namespace
}  // namespace fpdrv::printer
