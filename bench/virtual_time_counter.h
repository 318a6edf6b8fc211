// Measures virtual seconds per real second over a benchmark's timing loop.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "emu/virtual_clock.h"

namespace fpdrv::bench {

class VirtualTimeCounter {
 public:
  // Call just before the timing loop.
  void start() { real_start_ = std::chrono::steady_clock::now(); }
  void add_virtual(emu::Nanos elapsed) { virtual_ += elapsed; }
  // Call after the loop: sets the counter "virtual_per_real".
  void report(benchmark::State& state) const {
    const std::chrono::duration<double> real = std::chrono::steady_clock::now() - real_start_;
    const double virtual_seconds = static_cast<double>(virtual_) / emu::kSecond;
    state.counters["virtual_per_real"] = real.count() > 0 ? virtual_seconds / real.count() : 0.0;
    state.counters["virtual_s_per_iter"] =
        state.iterations() > 0 ? virtual_seconds / static_cast<double>(state.iterations()) : 0.0;
  }

 private:
  std::chrono::steady_clock::time_point real_start_;
  emu::Nanos virtual_ = 0;
};

}  // namespace fpdrv::bench
