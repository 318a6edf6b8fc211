// The emulated PC and the serial driver in virtual time.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "bench/virtual_time_counter.h"
#include "driver/serial/serial.h"
#include "driver/serial/serial_operations.h"
#include "emu/emulated_pc.h"
#include "emu/serial_line.h"
#include "machine/machine.h"
#include "platform/pc_ports.h"
#include "platform/uart_registers.h"
#include "tests/support/scripted_peer.h"

namespace fpdrv {
namespace {

// A 120-second busy wait on the tick counter, counted in milliseconds as ticks x 55 ms the
// way the printer link's delay does.
void BM_IdleWait120s(benchmark::State& state) {
  emu::EmulatedPc pc;
  SerialDriver sio(pc);
  machine::use_emulated_pc(sio, pc);
  constexpr std::int32_t kWaitMs = 120'000;
  bench::VirtualTimeCounter counter;
  counter.start();
  for (auto _ : state) {
    const emu::Nanos virtual_start = pc.now();
    const std::uint32_t start = sio_ticks(sio);
    while (sio_elapsed_ticks(start, sio_ticks(sio)) * pc::kMillisecondsPerTick < kWaitMs) {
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
  machine::use_emulated_pc(sio, pc);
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

// The same write without any emulator: a stand-in answers the sequence the emulated PC
// gives each byte (CTS up, the transmitter free, the shift register empty at the fourth
// look; 13 platform calls a byte) and takes no time. What is left is the driver's own
// wait loops plus one trivial virtual call per access, a floor under any platform:
// `ceiling_virtual_per_real` is the byte time on the line over this real time per byte.
class WriteOnlyPlatform final : public Platform {
 public:
  std::uint8_t in8(std::uint16_t port) override {
    using namespace uart_reg;
    ++calls_;
    switch (port - pc::kComPorts[1].base) {
      case UART_MSR:
        return UART_MSR_CTS | UART_MSR_DSR;
      case UART_LSR:
        if (busy_reads_ > 0) {
          --busy_reads_;
          return UART_LSR_THRE;
        }
        return UART_LSR_THRE | UART_LSR_TEMT;
      default:
        return 0;
    }
  }
  void out8(std::uint16_t port, std::uint8_t /*value*/) override {
    ++calls_;
    if (port == pc::kComPorts[1].base + uart_reg::UART_TX) busy_reads_ = 3;
  }
  void disable_interrupts() override { ++calls_; }
  void enable_interrupts() override { ++calls_; }
  InterruptHandler get_vector(std::uint8_t /*vector*/) override { return {}; }
  void set_vector(std::uint8_t /*vector*/, InterruptHandler /*handler*/) override {}
  std::uint32_t bios_ticks() override {
    ++calls_;
    return 1000;
  }
  std::uint64_t calls() const { return calls_; }

 private:
  int busy_reads_ = 0;
  std::uint64_t calls_ = 0;
};

// Compiled for the stand-in, as the emulated write is for the emulated PC.
constinit const SerialOperations kWriteOnlySerialOperations =
    serial_operations_for<WriteOnlyPlatform>();

// The stand-in called through the Platform interface (the ceiling), or inlined into the
// driver compiled for it (Inlined: the driver's loops alone).
void write_without_emulator(benchmark::State& state, bool inlined) {
  WriteOnlyPlatform platform;
  SerialDriver sio(platform);
  if (inlined) use_serial_operations(sio, platform, kWriteOnlySerialOperations);
  sio_configure(sio, 0x10, 1, 12, 3, 0, 0x18);
  sio_set_timeout(sio, 1, 5000);
  std::array<std::uint8_t, 1000> data{};
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  // 11 bits a byte at 9600 baud, as on the emulated line.
  constexpr double kByteNanos = 11.0 * 1e9 / 9600.0;
  const std::uint64_t calls_before = platform.calls();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const SioResult result = sio_write(sio, 1, data.data(), static_cast<std::int16_t>(data.size()));
    if (result != SioResult::ok) {
      state.SkipWithError("the write did not finish");
      break;
    }
  }
  const std::chrono::duration<double, std::nano> real = std::chrono::steady_clock::now() - start;
  const auto bytes = static_cast<double>(state.iterations() * data.size());
  const double real_per_byte = bytes > 0 ? real.count() / bytes : 0.0;
  state.counters["real_ns_per_byte"] = real_per_byte;
  state.counters["ceiling_virtual_per_real"] = real_per_byte > 0 ? kByteNanos / real_per_byte : 0.0;
  state.counters["platform_calls_per_byte"] =
      static_cast<double>(platform.calls() - calls_before) / bytes;
}
void BM_Write1000BytesNoEmulator(benchmark::State& state) {
  write_without_emulator(state, false);
}
BENCHMARK(BM_Write1000BytesNoEmulator);
void BM_Write1000BytesNoEmulatorInlined(benchmark::State& state) {
  write_without_emulator(state, true);
}
BENCHMARK(BM_Write1000BytesNoEmulatorInlined);

}  // namespace
}  // namespace fpdrv
