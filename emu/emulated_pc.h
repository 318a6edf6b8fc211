// The PC the driver runs on here, in virtual time: an I/O bus with four UARTs and the
// 8259 PIC, the interrupt vector table, the BIOS tick clock and the processor's
// interrupt flag. Every platform call costs a little virtual time and then delivers the
// interrupts that have fallen due (a request is taken at the end of the call).
//
// Busy waits skip idle time. When a program keeps reading the same ports and the tick
// counter and sees the same values round after round, with nothing happening in between
// (no event, no write, no read with side effects, no interrupt), time jumps to just
// before the next moment anything can change: the next event on the clock, the next tick
// edge, or an interrupt becoming ready. The program sees the same sequence of values as
// if time had crept forward; only the number of reads, and so the real cost, differs.
// A loop that polls without side effects and gives up after a count of reads (rather
// than a time) is skipped through as well, so it lasts longer in virtual time.
//
//   EmulatedPc pc;                        // or EmulatedPc pc(shared_clock);
//   SerialLine line(pc.clock());
//   line.attach_uart(pc.uart(1));
//   Driver driver(pc);                     // the driver sees only the Platform
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// FPDRV_PORTABLE_POLLS selects the plain C++ comparison of the poll detector even where
// SSE2 exists, so that both forms are built and tested (the sanitizer build uses it).
#if defined(__SSE2__) && !defined(FPDRV_PORTABLE_POLLS)
#define FPDRV_SSE2_POLLS 1
#include <emmintrin.h>
#endif

#include "emu/pic.h"
#include "emu/uart.h"
#include "emu/virtual_clock.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"

namespace fpdrv::emu {

using pc::kBiosTicksPerDay;
using pc::kPitCountsPerTick;
using pc::kPitHz;
inline constexpr Nanos kDay = 24 * 3600 * kSecond;

class EmulatedPc final : public Platform {
 public:
  static constexpr Nanos kDefaultCallCost = kMicrosecond;
  static constexpr Nanos kDefaultTimeOfDay = 12 * 3600 * kSecond;

  // A PC with its own clock, or one on a clock shared with other devices (the printer).
  EmulatedPc();
  explicit EmulatedPc(VirtualClock& clock);
  ~EmulatedPc();
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  VirtualClock& clock() { return *clock_; }
  Nanos now() const { return clock_->now(); }
  Uart& uart(int com_port_1_to_4);  // throws std::out_of_range for another number
  Pic& pic() { return pic_; }

  // Platform
  // The polls' fast ways are inlined wherever the class is known (emulated_pc.h's end).
  [[gnu::always_inline]] std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  void disable_interrupts() override;
  void enable_interrupts() override;
  InterruptHandler get_vector(std::uint8_t vector) override;
  void set_vector(std::uint8_t vector, InterruptHandler handler) override;
  [[gnu::always_inline]] std::uint32_t bios_ticks() override;

  // Lets time pass outside the driver (a console's wait), delivering interrupts as they
  // fall due.
  void advance(Nanos duration);

  // Virtual time taken by every platform call (default 1 us, about one port access).
  void set_call_cost(Nanos cost) { call_cost_ = cost < 0 ? 0 : cost; }
  // Virtual time from an IRQ's rising edge until the processor may take it (default 0).
  void set_interrupt_latency(Nanos latency) { interrupt_latency_ = latency < 0 ? 0 : latency; }
  Nanos interrupt_latency() const { return interrupt_latency_; }

  // The BIOS time of day, settable at any time (default 12:00:00). Values outside one
  // day are taken modulo a day. The tick count is floor(time of day / tick period) and
  // restarts at 0 after 0x1800AF, a little before 24:00 as on a PC.
  void set_time_of_day(Nanos since_midnight);
  Nanos time_of_day() const;
  std::uint32_t ticks_now() const;  // the count, without the cost of a platform call
  Nanos next_tick_edge() const;     // when the count changes next

  bool interrupts_enabled() const { return interrupts_enabled_; }
  bool in_interrupt_handler() const { return in_handler_; }
  InterruptHandler vector(std::uint8_t number) const { return vectors_[number]; }

