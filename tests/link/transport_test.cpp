// The command transport, status reads, waits and the display pass-through, through
// the emulated PC and the virtual printer.
#include "driver/link/transport.h"

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

namespace fpdrv {
namespace {

using emu::kMillisecond;
using emu::kSecond;
using testing::Bytes;

class Transport : public testing::MachineTest {
 protected:
  CfResult command(Bytes bytes, std::uint16_t reply_length = 0, std::uint8_t* reply = nullptr) {
    return fp_command(driver(), static_cast<std::uint16_t>(bytes.size()), bytes.data(),
                      reply_length, reply);
  }
  // Every command leaves the port closed and its interrupt vector as it was.
  void expect_port_closed() {
    EXPECT_EQ(driver().serial.ring.is_open, 0);
    // 0x0C is the vector of IRQ 4, the line of COM1: the PC maps IRQ 0 to vector 8, and 8 + 4 =
    // 12.
    EXPECT_EQ(pc().vector(0x0C), InterruptHandler{});
  }
  // When the byte at index in the wire log completed.
  emu::Nanos time_of(emu::LineDirection direction, std::size_t index) {
    // The log mixes both directions, so seen counts only bytes going the given way, from 0; &&
    // keeps it from advancing on the others.
    std::size_t seen = 0;
    for (const auto& w : machine.wire()) {
      if (w.direction == direction && seen++ == index) return w.at;
    }
    ADD_FAILURE() << "no byte " << index;
    return 0;
  }
};

TEST_F(Transport, ArgumentsFollowTheAcknowledgement) {
  EXPECT_EQ(command({ESC, 't', '0'}), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, 't', '0'}));
  EXPECT_EQ(received(), (Bytes{0x06}));
  // The argument '0' is the third byte sent, index 2. That it completes after the printer's first
  // byte shows that the driver waited for the acknowledgement and did not send all three at once.
  EXPECT_GT(time_of(emu::LineDirection::to_peer, 2), time_of(emu::LineDirection::from_peer, 0));
  EXPECT_EQ(state().last_error, 0);
  expect_port_closed();
}

TEST_F(Transport, TwoByteCommandSendsNothingMore) {
  EXPECT_EQ(command({ESC, '*'}), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, '*'}));
}

TEST_F(Transport, RefusalLeavesTheArgumentsUnsent) {
  printer().set_nak('t', true);
  state().last_error = 0x999;
  EXPECT_EQ(command({ESC, 't', '0'}), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OTHER);
  EXPECT_EQ(sent(), (Bytes{ESC, 't'}));
  expect_port_closed();
}

