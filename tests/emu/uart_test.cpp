// The 8250/16450 model, driven directly through its registers.
#include "emu/uart.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/uart_registers.h"

namespace fpdrv::emu {
namespace {

using namespace uart_reg;

constexpr Nanos kFrame8E1 = 1'145'833;  // 11 bits at 9600 bit/s

struct Sent {
  std::uint8_t byte;
  LineFormat format;
  Nanos at;
};

// Captures what the UART puts on its line.
class CapturingLine final : public UartLine {
 public:
  explicit CapturingLine(VirtualClock& clock) : clock_(clock) {}
  void on_uart_transmit(std::uint8_t byte, const LineFormat& format) override {
    sent.push_back({byte, format, clock_.now()});
  }
  void on_uart_modem_control(bool d, bool r) override {
    dtr = d;
    rts = r;
    ++modem_changes;
  }
  void on_uart_destroyed() override {}

  std::vector<Sent> sent;
  bool dtr = false;
  bool rts = false;
  int modem_changes = 0;

 private:
  VirtualClock& clock_;
};

class UartModel : public ::testing::Test {
 protected:
  UartModel() {
    uart.connect_line(&line);
    uart.set_irq_listener([this](bool level) { irq_changes.push_back(level); });
    // 9600 8E1, as the printer link sets it.
    uart.write(UART_LCR, UART_LCR_DLAB);
    uart.write(UART_DLL, 12);
    uart.write(UART_DLM, 0);
    uart.write(UART_LCR, 0x1B);
  }
  std::uint8_t read(std::uint16_t offset) { return uart.read(offset).value; }

