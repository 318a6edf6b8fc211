// What the host is told after one fault at an exact point of a receipt: the printer's truth,
// asked for where the answer went wrong. Each case names its plan as the console does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/host/catalogue.h"
#include "driver/link/command_bytes.h"
#include "tests/faults/fault_session.h"
#include "tests/support/fake_host.h"

namespace fpdrv::testing {
namespace {

FaultPlan plan_at(std::uint8_t command, std::uint32_t occurrence, FaultAction action,
                  std::uint32_t amount = 0, std::vector<std::uint8_t> bytes = {}) {
  FaultPlan plan;
  plan.command = command;
  plan.occurrence = occurrence;
  plan.point = FaultPoint::before_ack;
  plan.action = action;
  plan.amount = amount;
  plan.bytes = std::move(bytes);
  return plan;
}

struct Case {
  FaultPlan plan;
  CfResult result;
  ErrorCode error;
  int printed;              // receipts printed by the close
  std::uint8_t still_open;  // the driver's receipt flag after the close
  Unsettled unsettled = Unsettled::none;
};

// A receipt with one line, closed with payment, with the plan armed before the close.
TEST(Outcomes, TheCloseReportsWhatThePrinterDid) {
  const Case cases[] = {
      // The printer printed; its ACK was lost, damaged or changed into NAK.
      {plan_at('$', 1, FaultAction::drop), CFR_OK, CFE_NONE, 1, 0},
      {plan_at('$', 1, FaultAction::parity_error, 1), CFR_OK, CFE_NONE, 1, 0},
      {plan_at('$', 1, FaultAction::replace, 0, {0x15}), CFR_OK, CFE_NONE, 1, 0},
      {plan_at('$', 1, FaultAction::delay, 5200), CFR_OK, CFE_NONE, 1, 0},
      // It never had the close, or refused it: not printed.
      {plan_at('$', 1, FaultAction::silence, 100), CFR_FAILED, CFE_PRINTER_LINK, 0, 0},
      {plan_at('$', 1, FaultAction::nak), CFR_FAILED, CFE_OTHER, 0, 0},
      // A text line or the total refused or unanswered: the close stops before ESC "$".
      {plan_at(0x09, 1, FaultAction::nak), CFR_FAILED, CFE_OTHER, 0, 1},
      {plan_at(0x09, 2, FaultAction::silence, 100), CFR_FAILED, CFE_PRINTER_LINK, 0, 1},
      {plan_at(0x07, 1, FaultAction::delay, 12000), CFR_FAILED, CFE_PRINTER_LINK, 0, 1},
      {plan_at(cmd::kDiscount, 1, FaultAction::nak), CFR_FAILED, CFE_OTHER, 0, 1},
      // Out of reach while asked: the doubt is kept for the next call.
      {plan_at('$', 1, FaultAction::delay, 12000), CFR_FAILED, CFE_PRINTER_LINK, 1, 0,
       Unsettled::receipt_close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printer::describe(c.plan));
    Till till;
    till.start_session();
    ASSERT_EQ(cf_begin_receipt(till.driver(), 0), CFR_OK);
    ASSERT_EQ(cf_sell_item(till.driver(), 1, "Chleb razowy", 'A', "szt", 450, 2000, -1), CFR_OK);
    const std::uint16_t before = till.printer().last_transaction();
    ASSERT_FALSE(till.printer().arm_fault(c.plan));
    EXPECT_EQ(cf_end_receipt(till.driver(), 10, 7, 1000), c.result);
    EXPECT_EQ(till.state().last_error, c.error);
    EXPECT_EQ(till.state().receipt_open, c.still_open);
    EXPECT_EQ(till.state().unsettled, static_cast<std::uint8_t>(c.unsettled));
    till.printer().clear_faults();
    till.pc().advance(14'000 * kMs);
    EXPECT_EQ(static_cast<std::uint16_t>(till.printer().last_transaction() - before), c.printed);
    // The next call settles the doubt and finds the printer in step.
    if (till.state().receipt_open) {
      EXPECT_EQ(cf_cancel_receipt(till.driver()), CFR_OK);
    }
    EXPECT_EQ(cf_begin_receipt(till.driver(), 0), CFR_OK)
        << "error 0x" << std::hex << till.state().last_error;
    EXPECT_EQ(till.state().unsettled, 0);
    EXPECT_EQ(static_cast<std::uint16_t>(till.printer().last_transaction() - before), c.printed);
  }
}

// A doubt kept from a close is asked by the next call that talks to the printer; a
// fixed answer (a reserved entry point, a message's texts) sends nothing and leaves it.
TEST(Outcomes, AKeptDoubtWaitsForACallThatTalksToThePrinter) {
  Till till;
  till.start_session();
  ASSERT_EQ(cf_begin_receipt(till.driver(), 0), CFR_OK);
  ASSERT_EQ(cf_sell_item(till.driver(), 1, "Chleb razowy", 'A', "szt", 450, 2000, -1), CFR_OK);
  ASSERT_FALSE(till.printer().arm_fault(plan_at('$', 1, FaultAction::delay, 12000)));
  ASSERT_EQ(cf_end_receipt(till.driver(), 10, 7, 1000), CFR_FAILED);
  ASSERT_EQ(till.state().unsettled, static_cast<std::uint8_t>(Unsettled::receipt_close));
  till.printer().clear_faults();
  till.pc().advance(14'000 * kMs);

  const auto call = [&](const char* name, std::vector<HostValue> values) {
    FakeHost host(std::move(values));
    const HostFunction* function = find_host_function(name);
    EXPECT_NE(function, nullptr) << name;
    if (function != nullptr) call_host_function(till.driver(), *function, host);
    return host.result.value_or(-99);
  };
  const struct {
    const char* name;
    std::vector<HostValue> values;
    CfResult result;
  } fixed[] = {
      {"CFRESQ", {}, CFR_NOTHING_DONE},
      {"CFRESA", {}, CFR_UNSUPPORTED},
      {"CFPARMESSA", {HostValue::num(0x310), HostValue::ref_txt(), HostValue::ref_txt()}, CFR_OK},
  };
  for (const auto& c : fixed) {
    till.clear_wire();
    EXPECT_EQ(call(c.name, c.values), c.result) << c.name;
    EXPECT_TRUE(till.sent().empty()) << c.name << " sent bytes";
    EXPECT_EQ(till.state().unsettled, static_cast<std::uint8_t>(Unsettled::receipt_close))
        << c.name;
  }
  till.clear_wire();
  EXPECT_EQ(call("CFBEGINTIC", {HostValue::num(0)}), CFR_OK);
  EXPECT_EQ(till.state().unsettled, 0);
  EXPECT_FALSE(till.sent().empty());
}

// The opening, a line's status read and a damaged ACK of a command with an argument.
TEST(Outcomes, OpeningLinesAndRecoveryReportWhatThePrinterDid) {
  {
    SCOPED_TRACE("opening whose ACK is lost: the receipt is open");
    Till till;
    till.start_session();
    ASSERT_FALSE(till.printer().arm_fault(plan_at(0x21, 1, FaultAction::drop)));
    EXPECT_EQ(cf_begin_receipt(till.driver(), 0), CFR_OK);
    EXPECT_EQ(till.state().receipt_open, 1);
    EXPECT_NE(till.printer().open_receipt(), nullptr);
  }
  for (FaultAction action : {FaultAction::drop, FaultAction::nak, FaultAction::parity_error}) {
    SCOPED_TRACE("status read after a line: sold once, and said so");
    Till till;
    till.start_session();
    ASSERT_EQ(cf_begin_receipt(till.driver(), 0), CFR_OK);
    // 'U'#1 is read before the line, #2 after it.
    ASSERT_FALSE(till.printer().arm_fault(plan_at('U', 2, action, 1)));
    EXPECT_EQ(cf_sell_item(till.driver(), 1, "Chleb razowy", 'A', "szt", 450, 2000, -1), CFR_OK);
    ASSERT_NE(till.printer().open_receipt(), nullptr);
    EXPECT_EQ(till.printer().open_receipt()->line_count, 1);
  }
  {
    SCOPED_TRACE("damaged ACK of ESC \"F\" in the recovery: the printer is kept in step");
    Till till;
    till.start_session();
    ASSERT_FALSE(till.printer().arm_fault(plan_at('F', 1, FaultAction::parity_error, 1)));
    EXPECT_EQ(cf_begin_receipt(till.driver(), 0), CFR_FAILED);
    EXPECT_EQ(till.state().last_error, CFE_PRINTER_LINK);
    EXPECT_EQ(cf_begin_receipt(till.driver(), 0), CFR_OK)
        << "error 0x" << std::hex << till.state().last_error;
  }
  {
    SCOPED_TRACE("a goods batch lost with the power: its end is not reported done");
    Till till;
    till.start_session();
    std::int32_t first = 1, last = 2;
    ASSERT_EQ(cf_begin_goods(till.driver(), &first, &last), CFR_OK);
    FaultPlan cut;
    cut.target = FaultTarget::goods_record;
    cut.point = FaultPoint::carried_out;
    cut.action = FaultAction::power_loss;
    cut.amount = 0;
    ASSERT_FALSE(till.printer().arm_fault(cut));
    EXPECT_EQ(cf_def_goods(till.driver(), 1, "Chleb razowy", 'A'), CFR_OK);  // delivered
    EXPECT_EQ(cf_end_goods(till.driver()), CFR_FAILED);
    EXPECT_EQ(till.state().last_error, CFE_PRINTER_LINK);
    EXPECT_EQ(till.state().goods_list_open, 0);
  }
}

// A report or a goods batch start whose answer went wrong: the printer's status (busy
// printing) or a second opening of the batch tells what it did. (A NAK to ESC "?" is taken
// as the refusal it reads as.)
TEST(Outcomes, ReportsAndTheBatchStartReportWhatThePrinterDid) {
  struct ReportCase {
    FaultPlan plan;
    CfResult result;
    ErrorCode error;
    std::size_t printed;
  };
  const ReportCase reports[] = {
      {plan_at('&', 1, FaultAction::parity_error, 1), CFR_OK, CFE_NONE, 1},
      {plan_at('&', 1, FaultAction::replace, 0, {0x15}), CFR_OK, CFE_NONE, 1},
      {plan_at('&', 1, FaultAction::replace, 0, {0x00}), CFR_OK, CFE_NONE, 1},
      {plan_at('&', 1, FaultAction::nak), CFR_FAILED, CFE_OTHER, 0},
      {plan_at('&', 1, FaultAction::silence, 100), CFR_FAILED, CFE_PRINTER_LINK, 0},
  };
  for (const ReportCase& c : reports) {
    SCOPED_TRACE(printer::describe(c.plan));
    Till till;
    till.start_session();
    (void)till.printer().take_roll_text();
    ASSERT_FALSE(till.printer().arm_fault(c.plan));
    EXPECT_EQ(cf_print_state(till.driver()), c.result);
    EXPECT_EQ(till.state().last_error, c.error);
    EXPECT_EQ(count_of(till.printer().take_roll_text(), "RAPORT STANU"), c.printed);
  }
  for (const FaultPlan& plan :
       {plan_at('?', 1, FaultAction::drop), plan_at('?', 1, FaultAction::parity_error, 1),
        plan_at('?', 1, FaultAction::replace, 0, {0x00}),
        plan_at('?', 1, FaultAction::silence, 300)}) {
    SCOPED_TRACE(printer::describe(plan));
    Till till;
    till.start_session();
    ASSERT_FALSE(till.printer().arm_fault(plan));
    std::int32_t first = 1, last = 2;
    EXPECT_EQ(cf_begin_goods(till.driver(), &first, &last), CFR_OK);
    EXPECT_EQ(till.state().goods_list_open, 1);
    EXPECT_TRUE(till.printer().goods_batch_open());
  }
}

// A damaged ACK of CFSTART's ESC "t": its argument is not sent, the printer drops the
// command, and the greeting that follows reaches the display whole.
TEST(Outcomes, ADamagedAckOfOptionTKeepsTheStartInStep) {
  Till till;
  ASSERT_FALSE(till.printer().arm_fault(plan_at('t', 1, FaultAction::parity_error, 1)));
  CfStartArguments arguments;
  arguments.port = 1;
  EXPECT_EQ(cf_start(till.driver(), arguments), CFR_OK)
      << "error 0x" << std::hex << till.state().last_error;
  for (const auto& entry : till.printer().journal()) {
    EXPECT_EQ(entry.render().find("option \"<ESC>\""), std::string::npos) << entry.render();
  }
  EXPECT_NE(till.printer().display_lines()[0].find("Fiskalniczek"), std::string::npos)
      << till.printer().display_lines()[0];
  EXPECT_NE(till.printer().display_lines()[1].find("FP-600"), std::string::npos)
      << till.printer().display_lines()[1];
}

// The printer counts its argument time-out from its own ACK: a chunk sent once a late ACK
// has come reaches the display.
TEST(Outcomes, ADisplayChunkAfterALateAckIsShown) {
  Till till;
  till.start_session();
  ASSERT_FALSE(till.printer().arm_fault(plan_at('R', 1, FaultAction::delay, 600)));
  EXPECT_EQ(cf_display_text(till.driver(), "Witamy", "Zapraszamy"), CFR_OK);
  EXPECT_NE(till.printer().display_lines()[1].find("Zapraszamy"), std::string::npos)
      << till.printer().display_lines()[1];
}

}  // namespace
}  // namespace fpdrv::testing
