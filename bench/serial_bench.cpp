// The emulated PC and the serial driver in virtual time.
#include <benchmark/benchmark.h>

#include <array>

#include "bench/virtual_time_counter.h"
#include "driver/serial/serial.h"
#include "emu/emulated_pc.h"
#include "emu/serial_line.h"
#include "tests/support/scripted_peer.h"

namespace fpdrv {
namespace {

// A 120-second busy wait on the tick counter, counted in milliseconds as ticks x 55 the
// way the printer link's delay does.
void BM_IdleWait120s(benchmark::State& state) {
  emu::EmulatedPc pc;
  SerialDriver sio(pc);
  constexpr std::int32_t kWaitMs = 120'000;
  constexpr std::int32_t kMsPerTick = 55;
  bench::VirtualTimeCounter counter;
  counter.start();
  for (auto _ : state) {
    const emu::Nanos virtual_start = pc.now();
    const std::uint32_t start = sio_ticks(sio);
    while (sio_elapsed_ticks(start, sio_ticks(sio)) * kMsPerTick < kWaitMs) {
    }
    counter.add_virtual(pc.now() - virtual_start);
  }
  counter.report(state);
}
BENCHMARK(BM_IdleWait120s);

// 1000 bytes written at 9600 8E1 with CTS handshake to a peer that takes them all.
void BM_Write1000Bytes(benchmark::State& state) {
  emu::EmulatedPc pc;
  emu::SerialLine line(pc.clock());
  line.attach_uart(pc.uart(1));
  testing::ScriptedPeer peer(pc.clock(), line.peer_port());
  line.attach_peer(peer);
  SerialDriver sio(pc);
  sio_configure(sio, 0x10, 1, 12, 3, 0, 0x18);
  sio_set_timeout(sio, 1, 5000);

  std::array<std::uint8_t, 1000> data{};
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);

  bench::VirtualTimeCounter counter;
  const std::uint64_t calls_before = pc.platform_calls();
  const std::uint64_t skips_before = pc.idle_skips();
  counter.start();
  for (auto _ : state) {
    peer.clear_received();
    const emu::Nanos virtual_start = pc.now();
    const SioResult result = sio_write(sio, 1, data.data(), static_cast<std::int16_t>(data.size()));
    counter.add_virtual(pc.now() - virtual_start);
    if (result != SioResult::ok || peer.received().size() != data.size()) {
      state.SkipWithError("the write did not deliver every byte");
      break;
    }
  }
  counter.report(state);
  const auto bytes = static_cast<double>(state.iterations() * data.size());
  state.counters["platform_calls_per_byte"] =
      static_cast<double>(pc.platform_calls() - calls_before) / bytes;
  state.counters["idle_skips_per_byte"] =
      static_cast<double>(pc.idle_skips() - skips_before) / bytes;
}
BENCHMARK(BM_Write1000Bytes);

}  // namespace
}  // namespace fpdrv