  // Counters for benchmarks and tests.
  std::uint64_t platform_calls() const { return platform_calls_; }
  std::uint64_t idle_skips() const { return idle_skips_; }
  std::uint64_t interrupts_delivered() const { return interrupts_delivered_; }

 private:
  // A read without side effects in 32 bits: a port's number above its value, or the tick
  // count tagged above every port read. Reads are equal exactly when these are.
  using PollRead = Uart::PollEntry;
  static constexpr PollRead kTickRead = PollRead{1} << 24;
  static_assert(kBiosTicksPerDay <= kTickRead, "a tick count fits below its tag");
  static PollRead port_read(std::uint16_t port, std::uint8_t value) {
    return static_cast<PollRead>(port) << 8 | value;
  }
  // Stands for "no read": above every port and tick read, so it equals no read.
  static constexpr PollRead kNoRead = ~PollRead{0};
  // A polling loop is recognised when its reads (at most kMaxLoopReads of them per
  // round) repeat unchanged kLoopRepeats times with no activity in between.
  static constexpr std::size_t kMaxLoopReads = 4;
  static constexpr std::size_t kLoopRepeats = 3;

  EmulatedPc(std::unique_ptr<VirtualClock> own_clock, VirtualClock* shared_clock);
  IoDevice* device_at(std::uint16_t port, std::uint16_t& offset) {
    if (port >= kPortMapEnd) return nullptr;
    const PortBlock& block = port_map_[port / kPortBlock];
    offset = static_cast<std::uint16_t>(port - block.base);
    return offset < block.count ? block.device : nullptr;
  }
  // Every call takes its time first; the events that fall due in it happen before the
  // call acts, as they would while the processor was busy with it.
  void begin_call() {
    ++platform_calls_;
    if (!clock_->try_step(call_cost_)) clock_->advance_by(call_cost_);
  }
  Uart* uart_at(std::uint16_t port) const {
    return port < kPortMapEnd ? uart_at_[port / kPortBlock] : nullptr;
  }
  // Activity ends any polling round: the reads seen so far count no more.
  void note_activity() { forget_polls(); }
  // Whole-array stores: fill() kept a loop test the compiler did not fold.
  void forget_polls() {
    recent_reads_ = {kNoRead, kNoRead, kNoRead, kNoRead};
    match_runs_ = {};
  }
  // Notes a read; true when it completes a polling round (the idle skip is due).
  bool note_poll(PollRead read);
  // The slow ways of in8 and bios_ticks: the call's time with events due in it, any read
  // but a UART status poll, a new tick period, an idle skip, an interrupt to take.
  [[gnu::noinline]] std::uint8_t in8_stepping(std::uint16_t port);
  [[gnu::noinline]] std::uint8_t in8_after_step(std::uint16_t port);
  [[gnu::noinline]] std::uint32_t bios_ticks_stepping();
  [[gnu::noinline]] std::uint32_t bios_ticks_after_step();
  template <typename Value>
  [[gnu::noinline]] Value finish_polled_read(Value value);
  template <typename Value>
  [[gnu::noinline]] Value finish_read(Value value);
  // Inlined into the slow ways above (defined in emulated_pc.cpp, which alone calls them):
  // their calls and returns cost about as much as their work.
  [[gnu::always_inline]] inline std::uint8_t read_after_step(std::uint16_t port);
  [[gnu::always_inline]] inline std::uint32_t ticks_after_step();
  [[gnu::always_inline]] inline void skip_idle_time();
  // The next moment anything can change (there is always a next tick edge). A plain
  // value: an optional returned through memory stalls the skip on a store forward.
  [[gnu::always_inline]] inline Nanos next_change() const;
  // Most calls find no request latched: one test of the PIC's requests against the gate,
  // and the delivery stays out of line.
  bool interrupt_due() const { return (pic_.irr() & interrupt_gate_) != 0; }
  // The processor's interrupt flag and whether a handler runs, and the gate they make.
  void set_interrupt_state(bool enabled, bool in_handler) {
    interrupts_enabled_ = enabled;
    in_handler_ = in_handler;
    interrupt_gate_ = enabled && !in_handler ? 0xFF : 0x00;
  }
  void deliver_interrupts() {
    if (interrupt_due()) [[unlikely]]
      take_interrupts();
  }
  void take_interrupts();
  static void on_events_fired(void* pc);
  // Each UART's IRQ listener: the PC, the IRQ the UART drives and the UART's bit among
  // the drivers of that IRQ.
  struct IrqWire {
    EmulatedPc* pc = nullptr;
    int irq = 0;
    std::uint8_t driver_bit = 0;
  };
  static void on_uart_irq(void* wire, bool level);
  std::array<IrqWire, 5> irq_wires_{};
  // For each IRQ, the UARTs whose line is high now (their driver bits): kept from the
  // UARTs' changes, so that a change costs no look at the other UARTs.
  std::array<std::uint8_t, 8> irq_drivers_high_{};
  std::int64_t pit_counts_now() const;

