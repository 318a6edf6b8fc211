// The emulated PC: bus, tick clock, call costs, idle skip and interrupt delivery.
#include "emu/emulated_pc.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pic_registers.h"
#include "platform/uart_registers.h"

namespace fpdrv::emu {
namespace {

using namespace uart_reg;
using namespace pic_reg;

// Time of one character in nanoseconds at 9600 baud: start bit, 8 data bits, parity and stop bit
// make 11 bits, and 11 / 9600 s is 1.145833 ms.
constexpr Nanos kFrame8E1 = 1'145'833;

TEST(EmulatedPcBus, EmptyPortsReadFFAndIgnoreWrites) {
  EmulatedPc pc;
  for (std::uint16_t port : {0x00, 0x22, 0x80, 0x378, 0x3F0, 0x400, 0xFFFF}) {
    // The write comes first, so a port that merely remembered its last byte would read back 0x12
    // and fail.
    pc.out8(port, 0x12);
    EXPECT_EQ(pc.in8(port), 0xFF) << port;
  }
}

TEST(EmulatedPcBus, ComPortRegistersReachTheirOwnUart) {
  EmulatedPc pc;
  for (int com = 1; com <= 4; ++com) {
    // Written through the port table but read back below at literal addresses, so a wrong entry in
    // the table shows up. Each port gets a value of its own, A1 to A4, to reveal two that share a
    // UART.
    const std::uint16_t base = pc::kComPorts[static_cast<std::size_t>(com)].base;
    pc.out8(static_cast<std::uint16_t>(base + UART_SCR), static_cast<std::uint8_t>(0xA0 + com));
  }
  const std::uint16_t bases[] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
  for (int com = 1; com <= 4; ++com) {
    EXPECT_EQ(pc.uart(com).peek(UART_SCR), 0xA0 + com);
    EXPECT_EQ(pc.in8(static_cast<std::uint16_t>(bases[com] + UART_SCR)), 0xA0 + com);
  }
  // Ports are numbered from 1 as in COM1; both neighbours of the range throw.
  EXPECT_THROW(pc.uart(0), std::out_of_range);
  EXPECT_THROW(pc.uart(5), std::out_of_range);
}

// The common status polls are answered from the PC's port table: a read with something to
// clear (an error in LSR, a change in MSR) shows it once, on every COM port, and the
// polls after it show the state without it.
TEST(EmulatedPcBus, StatusReadsShowWhatTheyClearOnceOnEveryPort) {
  struct Case {
    const char* name;
    void (*make)(Uart&);
    std::uint16_t reg;
    std::uint8_t first_bits;  // shown by the first read only
    std::uint8_t kept_bits;   // still shown by the second
  };
  const Case cases[] = {
      {"overrun", [](Uart& u) { u.on_line_byte(1), u.on_line_byte(2); }, UART_LSR, UART_LSR_OE,
       UART_LSR_DR},
      {"framing error", [](Uart& u) { u.on_line_framing_error(); }, UART_LSR, UART_LSR_FE, 0},
      {"CTS up", [](Uart& u) { u.on_line_modem_inputs(true, false); }, UART_MSR, UART_MSR_DCTS,
       UART_MSR_CTS},
  };
  for (const Case& c : cases) {
    for (int com = 1; com <= 4; ++com) {
      EmulatedPc pc;
      const auto port =
          static_cast<std::uint16_t>(pc::kComPorts[static_cast<std::size_t>(com)].base + c.reg);
      const std::uint8_t before = pc.in8(port);
      c.make(pc.uart(com));
      const std::uint8_t shown = pc.in8(port);
      EXPECT_EQ(shown & (c.first_bits | c.kept_bits), c.first_bits | c.kept_bits)
          << c.name << " COM" << com;
      const std::uint8_t after = pc.in8(port);
      EXPECT_EQ(after & c.first_bits, 0) << c.name << " COM" << com;
      EXPECT_EQ(after, static_cast<std::uint8_t>((shown & ~c.first_bits))) << c.name;
      EXPECT_EQ(pc.in8(port), after) << c.name;
      EXPECT_EQ(before & c.first_bits, 0) << c.name;
    }
  }
}

TEST(EmulatedPcBus, PicSitsAtPorts20And21WithTheBiosMask) {
  EmulatedPc pc;
  EXPECT_EQ(pc.in8(PIC_IMR), 0xB8);
  // 0xB8 masks IRQ 3, 4, 5 and 7. Clearing bit 4 gives 0xA8, which lets IRQ 4 through.
  pc.out8(PIC_IMR, 0xA8);
  EXPECT_EQ(pc.pic().imr(), 0xA8);
}

// Seven calls at one microsecond each, as the set_vector line makes two: get_vector runs first for
// its argument. The new cost is in nanoseconds, and setting it takes no virtual time.
TEST(EmulatedPcTime, EveryPlatformCallTakesItsCost) {
  EmulatedPc pc;
  const Nanos start = pc.now();
  pc.in8(0x3FD);
  pc.out8(0x3FF, 1);
  pc.disable_interrupts();
  pc.enable_interrupts();
  pc.set_vector(0x0C, pc.get_vector(0x0C));
  pc.bios_ticks();
  EXPECT_EQ(pc.now() - start, 7 * kMicrosecond);
  pc.set_call_cost(250);
  pc.in8(0x3FD);
  EXPECT_EQ(pc.now() - start, 7 * kMicrosecond + 250);
}

// A day has 0x1800B0 ticks of about 54.9254 ms, which ends some 147 ms before real midnight. So
// the count is already back at 0 at 86,399.853 s and has reached 2 in the last nanosecond of the
// day.
TEST(EmulatedPcTime, TickCountFromTimeOfDay) {
  const struct {
    Nanos time_of_day;
    std::uint32_t ticks;
  } cases[] = {
      {0, 0},
      {kSecond, 18},
      {3600 * kSecond, 65'543},
      {12 * 3600 * kSecond, 786'521},
      {86'399 * kSecond, 1'573'024},
      {86'399'853'031'641, 0x1800AF},  // the last nanosecond before the BIOS midnight
      {86'399'853'031'642, 0},
      {kDay - 1, 2},
      {kDay + kSecond, 18},  // taken modulo a day
  };
  EmulatedPc pc;
  EXPECT_EQ(pc.ticks_now(), 786'521u);  // starts at noon
  for (const auto& c : cases) {
    pc.set_time_of_day(c.time_of_day);
    EXPECT_EQ(pc.ticks_now(), c.ticks) << c.time_of_day;
  }
}

// Steps from tick edge to tick edge across the wrap. Each reading must be one more than the last,
// with 0x1800AF to 0 as the only exception, so the count must not restart a second time when real
// midnight follows.
TEST(EmulatedPcTime, TickCounterWrapsAtTheEndOfTheDay) {
  EmulatedPc pc;
  pc.set_time_of_day(86'399 * kSecond);
  std::uint32_t previous = pc.bios_ticks();
  std::vector<std::uint32_t> around_wrap;
  for (int i = 0; i < 40; ++i) {
    pc.advance(pc.next_tick_edge() - pc.now());
    const std::uint32_t ticks = pc.bios_ticks();
    EXPECT_TRUE(ticks == previous + 1 || (previous == 0x1800AF && ticks == 0)) << ticks;
    if (ticks <= 1 || ticks >= 0x1800AE) around_wrap.push_back(ticks);
    previous = ticks;
  }
  EXPECT_EQ(around_wrap, (std::vector<std::uint32_t>{0x1800AE, 0x1800AF, 0, 1}));
}

// The timer runs at 1,193,182 Hz, so a tick lasts 65536 / 1193182 s. Measured over 1000 ticks to
// within 1 ns: a period rounded to whole nanoseconds would add up to a larger error.
TEST(EmulatedPcTime, TickPeriodIsThePcTimersDividedBy65536) {
  EmulatedPc pc;
  pc.set_time_of_day(0);
  // Moves to the first edge, so the count is 1 there and still 1000 just before 1000 periods have
  // passed.
  pc.advance(pc.next_tick_edge() - pc.now());
  const Nanos first = pc.now();
  pc.advance(54'925'401'153);  // just short of 1000 periods of 54.9254 ms
  EXPECT_EQ(pc.ticks_now(), 1000u);
  pc.advance(pc.next_tick_edge() - pc.now());
  EXPECT_EQ(pc.ticks_now(), 1001u);
  EXPECT_NEAR(static_cast<double>(pc.now() - first), 54'925'401'154.2, 1.0);
}

// At one microsecond a call, waiting 120 s would take about 120 million calls; the skip must bring
// that below four per tick. The wait may begin in the middle of a tick, hence the 0.06 s of
// tolerance, about one tick.
TEST(EmulatedPcIdleSkip, AWaitOnTheTickCounterCostsFewCalls) {
  EmulatedPc pc;
  const std::uint32_t start = pc.bios_ticks();
  const std::uint32_t wait_ticks = 2185;  // 120 s
  while (pc.bios_ticks() - start < wait_ticks) {
  }
  EXPECT_LT(pc.platform_calls(), 4 * wait_ticks);
  EXPECT_NEAR(static_cast<double>(pc.now()) / kSecond, 120.0, 0.06);
}

TEST(EmulatedPcIdleSkip, APollEndsWhenTheEventItWaitsForHappens) {
  EmulatedPc pc;
  // The odd 123 ns keep the arrival off the whole microseconds at which calls would end, so the
  // skip has to land on the event itself. Stepping there call by call would take about 3000 calls.
  const Nanos arrival = pc.now() + 3 * kMillisecond + 123;
  pc.clock().schedule_at(arrival, [&] { pc.uart(2).on_line_byte(0x44); });
  while ((pc.in8(0x2FD) & UART_LSR_DR) == 0) {
  }
  EXPECT_EQ(pc.now(), arrival);
  EXPECT_LT(pc.platform_calls(), 10u);
}

TEST(EmulatedPcIdleSkip, AlternatingPollsOfStatusAndTicksSkipToo) {
  EmulatedPc pc;
  // CTS stays low for the whole test, so only the tick count can end the loop, at the first
  // difference above 90, which is 91.
  pc.uart(1).on_line_modem_inputs(false, false);
  const std::uint32_t start = pc.bios_ticks();
  while ((pc.in8(0x3FE) & UART_MSR_CTS) == 0 && pc.bios_ticks() - start <= 90) {
  }
  EXPECT_LT(pc.platform_calls(), 91u * 10);
  EXPECT_EQ(pc.ticks_now() - start, 91u);
}

// Rounds of one to four side-effect-free reads are recognised as a busy wait after three
// repeats; a round of five is not (it creeps forward one call at a time).
TEST(EmulatedPcIdleSkip, RoundsOfUpToFourReadsAreRecognised) {
  constexpr std::uint16_t kRound[] = {0x3FD, 0x3FE, 0x3FB, 0x3FF, 0x3F9};  // LSR MSR LCR SCR IER
  for (std::size_t length = 1; length <= 5; ++length) {
    EmulatedPc pc;
    bool done = false;
    const Nanos due = pc.now() + 2 * kMillisecond + 7;
    pc.clock().schedule_at(due, [&] { done = true; });
    while (!done) {
      // Stops in the middle of a round once the event has fired, so the call count holds no reads
      // made after it.
      for (std::size_t i = 0; i < length && !done; ++i) pc.in8(kRound[i]);
    }
    if (length <= 4) {
      EXPECT_EQ(pc.idle_skips(), 1u) << length;
      // One round and three repeats to be recognised, then at most one more call.
      EXPECT_LE(pc.platform_calls(), 4 * length + 1) << length;
    } else {
      EXPECT_EQ(pc.idle_skips(), 0u);
      // Without a skip, 2 ms pass in steps of one microsecond.
      EXPECT_GT(pc.platform_calls(), 2000u);
    }
    EXPECT_GE(pc.now(), due) << length;
    EXPECT_LT(pc.now(), due + kMicrosecond) << length;
  }
}

// Each read is repeated only once or twice, too little to count as a wait. Jumping here would make
// ordinary code lose time, so five calls must take exactly five microseconds.
TEST(EmulatedPcIdleSkip, StraightLineReadsOfTheSameValueDoNotJump) {
  EmulatedPc pc;
  const Nanos start = pc.now();
  pc.bios_ticks();
  pc.bios_ticks();
  pc.in8(0x3FD);
  pc.in8(0x3FD);
  pc.bios_ticks();
  EXPECT_EQ(pc.now() - start, 5 * kMicrosecond);
  EXPECT_EQ(pc.idle_skips(), 0u);
}

// An event that fires on the clock outside the PC (another device's advance) ends a
// polling round as an event inside a call does: the next reads start a new round. Two
// PCs on one clock each keep their own rounds.
TEST(EmulatedPcIdleSkip, AnEventFiredOutsideThePcStartsANewRound) {
  for (const bool event_fires : {false, true}) {
    VirtualClock clock;
    EmulatedPc first(clock);
    EmulatedPc second(clock);
    for (EmulatedPc* pc : {&first, &second}) {
      pc->in8(0x3FD);
      pc->in8(0x3FD);
    }
    if (event_fires) clock.schedule_in(1, [] {});
    clock.advance_by(2);
    for (EmulatedPc* pc : {&first, &second}) {
      pc->in8(0x3FD);  // a third equal read completes the round unless it was broken
      EXPECT_EQ(pc->idle_skips(), event_fires ? 0u : 1u) << event_fires;
      pc->in8(0x3FD);
      pc->in8(0x3FD);  // the new round is complete; the unbroken one skips at every read
      EXPECT_EQ(pc->idle_skips(), event_fires ? 1u : 3u) << event_fires;
    }
  }
}

// The three lists grow together, one entry for each delivery. `pc` must be set before the first
// interrupt, as the handler uses it.
struct HandlerLog {
  EmulatedPc* pc = nullptr;
  std::vector<Nanos> at;
  std::vector<bool> interrupts_enabled;
  std::vector<void*> context;
};

// The time is noted first, because the port accesses below cost time themselves. Without the read
// the IRQ line would stay high and give the PIC no new edge; without the end of interrupt IRQ 4
// would stay in service and block the next one.
void logging_handler(void* context) {
  auto* log = static_cast<HandlerLog*>(context);
  log->at.push_back(log->pc->now());
  log->interrupts_enabled.push_back(log->pc->interrupts_enabled());
  log->context.push_back(context);
  log->pc->in8(0x3F8);  // take the byte: the IRQ line drops
  log->pc->out8(PIC_COMMAND, PIC_EOI);
}

class EmulatedPcInterrupts : public ::testing::Test {
 protected:
  // Opens each gate between the UART and the handler: the receive interrupt in the UART, OUT2,
  // which connects a PC's UART to its IRQ line, and the mask bit of IRQ 4. Vector 0x0C is the
  // PIC's base 8 plus 4. With any of them missing no interrupt arrives.
  EmulatedPcInterrupts() {
    log.pc = &pc;
    pc.set_vector(0x0C, InterruptHandler{&logging_handler, &log});
    pc.out8(0x3F9, UART_IER_RDI);
    pc.out8(0x3FC, UART_MCR_OUT2);
    pc.out8(PIC_IMR, 0xB8 & ~pic_irq_bit(4));
  }
  void byte_arrives() { pc.uart(1).on_line_byte(0x61); }

  EmulatedPc pc;
  HandlerLog log;
};

TEST_F(EmulatedPcInterrupts, DeliveredAtTheNextCallWithTheFlagClearedAndRestored) {
  byte_arrives();
  EXPECT_TRUE(log.at.empty());  // nothing runs between platform calls
  // Port 0x80 has no device; the read is there only as a platform call at which the interrupt can
  // be delivered.
  pc.in8(0x80);
  ASSERT_EQ(log.at.size(), 1u);
  EXPECT_EQ(log.interrupts_enabled, (std::vector<bool>{false}));
  EXPECT_EQ(log.context, (std::vector<void*>{&log}));
  EXPECT_TRUE(pc.interrupts_enabled());
  // Zero shows that the handler's end of interrupt reached the PIC.
  EXPECT_EQ(pc.pic().isr(), 0);
}

// The request is kept, not lost: neither a call nor 10 ms of passing time delivers it, and then
// enabling interrupts does so within that very call.
TEST_F(EmulatedPcInterrupts, HeldWhileInterruptsAreDisabled) {
  pc.disable_interrupts();
  byte_arrives();
  pc.in8(0x80);
  pc.advance(10 * kMillisecond);
  EXPECT_TRUE(log.at.empty());
  pc.enable_interrupts();
  EXPECT_EQ(log.at.size(), 1u);
}

TEST_F(EmulatedPcInterrupts, MaskedIrqIsNotDelivered) {
  pc.out8(PIC_IMR, 0xFF);
  byte_arrives();
  pc.advance(kMillisecond);
  EXPECT_TRUE(log.at.empty());
  // Clears only bit 4. The request made under the mask is delivered by this write, without another
  // byte.
  pc.out8(PIC_IMR, 0xEF);
  EXPECT_EQ(log.at.size(), 1u);
}

TEST_F(EmulatedPcInterrupts, LatencyDelaysDelivery) {
  pc.set_interrupt_latency(300 * kMicrosecond);
  const Nanos raised = pc.now();
  byte_arrives();
  pc.advance(299 * kMicrosecond);
  EXPECT_TRUE(log.at.empty());
  pc.advance(kMicrosecond);
  ASSERT_EQ(log.at.size(), 1u);
  EXPECT_EQ(log.at[0], raised + 300 * kMicrosecond);
}

// The skip must not run on to the next tick edge, which may be up to 55 ms away: the handler has
// to start exactly when the latency is over.
TEST_F(EmulatedPcInterrupts, BusyWaitsStopForInterruptsThatBecomeReady) {
  pc.set_interrupt_latency(300 * kMicrosecond);
  const Nanos raised = pc.now();
  byte_arrives();
  const std::uint32_t start = pc.bios_ticks();
  while (log.at.empty() && pc.bios_ticks() - start < 10) {
  }
  ASSERT_EQ(log.at.size(), 1u);
  EXPECT_EQ(log.at[0], raised + 300 * kMicrosecond);
}

// All three bytes arrive within one advance. Were the interrupts delivered only at its end, the
// bytes would pile up unread, so three entries and a clear overrun bit show that it stops at each
// one.
TEST_F(EmulatedPcInterrupts, AdvanceDeliversInterruptsAsTheyFallDue) {
  for (int i = 1; i <= 3; ++i) {
    pc.clock().schedule_at(pc.now() + i * kFrame8E1, [this] { byte_arrives(); });
  }
  pc.advance(5 * kFrame8E1);
  ASSERT_EQ(log.at.size(), 3u);
  EXPECT_EQ(pc.uart(1).peek(UART_LSR) & UART_LSR_OE, 0);
}

TEST_F(EmulatedPcInterrupts, AnUnhookedVectorOnlyEndsTheInterrupt) {
  // An empty handler has no function to call, so the PC must end the interrupt itself or IRQ 4
  // would stay blocked.
  pc.set_vector(0x0C, InterruptHandler{});
  byte_arrives();
  pc.in8(0x80);
  EXPECT_EQ(pc.interrupts_delivered(), 1u);
  EXPECT_EQ(pc.pic().isr(), 0);
}

// COM1 and COM3 share IRQ 4: the line is high while either UART holds it, so the PIC
// latches a request only when it rises from both low.
TEST(EmulatedPcInterruptLines, SharedIrqIsHighWhileEitherUartHoldsIt) {
  EmulatedPc pc;  // IRQ 4 masked: requests stay latched and nothing is delivered
  for (const std::uint16_t base : {0x3F8, 0x3E8}) {
    pc.out8(static_cast<std::uint16_t>(base + UART_IER), UART_IER_RDI);
    pc.out8(static_cast<std::uint16_t>(base + UART_MCR), UART_MCR_OUT2);
  }
  const auto requested = [&] { return (pc.pic().irr() & pic_irq_bit(4)) != 0; };
  const auto clear_request = [&] {
    pc.pic().acknowledge(4);
    pc.pic().write(0, PIC_EOI);
  };
  pc.uart(1).on_line_byte(0x31);
  EXPECT_TRUE(requested());
  clear_request();
  pc.uart(3).on_line_byte(0x33);  // the line is high already: no new edge
  EXPECT_FALSE(requested());
  pc.in8(0x3F8);  // COM1 lets go; COM3 still holds the line
  pc.uart(1).on_line_byte(0x32);
  EXPECT_FALSE(requested());
  pc.in8(0x3F8);
  pc.in8(0x3E8);  // both low now
  pc.uart(3).on_line_byte(0x34);
  EXPECT_TRUE(requested());
}

TEST(EmulatedPcClock, SharesAClockWithOtherDevices) {
  // Declared before the PC that uses it, so it is destroyed after it.
  VirtualClock clock;
  clock.advance_to(5 * kSecond);
  EmulatedPc pc(clock);
  EXPECT_EQ(&pc.clock(), &clock);
  // Noon belongs to the moment the PC is made, here 5 s into the clock, and not to the clock's
  // zero.
  EXPECT_EQ(pc.ticks_now(), 786'521u);  // noon at the moment it starts
  pc.advance(kSecond);
  EXPECT_EQ(clock.now(), 6 * kSecond);
}

}  // namespace
}  // namespace fpdrv::emu