  VirtualClock clock;
  CapturingLine line{clock};
  Uart uart{clock};
  std::vector<bool> irq_changes;
};

TEST_F(UartModel, DivisorLatchIsReachedOnlyWithDlab) {
  EXPECT_EQ(uart.divisor(), 12);
  uart.write(UART_LCR, 0x1B | UART_LCR_DLAB);
  uart.write(UART_DLL, 0x80);
  uart.write(UART_DLM, 0x01);
  EXPECT_EQ(read(UART_DLL), 0x80);
  EXPECT_EQ(read(UART_DLM), 0x01);
  EXPECT_EQ(uart.divisor(), 0x180);
  uart.write(UART_LCR, 0x1B);
  EXPECT_EQ(read(UART_IER), 0);  // IER, not DLM
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(read(UART_LSR), UART_LSR_THRE | UART_LSR_TEMT);  // DLL write sent nothing
}

TEST_F(UartModel, LineFormatFromLcrAndDivisor) {
  const struct {
    std::uint8_t lcr;
    std::uint16_t divisor;
    LineFormat format;
    Nanos frame;
  } cases[] = {
      {0x1B, 12, {9600, 8, Parity::even, 1}, kFrame8E1},
      {0x03, 12, {9600, 8, Parity::none, 1}, 1'041'666},
      {0x0E, 1, {115200, 7, Parity::odd, 2}, 95'486},
      {0x38, 96, {1200, 5, Parity::space, 1}, 6'666'666},
      {0x2A, 6, {19200, 7, Parity::mark, 1}, 520'833},
  };
  for (const auto& c : cases) {
    uart.write(UART_LCR, UART_LCR_DLAB);
    uart.write(UART_DLL, static_cast<std::uint8_t>(c.divisor & 0xFF));
    uart.write(UART_DLM, static_cast<std::uint8_t>(c.divisor >> 8));
    uart.write(UART_LCR, c.lcr);
    EXPECT_EQ(uart.line_format(), c.format) << "LCR " << int{c.lcr};
    EXPECT_EQ(uart.frame_time(), c.frame) << "LCR " << int{c.lcr};
  }
}

// A frame carries only its data bits: the bits of THR above them never reach the wire,
// nor RBR through loop-back.
TEST_F(UartModel, AFrameCarriesOnlyItsDataBits) {
  const struct {
    std::uint8_t lcr;
    std::uint8_t written, on_wire;
  } cases[] = {
      {0x03, 0xC1, 0xC1},  // 8 data bits
      {0x1A, 0xC1, 0x41},  // 7
      {0x01, 0xFF, 0x3F},  // 6
      {0x00, 0xFF, 0x1F},  // 5
  };
  for (const auto& c : cases) {
    uart.write(UART_LCR, c.lcr);
    uart.write(UART_MCR, 0);
    uart.write(UART_TX, c.written);
    clock.advance_by(uart.frame_time());
    ASSERT_FALSE(line.sent.empty());
    EXPECT_EQ(line.sent.back().byte, c.on_wire) << "LCR " << int{c.lcr};

    uart.write(UART_MCR, UART_MCR_LOOP);
    uart.write(UART_TX, c.written);
    clock.advance_by(uart.frame_time());
    EXPECT_EQ(read(UART_RX), c.on_wire) << "LCR " << int{c.lcr} << " loop-back";
  }
}

TEST_F(UartModel, ThreComesUpWhenThrMovesToTheShiftRegisterAndTemtAFrameLater) {
  uart.write(UART_TX, 0x41);
  EXPECT_EQ(read(UART_LSR), UART_LSR_THRE);  // moved on at once: THR free, shifting
  uart.write(UART_TX, 0x42);
  EXPECT_EQ(read(UART_LSR), 0);  // both full

  clock.advance_to(kFrame8E1 - 1);
  EXPECT_TRUE(line.sent.empty());
  clock.advance_to(kFrame8E1);
  ASSERT_EQ(line.sent.size(), 1u);
  EXPECT_EQ(line.sent[0].byte, 0x41);
  EXPECT_EQ(line.sent[0].format, (LineFormat{9600, 8, Parity::even, 1}));
  EXPECT_EQ(read(UART_LSR), UART_LSR_THRE);  // the second byte follows back to back

  clock.advance_to(2 * kFrame8E1);
  ASSERT_EQ(line.sent.size(), 2u);
  EXPECT_EQ(line.sent[1].at, 2 * kFrame8E1);
  EXPECT_EQ(read(UART_LSR), UART_LSR_THRE | UART_LSR_TEMT);
}

TEST_F(UartModel, AByteArrivingOverAnUnreadOneOverrunsIt) {
  uart.on_line_byte(0x01);
  uart.on_line_byte(0x02);
  EXPECT_EQ(read(UART_LSR) & (UART_LSR_DR | UART_LSR_OE), UART_LSR_DR | UART_LSR_OE);
  EXPECT_EQ(read(UART_LSR) & UART_LSR_OE, 0);  // reading LSR cleared it
  EXPECT_EQ(read(UART_RX), 0x02);
  EXPECT_EQ(read(UART_LSR) & UART_LSR_DR, 0);
}

TEST_F(UartModel, FramingErrorSetsFeAndDeliversNoData) {
  uart.write(UART_IER, UART_IER_RLSI | UART_IER_RDI);
  uart.on_line_framing_error();
  EXPECT_EQ(uart.peek(UART_LSR) & (UART_LSR_FE | UART_LSR_DR), UART_LSR_FE);
  EXPECT_EQ(read(UART_IIR), UART_IIR_RLSI);
  const RegisterRead lsr = uart.read(UART_LSR);
  EXPECT_TRUE(lsr.side_effect);
  EXPECT_EQ(read(UART_LSR) & UART_LSR_FE, 0);
  EXPECT_EQ(read(UART_IIR), UART_IIR_NO_INT);
}

// IIR shows the highest-priority pending cause: line status, received data, THR empty,
// modem status; 1 when none is pending.
TEST_F(UartModel, IirCausePriorities) {
  struct Causes {
    bool line_status, data, thr_empty, modem;
  };
  const struct {
    Causes causes;
    std::uint8_t iir;
  } cases[] = {
      {{false, false, false, false}, UART_IIR_NO_INT}, {{true, true, true, true}, UART_IIR_RLSI},
      {{false, true, true, true}, UART_IIR_RDI},       {{false, false, true, true}, UART_IIR_THRI},
      {{false, false, false, true}, UART_IIR_MSI},     {{true, false, false, false}, UART_IIR_RLSI},
      {{false, true, false, true}, UART_IIR_RDI},
  };
  for (const auto& c : cases) {
    VirtualClock local_clock;
    Uart u(local_clock);
    if (c.causes.line_status) u.on_line_framing_error();
    if (c.causes.data) u.on_line_byte(0x55);
    if (c.causes.modem) u.on_line_modem_inputs(true, false);
    u.write(UART_IER, static_cast<std::uint8_t>(UART_IER_RDI | UART_IER_RLSI | UART_IER_MSI |
                                                (c.causes.thr_empty ? UART_IER_THRI : 0)));
    EXPECT_EQ(u.read(UART_IIR).value, c.iir)
        << c.causes.line_status << c.causes.data << c.causes.thr_empty << c.causes.modem;
  }
}

TEST_F(UartModel, ReadingIirClearsThrEmptyOnlyWhenItIsShown) {
  uart.on_line_byte(0x33);
  uart.write(UART_IER, UART_IER_RDI | UART_IER_THRI);  // THR is empty: THR-empty pending
  EXPECT_EQ(read(UART_IIR), UART_IIR_RDI);
  EXPECT_EQ(read(UART_IIR), UART_IIR_RDI);  // still hidden behind received data
  read(UART_RX);
  EXPECT_EQ(read(UART_IIR), UART_IIR_THRI);
  EXPECT_EQ(read(UART_IIR), UART_IIR_NO_INT);  // shown once, then cleared

  uart.write(UART_TX, 0x01);  // THR moves on at once: THR empty again
  EXPECT_EQ(read(UART_IIR), UART_IIR_THRI);
}

TEST_F(UartModel, ModemStatusFollowsTheLineWithDeltaBits) {
  uart.on_line_modem_inputs(true, false);
  EXPECT_EQ(read(UART_MSR), UART_MSR_CTS | UART_MSR_DCTS);
  EXPECT_EQ(read(UART_MSR), UART_MSR_CTS);
  uart.on_line_modem_inputs(true, true);
  EXPECT_EQ(read(UART_MSR), UART_MSR_CTS | UART_MSR_DSR | UART_MSR_DDSR);
  uart.on_line_modem_inputs(false, true);
  EXPECT_EQ(read(UART_MSR), UART_MSR_DSR | UART_MSR_DCTS);
  EXPECT_FALSE(uart.read(UART_MSR).side_effect);
}

TEST_F(UartModel, Out2GatesTheIrqLine) {
  uart.write(UART_IER, UART_IER_RDI);
  uart.on_line_byte(0x10);
  EXPECT_FALSE(uart.irq_line());  // cause pending, but OUT2 is off
  uart.write(UART_MCR, UART_MCR_OUT2);
  EXPECT_TRUE(uart.irq_line());
  read(UART_RX);
  EXPECT_FALSE(uart.irq_line());
  EXPECT_EQ(irq_changes, (std::vector<bool>{true, false}));
}

TEST_F(UartModel, DtrAndRtsReachTheLine) {
  uart.write(UART_MCR, UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2);
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.rts);
  uart.write(UART_MCR, UART_MCR_OUT2 | UART_MCR_RTS);
  EXPECT_FALSE(line.dtr);
  uart.write(UART_MCR, UART_MCR_RTS);  // OUT2 alone is not a line signal
  EXPECT_EQ(line.modem_changes, 2);
}

TEST_F(UartModel, LoopBackSendsToItselfAndMirrorsModemControl) {
  uart.on_line_modem_inputs(true, true);
  read(UART_MSR);
  uart.write(UART_IER, UART_IER_RDI);
  uart.write(UART_MCR, UART_MCR_LOOP | UART_MCR_OUT2 | UART_MCR_RTS | UART_MCR_OUT1);
  // MSR now shows RTS as CTS, DTR as DSR, OUT1 as RI, OUT2 as DCD.
  EXPECT_EQ(read(UART_MSR) & UART_MSR_LINES, UART_MSR_CTS | UART_MSR_RI | UART_MSR_DCD);
  EXPECT_FALSE(line.rts);  // outputs are inactive on the line

  uart.write(UART_TX, 0x5A);
  uart.on_line_byte(0x99);  // the receiver is cut off from the line
  clock.advance_by(kFrame8E1);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(read(UART_LSR) & UART_LSR_DR, UART_LSR_DR);
  EXPECT_FALSE(uart.irq_line());  // the IRQ output is inactive too
  EXPECT_EQ(read(UART_RX), 0x5A);

  uart.write(UART_MCR, UART_MCR_RTS);  // OUT1 dropped: trailing edge of RI
  EXPECT_EQ(read(UART_MSR) & UART_MSR_DELTAS, UART_MSR_TERI | UART_MSR_DDCD | UART_MSR_DDSR);
}

TEST_F(UartModel, ScratchRegisterHoldsAByteAndEmptyOffsetsReadFF) {
  uart.write(UART_SCR, 0xA5);
  EXPECT_EQ(read(UART_SCR), 0xA5);
  EXPECT_EQ(read(8), 0xFF);
}

}  // namespace
}  // namespace fpdrv::emu
