// Goods-name batches and order and return slips, against the virtual printer.
#include "driver/fiscal/goods_and_slips.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/fiscal/receipt.h"
#include "driver/fiscal/reports.h"
#include "driver/fiscal/session_start.h"
#include "driver/link/transport.h"
#include "tests/support/machine_fixture.h"

namespace fpdrv {
namespace {

using testing::Bytes;

class GoodsAndSlips : public testing::MachineTest {
 protected:
  // Each test starts in an open session; those that need a closed one clear session_open
  // themselves.
  void SetUp() override { start_session(); }
  // cf_begin_goods may rewrite the last number through its pointer. Here it changes only the
  // copies in the parameters, so the tests of the limits call it directly.
  CfResult begin_batch(std::int32_t first = 1, std::int32_t last = 10) {
    return cf_begin_goods(driver(), &first, &last);
  }
  // The template document last sent, as text from ESC "s" to ESC "Q".
  std::string last_document() const {
    const Bytes bytes = sent();
    const std::string text(bytes.begin(), bytes.end());
    // Searches from the back, because a test may have sent several documents since the wire was
    // last cleared.
    const std::size_t start = text.rfind("\x1Bs");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find("\x1BQ", start);
    // The two extra characters take in the closing ESC "Q". Without one, everything from the start
    // on is returned, so an unfinished document shows up in the comparison.
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start);
  }
};

// A batch spans at most 400 numbers, so the last is cut to first + 399: 1 gives 400 and -5 gives
// 394. A last number below the first is left as it is. In the final row first + 399 would exceed
// 32 bits, so the sum must not be formed in that type.
TEST_F(GoodsAndSlips, BatchLimitsTheLastNumber) {
  struct Case {
    std::int32_t first, last, written_last;
  };
  const Case cases[] = {{1, 1000, 400},
                        {5, 404, 404},
                        {10, 3, 3},
                        {-5, 2147483647, 394},
                        {2147483600, 2147483647, 2147483647}};
  for (const Case& c : cases) {
    std::int32_t first = c.first;
    std::int32_t last = c.last;
    EXPECT_EQ(cf_begin_goods(driver(), &first, &last), CFR_OK);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.written_last);
  }
}

TEST_F(GoodsAndSlips, BatchCannotStartInsideAReceipt) {
  ASSERT_EQ(cf_begin_receipt(driver(), 0), CFR_OK);
  clear_wire();
  EXPECT_EQ(begin_batch(), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_RECEIPT_OPEN);
  EXPECT_TRUE(sent().empty());  // no re-check, so the printer's receipt stays open
  EXPECT_NE(printer().open_receipt(), nullptr);
  // With both flags cleared the driver has neither session nor receipt, and the answer changes
  // from a failure with an error code to CFR_NO_SESSION, again with nothing sent.
  state().session_open = 0;
  state().receipt_open = 0;
  EXPECT_EQ(begin_batch(), CFR_NO_SESSION);
  EXPECT_TRUE(sent().empty());
}

