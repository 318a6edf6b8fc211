// The driver over a pseudo-terminal to the virtual printer, in real time: a 20-line
// receipt against its floor (the same receipt's time in virtual time: its bytes at 11
// bits each at 9600 bit/s, the pauses the driver prescribes, the printer's answer
// latency and print times), and the CPU both ends use meanwhile. The printer runs on its
// own thread with its own clock, as `fpdrv printer --pty` would in its own process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "driver/fiscal/receipt.h"
#include "driver/fiscal/session_start.h"
#include "line/device.h"
#include "line/device_port.h"
#include "line/pseudo_terminal.h"
#include "line/real_time_pacer.h"
#include "machine/machine.h"
#include "machine/virtual_machine.h"
#include "printer/virtual_printer.h"

namespace fpdrv::bench {
namespace {

constexpr int kReceiptLines = 20;
constexpr emu::Nanos kNoon = 12 * 3600 * emu::kSecond;
// Before each receipt the printer finishes what it was printing (untimed).
constexpr emu::Nanos kSettle = 2 * emu::kSecond;

CfResult start_session(Driver& driver) {
  CfStartArguments arguments;
  arguments.port = 1;
  return cf_start(driver, arguments);
}

// The receipt, from the same tick phase every time (the driver's pauses count ticks).
bool sell_receipt(emu::EmulatedPc& pc, Driver& driver) {
  pc.set_time_of_day(kNoon);
  if (cf_begin_receipt(driver, 0) != CFR_OK) return false;
  for (int line = 0; line < kReceiptLines; ++line) {
    if (cf_sell_item(driver, 1 + line, "Towar testowy", 'A', "szt", 1234, 1500, -1) != CFR_OK) {
      return false;
    }
  }
  return cf_end_receipt(driver, 0, 1, 1'000'000) == CFR_OK;
}

// The virtual printer served on a pseudo-terminal, on its own thread and clock.
class PrinterOnTerminal {
 public:
  PrinterOnTerminal() : thread_([this] { serve(); }) {
    while (!ready_) std::this_thread::yield();
  }
  ~PrinterOnTerminal() {
    stop_ = true;
    thread_.join();
  }
  const std::string& path() const { return path_; }

 private:
  void serve() {
    line::PseudoTerminal terminal;
    path_ = terminal.device_path();
    emu::VirtualClock clock;
    line::RealTimePacer pacer(clock);
    line::DevicePort port(pacer, terminal);
    printer::VirtualPrinter printer(clock, port);
    port.attach_peer(printer);
    ready_ = true;
    while (!stop_) clock.advance_to(clock.now() + 20 * emu::kMillisecond);
  }

  std::string path_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counters: real_s (wall time of one receipt), floor_s (its virtual-time duration),
// wire_s (its bytes alone), over_floor (real / floor - 1; the goal is at most 0.10) and
// cpu_percent (both ends together, of one core; the goal is under 5).
void BM_ReceiptOverPty(benchmark::State& state) {
  machine::VirtualMachine reference;
  if (start_session(reference.driver) != CFR_OK) state.SkipWithError("CFSTART failed");
  reference.pc.advance(kSettle);
  reference.clear_wire();
  const emu::Nanos reference_begin = reference.pc.now();
  if (!sell_receipt(reference.pc, reference.driver)) state.SkipWithError("virtual receipt");
  const double floor = static_cast<double>(reference.pc.now() - reference_begin) / emu::kSecond;
  const double wire = static_cast<double>(reference.wire().size()) * 11 / 9600;

  PrinterOnTerminal printer;
  const std::unique_ptr<machine::Machine> machine = machine::open({printer.path()});
  if (start_session(machine->driver) != CFR_OK) state.SkipWithError("CFSTART over the pty");
  double real = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    machine->catch_up();
    machine->pc.advance(kSettle);
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    const double cpu_begin = cpu_seconds();
    if (!sell_receipt(machine->pc, machine->driver)) state.SkipWithError("receipt over the pty");
    cpu += cpu_seconds() - cpu_begin;
    real += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  const double per_receipt = real / static_cast<double>(state.iterations());
  state.counters["real_s"] = per_receipt;
  state.counters["floor_s"] = floor;
  state.counters["wire_s"] = wire;
  state.counters["over_floor"] = per_receipt / floor - 1;
  state.counters["cpu_percent"] = real > 0 ? 100 * cpu / real : 0;
}
BENCHMARK(BM_ReceiptOverPty)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Waiting: the driver's PC idles a second in real time on a quiet line.
void BM_IdleSecondOnPty(benchmark::State& state) {
  PrinterOnTerminal printer;
  const std::unique_ptr<machine::Machine> machine = machine::open({printer.path()});
  double cpu = 0;
  double real = 0;
  for (auto _ : state) {
    machine->catch_up();
    const auto begin = std::chrono::steady_clock::now();
    const double cpu_begin = cpu_seconds();
    machine->pc.advance(emu::kSecond);
    cpu += cpu_seconds() - cpu_begin;
    real += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  state.counters["cpu_percent"] = real > 0 ? 100 * cpu / real : 0;
}
BENCHMARK(BM_IdleSecondOnPty)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fpdrv::bench
