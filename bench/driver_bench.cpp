// Whole driver operations against the virtual printer: virtual seconds per real second
// for a typical session, and the driver's own cost per host call.
#include <benchmark/benchmark.h>

#include "bench/virtual_time_counter.h"
#include "driver/fiscal/receipt.h"
#include "driver/fiscal/session_start.h"
#include "driver/host/catalogue.h"
#include "machine/virtual_machine.h"
#include "tests/support/counting_platform.h"
#include "tests/support/fake_host.h"

namespace fpdrv::bench {
namespace {

CfResult start_session(Driver& driver) {
  CfStartArguments arguments;
  arguments.port = 1;
  return cf_start(driver, arguments);
}

// CFSTART: reset, status, rates, position, greeting (about 0.6 s of line time).
void BM_SessionStart(benchmark::State& state) {
  VirtualTimeCounter counter;
  counter.start();
  for (auto _ : state) {
    machine::VirtualMachine machine;
    const emu::Nanos begin = machine.pc.now();
    if (start_session(machine.driver) != CFR_OK) state.SkipWithError("CFSTART failed");
    counter.add_virtual(machine.pc.now() - begin);
  }
  counter.report(state);
}
BENCHMARK(BM_SessionStart);

// One receipt with three lines, closed with payment and change.
void BM_Receipt(benchmark::State& state) {
  machine::VirtualMachine machine;
  if (start_session(machine.driver) != CFR_OK) state.SkipWithError("CFSTART failed");
  VirtualTimeCounter counter;
  counter.start();
  for (auto _ : state) {
    const emu::Nanos begin = machine.pc.now();
    Driver& d = machine.driver;
    cf_begin_receipt(d, 0);
    for (int line = 0; line < 3; ++line) {
      cf_sell_item(d, 1 + line, "Towar testowy", 'A', "szt", 1234, 1500, -1);
    }
    if (cf_end_receipt(d, 0, 1, 10000) != CFR_OK) state.SkipWithError("receipt failed");
    counter.add_virtual(machine.pc.now() - begin);
  }
  counter.report(state);
}
BENCHMARK(BM_Receipt);

// The binding's own cost: checks, fetches, the call and the stores of CFPARMESSA,
// which needs no printer.
void BM_HostCallOverhead(benchmark::State& state) {
  testing::CountingPlatform platform;
  Driver driver(platform);
  const HostFunction* function = find_host_function("CFPARMESSA");
  testing::FakeHost host({testing::HostValue::num(0x202), testing::HostValue::ref_txt(),
                          testing::HostValue::ref_txt()});
  for (auto _ : state) {
    host.log.clear();
    call_host_function(driver, *function, host);
    benchmark::DoNotOptimize(host.result);
  }
}
BENCHMARK(BM_HostCallOverhead);

}  // namespace
}  // namespace fpdrv::bench