TEST_F(GoodsAndSlips, GoodsRecordsAreSentRaw) {
  ASSERT_EQ(begin_batch(), CFR_OK);
  const Bytes opening = sent();  // the re-check, then the batch command
  // Only the last two bytes are compared, since the re-check before them is not the subject here.
  EXPECT_EQ(Bytes(opening.end() - 2, opening.end()), (Bytes{ESC, '?'}));
  clear_wire();
  // The record is one byte for the tax rate, 3 for 'C', and 28 for the name; the number 17 is not
  // in it. The name is put in capitals, the \xB3 becomes a blank, a full stop is added and blanks
  // fill the rest: 11 + 1 + 16 = 28.
  ASSERT_EQ(cf_def_goods(driver(), 17, "Mas\xB3o extra", 'C'), CFR_OK);
  const Bytes record = sent();
  ASSERT_EQ(record.size(), 29U);
  EXPECT_EQ(record[0], 3);
  EXPECT_EQ(std::string(record.begin() + 1, record.end()), "MAS O EXTRA.                ");
  clear_wire();
  ASSERT_EQ(cf_end_goods(driver()), CFR_OK);
  const Bytes closing = sent();  // the end of the batch, then status reads while busy
  // At least one status read must follow the end command. This also keeps the ranges below inside
  // the vector.
  ASSERT_GE(closing.size(), 4U);
  EXPECT_EQ(Bytes(closing.begin(), closing.begin() + 2), (Bytes{ESC, 'Q'}));
  // After the first pair everything must be ESC "U", taken two bytes at a time.
  for (std::size_t i = 2; i < closing.size(); i += 2) {
    EXPECT_EQ(
        Bytes(closing.begin() + static_cast<long>(i), closing.begin() + static_cast<long>(i + 2)),
        (Bytes{ESC, 'U'}));
  }
  ASSERT_EQ(printer().goods_table().size(), 1U);
  EXPECT_EQ(state().goods_list_open, 0);
}

TEST_F(GoodsAndSlips, BlankNameEmptiesTheEntry) {
  ASSERT_EQ(begin_batch(), CFR_OK);
  clear_wire();
  // A name of blanks only is replaced by a fixed text, and its rate is not checked: 'x' is
  // accepted and sent as 1. With a real name even the small letter 'a' is refused, as the end of
  // this test shows.
  ASSERT_EQ(cf_def_goods(driver(), 1, "   ", 'x'), CFR_OK);
  const Bytes record = sent();
  ASSERT_EQ(record.size(), 29U);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(std::string(record.begin() + 1, record.end()), "SKASOWANY.                  ");
  EXPECT_EQ(cf_def_goods(driver(), 1, "Chleb razowy", 'a'), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_BAD_TAX_RATE);
}

