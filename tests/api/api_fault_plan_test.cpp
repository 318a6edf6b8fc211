// Fault plans through the C interface: a plan fires inside the call it was armed for, the
// armed plans are listed, clearing disarms them, and a plan the printer could not carry
// out is refused field by field, arming nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fpdrv/fpdrv.h"
#include "tests/api/api_session.h"

namespace fpdrv::testing {
namespace {

// Arms fault plans on a virtual printer and checks when they fire, how they are listed and why
// some are refused. A test fills a plan with plan_for, arms it on the session's handle, then
// judges it by the listing from faults_of, by the driver's results or by the printed roll. Where a
// receipt is closed, open_receipt has to run first, because it starts the session and sells the
// one line that close_receipt pays for.
constexpr int kLinkFailure = 0x202;

// An empty listing and a missing one stay apart: a null pointer becomes "<null>", so a comparison
// with "" cannot pass by accident.
std::string faults_of(ApiSession& s) {
  const char* text = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(fpdrv_printer_faults(s.handle, &text, &length), FPDRV_OK);
  return text != nullptr ? std::string(text, length) : "<null>";
}

// The init call has to come first: it sets the size that arming checks, and the defaults of the
// fields not set here, such as the occurrence shown as #1 in the listings.
fpdrv_fault_plan plan_for(int command, fpdrv_fault_point point, fpdrv_fault_action action) {
  fpdrv_fault_plan plan;
  fpdrv_fault_plan_init(&plan);
  plan.command = command;
  plan.point = point;
  plan.action = action;
  return plan;
}

// ASSERT_EQ needs a void function and leaves only this one, so after a failure here the calling
// test still goes on.
void open_receipt(ApiSession& s) {
  ASSERT_EQ(s.start(), 0);
  ASSERT_EQ(s.call("CFBEGINTIC", {fpdrv_number(0)}), 0);
  ASSERT_EQ(s.call("CFLINETICK",
                   {fpdrv_number(101), fpdrv_text("Sok"), fpdrv_text("A"), fpdrv_text("szt"),
                    fpdrv_number(599), fpdrv_number(1000), fpdrv_number(-1)}),
            0);
}

// Pays 599, exactly the price of the line from open_receipt (599 for a quantity of 1000, one whole
// piece). The result is returned unchecked, for the test to judge.
int close_receipt(ApiSession& s) {
  return s.call("CFENDTICKE",
                {fpdrv_number(0), fpdrv_number(0), fpdrv_number(6), fpdrv_number(599)});
}

// The close is carried out but its ACK is lost: the driver asks the printer, which has no
// receipt open any more, and reports the close done; the receipt is on the roll once.
TEST(ApiFaultPlan, AReceiptCloseThatLosesItsAckIsSettledAsDone) {
  ApiSession s;
  open_receipt(s);
  const fpdrv_fault_plan lose_ack = plan_for('$', FPDRV_FAULT_BEFORE_ACK, FPDRV_FAULT_DROP);
  ASSERT_EQ(fpdrv_printer_arm_fault(s.handle, &lose_ack), FPDRV_OK) << fpdrv_last_detail(s.handle);
  EXPECT_EQ(faults_of(s), "at '$'#1 before-ack drop (seen 0)\n");
  EXPECT_EQ(close_receipt(s), 0);
  EXPECT_EQ(s.call("CFERROR"), 0);
  EXPECT_EQ(faults_of(s), "");  // fired and spent
  const std::string roll = s.roll();
  // This check has to stand beside the next one: with no "SUMA PLN" at all, find and rfind would
  // both give npos and compare equal.
  EXPECT_NE(roll.find("SUMA PLN"), std::string::npos) << roll;
  EXPECT_EQ(roll.find("SUMA PLN"), roll.rfind("SUMA PLN")) << roll;
}

TEST(ApiFaultPlan, ClearingDisarmsEveryPlan) {
  ApiSession s;
  open_receipt(s);
  // With the target set to any command, the listing shows "any" in place of a command, so the 0
  // passed here plays no part in it.
  fpdrv_fault_plan later = plan_for(0, FPDRV_FAULT_AFTER_REPLY_BYTE, FPDRV_FAULT_SEND);
  later.target = FPDRV_FAULT_ANY_COMMAND;
  later.occurrence = 3;
  later.reply_byte = 2;
  later.byte_count = 2;
  later.bytes[0] = 0x15;
  later.bytes[1] = 0xFF;
  const fpdrv_fault_plan lose_ack = plan_for('$', FPDRV_FAULT_BEFORE_ACK, FPDRV_FAULT_DROP);
  ASSERT_EQ(fpdrv_printer_arm_fault(s.handle, &later), FPDRV_OK) << fpdrv_last_detail(s.handle);
  ASSERT_EQ(fpdrv_printer_arm_fault(s.handle, &lose_ack), FPDRV_OK);
  // One line for each plan, in the order of arming, each ended by a newline.
  EXPECT_EQ(faults_of(s),
            "at any#3 after-byte 2 send 0x15 0xFF (seen 0)\n"
            "at '$'#1 before-ack drop (seen 0)\n");
  ASSERT_EQ(fpdrv_printer_clear_faults(s.handle), FPDRV_OK);
  EXPECT_EQ(faults_of(s), "");
  EXPECT_EQ(close_receipt(s), 0);
}

TEST(ApiFaultPlan, PlansThatCannotBeArmedAreRefusedWithTheReason) {
  ApiSession s;
  struct Case {
    const char* detail;  // a part of the detail text
    // A plain function pointer is enough, since none of the lambdas below captures anything.
    void (*spoil)(fpdrv_fault_plan&);
  };
  const Case cases[] = {
      {"use fpdrv_fault_plan_init", [](fpdrv_fault_plan& p) { p.size = 4; }},
      {"target 3 is not 0 to 2", [](fpdrv_fault_plan& p) { p.target = 3; }},
      {"target -1", [](fpdrv_fault_plan& p) { p.target = -1; }},
      {"command 256 is not 0 to 255", [](fpdrv_fault_plan& p) { p.command = 256; }},
      {"command -1", [](fpdrv_fault_plan& p) { p.command = -1; }},
      {"occurrence 0 is not 1 to 1000000", [](fpdrv_fault_plan& p) { p.occurrence = 0; }},
      {"occurrence 1000001", [](fpdrv_fault_plan& p) { p.occurrence = 1'000'001; }},
      {"point 4 is not 0 to 3", [](fpdrv_fault_plan& p) { p.point = 4; }},
      {"reply_byte 65536", [](fpdrv_fault_plan& p) { p.reply_byte = 65536; }},
      {"action 11 is not 0 to 10", [](fpdrv_fault_plan& p) { p.action = 11; }},
      {"action -2147483648", [](fpdrv_fault_plan& p) { p.action = INT32_MIN; }},
      {"byte_count 65 is not 0 to 64", [](fpdrv_fault_plan& p) { p.byte_count = 65; }},
      {"only replace the acknowledgement",
       [](fpdrv_fault_plan& p) {
         // Both values are valid alone; it is the pair that is refused, as a NAK can only stand in
         // place of the acknowledgement, not follow it.
         p.point = FPDRV_FAULT_AFTER_ACK;
         p.action = FPDRV_FAULT_NAK;
       }},
      {"a delay of 1 to 3600000 ms",
       [](fpdrv_fault_plan& p) {
         // One millisecond over the limit of an hour.
         p.action = FPDRV_FAULT_DELAY;
         p.amount = 3'600'001;
       }},
      {"replace takes one byte value", [](fpdrv_fault_plan& p) { p.action = FPDRV_FAULT_REPLACE; }},
      {"a goods record has no answer",
       [](fpdrv_fault_plan& p) { p.target = FPDRV_FAULT_GOODS_RECORD; }},
  };
  for (const Case& c : cases) {
    // Built afresh in each pass, so that the plan is armable but for what this case spoils and
    // nothing carries over from the case before.
    fpdrv_fault_plan plan = plan_for('$', FPDRV_FAULT_BEFORE_ACK, FPDRV_FAULT_DROP);
    c.spoil(plan);
    EXPECT_EQ(fpdrv_printer_arm_fault(s.handle, &plan), FPDRV_ERR_INVALID_ARGUMENT) << c.detail;
    EXPECT_NE(std::string(fpdrv_last_detail(s.handle)).find(c.detail), std::string::npos)
        << c.detail << ": " << fpdrv_last_detail(s.handle);
  }
  EXPECT_EQ(fpdrv_printer_arm_fault(s.handle, nullptr), FPDRV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(fpdrv_printer_faults(s.handle, nullptr, nullptr), FPDRV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(faults_of(s), "");  // nothing was armed
  EXPECT_EQ(s.start(), 0);
}

}  // namespace
}  // namespace fpdrv::testing
