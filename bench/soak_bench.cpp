// A printer serving for days: a million host calls (receipts, the customer display,
// status and clock queries, a shift end now and then) through the host catalogue on
// one virtual machine. Once the bounded histories (wire record, journal, paper roll)
// have filled, memory stays flat: the counters give the growth of the resident set and
// of its peak from the end of a warm-up (the first tenth of the calls) to the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/virtual_time_counter.h"
#include "driver/host/catalogue.h"
#include "machine/virtual_machine.h"
#include "tests/support/fake_host.h"

namespace fpdrv::bench {
namespace {

using testing::HostValue;

struct MemoryKb {
  double resident = 0;  // VmRSS
  double peak = 0;      // VmHWM
};

// This process's resident set and its peak, from /proc/self/status (0 where unknown).
MemoryKb memory_now() {
  MemoryKb memory;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    const auto value = [&line](std::string_view key) {
      return std::stod(line.substr(key.size()));  // "VmRSS:    1234 kB"
    };
    if (line.rfind("VmRSS:", 0) == 0) memory.resident = value("VmRSS:");
    if (line.rfind("VmHWM:", 0) == 0) memory.peak = value("VmHWM:");
  }
  return memory;
}

// Host calls by name, counted; a call whose result is not the expected one stops the run.
class Caller {
 public:
  explicit Caller(Driver& driver) : driver_(driver) {}

  bool call(std::string_view name, std::vector<HostValue> values, std::int16_t expected = 0) {
    const HostFunction* function = find_host_function(name);
    testing::FakeHost host(std::move(values));
    call_host_function(driver_, *function, host);
    ++calls_;
    if (host.result != expected) {
      failure_ = std::string(name) + " answered " + std::to_string(host.result.value_or(-99)) +
                 " at call " + std::to_string(calls_);
      return false;
    }
    return true;
  }
  std::uint64_t calls() const { return calls_; }
  const std::string& failure() const { return failure_; }

 private:
  Driver& driver_;
  std::uint64_t calls_ = 0;
  std::string failure_;
};

// One receipt of eight lines with its display and queries: 13 host calls.
bool serve_customer(Caller& caller, std::int32_t customer) {
  using H = HostValue;
  bool ok = caller.call("CFBEGINTIC", {H::num(0)});
  std::int32_t total = 0;
  for (std::int32_t line = 0; ok && line < 8; ++line) {
    const std::int32_t price = 100 + (customer * 7 + line * 13) % 900;
    total += price;
    ok = caller.call("CFLINETICK",
                     {H::num(1 + line), H::txt("Towar " + std::to_string(line)), H::txt("A"),
                      H::txt("szt"), H::num(price), H::num(1000), H::num(-1)});
  }
  return ok && caller.call("CFDSPTOTAL", {H::txt("Razem"), H::num(total)}) &&
         caller.call("CFENDTICKE",
                     {H::num(0), H::num(0), H::num(customer % 30000), H::num(total + 1000)}) &&
         caller.call("CFGETTIME", {H::ref_num(), H::ref_num()}) &&
         caller.call("CFSTATUSA", {H::ref_num()});
}

void BM_SoakHostCalls(benchmark::State& state) {
  const auto host_calls = static_cast<std::uint64_t>(state.range(0));
  constexpr std::int32_t kCustomersPerShift = 500;
  VirtualTimeCounter counter;
  counter.start();
  for (auto _ : state) {
    machine::VirtualMachine machine;
    Caller caller(machine.driver);
    if (!caller.call(
            "CFSTART",
            {HostValue::txt(""), HostValue::num(0), HostValue::num(1), HostValue::num(0),
             HostValue::num(0), HostValue::txt(""), HostValue::txt(""), HostValue::num(0),
             HostValue::num(0), HostValue::num(0), HostValue::num(0), HostValue::num(0),
             HostValue::num(0), HostValue::num(0), HostValue::num(0), HostValue::txt("")})) {
      state.SkipWithError(caller.failure().c_str());
      return;
    }
    const emu::Nanos virtual_start = machine.pc.now();
    MemoryKb after_warm_up;
    bool warmed_up = false;
    for (std::int32_t customer = 1; caller.calls() < host_calls; ++customer) {
      bool ok = serve_customer(caller, customer);
      if (ok && customer % kCustomersPerShift == 0) ok = caller.call("CFSHIFTEND", {});
      if (!ok) {
        state.SkipWithError(caller.failure().c_str());
        return;
      }
      if (!warmed_up && caller.calls() >= host_calls / 10) {
        after_warm_up = memory_now();
        warmed_up = true;
      }
    }
    const MemoryKb at_end = memory_now();
    counter.add_virtual(machine.pc.now() - virtual_start);
    state.counters["host_calls"] = static_cast<double>(caller.calls());
    state.counters["virtual_days"] =
        static_cast<double>(machine.pc.now() - virtual_start) / static_cast<double>(emu::kDay);
    state.counters["rss_kB"] = at_end.resident;
    state.counters["rss_growth_kB"] = at_end.resident - after_warm_up.resident;
    state.counters["peak_rss_growth_kB"] = at_end.peak - after_warm_up.peak;
    state.counters["wire_kept"] = static_cast<double>(machine.wire().size());
    state.counters["journal_kept"] = static_cast<double>(machine.printer.journal().size());
    state.counters["roll_kept_kB"] = static_cast<double>(machine.printer.roll().size()) / 1024.0;
  }
  counter.report(state);
}
BENCHMARK(BM_SoakHostCalls)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace fpdrv::bench
