// The fault matrix: every command the driver sends in a session start, a receipt, a
// report, a slip, a display call and a goods batch, each with every fault point and
// action a plan can take. Each cell checks what a till depends on: an allowed result with
// a matching error, each call within its time-out bound, the driver's flags against the
// printer's, no sale printed twice, and a recovery after which the next receipt prints
// exactly once.
//
// The commands come from a fault-free run of each operation, so a command the driver
// starts to send shows up as new cells; a cell whose plan never fired is a failure (the
// table would claim a cell that was not tried). One test per operation and point, so
// ctest runs them side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/faults/fault_session.h"

namespace fpdrv::testing {
namespace {

// The actions tried at each point.
struct Variant {
  FaultAction action;
  std::uint32_t amount = 0;
  std::vector<std::uint8_t> bytes = {};
};

const std::vector<Variant>& variants(FaultPoint point) {
  static const std::vector<Variant> kBeforeAck = {
      {FaultAction::drop},
      {FaultAction::nak},
      {FaultAction::silence, 300},
      {FaultAction::silence, 0},
      {FaultAction::delay, 100},
      {FaultAction::delay, 6000},
      {FaultAction::replace, 0, {0x15}},
      {FaultAction::replace, 0, {0x00}},
      {FaultAction::parity_error, 1},
      {FaultAction::framing_error, 1},
      {FaultAction::send, 0, {0x06, 0x15}},
      {FaultAction::burst, 600, {0x55}},
      {FaultAction::power_loss, 200},
      {FaultAction::power_loss, 0},
      {FaultAction::refuse_item},
  };
  static const std::vector<Variant> kInAnswer = {
      {FaultAction::drop},
      {FaultAction::silence, 300},
      {FaultAction::silence, 0},
      {FaultAction::delay, 100},
      {FaultAction::delay, 6000},
      {FaultAction::replace, 0, {0xFF}},
      {FaultAction::replace, 0, {0x0A}},
      {FaultAction::parity_error, 1},
      {FaultAction::framing_error, 2},
      {FaultAction::send, 0, {0x06}},
      {FaultAction::burst, 600, {0x55}},
      {FaultAction::power_loss, 200},
  };
  static const std::vector<Variant> kCarriedOut = {
      {FaultAction::silence, 300},    {FaultAction::silence, 0},
      {FaultAction::send, 0, {0x15}}, {FaultAction::burst, 600, {0x55}},
      {FaultAction::power_loss, 200}, {FaultAction::power_loss, 0},
      {FaultAction::refuse_item},
  };
  switch (point) {
    case FaultPoint::before_ack:
      return kBeforeAck;
    case FaultPoint::after_ack:
    case FaultPoint::after_reply_byte:
      return kInAnswer;
    case FaultPoint::carried_out:
      break;
  }
  return kCarriedOut;
}

struct Cell {
  FaultPlan plan;
  std::string label;
};

std::vector<Cell> cells(std::size_t operation_index, FaultPoint point) {
  const Census& counted = census(operation_index);
  std::vector<FaultPlan> targets;
  for (int code = 0; code < 256; ++code) {
    for (std::uint32_t k = 1; k <= counted.commands[static_cast<std::size_t>(code)]; ++k) {
      FaultPlan plan;
      plan.command = static_cast<std::uint8_t>(code);
      plan.occurrence = k;
      targets.push_back(plan);
    }
  }
  for (std::uint32_t k = 1; k <= counted.goods_records; ++k) {
    FaultPlan plan;
    plan.target = FaultTarget::goods_record;
    plan.occurrence = k;
    targets.push_back(plan);
  }
  // After reply byte 1: inside the replies of two bytes or more (a status reply is one).
  const std::vector<std::uint32_t> reply_bytes = point == FaultPoint::after_reply_byte
                                                     ? std::vector<std::uint32_t>{1}
                                                     : std::vector<std::uint32_t>{0};
  std::vector<Cell> out;
  for (FaultPlan target : targets) {
    for (const Variant& variant : variants(point)) {
      for (std::uint32_t j : reply_bytes) {
        FaultPlan plan = target;
        plan.point = point;
        plan.reply_byte = j;
        plan.action = variant.action;
        plan.amount = variant.amount;
        plan.bytes = variant.bytes;
        if (printer::fault_plan_error(plan)) continue;  // e.g. a goods record before an ACK
        out.push_back({plan, printer::describe(plan)});
      }
    }
  }
  return out;
}

void run_cell(std::size_t operation_index, const Cell& cell) {
  SCOPED_TRACE(cell.label);
  const Operation& op = operations()[operation_index];
  const Census& counted = census(operation_index);
  Till till;
  if (op.in_session) till.start();
  const int receipts_before = till.printer().shift_totals().receipts;
  ASSERT_FALSE(till.printer().arm_fault(cell.plan));

  bool close_succeeded = false;
  FlagLeeway leeway;
  leeway.power_lost = cell.plan.action == FaultAction::power_loss;
  leeway.answer_changed = changes_answer(cell.plan.action);
  for (std::size_t i = 0; i < op.steps.size(); ++i) {
    const Step& step = op.steps[i];
    const emu::Nanos start = till.pc().now();
    const CfResult result = step.call(till.driver());
    const emu::Nanos took = till.pc().now() - start;
    check_call(step, result, till.state(), took,
               step_bound(step, counted.step_duration[i], counted.step_commands[i]));
    check_flags(step, result, till, leeway);
    if (std::string(step.name) == "CFENDTICKE") close_succeeded = result == CFR_OK;
  }
  EXPECT_TRUE(till.printer().armed_faults().empty()) << "the plan never fired";

  // A sale is printed at most once, and exactly once when it was reported done.
  const int printed = till.printer().shift_totals().receipts - receipts_before;
  EXPECT_LE(printed, 1);
  if (close_succeeded) {
    EXPECT_EQ(printed, 1);
  }

  check_recovery(till);
  EXPECT_LE(till.printer().shift_totals().receipts - receipts_before, 2);
}

struct Shard {
  std::size_t operation;
  FaultPoint point;
};

std::string point_name(FaultPoint point) {
  switch (point) {
    case FaultPoint::before_ack:
      return "BeforeAck";
    case FaultPoint::after_ack:
      return "AfterAck";
    case FaultPoint::after_reply_byte:
      return "AfterReplyByte";
    case FaultPoint::carried_out:
      return "CarriedOut";
  }
  return "";
}

class FaultMatrix : public ::testing::TestWithParam<Shard> {};

TEST_P(FaultMatrix, EveryCellKeepsTheInvariants) {
  const Shard shard = GetParam();
  const std::vector<Cell> all = cells(shard.operation, shard.point);
  ASSERT_FALSE(all.empty());
  for (const Cell& cell : all) {
    run_cell(shard.operation, cell);
    if (HasFatalFailure()) return;
  }
  RecordProperty("cells", static_cast<int>(all.size()));
}

std::vector<Shard> shards() {
  std::vector<Shard> out;
  for (std::size_t op = 0; op < operations().size(); ++op) {
    for (FaultPoint point : {FaultPoint::before_ack, FaultPoint::after_ack,
                             FaultPoint::after_reply_byte, FaultPoint::carried_out}) {
      out.push_back({op, point});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultMatrix, ::testing::ValuesIn(shards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           std::string name = operations()[info.param.operation].name;
                           name[0] = static_cast<char>(name[0] - 'a' + 'A');
                           return name + point_name(info.param.point);
                         });

}  // namespace
}  // namespace fpdrv::testing
