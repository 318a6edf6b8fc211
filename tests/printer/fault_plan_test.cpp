// The printer's own promises under faults: nothing printed without paper, a power loss
// that voids the open receipt at the next start, and timed silence.
#include <gtest/gtest.h>

#include "tests/printer/printer_bench.h"

namespace fpdrv::printer {
namespace {

using testing::Bytes;
using testing::PrinterBench;

// Status byte 2 bit 1 says there is no paper: the roll shows nothing while it lasts,
// though the printer goes on doing what it is told (the receipt is still cancelled).
// What it printed meanwhile comes out once paper is back, before anything newer.
TEST(PaperOut, NothingReachesTheRollUntilPaperIsBack) {
  PrinterBench bench;
  bench.command(0x21);
  (void)bench.printer.take_roll_text();
  bench.printer.set_paper_out(true);
  EXPECT_EQ(bench.status(2) & 0x02, 0x02);
  bench.command('#');
  EXPECT_EQ(bench.printer.take_roll_text(), "");
  EXPECT_EQ(bench.printer.shift_totals().cancelled, 1);
  EXPECT_EQ(bench.printer.open_receipt(), nullptr);
  bench.printer.set_paper_out(false);
  const std::string held = bench.printer.take_roll_text();
  EXPECT_NE(held.find("ANULOWANY"), std::string::npos) << held;
  bench.command('&');
  const std::string after = bench.printer.take_roll_text();
  EXPECT_NE(after, "");
  EXPECT_EQ(after.find("ANULOWANY"), std::string::npos) << "printed twice:\n" << after;
}

TEST(PowerLoss, TheOpenReceiptIsVoidedAtTheNextStart) {
  PrinterBench bench;
  bench.command(0x21);
  FaultPlan plan;
  plan.command = 'T';
  plan.point = FaultPoint::after_ack;
  plan.action = FaultAction::power_loss;
  plan.amount = 1000;
  ASSERT_FALSE(bench.printer.arm_fault(plan));
  EXPECT_EQ(bench.command('T'), Bytes{kAck});  // the ACK leaves, then the power goes
  EXPECT_FALSE(bench.printer.powered());
  EXPECT_FALSE(bench.port.cts);
  EXPECT_FALSE(bench.port.dsr);
  EXPECT_EQ(bench.printer.open_receipt(), nullptr);
  EXPECT_TRUE(bench.command('U').empty());

  bench.clock.advance_by(1000 * emu::kMillisecond);
  EXPECT_TRUE(bench.printer.powered());
  EXPECT_TRUE(bench.port.cts);
  // Reported as a transaction left open until the cancel voids it.
  EXPECT_EQ(bench.status(1) & 0x02, 0x02);
  (void)bench.printer.take_roll_text();
  bench.command('#');
  EXPECT_EQ(bench.status(1) & 0x02, 0x00);
  EXPECT_FALSE(bench.printer.transaction_pending());
  // The roll shows it voided, and the shift counts it with the cancelled receipts.
  EXPECT_NE(bench.printer.take_roll_text().find("TRANSAKCJA ANULOWANA"), std::string::npos);
  EXPECT_EQ(bench.printer.shift_totals().cancelled, 1);
}

TEST(Silence, TimedSilenceEndsByItselfAndClearEndsSilenceForGood) {
  PrinterBench bench;
  FaultPlan plan;
  plan.target = FaultTarget::any_command;
  plan.occurrence = 2;
  plan.point = FaultPoint::carried_out;
  plan.action = FaultAction::silence;
  plan.amount = 300;
  ASSERT_FALSE(bench.printer.arm_fault(plan));
  EXPECT_EQ(bench.command('U').size(), 2u);
  EXPECT_EQ(bench.command('U').size(), 2u);  // answered, then silent
  EXPECT_TRUE(bench.command('U').empty());
  bench.clock.advance_by(300 * emu::kMillisecond);
  EXPECT_EQ(bench.command('U').size(), 2u);

  plan.occurrence = 1;
  plan.amount = 0;
  ASSERT_FALSE(bench.printer.arm_fault(plan));
  bench.command('U');
  bench.clock.advance_by(60 * emu::kSecond);
  EXPECT_TRUE(bench.command('U').empty());
  bench.printer.clear_faults();
  EXPECT_EQ(bench.command('U').size(), 2u);
}

}  // namespace
}  // namespace fpdrv::printer
