// The serial line between a UART and a peer, and the scripted peer on it.
#include "emu/serial_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "emu/uart.h"
#include "platform/uart_registers.h"
#include "tests/support/scripted_peer.h"

namespace fpdrv::emu {
namespace {

using namespace uart_reg;
using testing::ScriptedPeer;
using Bytes = std::vector<std::uint8_t>;

// One start bit, eight data bits, a parity bit and a stop bit make 11 bits; at 9600 baud that is
// 1,145,833.3 ns, cut to whole nanoseconds.
constexpr Nanos kFrame8E1 = 1'145'833;

// One byte as the line's monitor reports it. The defaulted comparison includes the time, so
// comparing whole traces checks order and timing together.
struct Traced {
  LineDirection direction;
  std::uint8_t byte;
  Nanos at;
  friend bool operator==(const Traced&, const Traced&) = default;
};

// Joins a UART and a scripted peer by one line on one virtual clock. Nothing travels until a test
// advances that clock, so arrival times are exact.
class LineFixture : public ::testing::Test {
 protected:
  LineFixture() {
    set_uart_format(12, 0x1B);  // 9600 8E1
    line.attach_uart(uart);
    line.attach_peer(peer);
    line.set_monitor([this](LineDirection d, std::uint8_t b, Nanos at) {
      trace.push_back({d, b, at});
    });
  }
  // The divisor can be reached only while DLAB is set, so it is opened first; the last write sets
  // the format and, with bit 7 clear, gives the address back to the data register. Divisor 12
  // means 115200 / 12 = 9600 baud, and 6 means 19200. Only the low divisor byte is written.
  void set_uart_format(std::uint8_t divisor, std::uint8_t lcr) {
    uart.write(UART_LCR, UART_LCR_DLAB);
    uart.write(UART_DLL, divisor);
    uart.write(UART_LCR, lcr);
  }

