// The serial driver on the emulated PC, talking to a scripted peer over the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/serial/serial.h"
#include "emu/emulated_pc.h"
#include "emu/serial_line.h"
#include "platform/pc_ports.h"
#include "platform/uart_registers.h"
#include "tests/support/scripted_peer.h"

namespace fpdrv {
namespace {

using namespace emu;
using testing::ScriptedPeer;
using Bytes = std::vector<std::uint8_t>;

constexpr Nanos kByteTime = 1'145'833;  // 11 bits at 9600 bit/s
constexpr double kTickNanos = double(pc::kPitCountsPerTick) * 1e9 / double(pc::kPitHz);

struct Arrival {
  std::uint8_t byte;
  Nanos at;
};

// A serial driver on a PC whose COM1 is wired to a scripted peer.
struct PeerRig {
  PeerRig() {
    line.attach_uart(pc.uart(1));
    line.attach_peer(peer);
  }
  EmulatedPc pc;
  SerialLine line{pc.clock()};
  ScriptedPeer peer{pc.clock(), line.peer_port()};
  SerialDriver sio{pc};
};

class SerialOnPc : public ::testing::Test {
 protected:
  SerialOnPc() {
    line.set_monitor([this](LineDirection direction, std::uint8_t byte, Nanos at) {
      (direction == LineDirection::from_peer ? from_peer : to_peer).push_back({byte, at});
    });
  }

  // The printer link's settings: CTS handshake, 9600 8E1, 5000 ms.
  void configure(std::int32_t timeout_ms = 5000) {
    ASSERT_EQ(sio_configure(sio, 0x10, 1, 12, 3, 0, 0x18), SioResult::ok);
    ASSERT_EQ(sio_set_timeout(sio, 1, timeout_ms), SioResult::ok);
  }
  void configure_and_open(std::int32_t timeout_ms = 5000) {
    configure(timeout_ms);
    ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  }

  struct ReadOutcome {
    SioResult result;
    Bytes bytes;
    Nanos took;
  };
  ReadOutcome read(std::int16_t count) {
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(std::max<std::int16_t>(count, 1)), 0);
    std::uint16_t got = 0xFFFF;
    const Nanos start = pc.now();
    const SioResult result = sio_read(sio, dest.data(), count, &got);
    dest.resize(got);
    return {result, dest, pc.now() - start};
  }

  SioResult write(const Bytes& bytes) {
    return sio_write(sio, 1, bytes.data(), static_cast<std::int16_t>(bytes.size()));
  }

  static double ticks(Nanos duration) { return static_cast<double>(duration) / kTickNanos; }

