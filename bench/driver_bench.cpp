// Whole driver operations against the virtual printer: virtual seconds per real second
// for typical sessions, heap allocations per host call, memory over long sessions, and
// the driver's own cost per host call against a replayed conversation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/heap_counter.h"
#include "bench/replay_platform.h"
#include "bench/virtual_time_counter.h"
#include "driver/fiscal/receipt.h"
#include "driver/fiscal/session_start.h"
#include "driver/host/catalogue.h"
#include "driver/serial/serial_operations.h"
#include "machine/virtual_machine.h"
#include "tests/support/counting_platform.h"
#include "tests/support/fake_host.h"

namespace fpdrv::bench {
namespace {

// The stand-in's serial driver compiled for it, as the emulated PC's is for the PC: the
// driver's port accesses are direct calls, inlined, as they would be on the PC itself.
constinit const SerialOperations kReplaySerialOperations = serial_operations_for<ReplayPlatform>();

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

// Through the host functions, as a host program calls them: CFSTART, a receipt of
// `lines` lines, closed with a discount and payment. False when a call failed.
bool run_receipt_session(Driver& d, int lines) {
  BenchHost start = start_call();
  BenchHost begin = begin_receipt_call();
  BenchHost line = line_call();
  BenchHost end = end_receipt_call();
  if (call_host(d, "CFSTART", start) != CFR_OK) return false;
  if (call_host(d, "CFBEGINTIC", begin) != CFR_OK) return false;
  for (int i = 0; i < lines; ++i) {
    if (call_host(d, "CFLINETICK", line) != CFR_OK) return false;
  }
  return call_host(d, "CFENDTICKE", end) == CFR_OK;
}

// CFSTART then a 50-line receipt with discount and payment, on a new machine each time.
void BM_Receipt50(benchmark::State& state) {
  VirtualTimeCounter counter;
  const std::uint64_t allocations_before = heap_counts().allocations;
  counter.start();
  for (auto _ : state) {
    machine::VirtualMachine machine;
    if (!run_receipt_session(machine.driver, 50)) state.SkipWithError("the receipt failed");
    counter.add_virtual(machine.pc.now());
  }
  // Counted before the report, whose counters are allocated.
  const std::uint64_t allocations = heap_counts().allocations - allocations_before;
  counter.report(state);
  state.counters["allocs_per_iter"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Receipt50)->Unit(benchmark::kMillisecond);

// What the printer sent on a machine's line, each byte with the number of bytes the
// driver had sent before it (as ReplayPlatform replays it), and the driver's byte count.
struct Conversation {
  std::vector<ReplayByte> script;
  std::uint32_t bytes_from_driver = 0;
};

Conversation conversation_on(const machine::VirtualMachine& machine) {
  Conversation conversation;
  for (const machine::WireByte& w : machine.wire()) {
    if (w.direction == emu::LineDirection::to_peer) {
      ++conversation.bytes_from_driver;
    } else {
      conversation.script.push_back({conversation.bytes_from_driver, w.byte});
    }
  }
  return conversation;
}

// The same session without any emulator or printer: its conversation, recorded once on
// the virtual machine, replayed to the driver by ReplayPlatform. What is left is the
// driver, the binding and a trivial answer per platform call, a floor under any
// emulation: `ceiling_virtual_per_real` is the session's virtual time over this real
// time.
// Inlined: the stand-in inlined into the serial driver compiled for it.
void receipt_without_emulator(benchmark::State& state, bool inlined) {
  machine::VirtualMachine machine;
  if (!run_receipt_session(machine.driver, 50)) {
    state.SkipWithError("the recording failed");
    return;
  }
  const emu::Nanos virtual_time = machine.pc.now();
  Conversation conversation = conversation_on(machine);
  const std::uint32_t sent = conversation.bytes_from_driver;
  ReplayPlatform platform(std::move(conversation.script));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    platform.rewind();
    Driver driver(platform);
    if (inlined) use_serial_operations(driver.serial, platform, kReplaySerialOperations);
    if (!run_receipt_session(driver, 50) || platform.bytes_sent() != sent || !platform.finished()) {
      state.SkipWithError("the replay differs from the recording");
      return;
    }
  }
  const std::chrono::duration<double, std::nano> real = std::chrono::steady_clock::now() - start;
  const double real_per_session = real.count() / static_cast<double>(state.iterations());
  state.counters["ceiling_virtual_per_real"] =
      real_per_session > 0 ? static_cast<double>(virtual_time) / real_per_session : 0.0;
}
void BM_Receipt50NoEmulator(benchmark::State& state) {
  receipt_without_emulator(state, false);
}
BENCHMARK(BM_Receipt50NoEmulator)->Unit(benchmark::kMicrosecond);
void BM_Receipt50NoEmulatorInlined(benchmark::State& state) {
  receipt_without_emulator(state, true);
}
BENCHMARK(BM_Receipt50NoEmulatorInlined)->Unit(benchmark::kMicrosecond);

// A host call repeated on a machine with an open session, counted from its first call:
// heap allocations per call across driver, emulator and printer.
struct SteadyCall {
  const char* name;
  BenchHost (*arguments)();
  bool in_receipt;  // a receipt is opened first
};

constexpr SteadyCall kSteadyCalls[] = {
    {"CFLINETICK", line_call, true},
    {"CFDSPTEXT", display_text_call, false},
    {"CFGETTIME", get_time_call, false},
};

void BM_AllocsPerCall(benchmark::State& state, const SteadyCall& call) {
  machine::VirtualMachine machine;
  BenchHost start = start_call();
  BenchHost begin = begin_receipt_call();
  if (call_host(machine.driver, "CFSTART", start) != CFR_OK ||
      (call.in_receipt && call_host(machine.driver, "CFBEGINTIC", begin) != CFR_OK)) {
    state.SkipWithError("set-up failed");
    return;
  }
  BenchHost host = call.arguments();
  const HostFunction* function = find_host_function(call.name);
  VirtualTimeCounter counter;
  const std::uint64_t allocations_before = heap_counts().allocations;
  const emu::Nanos virtual_before = machine.pc.now();
  counter.start();
  for (auto _ : state) {
    call_host_function(machine.driver, *function, host);
    if (host.result < 0) state.SkipWithError("the call failed");
  }
  // Counted before the report, whose counters are allocated.
  const auto allocations = static_cast<double>(heap_counts().allocations - allocations_before);
  counter.add_virtual(machine.pc.now() - virtual_before);
  counter.report(state);
  state.counters["allocs_per_call"] = allocations / static_cast<double>(state.iterations());
  // A count that does not grow with the iterations is storage growing on first use.
  state.counters["allocs_total"] = allocations;
}

// Peak heap growth of a whole session: CFSTART and a receipt of range(0) lines, or
// CFSTART and range(0) CFGETTIME calls.
void BM_MemoryReceipt(benchmark::State& state) {
  for (auto _ : state) {
    reset_heap_peak();
    const std::size_t live_before = heap_counts().live_bytes;
    {
      machine::VirtualMachine machine;
      if (!run_receipt_session(machine.driver, static_cast<int>(state.range(0)))) {
        state.SkipWithError("the receipt failed");
      }
    }
    state.counters["peak_heap_kib"] =
        static_cast<double>(heap_counts().peak_bytes - live_before) / 1024.0;
  }
}
BENCHMARK(BM_MemoryReceipt)->Arg(10)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryGetTime(benchmark::State& state) {
  for (auto _ : state) {
    reset_heap_peak();
    const std::size_t live_before = heap_counts().live_bytes;
    {
      machine::VirtualMachine machine;
      BenchHost start = start_call();
      BenchHost get_time = get_time_call();
      if (call_host(machine.driver, "CFSTART", start) != CFR_OK) state.SkipWithError("CFSTART");
      for (std::int64_t i = 0; i < state.range(0); ++i) {
        call_host(machine.driver, "CFGETTIME", get_time);
      }
    }
    state.counters["peak_heap_kib"] =
        static_cast<double>(heap_counts().peak_bytes - live_before) / 1024.0;
  }
}
BENCHMARK(BM_MemoryGetTime)->Arg(10)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// ---- The driver alone ----
//
// A host call's conversation is recorded once against the virtual printer (after a
// set-up of other calls); then the driver runs the same call, from the same state,
// against ReplayPlatform, which answers as the printer did. What is timed is the
// driver and the binding (and the stand-in's trivial register answers).

struct DriverOnlyCase {
  const char* name;
  BenchHost (*arguments)();
  std::vector<const char*> setup;  // calls made first, on the virtual machine
};

BenchHost arguments_of(std::string_view name) {
  if (name == "CFSTART") return start_call();
  if (name == "CFBEGINTIC") return begin_receipt_call();
  return {};
}

struct Recording {
  DriverState state_before{};
  Conversation conversation;
  std::int16_t result = 0;
  bool ok = false;
};

Recording record(const DriverOnlyCase& c) {
  Recording recording;
  machine::VirtualMachine machine;
  for (const char* setup : c.setup) {
    BenchHost host = arguments_of(setup);
    if (call_host(machine.driver, setup, host) != CFR_OK) return recording;
  }
  recording.state_before = machine.driver.state;
  machine.clear_wire();
  BenchHost host = c.arguments();
  recording.result = call_host(machine.driver, c.name, host);
  recording.conversation = conversation_on(machine);
  recording.ok = true;
  return recording;
}

// The time of one call is the driver's with the stand-in's trivial answers inlined into it:
// nothing is subtracted. Through the interface (devirtualised false) every access is an
// indirect call, as for any platform the driver is not compiled for.
void BM_DriverOnly(benchmark::State& state, const DriverOnlyCase& c, bool devirtualised) {
  const Recording recording = record(c);
  if (!recording.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  ReplayPlatform platform(recording.conversation.script);
  Driver driver(platform);
  if (devirtualised && !use_serial_operations(driver.serial, platform, kReplaySerialOperations)) {
    state.SkipWithError("the stand-in's serial driver was not taken");
    return;
  }
  const HostFunction* function = find_host_function(c.name);
  BenchHost host = c.arguments();
  // The replay must be the conversation recorded.
  driver.state = recording.state_before;
  call_host_function(driver, *function, host);
  if (host.result != recording.result ||
      platform.bytes_sent() != recording.conversation.bytes_from_driver || !platform.finished()) {
    state.SkipWithError(("the replay differs from the recording: result " +
                         std::to_string(host.result) + " vs " + std::to_string(recording.result) +
                         ", sent " + std::to_string(platform.bytes_sent()) + " vs " +
                         std::to_string(recording.conversation.bytes_from_driver) +
                         (platform.finished() ? "" : ", not finished"))
                            .c_str());
    return;
  }
  const std::uint64_t allocations_before = heap_counts().allocations;
  const std::uint64_t calls_before = platform.calls();
  for (auto _ : state) {
    driver.state = recording.state_before;
    platform.rewind();
    call_host_function(driver, *function, host);
    benchmark::DoNotOptimize(host.result);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocs_per_call"] =
      static_cast<double>(heap_counts().allocations - allocations_before) / iterations;
  state.counters["bytes_sent"] = recording.conversation.bytes_from_driver;
  state.counters["platform_calls"] =
      static_cast<double>(platform.calls() - calls_before) / iterations;
}

BenchHost date_call() {
  return {BenchArg::ref_num(), BenchArg::ref_num(), BenchArg::ref_num()};
}
BenchHost status_call() {
  return {BenchArg::ref_num()};
}
BenchHost display_item_call() {
  return {BenchArg::txt("Mleko 3,2% 1l"), BenchArg::num(2000), BenchArg::num(349),
          BenchArg::num(698)};
}

const std::vector<DriverOnlyCase>& driver_only_cases() {
  static const std::vector<DriverOnlyCase> cases = {
      {"CFLINETICK", line_call, {"CFSTART", "CFBEGINTIC"}},
      {"CFDSPTEXT", display_text_call, {"CFSTART"}},
      {"CFDSPITEM", display_item_call, {"CFSTART"}},
      {"CFGETTIME", get_time_call, {"CFSTART"}},
      {"CFGETDATE", date_call, {"CFSTART"}},
      {"CFSTATUSA", status_call, {"CFSTART"}},
      {"CFBEGINTIC", begin_receipt_call, {"CFSTART"}},
      {"CFENDTICKE", end_receipt_call, {"CFSTART", "CFBEGINTIC"}},
      {"CFSTART", start_call, {}},
      {"CFERROR", error_call, {}},
      {"CFPARMESSA", message_call, {}},
  };
  return cases;
}

// Registered at start-up, one benchmark per case.
const bool kRegistered = [] {
  for (const SteadyCall& call : kSteadyCalls) {
    benchmark::RegisterBenchmark((std::string("BM_AllocsPerCall/") + call.name).c_str(),
                                 [&call](benchmark::State& s) { BM_AllocsPerCall(s, call); });
  }
  for (const DriverOnlyCase& c : driver_only_cases()) {
    benchmark::RegisterBenchmark((std::string("BM_DriverOnly/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { BM_DriverOnly(s, c, true); });
  }
  for (const DriverOnlyCase& c : driver_only_cases()) {
    benchmark::RegisterBenchmark((std::string("BM_DriverOnlyThroughPlatform/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { BM_DriverOnly(s, c, false); });
  }
  return true;
}();

}  // namespace
}  // namespace fpdrv::bench