  std::unique_ptr<VirtualClock> own_clock_;
  VirtualClock* clock_;
  Pic pic_;
  std::array<std::unique_ptr<Uart>, 5> uarts_;
  std::array<InterruptHandler, 256> vectors_{};
  // The device decoding each block of 8 ports below kPortMapEnd, and its ports there.
  struct PortBlock {
    IoDevice* device = nullptr;
    std::uint16_t base = 0;
    std::uint16_t count = 0;
  };
  static constexpr std::uint16_t kPortBlock = 8;
  static constexpr std::uint16_t kPortMapEnd = 0x400;
  std::array<PortBlock, kPortMapEnd / kPortBlock> port_map_{};
  // The UART of each block of ports, called directly (they fill whole blocks).
  std::array<Uart*, kPortMapEnd / kPortBlock> uart_at_{};
  // Each port's read when it has no side effects (a UART's status), tagged as the poll
  // detector compares it (port_read), or Uart::kNotPolled: the UARTs keep their entries
  // up to date, so that the common poll is one load here.
  std::array<Uart::PollEntry, kPortMapEnd> poll_entries_{};

  bool interrupts_enabled_ = true;
  bool in_handler_ = false;
  std::uint8_t interrupt_gate_ = 0xFF;  // all requests pass while the flag is set outside a handler
  Nanos call_cost_ = kDefaultCallCost;
  Nanos interrupt_latency_ = 0;
  Nanos pit_origin_ = 0;  // virtual time of the last midnight of the tick count
  // The tick count of the tick period [tick_from_, tick_until_), to spare a division.
  mutable std::int64_t tick_count_ = 0;
  mutable std::uint32_t bios_count_ = 0;    // tick_count_ as the BIOS counter shows it
  mutable PollRead tick_read_ = kTickRead;  // bios_count_ as the poll detector sees it
  mutable Nanos tick_from_ = 0;
  mutable Nanos tick_until_ = 0;

  // The latest reads since the last activity, latest first (kNoRead where there were
  // fewer), and for each p the run of latest reads that equalled the read p places
  // before them (lane p-1). Activity here clears them at once, and so do events firing on
  // the clock (on_events_fired, told by the clock after each advance that fired any):
  // the next read finds them cleared, as when each read asked the clock's event count,
  // and the polls ask nothing. (Aligned so that the four are handled at once.)
  alignas(16) std::array<PollRead, kMaxLoopReads> recent_reads_{kNoRead, kNoRead, kNoRead, kNoRead};
  alignas(16) std::array<std::int32_t, kMaxLoopReads> match_runs_{};
  // Runs stop counting here, above the longest one a proof needs (2 x kMaxLoopReads).
  static constexpr std::int32_t kRunCap = 2 * kMaxLoopReads;