TEST_F(Transport, SilentPrinterIsALinkFailureAfterFiveSeconds) {
  printer().set_silent(true);
  const emu::Nanos start = now();
  EXPECT_EQ(command({ESC, '['}, 1, std::array<std::uint8_t, 1>{}.data()), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  const emu::Nanos waited = now() - start;
  // A tick lasts about 54.9 ms, so 90 of them are some 4.94 s. The bounds, 90 * 54 = 4860 ms and
  // 92 * 55 = 5060 ms, leave room for starting between two ticks.
  EXPECT_GE(waited, 90 * 54 * kMillisecond);  // 90 ticks
  EXPECT_LE(waited, 92 * 55 * kMillisecond);
  expect_port_closed();
}

TEST_F(Transport, ShortReplyIsALinkFailure) {
  std::array<std::uint8_t, 3> reply{};
  EXPECT_EQ(command({ESC, 'f'}, 3, reply.data()), CFR_FAILED);  // the printer sends two
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  expect_port_closed();
}

TEST_F(Transport, ReplyBytesBeyondTheCountAreDroppedByTheNextCommand) {
  std::array<std::uint8_t, 4> clock{};
  EXPECT_EQ(command({ESC, '5'}, 4, clock.data()), CFR_OK);  // six more bytes follow
  // Gives leftover reply bytes time to come in. If they were still waiting when the status read
  // began, one of them could be taken for its acknowledgement or its status byte.
  pc().advance(20 * kMillisecond);
  printer().force_status(0, 0x23);
  EXPECT_EQ(fp_read_status(driver(), 0), CFR_OK);
  EXPECT_EQ(state().status.bytes[0], 0x23);
}

TEST_F(Transport, AnyAcknowledgementButNakIsAcceptance) {
  // 0xF9 is 0x06 with all eight bits inverted.
  printer().garble_next(1);  // the acknowledgement arrives as 0xF9
  EXPECT_EQ(command({ESC, '*'}), CFR_OK);
  EXPECT_EQ(received(), (Bytes{0xF9}));
}

TEST_F(Transport, StatusByteNumberOutsideTheFourSendsNothing) {
  for (std::int16_t n : {-1, 4, 100}) {
    EXPECT_EQ(fp_read_status(driver(), n), -1);
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(Transport, ReadingAllStatusStopsAtTheFirstFailure) {
  // 0xAA marks a byte not yet read. The third query is refused, so bytes 2 and 3 keep the mark,
  // and the fourth query is not sent.
  state().status.bytes = {0xAA, 0xAA, 0xAA, 0xAA};
  printer().force_status(0, 0x23);
  printer().force_status(1, 0x00);
  printer().set_nak('U', true);
  EXPECT_EQ(fp_read_all_status(driver()), CFR_FAILED);
  EXPECT_EQ(state().status.bytes, (std::array<std::uint8_t, 4>{0x23, 0x00, 0xAA, 0xAA}));
  EXPECT_EQ(sent(), (Bytes{ESC, '[', ESC, 'T', ESC, 'U'}));
}

TEST_F(Transport, WaitReadyOnAnIdlePrinterIsOneDelayAndOneRead) {
  state().last_error = CFE_OTHER;
  const emu::Nanos start = now();
  EXPECT_EQ(fp_wait_ready(driver(), 120000), CFR_OK);
  EXPECT_EQ(state().last_error, 0);
  EXPECT_EQ(sent(), (Bytes{ESC, 'U'}));
  // 100 ms on the 55 ms clock end at the second tick edge: 55 to 110 ms of time.
  EXPECT_GE(now() - start, 54 * kMillisecond);
  EXPECT_LT(now() - start, 125 * kMillisecond);
}

TEST_F(Transport, WaitReadyFollowsBusyAndEndsEarlyWhenPaperRunsOut) {
  printer().force_status(2, 0x01);  // busy
  // 0x03 still has the busy bit 0x01 set, so it is the paper-out bit 0x02 that ends the wait, long
  // before the 120 s limit.
  pc().clock().schedule_in(2 * kSecond, [this] { printer().force_status(2, 0x03); });
  const emu::Nanos start = now();
  EXPECT_EQ(fp_wait_ready(driver(), 120000), CFR_OK);
  EXPECT_GE(now() - start, 2 * kSecond);
  EXPECT_LT(now() - start, 2 * kSecond + 300 * kMillisecond);
  EXPECT_TRUE(state().status.paper_out());
}

TEST_F(Transport, WaitReadyGivesUpAtItsTimeOutWithoutFailing) {
  printer().force_status(2, 0x01);
  const emu::Nanos start = now();
  // CFR_OK here does not mean ready: the printer is still busy when the 15 s run out. A caller has
  // to look at the status bytes to tell the two apart.
  EXPECT_EQ(fp_wait_ready(driver(), 15000), CFR_OK);
  EXPECT_GE(now() - start, 15 * kSecond);
  EXPECT_LT(now() - start, 16 * kSecond);
  EXPECT_EQ(state().last_error, 0);
}

TEST_F(Transport, PrintTextGoesOutInChunksOfThirty) {
  Bytes text(61);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
  EXPECT_EQ(fp_print_text(driver(), text.data(), static_cast<std::uint16_t>(text.size())), CFR_OK);
  Bytes expected;
  // 61 bytes split as 30 + 30 + 1. Each chunk gets its own ESC R and ESC S, and the min stops the
  // last one at 61.
  for (std::size_t offset : {0, 30, 60}) {
    expected.insert(expected.end(), {ESC, 'R'});
    expected.insert(expected.end(), text.begin() + static_cast<long>(offset),
                    text.begin() + static_cast<long>(std::min<std::size_t>(offset + 30, 61)));
    expected.insert(expected.end(), {ESC, 'S'});
  }
  EXPECT_EQ(sent(), expected);
}

TEST_F(Transport, EmptyPrintTextStillSendsOneFrame) {
  EXPECT_EQ(fp_print_text(driver(), nullptr, 0), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, 'R', ESC, 'S'}));
}

TEST_F(Transport, PrintTextReportsAFailedFrameStart) {
  printer().set_nak('R', true);
  const Bytes text = {'x'};
  EXPECT_EQ(fp_print_text(driver(), text.data(), 1), -1);
  EXPECT_EQ(state().last_error, CFE_OTHER);
}

TEST(MillisecondClock, ElapsedCorrectsMidnightOnce) {
  struct Case {
    std::uint32_t start, end;
    std::int32_t elapsed;
  };
  // A negative difference has 86517323 added once: from 86517000 to 100 is -86516900, which
  // becomes 423. An end 1 ms before the start, as in the last row, therefore reads as almost a
  // whole day.
  const Case cases[] = {
      {0, 0, 0}, {100, 155, 55}, {86517000, 100, 423}, {86517145, 0, 178}, {1000, 999, 86517322},
  };
  for (const Case& c : cases) EXPECT_EQ(elapsed_ms(c.start, c.end), c.elapsed);
}

TEST_F(Transport, DelayEndsAtTheTickEdgeThatCompletesIt) {
  struct Case {
    std::int16_t ms;
    int edges;  // tick edges after the call at which the delay ends
  };
  // With edges 55 ms apart, 100 ms needs two (110) and 150 ms needs three (165), while 55 and 1
  // both end at the first. A call made between edges makes the real wait shorter than that sum, by
  // less than a tick.
  for (const Case c : {Case{100, 2}, Case{150, 3}, Case{55, 1}, Case{1, 1}}) {
    SCOPED_TRACE(c.ms);
    const std::uint32_t ticks = pc().ticks_now();
    delay_ms(driver(), c.ms);
    EXPECT_EQ(pc().ticks_now() - ticks, static_cast<std::uint32_t>(c.edges));
  }
}

TEST_F(Transport, DelayOfZeroOrLessReturnsAtOnce) {
  const emu::Nanos start = now();
  delay_ms(driver(), 0);
  delay_ms(driver(), -5);
  EXPECT_LT(now() - start, kMillisecond);
}

TEST_F(Transport, CommandOnABadPortTouchesNothing) {
  for (std::uint8_t port : {0, 5, 255}) {
    state().port_number = port;
    // Compared again after the call: an equal count shows that the port number is checked before
    // the machine is touched. The error is still that of a failed link, though nothing was sent.
    const auto calls = pc().platform_calls();
    EXPECT_EQ(command({ESC, '['}), CFR_FAILED);
    EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
    EXPECT_EQ(pc().platform_calls(), calls);
  }
}

}  // namespace
}  // namespace fpdrv