  // The clock comes first because the others hold a reference to it, and the peer follows the line
  // whose port it takes.
  VirtualClock clock;
  Uart uart{clock};
  SerialLine line{clock};
  ScriptedPeer peer{clock, line.peer_port()};
  std::vector<Traced> trace;
};

TEST_F(LineFixture, PeerBytesLeaveBackToBackAndArriveWhenTheirLastBitHasPassed) {
  // Starting away from zero shows that arrival times count from the moment of sending.
  clock.advance_to(1000);
  peer.send_now({0x01, 0x02, 0x03});
  EXPECT_EQ(line.bytes_pending_from_peer(), 3u);
  // One nanosecond before the first frame ends, nothing may be readable yet.
  clock.advance_to(1000 + kFrame8E1 - 1);
  EXPECT_EQ(uart.peek(UART_LSR) & UART_LSR_DR, 0);
  clock.advance_to(1000 + 3 * kFrame8E1);
  EXPECT_EQ(trace, (std::vector<Traced>{{LineDirection::from_peer, 0x01, 1000 + kFrame8E1},
                                        {LineDirection::from_peer, 0x02, 1000 + 2 * kFrame8E1},
                                        {LineDirection::from_peer, 0x03, 1000 + 3 * kFrame8E1}}));
  EXPECT_EQ(uart.read(UART_RX).value, 0x03);  // unread bytes overran one another
  EXPECT_EQ(uart.peek(UART_LSR) & UART_LSR_OE, UART_LSR_OE);
}

TEST_F(LineFixture, UartBytesReachThePeerWhenShiftedOut) {
  uart.write(UART_TX, 0x7E);
  clock.advance_to(kFrame8E1);
  EXPECT_EQ(peer.received(), (Bytes{0x7E}));
  EXPECT_EQ(peer.received_at(), (std::vector<Nanos>{kFrame8E1}));
  EXPECT_EQ(trace, (std::vector<Traced>{{LineDirection::to_peer, 0x7E, kFrame8E1}}));
}

// A receiver set to another format sees a framing error, never the byte.
TEST_F(LineFixture, FormatMismatchGivesFramingErrorsOnBothSides) {
  // Each differs from the peer's 9600 8E1 in one respect: no parity (0x03), double speed (divisor
  // 6), odd parity (0x0B), two stop bits (0x1F) and seven data bits (0x1A).
  const struct {
    std::uint8_t divisor, lcr;
  } other_formats[] = {{12, 0x03}, {6, 0x1B}, {12, 0x0B}, {12, 0x1F}, {12, 0x1A}};
  for (const auto& f : other_formats) {
    set_uart_format(f.divisor, f.lcr);
    // Reading LSR clears the framing error left by the previous round, which would otherwise
    // satisfy this one.
    uart.read(UART_LSR);
    peer.clear_received();
    // The peer keeps a running total, so each round compares the difference.
    const int errors_before = peer.framing_errors();

    peer.send_now({0x55});
    uart.write(UART_TX, 0x66);
    clock.advance_by(20 * kMillisecond);

    // The error bit is set but data ready is not: the byte is lost, unlike a damaged byte sent in
    // the right format.
    EXPECT_EQ(uart.peek(UART_LSR) & (UART_LSR_FE | UART_LSR_DR), UART_LSR_FE) << int{f.lcr};
    EXPECT_TRUE(peer.received().empty()) << int{f.lcr};
    EXPECT_EQ(peer.framing_errors(), errors_before + 1) << int{f.lcr};
  }
}

// A byte the peer sends damaged arrives readable, with its error bit, in its turn among
// the others; the error bits clear when LSR is read.
TEST_F(LineFixture, DamagedBytesArriveWithTheirErrorBit) {
  const struct {
    LineError error;
    std::uint8_t bit;
  } cases[] = {{LineError::parity, UART_LSR_PE}, {LineError::framing, UART_LSR_FE}};
  for (const auto& c : cases) {
    // A good byte goes first, to show that the error bit waits for its own byte and does not
    // appear early.
    line.peer_port().send(0x41);
    line.peer_port().send_damaged(0x42, c.error);
    clock.advance_by(kFrame8E1);
    EXPECT_EQ(uart.read(UART_LSR).value & (UART_LSR_DR | UART_LSR_ERRORS), UART_LSR_DR);
    EXPECT_EQ(uart.read(UART_RX).value, 0x41);
    clock.advance_by(kFrame8E1);
    // This read reports the error and also clears it, which the last check of the loop relies on.
    EXPECT_EQ(uart.read(UART_LSR).value & (UART_LSR_DR | UART_LSR_ERRORS), UART_LSR_DR | c.bit);
    EXPECT_EQ(uart.read(UART_RX).value, 0x42);
    EXPECT_EQ(uart.read(UART_LSR).value & UART_LSR_ERRORS, 0);
  }
}

TEST_F(LineFixture, PeerFormatAppliesToBytesItSendsAfterward) {
  const LineFormat fast{19200, 8, Parity::even, 1};
  peer.set_format(fast);
  // The UART has to follow the peer to 19200, or the byte would arrive as a framing error.
  set_uart_format(6, 0x1B);
  peer.send_now({0x42});
  // 11 bits at 19200 baud take about 0.57 ms, half the usual frame, so the byte would not be there
  // yet if the old format still applied.
  clock.advance_to(fast.byte_time());
  EXPECT_EQ(uart.read(UART_RX).value, 0x42);
  EXPECT_EQ(uart.peek(UART_LSR) & UART_LSR_FE, 0);
}

// A byte from the peer reaches RBR with only the data bits of its format.
TEST_F(LineFixture, PeerBytesArriveWithOnlyTheirDataBits) {
  // Seven data bits drop the top bit, so 0xC1 becomes 0x41; five keep only the low five, so 0xFF
  // becomes 0x1F.
  const struct {
    LineFormat format;
    std::uint8_t lcr;
    std::uint8_t sent, received;
  } cases[] = {
      {{9600, 8, Parity::even, 1}, 0x1B, 0xC1, 0xC1},
      {{9600, 7, Parity::even, 1}, 0x1A, 0xC1, 0x41},
      {{9600, 5, Parity::none, 1}, 0x00, 0xFF, 0x1F},
  };
  for (const auto& c : cases) {
    peer.set_format(c.format);
    set_uart_format(12, c.lcr);
    trace.clear();
    peer.send_now({c.sent});
    // Frames differ in length, 11 bits for 8E1 but 7 for 5N1, so the wait is taken from the format
    // in use.
    clock.advance_by(c.format.byte_time());
    EXPECT_EQ(uart.read(UART_LSR).value & (UART_LSR_DR | UART_LSR_ERRORS), UART_LSR_DR);
    EXPECT_EQ(uart.read(UART_RX).value, c.received) << int{c.format.data_bits};
    ASSERT_EQ(trace.size(), 1u);
    // The monitor has to report the byte as cut to its data bits, not as the peer passed it in.
    EXPECT_EQ(trace[0].byte, c.received) << int{c.format.data_bits};
  }
}

TEST_F(LineFixture, ModemLinesCrossTheLine) {
  EXPECT_EQ(uart.peek(UART_MSR) & UART_MSR_LINES,
            UART_MSR_CTS | UART_MSR_DSR);  // peer asserts both
  peer.set_cts(false);
  // The mask holds both bits but only the change bit may be set: CTS is now low, and the change is
  // flagged.
  EXPECT_EQ(uart.read(UART_MSR).value & (UART_MSR_CTS | UART_MSR_DCTS), UART_MSR_DCTS);

  uart.write(UART_MCR, UART_MCR_DTR | UART_MCR_RTS);
  EXPECT_TRUE(peer.dtr());
  EXPECT_TRUE(peer.rts());
  EXPECT_TRUE(line.dtr());
  // MCR is written as a whole, so leaving RTS out of the value drops it while DTR stays up.
  uart.write(UART_MCR, UART_MCR_DTR);
  EXPECT_FALSE(peer.rts());
}

// The line's events: a modem input that changes (not one set again as it was), a damaged
// byte in the direction it went, and nothing for a good byte.
struct SeenEvent {
  LineEventKind kind;
  LineDirection direction;
  std::uint8_t byte;
  Nanos at;
  friend bool operator==(const SeenEvent&, const SeenEvent&) = default;
};

TEST_F(LineFixture, EventsAreReportedOnlyWhenSomethingHappens) {
  using Seen = SeenEvent;
  std::vector<Seen> events;
  // The callback is a plain function with a context pointer, so the lambda captures nothing and
  // gets the vector through that pointer. The vector must stay alive until the monitor is removed.
  line.set_event_monitor(
      [](void* context, const LineEvent& event) {
        static_cast<std::vector<Seen>*>(context)->push_back(
            {event.kind, event.direction, event.byte, event.at});
      },
      &events);
  peer.set_cts(true);  // as it was: no change
  peer.set_cts(false);
  peer.set_dsr(false);
  peer.set_dsr(true);
  // The good byte causes no event but still takes up the first frame, which puts the two damaged
  // ones at the ends of frames two and three.
  line.peer_port().send(0x41);
  line.peer_port().send_damaged(0x42, LineError::parity);
  line.peer_port().send_damaged(0x43, LineError::framing);
  clock.advance_by(3 * kFrame8E1);
  uart.write(UART_TX, 0x44);
  clock.advance_by(20 * kMillisecond);
  set_uart_format(12, 0x03);  // 8N1: the peer, at 8E1, cannot read it
  uart.write(UART_TX, 0x45);
  clock.advance_by(20 * kMillisecond);
  // The moment 0x45 is written. Its error is stamped one frame later, measured in the sender's 8N1
  // format of 10 bits and not in the peer's 11.
  const Nanos sent_at = 3 * kFrame8E1 + 20 * kMillisecond;
  const std::vector<Seen> expected = {
      {LineEventKind::cts_low, LineDirection::from_peer, 0, 0},
      {LineEventKind::dsr_low, LineDirection::from_peer, 0, 0},
      {LineEventKind::dsr_high, LineDirection::from_peer, 0, 0},
      {LineEventKind::parity_error, LineDirection::from_peer, 0x42, 2 * kFrame8E1},
      {LineEventKind::framing_error, LineDirection::from_peer, 0x43, 3 * kFrame8E1},
      {LineEventKind::framing_error, LineDirection::to_peer, 0x45,
       sent_at + LineFormat{9600, 8, Parity::none, 1}.byte_time()},
  };
  EXPECT_EQ(events, expected);

  line.set_event_monitor(nullptr, nullptr);  // and none once it is taken away
  peer.set_cts(true);
  EXPECT_EQ(events.size(), expected.size());
}

TEST(SerialLineAttach, ModemStateSetBeforeTheUartIsAttachedReachesIt) {
  VirtualClock clock;
  SerialLine line(clock);
  ScriptedPeer peer(clock, line.peer_port());  // asserts CTS and DSR with no UART yet
  Uart uart(clock);
  // Attaching has to pass on the modem inputs the line already holds, as the peer will not set
  // them again.
  line.attach_uart(uart);
  EXPECT_EQ(uart.peek(UART_MSR) & UART_MSR_LINES, UART_MSR_CTS | UART_MSR_DSR);
}

TEST(SerialLineAttach, AUartDestroyedFirstIsForgotten) {
  VirtualClock clock;
  SerialLine line(clock);
  {
    // The inner scope ends the UART's life while the line is still in use.
    Uart uart(clock);
    line.attach_uart(uart);
  }
  line.peer_port().send(0x01);
  clock.advance_by(10 * kMillisecond);  // arrives at no UART, harmlessly
  // Zero shows that the byte left the queue at its time although nobody received it.
  EXPECT_EQ(line.bytes_pending_from_peer(), 0u);
}

TEST_F(LineFixture, ScriptedPeerAnswersRequestsInOrderAtTheirDelays) {
  // Answers are queued and only the one at the front is matched. The early 1B 02 therefore does
  // not use up the second answer, which is still pending at the end because its request is not
  // sent again.
  peer.answer({0x1B, 0x01}, {{kMillisecond, {0xA1}}, {5 * kMillisecond, {0xA2, 0xA3}}});
  peer.answer({0x1B, 0x02}, {{0, {0xB1}}});
  // 1B 02 is not the first answer's request and gets no reply; then 1B 01 does.
  for (std::uint8_t byte : {0x1B, 0x02, 0x1B, 0x01}) {
    uart.write(UART_TX, byte);
    // Waiting a full frame lets each byte reach the peer before the next is written, so the clock
    // stands at the exact end of the request after the loop.
    clock.advance_by(kFrame8E1);
  }
  const Nanos request_done = clock.now();
  clock.advance_by(20 * kMillisecond);

  // The trace also holds the four request bytes, so only the peer's are kept. A3 follows A2 back
  // to back and so lands one frame later.
  std::vector<Traced> replies;
  for (const Traced& t : trace) {
    if (t.direction == LineDirection::from_peer) replies.push_back(t);
  }
  EXPECT_EQ(replies,
            (std::vector<Traced>{
                {LineDirection::from_peer, 0xA1, request_done + kMillisecond + kFrame8E1},
                {LineDirection::from_peer, 0xA2, request_done + 5 * kMillisecond + kFrame8E1},
                {LineDirection::from_peer, 0xA3, request_done + 5 * kMillisecond + 2 * kFrame8E1},
            }));
  EXPECT_EQ(peer.answers_pending(), 1u);
}

TEST_F(LineFixture, ScriptedPeerSendsAtAGivenTime) {
  peer.send_at(7 * kMillisecond, {0x11});
  clock.advance_by(7 * kMillisecond + kFrame8E1);
  ASSERT_EQ(trace.size(), 1u);
  // The given time is when sending starts; arrival is a full frame after it.
  EXPECT_EQ(trace[0].at, 7 * kMillisecond + kFrame8E1);
}

}  // namespace
}  // namespace fpdrv::emu