  std::uint64_t platform_calls_ = 0;
  std::uint64_t idle_skips_ = 0;
  std::uint64_t interrupts_delivered_ = 0;
};

// The fast ways of the polls, here so that a caller that knows the class (a driver
// compiled for it) inlines them.

// Idle skip. Reads without side effects are remembered since the last activity (an event
// firing, a write, a read with side effects, an interrupt, an interrupt-flag change).
// When the latest reads form a round that has repeated unchanged, the program is in a busy
// wait: nothing it can observe changes before the next event, the next tick edge or the
// next interrupt becoming ready. Time then jumps to just before that moment, so that the
// next call's own cost lands on it, and the program sees the same values as if time had
// crept forward. Requiring repeats keeps straight-line code that happens to read the same
// value twice (a start time, then the first check) from jumping.
//
// A round of p reads has repeated kLoopRepeats times when each of the latest
// p x (kLoopRepeats - 1) reads equals the read p places before it. Each read updates one
// run count per p, so recognising a loop takes a few comparisons per read.
inline bool EmulatedPc::note_poll(PollRead read) {
  static_assert(kMaxLoopReads == 4 && kLoopRepeats == 3, "the thresholds below are written out");
#if defined(FPDRV_SSE2_POLLS)
  // Lane p-1 compares the read with the one p places before it and counts the run of
  // such matches (capped above every threshold); then the read goes
  // in front.
  auto* recent_lanes = reinterpret_cast<__m128i*>(recent_reads_.data());
  auto* run_lanes = reinterpret_cast<__m128i*>(match_runs_.data());
  const __m128i recent = _mm_load_si128(recent_lanes);
  const __m128i latest = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(read)), 0);
  const __m128i equal = _mm_cmpeq_epi32(recent, latest);
  // The older reads move up a lane and the read takes lane 0 (one move, no second
  // transfer from a general register).
  const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(recent, 4));
  _mm_store_si128(recent_lanes, _mm_castps_si128(_mm_move_ss(shifted, _mm_castsi128_ps(latest))));
  // A run counts on where the reads match and ends (and-ing with equal) where they do not.
  // The count is the low 16 bits of each 32-bit lane, added with signed saturation (the
  // high half stays 0), so it stops at 2^15 - 1 instead of kRunCap: above every threshold
  // either way, so the decisions are the same.
  const __m128i runs =
      _mm_and_si128(_mm_adds_epi16(_mm_load_si128(run_lanes), _mm_set1_epi32(1)), equal);
  _mm_store_si128(run_lanes, runs);
  // A round of p reads has repeated three times when its run has reached 2p.
  const __m128i below_proof = _mm_set_epi32(7, 5, 3, 1);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(runs, below_proof))) != 0;
#else
  const auto [r0, r1, r2, r3] = recent_reads_;
  const std::array<bool, kMaxLoopReads> equal{read == r0, read == r1, read == r2, read == r3};
  recent_reads_ = {read, r0, r1, r2};
  bool polling = false;
  for (std::size_t lane = 0; lane < kMaxLoopReads; ++lane) {
    std::int32_t& run = match_runs_[lane];
    run = equal[lane] ? std::min(run + 1, kRunCap) : 0;
    // A round of p = lane + 1 reads has repeated three times when its run has reached 2p.
    if (run >= 2 * static_cast<std::int32_t>(lane + 1)) polling = true;
  }
  return polling;
#endif
}

// The common read, a status poll of a UART with nothing due, goes straight through; every
// other case leaves by a tail call, so the fast way saves no registers.
inline std::uint8_t EmulatedPc::in8(std::uint16_t port) {
  ++platform_calls_;
  if (!clock_->try_step(call_cost_)) [[unlikely]]
    return in8_stepping(port);
  if (port >= kPortMapEnd) [[unlikely]]
    return in8_after_step(port);
  const PollRead polled = poll_entries_[port];
  if (polled == Uart::kNotPolled) [[unlikely]]
    return in8_after_step(port);
  const auto value = static_cast<std::uint8_t>(polled);
  if (note_poll(polled)) [[unlikely]]
    return finish_polled_read(value);
  if (interrupt_due()) [[unlikely]]
    return finish_read(value);
  return value;
}

inline std::uint32_t EmulatedPc::bios_ticks() {
  ++platform_calls_;
  if (!clock_->try_step(call_cost_)) [[unlikely]]
    return bios_ticks_stepping();
  // Within the tick period of the last read the count is the same. Time never goes back,
  // so the period's start has passed already (set_time_of_day empties the period).
  const Nanos t = now();
  if (t >= tick_until_) [[unlikely]]
    return bios_ticks_after_step();
  const std::uint32_t ticks = bios_count_;
  if (note_poll(tick_read_)) [[unlikely]]
    return finish_polled_read(ticks);
  if (interrupt_due()) [[unlikely]]
    return finish_read(ticks);
  return ticks;
}

}  // namespace fpdrv::emu
