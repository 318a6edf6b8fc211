// A machine allocates what it needs when it is made: the driver's calls of a session, the
// emulated PC, the line and the virtual printer then take nothing from the heap, from
// the first call on. Counted by replacing operator new in this program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "driver/fiscal/display.h"
#include "driver/fiscal/parameters.h"
#include "driver/fiscal/receipt.h"
#include "driver/fiscal/session_start.h"
#include "machine/virtual_machine.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

void* counted_allocation(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return counted_allocation(size);
}
void* operator new[](std::size_t size) {
  return counted_allocation(size);
}
void operator delete(void* pointer) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
  std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  std::free(pointer);
}

namespace fpdrv {
namespace {

struct SteadyCall {
  const char* name;
  std::function<CfResult(Driver&)> call;
};

// A whole receipt: three lines whose name is longer than a short string holds, then the
// close (its discount, the paid and change lines, the transaction and operator lines).
CfResult whole_receipt(Driver& d, std::int16_t discount, std::int32_t transaction,
                       std::int32_t paid) {
  if (const CfResult opened = cf_begin_receipt(d, 0); opened != CFR_OK) return opened;
  for (int line = 0; line < 3; ++line) {
    const CfResult sold = cf_sell_item(d, 1 + line, "Towar testowy o dlugiej nazwie", 'A', "szt.",
                                       1250, 1000 * (line + 1), -1);
    if (sold != CFR_OK) return sold;
  }
  return cf_end_receipt(d, discount, transaction, paid);
}

// A session's common calls, each made for the first time and then again.
const std::vector<SteadyCall>& steady_calls() {
  static const std::vector<SteadyCall> calls = {
      {"clock",
       [](Driver& d) {
         std::int16_t hour = 0, minute = 0;
         return cf_get_time(d, &hour, &minute);
       }},
      {"status",
       [](Driver& d) {
         std::int16_t flag = 0;
         return cf_status_a(d, &flag);
       }},
      {"display text", [](Driver& d) { return cf_display_text(d, "Mleko 3,2%", "3,49"); }},
      {"display item",
       [](Driver& d) { return cf_display_item(d, "Mleko 3,2% 1l", 2000, 349, 698); }},
      {"receipt", [](Driver& d) { return whole_receipt(d, 0, 1, 10000); }},
      {"receipt with a discount", [](Driver& d) { return whole_receipt(d, 5, 2, 200000); }},
  };
  return calls;
}

TEST(MachineAllocation, CommonCallsTakeNothingFromTheHeapFromTheFirstOn) {
  machine::VirtualMachine machine;
  CfStartArguments start;
  start.port = 1;
  ASSERT_EQ(cf_start(machine.driver, start), CFR_OK);
  for (const SteadyCall& call : steady_calls()) {
    for (int round = 1; round <= 2; ++round) {
      const std::uint64_t before = g_allocations.load();
      const CfResult result = call.call(machine.driver);
      const std::uint64_t taken = g_allocations.load() - before;
      ASSERT_EQ(result, CFR_OK) << call.name << ", error " << machine.driver.state.last_error;
      EXPECT_EQ(taken, 0u) << call.name << ", call " << round;
    }
  }
}

// The counter counts: the check above is not vacuous.
TEST(MachineAllocation, TheCounterSeesAnAllocation) {
  const std::uint64_t before = g_allocations.load();
  auto text = std::make_unique<std::string>(64, 'x');
  EXPECT_GT(g_allocations.load(), before);
}

}  // namespace
}  // namespace fpdrv
