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

struct Cell {
  FaultPlan plan;
  std::string label;
};

std::vector<Cell> cells(std::size_t operation_index, FaultPoint point) {
  const Census& counted = census(operation_index);
  const std::vector<FaultPlan> targets = fault_targets(counted);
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
  Till till;
  if (operations()[operation_index].in_session) till.start_session();
  run_operation(till, operation_index, cell.plan);
  check_recovery(till);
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