TEST_F(GoodsAndSlips, FourHundredNamesABatch) {
  ASSERT_EQ(begin_batch(), CFR_OK);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(cf_def_goods(driver(), i, "Towar numer", 'A'), CFR_OK);
  clear_wire();
  // The limit depends on how many names were sent, not on their numbers, and the refused name
  // leaves nothing on the line.
  EXPECT_EQ(cf_def_goods(driver(), 401, "Towar numer", 'A'), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
  EXPECT_TRUE(sent().empty());
  // The full batch was never ended; beginning again is allowed and resets the count.
  ASSERT_EQ(begin_batch(), CFR_OK);  // a new batch counts from 0 again
  EXPECT_EQ(state().goods_count, 0);
}

TEST_F(GoodsAndSlips, NamesOutsideABatchCountButAreNotSent) {
  EXPECT_EQ(cf_def_goods(driver(), 1, "Towar numer", 'A'), CFR_NO_SESSION);
  EXPECT_EQ(state().last_error, 0);
  // The count goes up although the name was refused, so it is no measure of what the printer holds
  // unless a batch is open.
  EXPECT_EQ(state().goods_count, 1);
  EXPECT_EQ(cf_end_goods(driver()), CFR_NO_SESSION);
  EXPECT_TRUE(sent().empty());
}

// A report in the middle of a batch: its recovery sends ESC "Q", which ends the batch
// in the printer, so the names after it are refused instead of being lost unseen.
TEST_F(GoodsAndSlips, RecoveryEndsAnOpenBatch) {
  ASSERT_EQ(begin_batch(), CFR_OK);
  ASSERT_EQ(cf_def_goods(driver(), 1, "Towar pierwszy", 'A'), CFR_OK);
  ASSERT_EQ(cf_print_state(driver()), CFR_OK);
  EXPECT_EQ(state().goods_list_open, 0);
  EXPECT_EQ(cf_def_goods(driver(), 2, "Towar drugi", 'A'), CFR_NO_SESSION);
  EXPECT_EQ(cf_end_goods(driver()), CFR_NO_SESSION);
  // The name sent before the report is kept by the printer; only the rest of the batch is lost.
  ASSERT_EQ(printer().goods_table().size(), 1U);
}

// The records get no answer: only the acknowledged end of the batch shows that the
// printer took it. A printer gone silent, or one that refuses the end, is reported and the
// batch stays open for another try.
TEST_F(GoodsAndSlips, BatchEndNeedsTheAcknowledgement) {
  struct Case {
    const char* what;
    void (*fault)(printer::VirtualPrinter&);
    ErrorCode error;
  };
  const Case cases[] = {
      {"silent", [](printer::VirtualPrinter& p) { p.set_silent(true); }, CFE_PRINTER_LINK},
      {"refused", [](printer::VirtualPrinter& p) { p.set_nak('Q', true); }, CFE_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The wait is bounded and the names need not be sent again: after the fault is cleared, a
    // second cf_end_goods alone completes the batch.
    printer().clear_faults();
    ASSERT_EQ(begin_batch(), CFR_OK);
    ASSERT_EQ(cf_def_goods(driver(), 1, "Chleb", 'A'), CFR_OK);
    c.fault(printer());
    const emu::Nanos start = now();
    EXPECT_EQ(cf_end_goods(driver()), CFR_FAILED);
    EXPECT_EQ(state().last_error, c.error);
    EXPECT_EQ(state().goods_list_open, 1);
    // Measured on the machine's virtual clock, so the test itself does not wait.
    EXPECT_LE(now() - start, 6 * emu::kSecond);
    printer().clear_faults();
    EXPECT_EQ(cf_end_goods(driver()), CFR_OK);
    EXPECT_EQ(state().goods_list_open, 0);
  }
}

TEST_F(GoodsAndSlips, OrderSlipWithOnlyLineOne) {
  ASSERT_EQ(cf_begin_slip(driver(), SlipKind::order, "Stolik 4", "Kelner Jan"), CFR_OK);
  EXPECT_EQ(session_state(state()), SessionMode::document);
  ASSERT_EQ(cf_slip_line(driver(), SlipKind::order, 1, "ignored", "Pizza"), CFR_OK);
  // A line can be set once. The second call returns CFR_OK, but its text is dropped and "Pizza" is
  // printed.
  ASSERT_EQ(cf_slip_line(driver(), SlipKind::order, 1, "", "Second text"), CFR_OK);  // kept
  ASSERT_EQ(cf_end_slip(driver(), SlipKind::order), CFR_OK);
  // Builds a field as the slip prints it: a two-character code, the text right-aligned in 20
  // columns and LF. "0,00" gets 16 blanks in front. The text must not be longer than 20, or the
  // unsigned subtraction wraps round.
  const auto field = [](const char* code, const std::string& text) {
    return std::string(code) + std::string(20 - text.size(), ' ') + text + "\n";
  };
  const std::string expected = std::string("\x1Bs40") + "70 \n" + field("80", "0,00") +
                               field("90", "Pizza") + "01 \n" + field("71", "Stolik 4") +
                               field("81", "Kelner Jan") + "\x1BQ";
  EXPECT_EQ(last_document(), expected);
  EXPECT_EQ(session_state(state()), SessionMode::idle);
}

TEST_F(GoodsAndSlips, ValueOfLineThreeNeedsLineOne) {
  ASSERT_EQ(cf_begin_slip(driver(), SlipKind::return_goods, "H1", "H2"), CFR_OK);
  ASSERT_EQ(cf_slip_line(driver(), SlipKind::return_goods, 2, "extra", "v2"), CFR_OK);
  ASSERT_EQ(cf_end_slip(driver(), SlipKind::return_goods), CFR_OK);
  std::string document = last_document();
  EXPECT_EQ(document.substr(0, 4), "\x1Bs50");
  EXPECT_NE(document.find("41" + std::string(15, ' ') + "extra\n"), std::string::npos);
  // The search covers the whole document, so the header and line texts of this slip must not
  // contain "30" themselves.
  EXPECT_EQ(document.find("30"), std::string::npos);

  ASSERT_EQ(cf_begin_slip(driver(), SlipKind::order, "H1", "H2"), CFR_OK);
  ASSERT_EQ(cf_slip_line(driver(), SlipKind::order, 0, "", "v0"), CFR_OK);
  ASSERT_EQ(cf_slip_line(driver(), SlipKind::order, 2, "x", "v2"), CFR_OK);
  ASSERT_EQ(cf_end_slip(driver(), SlipKind::order), CFR_OK);
  document = last_document();
  EXPECT_NE(document.find("30" + std::string(18, ' ') + "v2\n40"), std::string::npos);
}

TEST_F(GoodsAndSlips, FullSlipFitsItsBuffer) {
  // Texts longer than the 20 columns of a field are accepted and cut, so the size of a slip with
  // all three lines filled has an upper bound, the 214 bytes checked below.
  ASSERT_EQ(cf_begin_slip(driver(), SlipKind::order, std::string(30, 'h').c_str(), "h"), CFR_OK);
  for (std::int16_t i = 0; i < 3; ++i) {
    ASSERT_EQ(cf_slip_line(driver(), SlipKind::order, i, std::string(40, 'x').c_str(),
                           std::string(40, 'v').c_str()),
              CFR_OK);
  }
  ASSERT_EQ(cf_end_slip(driver(), SlipKind::order), CFR_OK);
  EXPECT_EQ(last_document().size(), 214U);
}

// The order slip must survive each refused call. That the line with index 3 gets CFE_OUT_OF_RANGE
// and not CFR_NO_SESSION shows that it is still open after the nested begin failed.
TEST_F(GoodsAndSlips, SlipStateGuards) {
  EXPECT_EQ(cf_slip_line(driver(), SlipKind::return_goods, 0, "", ""), CFR_NO_SESSION);
  ASSERT_EQ(cf_begin_slip(driver(), SlipKind::order, "a", "b"), CFR_OK);
  EXPECT_EQ(cf_begin_slip(driver(), SlipKind::return_goods, "a", "b"), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_BAD_NESTING);
  EXPECT_EQ(cf_slip_line(driver(), SlipKind::return_goods, 0, "", ""), CFR_NO_SESSION);
  EXPECT_EQ(cf_slip_line(driver(), SlipKind::order, 3, "", ""), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
  EXPECT_EQ(cf_shift_end(driver()), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_BAD_NESTING);
  // Aborting is the way out without printing; after it the shift report refused just before goes
  // through.
  EXPECT_EQ(cf_abort_document(driver()), CFR_OK);
  EXPECT_EQ(cf_shift_end(driver()), CFR_OK);
}

TEST_F(GoodsAndSlips, FailedPrintKeepsTheSlipOpen) {
  ASSERT_EQ(cf_begin_slip(driver(), SlipKind::order, "a", "b"), CFR_OK);
  // Refuses ESC "s", the start of the document. The slip's contents stay in the driver, so the
  // same cf_end_slip call prints it once the printer accepts the command.
  printer().set_nak('s', true);
  EXPECT_EQ(cf_end_slip(driver(), SlipKind::order), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OTHER);
  EXPECT_EQ(state().order_slip_open, 1);
  printer().set_nak('s', false);
  EXPECT_EQ(cf_end_slip(driver(), SlipKind::order), CFR_OK);
}

TEST_F(GoodsAndSlips, ReturnSlipsAreAlwaysAvailableOrderSlipsInASession) {
  EXPECT_EQ(cf_par_order(driver()), CFR_OK);
  // Only the session flag changes between the calls, so it alone accounts for the different
  // answers for order and return slips.
  state().session_open = 0;
  EXPECT_EQ(cf_par_order(driver()), CFR_NO_SESSION);
  EXPECT_EQ(cf_par_return(driver()), CFR_OK);
}

}  // namespace
}  // namespace fpdrv
