// A UART joined to a pseudo-terminal, and a peer port on one: the device follows the
// driver's line set-up, bytes cross at the line's pace both ways, modem inputs read as
// asserted, and a device that goes away leaves a silent line.
#include "line/device_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/emulated_pc.h"
#include "line/device.h"
#include "line/device_port.h"
#include "line/paced_receiver.h"
#include "line/pseudo_terminal.h"
#include "line/real_time_pacer.h"
#include "platform/pc_ports.h"
#include "platform/uart_registers.h"

namespace fpdrv::line {
namespace {

using namespace uart_reg;

constexpr std::uint16_t kCom1 = pc::kComPorts[1].base;

// The PC on COM1 joined to the device side of a pseudo-terminal held by the test.
struct UartOnTerminal {
  UartOnTerminal()
      : terminal(std::make_unique<PseudoTerminal>()),
        device(open_device(terminal->device_path())),
        pacer(pc.clock()),
        line(pacer, *device) {
    line.attach_uart(pc.uart(1));
    line.set_lost_listener([this](const std::string& reason) { lost.push_back(reason); });
  }
  // Lets time pass (in real time), reading RBR whenever it holds a byte.
  std::vector<std::uint8_t> receive_for(emu::Nanos duration) {
    std::vector<std::uint8_t> got;
    const emu::Nanos until = pc.now() + duration;
    while (pc.now() < until) {
      pc.advance(emu::kMillisecond / 4);
      if (pc.in8(kCom1 + UART_LSR) & UART_LSR_DR) got.push_back(pc.in8(kCom1 + UART_RX));
    }
    return got;
  }
  std::string read_terminal(emu::Nanos duration) {
    std::string got;
    const emu::Nanos until = pc.now() + duration;
    std::uint8_t buffer[64];
    while (pc.now() < until) {
      pc.advance(emu::kMillisecond);
      const std::size_t n = terminal->read_available(buffer);
      got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
  }

  std::unique_ptr<PseudoTerminal> terminal;
  std::unique_ptr<Device> device;
  emu::EmulatedPc pc;
  RealTimePacer pacer;
  DeviceLine line;
  std::vector<std::string> lost;
};

TEST(DeviceLine, TheDeviceFollowsTheUartsLineSetUp) {
  UartOnTerminal rig;
  // 2400 bit/s (divisor 48), 7 data bits, odd parity, 2 stop bits.
  rig.pc.out8(kCom1 + UART_LCR, UART_LCR_DLAB);
  rig.pc.out8(kCom1 + UART_DLL, 48);
  rig.pc.out8(kCom1 + UART_DLM, 0);
  rig.pc.out8(kCom1 + UART_LCR, UART_LCR_WLEN7 | UART_LCR_STOP | UART_LCR_PARITY);
  rig.pc.advance(2 * emu::kMillisecond);
  ASSERT_TRUE(rig.line.device_format().has_value());
  EXPECT_EQ(*rig.line.device_format(), (emu::LineFormat{2400, 7, emu::Parity::odd, 2}));
}

TEST(DeviceLine, BytesCrossBothWaysAtTheLinesPace) {
  UartOnTerminal rig;
  rig.pc.out8(kCom1 + UART_LCR, UART_LCR_WLEN8 | UART_LCR_PARITY | UART_LCR_EPAR);
  // A pseudo-terminal has no modem lines: CTS and DSR read as asserted.
  EXPECT_EQ(rig.pc.in8(kCom1 + UART_MSR) & (UART_MSR_CTS | UART_MSR_DSR),
            UART_MSR_CTS | UART_MSR_DSR);

  // Three bytes at once from the device reach RBR one by one, none overrun.
  const std::uint8_t burst[] = {0x06, 0x23, 0x1B};
  ASSERT_EQ(rig.terminal->read_available({}), 0U);
  rig.terminal->write(burst);
  const emu::Nanos start = rig.pc.now();
  const std::vector<std::uint8_t> got = rig.receive_for(20 * emu::kMillisecond);
  EXPECT_EQ(got, std::vector<std::uint8_t>(std::begin(burst), std::end(burst)));
  EXPECT_GE(rig.pc.now() - start, 3 * rig.pc.uart(1).frame_time());

  rig.pc.out8(kCom1 + UART_TX, 0x41);
  EXPECT_EQ(rig.read_terminal(10 * emu::kMillisecond), "A");
}

TEST(DeviceLine, ADeviceThatGoesAwayLeavesASilentLine) {
  UartOnTerminal rig;
  // The line's event monitor hears of it once too, with the reason (a pseudo-terminal has
  // no modem lines, so it hears of nothing else).
  struct Heard {
    std::vector<emu::LineEventKind> kinds;
    std::string reason;
  } heard;
  rig.line.set_event_monitor(
      [](void* context, const emu::LineEvent& event) {
        auto& h = *static_cast<Heard*>(context);
        h.kinds.push_back(event.kind);
        h.reason = std::string(event.reason);
      },
      &heard);
  rig.terminal.reset();  // the other end closes
  rig.receive_for(20 * emu::kMillisecond);
  ASSERT_EQ(rig.lost.size(), 1U);
  EXPECT_EQ(heard.kinds, std::vector<emu::LineEventKind>{emu::LineEventKind::device_lost});
  EXPECT_EQ(heard.reason, rig.lost[0]);
  EXPECT_TRUE(rig.device->lost());
  rig.pc.out8(kCom1 + UART_TX, 0x41);  // dropped, no crash
  EXPECT_TRUE(rig.receive_for(10 * emu::kMillisecond).empty());
  EXPECT_EQ(rig.lost.size(), 1U);
}

// A peer's bytes leave one a byte time: three take at least three byte times.
TEST(DevicePort, PacesThePeersBytesAtTheLinesRate) {
  PseudoTerminal terminal;
  auto device = open_device(terminal.device_path());
  emu::VirtualClock clock;
  RealTimePacer pacer(clock);
  DevicePort port(pacer, terminal);
  std::vector<emu::Nanos> sent_at;
  port.set_monitor([&](emu::LineDirection, std::uint8_t, emu::Nanos at) { sent_at.push_back(at); });
  for (std::uint8_t byte : {0x06, 0x00, 0x3A}) port.send(byte);
  while (port.bytes_pending() > 0) clock.advance_to(clock.now() + emu::kMillisecond);
  const emu::Nanos byte_time = emu::LineFormat{}.byte_time();
  ASSERT_EQ(sent_at.size(), 3U);
  EXPECT_EQ(sent_at[0], byte_time);
  EXPECT_EQ(sent_at[2] - sent_at[0], 2 * byte_time);
  std::uint8_t got[8]{};
  std::size_t n = 0;
  for (int i = 0; i < 100 && n < 3; ++i) {
    n += device->read_available(std::span(got + n, sizeof got - n));
    clock.advance_to(clock.now() + emu::kMillisecond);
  }
  EXPECT_EQ(n, 3U);
  EXPECT_EQ(got[2], 0x3A);
}

// A program writing into the pseudo-terminal as fast as it can (cat /dev/zero > link) is
// held back: what the line has not carried yet waits in the pseudo-terminal, not in the
// printer's memory, and its writes stop being taken. What it wrote still arrives, in
// order, at the line's pace, and reading goes on once there is room.
TEST(DevicePort, AWriterFasterThanTheLineIsHeldBack) {
  PseudoTerminal terminal;
  emu::VirtualClock clock;
  RealTimePacer pacer(clock);
  DevicePort port(pacer, terminal);
  const emu::LineFormat fast{115200, 8, emu::Parity::even, 1};
  port.set_format(fast);
  std::vector<std::uint8_t> delivered;
  port.set_monitor([&](emu::LineDirection direction, std::uint8_t byte, emu::Nanos) {
    if (direction == emu::LineDirection::to_peer) delivered.push_back(byte);
  });
  const int writer = ::open(terminal.device_path().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(writer, 0);

  // Writes while the clock runs until they are no longer taken, for at most 10 000 byte
  // times: far more than the line could carry in that time.
  std::size_t written = 0;
  std::uint8_t chunk[1024];
  bool held_back = false;
  const emu::Nanos until = 10'000 * fast.byte_time();
  while (!held_back && clock.now() < until) {
    for (std::size_t i = 0; i < sizeof chunk; ++i)
      chunk[i] = static_cast<std::uint8_t>(written + i);
    const ssize_t taken = ::write(writer, chunk, sizeof chunk);
    if (taken > 0) written += static_cast<std::size_t>(taken);
    held_back = taken < 0 && errno == EAGAIN;
    clock.advance_to(clock.now() + emu::kMillisecond);
  }
  EXPECT_TRUE(held_back) << written << " bytes taken in " << clock.now() << " ns";
  EXPECT_LT(written, 64U * 1024U);

  // Twice what is read ahead: reading must have gone on after it stopped.
  const std::size_t expected = 2 * PacedReceiver::kMaxWaiting;
  ASSERT_GT(written, expected);
  const emu::Nanos deadline = clock.now() + (expected + 1000) * fast.byte_time();
  while (delivered.size() < expected && clock.now() < deadline) {
    clock.advance_to(clock.now() + emu::kMillisecond);
  }
  ASSERT_GE(delivered.size(), expected);
  for (std::size_t i = 0; i < expected; ++i) {
    ASSERT_EQ(delivered[i], static_cast<std::uint8_t>(i)) << "byte " << i;
  }
  ::close(writer);
}

}  // namespace
}  // namespace fpdrv::line