  PeerRig rig;
  EmulatedPc& pc = rig.pc;
  SerialLine& line = rig.line;
  ScriptedPeer& peer = rig.peer;
  SerialDriver& sio = rig.sio;
  std::vector<Arrival> from_peer;
  std::vector<Arrival> to_peer;
};

TEST_F(SerialOnPc, WrittenBytesReachThePeerOneFrameApart) {
  configure();
  const Bytes sent = {0x1B, 0x05, 0x00, 0xFF};
  const Nanos start = pc.now();

  ASSERT_EQ(write(sent), SioResult::ok);

  EXPECT_EQ(peer.received(), sent);
  ASSERT_EQ(to_peer.size(), sent.size());
  for (std::size_t i = 1; i < to_peer.size(); ++i) {
    const Nanos gap = to_peer[i].at - to_peer[i - 1].at;
    EXPECT_GE(gap, kByteTime);
    EXPECT_LE(gap, kByteTime + 10 * kMicrosecond);  // a few polls between the bytes
  }
  // The write returns once the last byte has left the shift register.
  EXPECT_GE(pc.now(), to_peer.back().at);
  EXPECT_LE(pc.now() - start, 4 * kByteTime + 40 * kMicrosecond);
}

TEST_F(SerialOnPc, AReplyInPartsIsDeliveredWhenCompleteAndExtraBytesStay) {
  configure_and_open();
  peer.answer({0x1B, 0x05},
              {{2 * kMillisecond, {0x01, 0x02}}, {40 * kMillisecond, {0x03, 0x04, 0x05}}});
  ASSERT_EQ(write({0x1B, 0x05}), SioResult::ok);

  const ReadOutcome first = read(4);
  EXPECT_EQ(first.result, SioResult::ok);
  EXPECT_EQ(first.bytes, (Bytes{0x01, 0x02, 0x03, 0x04}));
  ASSERT_GE(from_peer.size(), 4u);
  EXPECT_GE(pc.now(), from_peer[3].at);
  EXPECT_LE(pc.now() - from_peer[3].at, 10 * kMicrosecond);  // no waiting beyond the 4th byte

  const ReadOutcome second = read(1);
  EXPECT_EQ(second.result, SioResult::ok);
  EXPECT_EQ(second.bytes, (Bytes{0x05}));
}

TEST_F(SerialOnPc, AReadThatTimesOutDeliversWhatHasArrived) {
  configure_and_open(1000);
  peer.send_now({0x10, 0x20});
  const ReadOutcome outcome = read(3);
  EXPECT_EQ(outcome.result, SioResult::timeout);
  EXPECT_EQ(outcome.bytes, (Bytes{0x10, 0x20}));
  EXPECT_GT(ticks(outcome.took), 18.0);
  EXPECT_LE(ticks(outcome.took), 19.0 + 0.01);
}

TEST_F(SerialOnPc, CountZeroAndNegativeCountsAnswerAtOnceAndLeaveTheRing) {
  configure_and_open();
  peer.send_now({0x42});
  pc.advance(2 * kByteTime);
  const struct {
    std::int16_t count;
    SioResult result;
  } cases[] = {{0, SioResult::ok}, {-1, SioResult::overflow}, {INT16_MIN, SioResult::overflow}};
  for (const auto& c : cases) {
    const ReadOutcome outcome = read(c.count);
    EXPECT_EQ(outcome.result, c.result) << c.count;
    EXPECT_TRUE(outcome.bytes.empty()) << c.count;
    EXPECT_EQ(outcome.took, 0) << c.count;
  }
  EXPECT_EQ(read(1).bytes, (Bytes{0x42}));
}

// At most 511 bytes can wait; the 512th overflows the ring, and then every read answers 2
// until the port is opened again.
class RingOverflow : public SerialOnPc, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(WaitingBytes, RingOverflow, ::testing::Values(510, 511, 512, 513));

TEST_P(RingOverflow, OverflowPolicy) {
  const int waiting = GetParam();
  configure_and_open();
  Bytes burst(static_cast<std::size_t>(waiting));
  for (int i = 0; i < waiting; ++i)
    burst[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
  peer.send_now(burst);
  pc.advance((waiting + 1) * kByteTime);
  ASSERT_EQ(from_peer.size(), burst.size());

  const bool overflows = waiting >= kRingSize;
  const ReadOutcome all = read(static_cast<std::int16_t>(std::min(waiting, 511)));
  if (!overflows) {
    EXPECT_EQ(all.result, SioResult::ok);
    EXPECT_EQ(all.bytes, Bytes(burst.begin(), burst.begin() + std::min(waiting, 511)));
    return;
  }
  EXPECT_EQ(all.result, SioResult::overflow);
  EXPECT_TRUE(all.bytes.empty());
  EXPECT_EQ(read(1).result, SioResult::overflow);
  EXPECT_EQ(read(0).result, SioResult::overflow);

  ASSERT_EQ(sio_close(sio), SioResult::ok);
  ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  peer.send_now({0x99});
  const ReadOutcome after_reopen = read(1);
  EXPECT_EQ(after_reopen.result, SioResult::ok);
  EXPECT_EQ(after_reopen.bytes, (Bytes{0x99}));
}

TEST_F(SerialOnPc, AReadLongerThanTheRingReportsTheOverflowItSees) {
  configure_and_open();
  peer.send_now(Bytes(600, 0x55));
  const ReadOutcome outcome = read(600);
  EXPECT_EQ(outcome.result, SioResult::overflow);
  EXPECT_TRUE(outcome.bytes.empty());
}

// sio_set_timeout in milliseconds; a read on a silent line lasts that many ticks (plus
// the part of a tick in which it started).
TEST_F(SerialOnPc, ReadTimeoutsInTicks) {
  const struct {
    std::int32_t ms;
    double min_ticks, max_ticks;
  } cases[] = {
      {5000, 90.0, 91.0},  // 90 ticks: expired at the 91st tick edge
      {54, 0.0, 1.0},      // 0 ticks: expired at the next tick edge
      {110, 2.0, 3.0},
  };
  configure_and_open();
  for (const auto& c : cases) {
    ASSERT_EQ(sio_set_timeout(sio, 1, c.ms), SioResult::ok);
    pc.advance(kMillisecond * 17);  // start at another phase of the tick
    const ReadOutcome outcome = read(1);
    EXPECT_EQ(outcome.result, SioResult::timeout) << c.ms;
    EXPECT_GT(ticks(outcome.took), c.min_ticks) << c.ms;
    EXPECT_LE(ticks(outcome.took), c.max_ticks + 0.001) << c.ms;
  }
}

TEST_F(SerialOnPc, AWaitSpanningMidnightLastsAsLongAsAnyOther) {
  configure_and_open();
  const Nanos start_times[] = {
      12 * 3600 * kSecond,
      kDay - 2 * kSecond,  // the BIOS restarts its count about 0.13 s before 24:00
      kDay - 1 * kSecond,
      0,
  };
  for (Nanos time_of_day : start_times) {
    pc.set_time_of_day(time_of_day);
    const std::uint32_t ticks_before = pc.ticks_now();
    const ReadOutcome outcome = read(1);
    EXPECT_EQ(outcome.result, SioResult::timeout);
    EXPECT_GT(ticks(outcome.took), 90.0) << time_of_day;
    EXPECT_LE(ticks(outcome.took), 91.001) << time_of_day;
    if (time_of_day == kDay - 2 * kSecond) {
      EXPECT_LT(pc.ticks_now(), ticks_before);
    }
  }
}

// Handshake before each byte: the write waits for the handshake line and gives up after
// its time-out with nothing sent.
TEST_F(SerialOnPc, HandshakeLinesGateTheWrite) {
  const struct {
    std::uint8_t handshake;
    bool cts, dsr;
    SioResult result;
  } cases[] = {
      {0x10, false, true, SioResult::timeout}, {0x10, true, false, SioResult::ok},
      {0x20, true, false, SioResult::timeout}, {0x20, false, true, SioResult::ok},
      {0x00, false, false, SioResult::ok},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(sio_configure(sio, c.handshake, 1, 12, 3, 0, 0x18), SioResult::ok);
    ASSERT_EQ(sio_set_timeout(sio, 1, 5000), SioResult::ok);
    peer.set_cts(c.cts);
    peer.set_dsr(c.dsr);
    peer.clear_received();
    const Nanos start = pc.now();

    EXPECT_EQ(write({0x1B, 0x05, 0x06}), c.result) << int{c.handshake} << c.cts << c.dsr;

    if (c.result == SioResult::timeout) {
      EXPECT_TRUE(peer.received().empty());
      EXPECT_GT(ticks(pc.now() - start), 90.0);
      EXPECT_LE(ticks(pc.now() - start), 91.001);
    } else {
      EXPECT_EQ(peer.received(), (Bytes{0x1B, 0x05, 0x06}));
    }
  }
}

TEST_F(SerialOnPc, CtsDroppingMidWriteStopsAtThatByte) {
  configure();
  // CTS drops while the second byte is on the wire.
  pc.clock().schedule_at(pc.now() + kByteTime + kByteTime / 2, [this] { peer.set_cts(false); });
  EXPECT_EQ(write({1, 2, 3, 4}), SioResult::timeout);
  EXPECT_EQ(peer.received(), (Bytes{1, 2}));
}

TEST_F(SerialOnPc, AByteArrivingWhileInterruptsAreOffAndRbrIsFullIsLostByOverrun) {
  configure_and_open(200);
  pc.disable_interrupts();  // as a long critical section elsewhere in the program would
  peer.send_now({0xA1, 0xA2});
  pc.advance(3 * kByteTime);
  EXPECT_EQ(pc.uart(1).peek(uart_reg::UART_LSR) & uart_reg::UART_LSR_OE, uart_reg::UART_LSR_OE);
  pc.enable_interrupts();

  const ReadOutcome outcome = read(2);
  EXPECT_EQ(outcome.result, SioResult::timeout);
  EXPECT_EQ(outcome.bytes, (Bytes{0xA2}));
}

TEST_F(SerialOnPc, CloseStopsReceivingAndPutsTheMachineBack) {
  const std::uint8_t imr_before = pc.pic().imr();
  configure_and_open();
  ASSERT_EQ(sio_close(sio), SioResult::ok);
  EXPECT_EQ(pc.pic().imr(), imr_before);
  EXPECT_EQ(pc.vector(0x0C), InterruptHandler{});
  EXPECT_EQ(pc.uart(1).peek(uart_reg::UART_IER), 0);
  EXPECT_EQ(pc.uart(1).peek(uart_reg::UART_MCR), uart_reg::UART_MCR_OUT2);

  peer.send_now({0x77});
  pc.advance(2 * kByteTime);
  EXPECT_EQ(sio.ring.head, 0);  // the handler is not hooked any more
  EXPECT_EQ(read(1).result, SioResult::not_open);
}

TEST_F(SerialOnPc, DiscardByteDropsOneByte) {
  configure();
  peer.send_now({0x31});
  pc.advance(2 * kByteTime);
  sio_discard_byte(sio, 1);
  EXPECT_EQ(pc.uart(1).peek(uart_reg::UART_LSR) & uart_reg::UART_LSR_DR, 0);
}

// Critical sections. A burst arrives at every offset across sio_open: bytes complete
// before open returns are stale and dropped (drained, or cleared with the ring), bytes
// after are received, each exactly once and in order.
TEST(SerialCriticalSections, BytesArrivingAcrossOpen) {
  int first_byte_kept = 0;
  int first_byte_dropped = 0;
  for (Nanos offset = -3 * kMicrosecond; offset <= 25 * kMicrosecond; offset += 100) {
    PeerRig rig;
    auto& [pc, line, peer, sio] = rig;
    std::vector<Arrival> arrivals;
    line.set_monitor([&](LineDirection, std::uint8_t byte, Nanos at) {
      arrivals.push_back({byte, at});
    });
    ASSERT_EQ(sio_configure(sio, 0x10, 1, 12, 3, 0, 0x18), SioResult::ok);
    const Nanos open_start = pc.now() + 10 * kMillisecond;
    peer.send_at(open_start + offset - kByteTime, {0xC1, 0xC2});
    pc.advance(10 * kMillisecond);
    ASSERT_EQ(pc.now(), open_start);

    ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
    const Nanos open_end = pc.now();
    std::uint8_t dest[4] = {};
    std::uint16_t got = 0;
    sio_set_timeout(sio, 1, 200);
    sio_read(sio, dest, 2, &got);

    Bytes expected;
    for (const Arrival& a : arrivals) {
      if (a.at > open_end) expected.push_back(a.byte);
    }
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(Bytes(dest, dest + got), expected) << "offset " << offset;
    (expected.size() == 2 ? first_byte_kept : first_byte_dropped)++;
  }
  // Both sides of the boundary were exercised.
  EXPECT_GT(first_byte_kept, 10);
  EXPECT_GT(first_byte_dropped, 10);
}

// A reply arrives at every offset across the write of the rest of a command and the
// reads of the reply: nothing is lost or duplicated.
TEST(SerialCriticalSections, ReplyArrivingAcrossWriteAndReads) {
  const Bytes reply = {0x51, 0x52, 0x53, 0x54};
  for (Nanos delay = 0; delay <= 2 * kByteTime; delay += 500) {
    PeerRig rig;
    auto& [pc, line, peer, sio] = rig;
    ASSERT_EQ(sio_configure(sio, 0x10, 1, 12, 3, 0, 0x18), SioResult::ok);
    ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
    peer.answer({0x1B}, {{delay, reply}});

    const std::uint8_t command[] = {0x1B, 0x30, 0x31};
    ASSERT_EQ(sio_write(sio, 1, command, 3), SioResult::ok);
    std::uint8_t dest[4] = {};
    std::uint16_t got_first = 0;
    std::uint16_t got_second = 0;
    EXPECT_EQ(sio_read(sio, dest, 1, &got_first), SioResult::ok);
    EXPECT_EQ(sio_read(sio, dest + 1, 3, &got_second), SioResult::ok);
    ASSERT_EQ(sio_close(sio), SioResult::ok);

    EXPECT_EQ(got_first + got_second, 4) << "delay " << delay;
    EXPECT_EQ(Bytes(dest, dest + 4), reply) << "delay " << delay;
  }
}

// The interrupt latency swept across a byte time: while the handler takes each byte
// before the next completes nothing is lost; beyond that bytes overrun, as on the chip,
// but nothing is ever duplicated or reordered, and every loss shows as OE in LSR.
TEST(SerialCriticalSections, InterruptLatencyAcrossAByteTime) {
  Bytes burst;
  for (std::uint8_t b = 0; b < 8; ++b) burst.push_back(static_cast<std::uint8_t>(0xE0 + b));
  for (Nanos latency = kByteTime - 20 * kMicrosecond; latency <= kByteTime + 20 * kMicrosecond;
       latency += 250) {
    PeerRig rig;
    auto& [pc, line, peer, sio] = rig;
    pc.set_interrupt_latency(latency);
    ASSERT_EQ(sio_configure(sio, 0x10, 1, 12, 3, 0, 0x18), SioResult::ok);
    ASSERT_EQ(sio_set_timeout(sio, 1, 200), SioResult::ok);
    ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
    peer.send_now(burst);

    std::uint8_t dest[8] = {};
    std::uint16_t got = 0;
    sio_read(sio, dest, 8, &got);
    const Bytes received(dest, dest + got);

    // A subsequence of the burst: in order, nothing twice.
    auto next = burst.begin();
    for (std::uint8_t byte : received) {
      next = std::find(next, burst.end(), byte);
      ASSERT_NE(next, burst.end()) << "latency " << latency;
      ++next;
    }
    const bool overrun = (pc.uart(1).peek(uart_reg::UART_LSR) & uart_reg::UART_LSR_OE) != 0;
    EXPECT_EQ(received.size() < burst.size(), overrun) << "latency " << latency;
    if (latency <= kByteTime - 10 * kMicrosecond) {
      EXPECT_EQ(received, burst) << latency;
    }
    if (latency > kByteTime) {
      EXPECT_LT(received.size(), burst.size()) << latency;
    }
  }
}

}  // namespace
}  // namespace fpdrv
