// The soak: random sessions of receipts, reports, slips, display calls and goods batches,
// each operation with a random fault plan (or none), the invariants of the fault matrix
// checked after every call and a recovery after every operation. All in virtual time.
//
// FPDRV_SOAK_SESSIONS sets the number of sessions (300 by default, so that a normal ctest
// run stays short; 10000 for the full soak, a few minutes) and FPDRV_SOAK_SEED the first
// session's seed; a failure names the seed of its session, which replays it alone with
// FPDRV_SOAK_SESSIONS=1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/faults/fault_session.h"

namespace fpdrv::testing {
namespace {

std::uint64_t environment_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return end != nullptr && *end == '\0' ? value : fallback;
}

// A plan at a random command the operation sends, at a random point, with one of the
// matrix's actions; none one time in four.
std::optional<FaultPlan> random_plan(std::mt19937_64& random, std::size_t operation_index) {
  if (random() % 4 == 0) return std::nullopt;
  const Census& counted = census(operation_index);
  const std::vector<FaultPlan> targets = fault_targets(counted);
  for (;;) {
    FaultPlan plan = targets[random() % targets.size()];
    plan.point = static_cast<FaultPoint>(random() % 4);
    plan.reply_byte = plan.point == FaultPoint::after_reply_byte ? 1 + random() % 4 : 0;
    const std::vector<Variant>& choices = variants(plan.point);
    const Variant& variant = choices[random() % choices.size()];
    plan.action = variant.action;
    plan.amount = variant.amount;
    plan.bytes = variant.bytes;
    if (!printer::fault_plan_error(plan)) return plan;
  }
}

void run_session(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Till till;
  // The session start itself carries a fault now and then; it is then started again.
  if (random() % 4 == 0) {
    run_operation(till, 0, random_plan(random, 0));
    check_recovery(till);
  } else {
    till.start_session();
  }
  const std::size_t count = 2 + random() % 5;
  for (std::size_t i = 0; i < count && !::testing::Test::HasFailure(); ++i) {
    const std::size_t operation = 1 + random() % (operations().size() - 1);
    const std::optional<FaultPlan> plan = random_plan(random, operation);
    SCOPED_TRACE(std::string(operations()[operation].name) + " with " +
                 (plan ? printer::describe(*plan) : std::string("no fault")));
    run_operation(till, operation, plan);
    check_recovery(till);
  }
}

TEST(Soak, RandomSessionsWithPlannedFaults) {
  const std::uint64_t sessions = environment_number("FPDRV_SOAK_SESSIONS", 300);
  const std::uint64_t first_seed = environment_number("FPDRV_SOAK_SEED", 1);
  for (std::uint64_t n = 0; n < sessions; ++n) {
    const std::uint64_t seed = first_seed + n;
    SCOPED_TRACE("session seed " + std::to_string(seed));
    run_session(seed);
    if (HasFailure()) return;
  }
  RecordProperty("sessions", static_cast<int>(sessions));
}

}  // namespace
}  // namespace fpdrv::testing
