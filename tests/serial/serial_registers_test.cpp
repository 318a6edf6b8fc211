// Register sequences of the serial driver, on a bus that records every platform call.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "driver/serial/serial.h"
#include "platform/pic_registers.h"
#include "platform/uart_registers.h"
#include "tests/support/recording_platform.h"

namespace fpdrv {
namespace {

using namespace uart_reg;
using namespace pic_reg;
using testing::RecordingPlatform;
using Call = RecordingPlatform::Call;
using Calls = std::vector<Call>;

// One row per COM port. The two interrupt columns follow from the IRQ number: the vector is 8 plus
// the IRQ and the mask bit is 1 shifted left by it, so IRQ 4 gives 0x0C and 0x10, IRQ 3 gives 0x0B
// and 0x08.
struct PortCase {
  std::int16_t port;
  std::uint16_t base;
  std::uint8_t vector;
  std::uint8_t irq_bit;
};

// Ports 1 and 3 share an IRQ, as do 2 and 4, so those rows differ only in the base address. A
// mix-up of bases within a pair shows in the port addresses alone.
constexpr PortCase kPorts[] = {
    {1, 0x3F8, 0x0C, 0x10},
    {2, 0x2F8, 0x0B, 0x08},
    {3, 0x3E8, 0x0C, 0x10},
    {4, 0x2E8, 0x0B, 0x08},
};

// The sum is computed as int; the cast brings it back to the 16-bit port address the bus records.
std::uint16_t reg(const PortCase& p, std::uint16_t offset) {
  return static_cast<std::uint16_t>(p.base + offset);
}

// Each test gets a new bus and driver. The declaration order matters: sio is built on bus, and
// both handlers below take the address of a member declared before them.
class SerialRegisters : public ::testing::Test {
 protected:
  RecordingPlatform bus;
  SerialDriver sio{bus};
  // What sio_open must install: the handler together with its context pointer, so a hook with the
  // right function but the wrong driver would not compare equal.
  const InterruptHandler isr{&sio_receive_isr, &sio};
  // Does nothing when called. It serves as a recognisable value for the vector before open,
  // distinct from isr, so that saving and restoring can be checked.
  const InterruptHandler previous_handler{[](void*) {}, &bus};
};

class SerialRegistersPerPort : public SerialRegisters,
                               public ::testing::WithParamInterface<PortCase> {};

INSTANTIATE_TEST_SUITE_P(AllPorts, SerialRegistersPerPort, ::testing::ValuesIn(kPorts),
                         [](const auto& info) { return "COM" + std::to_string(info.param.port); });

// The full sequence is compared, so an extra, missing or reordered access fails the test.
TEST_P(SerialRegistersPerPort, ConfigureSetsDivisorAndFormatThroughDlab) {
  const PortCase& p = GetParam();
  // LCR reads back what the UART would hold: the old format, then with DLAB set.
  bus.queue_port_values(reg(p, UART_LCR), {0x03, 0x83});

  EXPECT_EQ(sio_configure(sio, 0x10, p.port, 12, 3, 0, 0x18), SioResult::ok);

  // DLAB is bit 7 of LCR: 0x03 becomes 0x83, the divisor 12 goes in while the bit is set, and 0x83
  // goes back to 0x03. Only then is the format written: 3 + 0 + 0x18 = 0x1B, which is 8 data bits,
  // even parity and one stop bit.
  EXPECT_EQ(bus.calls(), (Calls{
                             RecordingPlatform::in(reg(p, UART_LCR), 0x03),
                             RecordingPlatform::out(reg(p, UART_LCR), 0x83),
                             RecordingPlatform::out(reg(p, UART_DLL), 12),
                             RecordingPlatform::in(reg(p, UART_LCR), 0x83),
                             RecordingPlatform::out(reg(p, UART_LCR), 0x03),
                             RecordingPlatform::out(reg(p, UART_LCR), 0x1B),
                         }));
  // The default read and write limit that configuring leaves behind, in timer ticks: about ten
  // seconds at 18.2 ticks a second.
  EXPECT_EQ(sio.slots[p.port].timeout, 181);
  EXPECT_EQ(sio.slots[p.port].handshake_mask, UART_MSR_CTS);
}

TEST_P(SerialRegistersPerPort, OpenDrainsHooksTheVectorAndUnmasksTheIrq) {
  const PortCase& p = GetParam();
  bus.preset_vector(p.vector, previous_handler);
  // Bit 0 of LSR says a byte is waiting. 0x61 has it set and 0x60 does not, so the drain reads the
  // receive register twice and stops at the third status.
  bus.queue_port_values(reg(p, UART_LSR), {0x61, 0x61, 0x60});  // two stale bytes
  bus.set_port_value(reg(p, UART_RX), 0x55);
  bus.set_port_value(reg(p, UART_LCR), 0x9B);
  bus.set_port_value(reg(p, UART_MCR), 0x03);
  bus.set_port_value(PIC_IMR, 0xB8);

  EXPECT_EQ(sio_open(sio, p.port), SioResult::ok);

  // Only the port's own bit is cleared: 0xB8 becomes 0xA8 for IRQ 4 and 0xB0 for IRQ 3.
  const auto unmasked = static_cast<std::uint8_t>(0xB8 & ~p.irq_bit);
  // Draining comes first, with interrupts still on. From cli to sti the vector is hooked before
  // the UART may raise interrupts and before the PIC lets them through, so none reaches the
  // previous handler. MCR gains OUT2 (0x03 becomes 0x0B), which on a PC connects the UART to its
  // interrupt line.
  EXPECT_EQ(bus.calls(), (Calls{
                             RecordingPlatform::in(reg(p, UART_LSR), 0x61),
                             RecordingPlatform::in(reg(p, UART_RX), 0x55),
                             RecordingPlatform::in(reg(p, UART_LSR), 0x61),
                             RecordingPlatform::in(reg(p, UART_RX), 0x55),
                             RecordingPlatform::in(reg(p, UART_LSR), 0x60),
                             RecordingPlatform::cli(),
                             RecordingPlatform::get_vector_call(p.vector, previous_handler),
                             RecordingPlatform::set_vector_call(p.vector, isr),
                             RecordingPlatform::out(reg(p, UART_IER), UART_IER_RDI),
                             RecordingPlatform::in(reg(p, UART_LCR), 0x9B),
                             RecordingPlatform::out(reg(p, UART_LCR), 0x1B),
                             RecordingPlatform::in(reg(p, UART_MCR), 0x03),
                             RecordingPlatform::out(reg(p, UART_MCR), 0x0B),
                             RecordingPlatform::in(PIC_IMR, 0xB8),
                             RecordingPlatform::out(PIC_IMR, unmasked),
                             RecordingPlatform::sti(),
                         }));
  EXPECT_TRUE(sio.ring.is_open);
  EXPECT_EQ(sio.ring.port, p.port);
  // The mask as it was before the port's bit was cleared; sio_close takes the old state of that
  // bit from here.
  EXPECT_EQ(sio.ring.saved_imr, 0xB8);
  EXPECT_EQ(sio.ring.saved_vector, previous_handler);
}

TEST_P(SerialRegistersPerPort, CloseRestoresVectorIerMcrAndOnlyItsOwnImrBit) {
  const PortCase& p = GetParam();
  bus.preset_vector(p.vector, previous_handler);
  // 0xB8 has both 0x10 and 0x08 set, so whichever port is tested, its IRQ was masked before open
  // and must be masked again by close.
  bus.set_port_value(PIC_IMR, 0xB8);
  ASSERT_EQ(sio_open(sio, p.port), SioResult::ok);
  bus.clear_calls();
  bus.set_port_value(reg(p, UART_MCR), 0x1B);  // DTR, RTS, OUT2 and loop-back
  bus.set_port_value(PIC_IMR, 0x00);           // someone unmasked everything meanwhile

  EXPECT_EQ(sio_close(sio), SioResult::ok);

  // Of MCR 0x1B only OUT2 survives. The interrupt mask is not written back whole: the current 0x00
  // gains just the port's bit, so changes made to other IRQs while the port was open are kept.
  EXPECT_EQ(bus.calls(), (Calls{
                             RecordingPlatform::set_vector_call(p.vector, previous_handler),
                             RecordingPlatform::out(reg(p, UART_IER), 0),
                             RecordingPlatform::in(reg(p, UART_MCR), 0x1B),
                             RecordingPlatform::out(reg(p, UART_MCR), UART_MCR_OUT2),
                             RecordingPlatform::in(PIC_IMR, 0x00),
                             RecordingPlatform::out(PIC_IMR, p.irq_bit),
                         }));
  EXPECT_FALSE(sio.ring.is_open);
  EXPECT_EQ(bus.vector(p.vector), previous_handler);
}

TEST_F(SerialRegisters, CloseLeavesTheIrqUnmaskedWhenItWasUnmaskedBeforeOpen) {
  bus.set_port_value(PIC_IMR, 0xA8);  // IRQ 4 already enabled
  ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  bus.clear_calls();
  // Bit 6 changed while the port was open and bit 4 is still clear. Close has no saved mask bit to
  // put back, so 0xE8 must come out unchanged.
  bus.set_port_value(PIC_IMR, 0xE8);

  ASSERT_EQ(sio_close(sio), SioResult::ok);

  EXPECT_EQ(bus.port_calls().back(), RecordingPlatform::out(PIC_IMR, 0xE8));
}

// With divisor and format codes all zero the line keeps its present settings, yet the port's
// time-out and handshake are still stored.
TEST_F(SerialRegisters, AllZeroLineCodesTouchNoRegister) {
  EXPECT_EQ(sio_configure(sio, 0x20, 2, 0, 0, 0, 0), SioResult::ok);
  EXPECT_TRUE(bus.calls().empty());
  EXPECT_EQ(sio.slots[2].timeout, 181);
  EXPECT_EQ(sio.slots[2].handshake_mask, UART_MSR_DSR);
}

// The last three arguments are summed: 2 + 4 + 0x08 = 0x0E. LCR starts at zero so that nothing but
// the codes can contribute.
TEST_F(SerialRegisters, LineCodesAreAddedIntoLcr) {
  bus.set_port_value(0x3FB, 0x00);
  ASSERT_EQ(sio_configure(sio, 0, 1, 6, 2, 4, 0x08), SioResult::ok);
  EXPECT_EQ(bus.port_calls().back(), RecordingPlatform::out(0x3FB, 0x0E));  // 7O2
}

// The handshake code is matched as a whole value, not bit by bit: 0x30 and 0xFF contain the CTS
// and DSR bits but select no handshake.
TEST_F(SerialRegisters, HandshakeIsCtsOrDsrOrNothing) {
  const struct {
    std::uint8_t given;
    std::uint8_t mask;
  } cases[] = {{0x10, 0x10}, {0x20, 0x20}, {0x30, 0}, {0x01, 0}, {0x00, 0}, {0xFF, 0}};
  for (const auto& c : cases) {
    // A leftover that matches no expected mask, so a call that failed to store one would show.
    sio.slots[1].handshake_mask = 0x77;
    ASSERT_EQ(sio_configure(sio, c.given, 1, 0, 0, 0, 0), SioResult::ok);
    EXPECT_EQ(sio.slots[1].handshake_mask, c.mask) << "handshake " << int{c.given};
  }
}

// Milliseconds are divided by 55 and truncated, so 5000 gives 90 and anything from 0 to 54 gives
// 0. Negative values are stored undivided.
TEST_F(SerialRegisters, SetTimeoutConvertsMillisecondsToTicks) {
  const struct {
    std::int32_t ms;
    std::int32_t ticks;
  } cases[] = {{5000, 90},
               {54, 0},
               {55, 1},
               {110, 2},
               {0, 0},
               {-1, -1},
               {-5000, -5000},
               {INT32_MAX, INT32_MAX / 55},
               {INT32_MIN, INT32_MIN}};
  for (const auto& c : cases) {
    ASSERT_EQ(sio_set_timeout(sio, 3, c.ms), SioResult::ok);
    EXPECT_EQ(sio.slots[3].timeout, c.ticks) << c.ms << " ms";
  }
  EXPECT_TRUE(bus.calls().empty());
}

// A day has 1,573,040 ticks, the last being 0x1800AF. When now is below start, one day is added:
// 10 - 1,573,000 + 1,573,040 = 50. Even a step back from 10 to 5 counts as nearly a whole day.
TEST(SerialElapsedTicks, CorrectsForMidnight) {
  const struct {
    std::uint32_t start, now;
    std::int32_t elapsed;
  } cases[] = {
      {100, 150, 50},      {5, 5, 0},          {0x1800AF, 0, 1},
      {1'573'000, 10, 50}, {10, 5, 1'573'035}, {0, 0x1800AF, 1'573'039},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sio_elapsed_ticks(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
  }
}

// The slots are indexed directly by port number, so an unchecked -1 or 100 would reach outside
// them. Open answers cannot_open where the other calls answer bad_port.
TEST_F(SerialRegisters, BadPortNumbersChangeNothingAndTouchNoPort) {
  const std::int16_t bad_ports[] = {0, 5, -1, 100, SHRT_MIN, SHRT_MAX};
  const std::uint8_t data[] = {0x1B};
  const SerialDriver before = sio;
  for (std::int16_t port : bad_ports) {
    EXPECT_EQ(sio_configure(sio, 0x10, port, 12, 3, 0, 0x18), SioResult::bad_port) << port;
    EXPECT_EQ(sio_set_timeout(sio, port, 5000), SioResult::bad_port) << port;
    EXPECT_EQ(sio_open(sio, port), SioResult::cannot_open) << port;
    EXPECT_EQ(sio_write(sio, port, data, 1), SioResult::bad_port) << port;
    // Returns no result to check; the empty call list below covers it.
    sio_discard_byte(sio, port);
  }
  EXPECT_TRUE(bus.calls().empty());
  // Slot 0 is compared too, as that is where a port number of 0 would land.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(sio.slots[i].timeout, before.slots[i].timeout);
    EXPECT_EQ(sio.slots[i].handshake_mask, before.slots[i].handshake_mask);
  }
  EXPECT_FALSE(sio.ring.is_open);
}

TEST_F(SerialRegisters, OpenWhileOpenAndCloseWhileClosedTouchNothing) {
  ASSERT_EQ(sio_close(sio), SioResult::not_open);
  ASSERT_EQ(sio_open(sio, 2), SioResult::ok);
  bus.clear_calls();
  EXPECT_EQ(sio_open(sio, 1), SioResult::cannot_open);
  EXPECT_EQ(sio_open(sio, 2), SioResult::cannot_open);
  EXPECT_TRUE(bus.calls().empty());
  // The refused opens must not replace the port, since the hooks in place are those of port 2.
  EXPECT_EQ(sio.ring.port, 2);
}

// 0xFF keeps the data-ready bit set for good, so a drain that waited only for that bit to clear
// would not return. The limit of 200 calls is loose: it checks that the drain is bounded, not its
// exact count.
TEST_F(SerialRegisters, OpenStopsDrainingAPortThatAlwaysReportsData) {
  bus.set_port_value(0x3FD, 0xFF);  // what an empty bus answers
  ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  EXPECT_LT(bus.calls().size(), 200u);
}

// Bit 0 alone decides, whatever the transmitter bits say. The port is not opened here, as
// discarding needs no open port.
TEST_F(SerialRegisters, DiscardByteReadsRbrOnlyWhenDataIsReady) {
  const struct {
    std::uint8_t lsr;
    bool reads_rbr;
  } cases[] = {{0x61, true}, {0x60, false}, {0x01, true}, {0x00, false}};
  for (const auto& c : cases) {
    bus.clear_calls();
    bus.set_port_value(0x2FD, c.lsr);
    sio_discard_byte(sio, 2);
    Calls expected{RecordingPlatform::in(0x2FD, c.lsr)};
    if (c.reads_rbr) expected.push_back(RecordingPlatform::in(0x2F8, 0));
    EXPECT_EQ(bus.calls(), expected) << "LSR " << int{c.lsr};
  }
}

// The cases that take a byte have bit 2 of IIR set and bit 1 clear; the other bits don't matter.
// The end-of-interrupt command goes out for every cause, because without it the PIC would hold
// back further interrupts of that line.
TEST_F(SerialRegisters, InterruptHandlerTakesOneByteOnlyForReceivedData) {
  const struct {
    std::uint8_t iir;
    bool takes_byte;
  } cases[] = {
      {0x04, true},   // received data
      {0xC4, true},   // the same with a 16550's FIFO bits
      {0x0C, true},   // 16550 character time-out: data waiting
      {0x01, false},  // nothing pending
      {0x06, false},  // line status
      {0x02, false},  // THR empty
      {0x00, false},  // modem status
  };
  ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  bus.set_port_value(0x3F8, 0x42);
  for (const auto& c : cases) {
    bus.clear_calls();
    bus.set_port_value(0x3FA, c.iir);
    // The head moves on as cases take bytes, so each case is compared with its own starting point.
    const std::int16_t head_before = sio.ring.head;

    sio_receive_isr(&sio);

    Calls expected{RecordingPlatform::cli(), RecordingPlatform::in(0x3FA, c.iir)};
    if (c.takes_byte) expected.push_back(RecordingPlatform::in(0x3F8, 0x42));
    expected.push_back(RecordingPlatform::out(PIC_COMMAND, PIC_EOI));
    expected.push_back(RecordingPlatform::sti());
    EXPECT_EQ(bus.calls(), expected) << "IIR " << int{c.iir};
    EXPECT_EQ(sio.ring.head, head_before + (c.takes_byte ? 1 : 0));
  }
}

// From the last slot the head goes to 0, still short of the tail at 1. The next byte brings it to
// 1, equal to the tail, and sets the flag; the head advances all the same.
TEST_F(SerialRegisters, InterruptHandlerWrapsHeadAndFlagsOverflowWhenItMeetsTail) {
  ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  bus.set_port_value(0x3FA, UART_IIR_RDI);
  sio.ring.head = kRingSize - 1;
  sio.ring.tail = 1;
  sio_receive_isr(&sio);
  EXPECT_EQ(sio.ring.head, 0);
  EXPECT_FALSE(sio.ring.overflow);
  sio_receive_isr(&sio);
  EXPECT_EQ(sio.ring.head, 1);
  EXPECT_TRUE(sio.ring.overflow);
}

TEST_F(SerialRegisters, WriteWaitsForHandshakeAndEmptyTransmitterAroundEachByte) {
  ASSERT_EQ(sio_configure(sio, 0x10, 1, 0, 0, 0, 0), SioResult::ok);
  bus.set_port_value(0x3FE, 0x30);  // CTS and DSR
  // These answers are used up in order before the settled 0x60. 0x20 means the holding register is
  // free and 0x40 that the shift register is empty too: the first byte goes out at the first 0x20,
  // but the write waits on until 0x60.
  bus.queue_port_values(0x3FD, {0x00, 0x20, 0x20, 0x60});
  bus.set_port_value(0x3FD, 0x60);
  bus.set_ticks(7);
  const std::uint8_t data[] = {0x1B, 0x41};

  EXPECT_EQ(sio_write(sio, 1, data, 2), SioResult::ok);

  // With the line ready, each of the three waits passes at its first check. No new starting tick
  // is read for the second byte.
  const Calls per_second_byte{
      RecordingPlatform::in(0x3FE, 0x30),  RecordingPlatform::ticks_call(7),
      RecordingPlatform::in(0x3FD, 0x60),  RecordingPlatform::ticks_call(7),
      RecordingPlatform::out(0x3F8, 0x41), RecordingPlatform::in(0x3FD, 0x60),
      RecordingPlatform::ticks_call(7),
  };
  Calls expected{
      RecordingPlatform::ticks_call(7),   RecordingPlatform::in(0x3FE, 0x30),
      RecordingPlatform::ticks_call(7),   RecordingPlatform::in(0x3FD, 0x00),
      RecordingPlatform::ticks_call(7),   RecordingPlatform::in(0x3FD, 0x20),
      RecordingPlatform::ticks_call(7),   RecordingPlatform::out(0x3F8, 0x1B),
      RecordingPlatform::in(0x3FD, 0x20), RecordingPlatform::ticks_call(7),
      RecordingPlatform::in(0x3FD, 0x60), RecordingPlatform::ticks_call(7),
  };
  expected.insert(expected.end(), per_second_byte.begin(), per_second_byte.end());
  EXPECT_EQ(bus.calls(), expected);
}

TEST_F(SerialRegisters, WriteWithoutHandshakeDoesNotReadMsr) {
  ASSERT_EQ(sio_configure(sio, 0, 1, 0, 0, 0, 0), SioResult::ok);
  bus.set_port_value(0x3FD, 0x60);
  const std::uint8_t data[] = {1, 2, 3};
  ASSERT_EQ(sio_write(sio, 1, data, 3), SioResult::ok);
  // 0x3FE is the modem status register of port 1. With no handshake chosen, its lines cannot hold
  // up a write.
  for (const Call& call : bus.port_calls()) EXPECT_NE(call.address, 0x3FE) << call;
}

TEST_F(SerialRegisters, WriteGivesUpAfterItsTimeoutWithNothingSent) {
  ASSERT_EQ(sio_configure(sio, 0x10, 1, 0, 0, 0, 0), SioResult::ok);
  ASSERT_EQ(sio_set_timeout(sio, 1, 110), SioResult::ok);  // 2 ticks
  bus.set_port_value(0x3FE, 0x20);                         // DSR only: CTS low
  bus.set_ticks(1'573'038, 1);                             // across midnight
  const std::uint8_t data[] = {0x1B};

  EXPECT_EQ(sio_write(sio, 1, data, 1), SioResult::timeout);

  // The limit has to be exceeded, not just reached: the checks see 1, 2 and 3 elapsed ticks, and
  // only 3 is more than 2. The step from 1,573,039 to 0 counts as one tick.
  EXPECT_EQ(bus.calls(), (Calls{
                             RecordingPlatform::ticks_call(1'573'038),
                             RecordingPlatform::in(0x3FE, 0x20),
                             RecordingPlatform::ticks_call(1'573'039),
                             RecordingPlatform::in(0x3FE, 0x20),
                             RecordingPlatform::ticks_call(0),
                             RecordingPlatform::in(0x3FE, 0x20),
                             RecordingPlatform::ticks_call(1),
                         }));
}

// The start is tick 500 and the first check sees 501, so 1 elapsed tick exceeds 0. The expiry wins
// over the ready status read in that same check, and no byte is sent.
TEST_F(SerialRegisters, WriteTimesOutEvenWhenTheTransmitterEmptiesInTheExpiringCheck) {
  ASSERT_EQ(sio_configure(sio, 0, 1, 0, 0, 0, 0), SioResult::ok);
  ASSERT_EQ(sio_set_timeout(sio, 1, 54), SioResult::ok);  // 0 ticks: the next tick expires
  bus.set_port_value(0x3FD, 0x60);
  bus.set_ticks(500, 1);
  const std::uint8_t data[] = {0x1B};

  EXPECT_EQ(sio_write(sio, 1, data, 1), SioResult::timeout);

  for (const Call& call : bus.calls()) EXPECT_NE(call.kind, RecordingPlatform::CallKind::out8);
}

TEST_F(SerialRegisters, WriteOfNothingOrANegativeLengthSucceedsWithoutTouchingTheUart) {
  EXPECT_EQ(sio_write(sio, 1, nullptr, 0), SioResult::ok);
  EXPECT_EQ(sio_write(sio, 1, nullptr, -5), SioResult::ok);
  // Only port accesses are ruled out; reading the tick counter would be allowed.
  EXPECT_TRUE(bus.port_calls().empty());
}

// A negative read time-out stands for 86,000,000 ticks, longer than the tick counter's
// day; the ticks are summed from check to check, so even that wait ends.
TEST_F(SerialRegisters, AReadWithoutItsOwnLimitEndsAfter86MillionTicks) {
  ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  ASSERT_EQ(sio_set_timeout(sio, 1, -1), SioResult::ok);
  bus.set_ticks(0, 1'000'000);  // a million ticks between checks, wrapping at midnight
  bus.clear_calls();
  std::uint8_t dest[1] = {};
  std::uint16_t got = 99;

  EXPECT_EQ(sio_read(sio, dest, 1, &got), SioResult::timeout);

  EXPECT_EQ(got, 0);
  // After 86 checks the sum is exactly 86,000,000, which does not yet exceed the limit; the 87th
  // check does.
  EXPECT_EQ(bus.calls().size(), 1u + 87u);  // the start, then checks until past 86 million
}

// The count is preset to 99 so that the zero must come from the call, even when the read fails.
TEST_F(SerialRegisters, ReadResultsWithoutWaiting) {
  std::uint8_t dest[4] = {};
  std::uint16_t got = 99;
  EXPECT_EQ(sio_read(sio, dest, 1, &got), SioResult::not_open);
  EXPECT_EQ(got, 0);

  ASSERT_EQ(sio_open(sio, 1), SioResult::ok);
  bus.clear_calls();
  got = 99;
  // A negative length gives the same result as an overrun ring, although the overflow flag is not
  // set here.
  EXPECT_EQ(sio_read(sio, dest, -1, &got), SioResult::overflow);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(sio_read(sio, dest, 0, &got), SioResult::ok);
  EXPECT_EQ(got, 0);
  // Set by hand in place of the interrupt handler. The flag is reported even by a read of zero
  // bytes, which succeeded just before.
  sio.ring.overflow = 1;
  EXPECT_EQ(sio_read(sio, dest, 0, &got), SioResult::overflow);
  EXPECT_TRUE(bus.calls().empty());
}

}  // namespace
}  // namespace fpdrv
