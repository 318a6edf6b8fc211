// Interrupt phases. A received byte is delivered at every virtual-time offset across
// sio_open, sio_read and sio_close, at several interrupt latencies, and each byte is
// delivered once or, where it belongs to no exchange, never; the receiver keeps working
// afterwards. Then the latency is raised until the receiver first overruns: below that
// every reply arrives whole, from there on the loss is a link failure, never a wrong
// reply.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/link/command_bytes.h"
#include "driver/link/transport.h"
#include "driver/serial/serial.h"
#include "emu/emulated_pc.h"
#include "emu/pic.h"
#include "emu/serial_line.h"
#include "machine/virtual_machine.h"
#include "platform/uart_registers.h"
#include "tests/support/scripted_peer.h"

namespace fpdrv {
namespace {

using namespace emu;
using Bytes = std::vector<std::uint8_t>;

constexpr Nanos kByteTime = 1'145'833;  // 11 bits at 9600 bit/s
constexpr Nanos kStep = 100;            // a tenth of a platform call
constexpr Nanos kMargin = 3 * kMicrosecond;
constexpr std::uint8_t kEarly = 0xA1;  // waiting in the ring before the operation
constexpr std::uint8_t kProbe = 0xB2;  // the byte swept across the operation
constexpr std::uint8_t kNext = 0xC3;   // sent after the operation: the receiver still works

// The serial driver on a PC whose COM1 is wired to a scripted peer, configured as the
// printer link does it, with a 200 ms read time-out.
struct Rig {
  explicit Rig(Nanos latency) {
    line.attach_uart(pc.uart(1));
    line.attach_peer(peer);
    line.set_monitor([this](LineDirection direction, std::uint8_t byte, Nanos at) {
      if (direction == LineDirection::from_peer && byte == kProbe) probe_at = at;
    });
    pc.set_interrupt_latency(latency);
    sio_configure(sio, 0x10, 1, 12, 3, 0, 0x18);
    sio_set_timeout(sio, 1, 200);
  }

  // One sio_read of up to count bytes.
  SioResult read(std::int16_t count, Bytes& into) {
    std::uint8_t dest[8] = {};
    std::uint16_t got = 0;
    const SioResult result = sio_read(sio, dest, count, &got);
    into.insert(into.end(), dest, dest + got);
    return result;
  }

  EmulatedPc pc;
  SerialLine line{pc.clock()};
  testing::ScriptedPeer peer{pc.clock(), line.peer_port()};
  SerialDriver sio{pc};
  Nanos probe_at = -1;
};

// What one run shows: the operation's span, what it delivered and answered, the ring's
// head just after it, and what was delivered afterwards.
struct PhaseRun {
  Nanos planned_start = 0;  // the probe's offset counts from here
  Nanos start = 0;
  Nanos end = 0;
  Bytes during;
  SioResult result = SioResult::ok;
  std::int16_t head_after = 0;
  Bytes after;
  Nanos probe_at = -1;  // when the probe completed on the line
};

// Where the probe is swept: across the operation, or around its end only (a read that
// lasts until its time-out). Each window is swept twice: as it is, where the probe meets
// the driver's polling, and moved earlier by the interrupt latency, where the probe's
// interrupt meets the driver.
enum class Window : std::uint8_t { across, around_end };

struct PhaseRow {
  const char* operation;
  Window window;
  void (*prepare)(Rig&);                   // the state the operation starts from
  SioResult (*operate)(Rig&, Bytes& got);  // the call under test
  void (*follow)(Rig&, Bytes& got);        // what comes next
  // Checks a run with the probe completed at probe_at; returns which side of the
  // operation's boundary the probe fell on, so that a sweep can show it saw both.
  bool (*check)(const PhaseRun&, Nanos probe_at, Nanos latency);
};

void open_port(Rig& rig) {
  ASSERT_EQ(sio_open(rig.sio, 1), SioResult::ok);
}

void open_with_early_byte(Rig& rig) {
  open_port(rig);
  rig.peer.send_now({kEarly});
  rig.pc.advance(2 * kByteTime);
}

// The next byte from the peer, and every byte read until the line has been quiet for
// the read time-out.
void read_on(Rig& rig, Bytes& got) {
  rig.peer.send_now({kNext});
  while (rig.read(1, got) == SioResult::ok) {
  }
}

// Opening: a byte complete before open starts is drained, one complete after open
// returns is received, one in between at most once (with no latency, never: the ring
// is reset as the last step).
const PhaseRow kOpen = {
    "sio_open",
    Window::across,
    [](Rig&) {},
    [](Rig& rig, Bytes&) { return sio_open(rig.sio, 1); },
    read_on,
    [](const PhaseRun& run, Nanos probe_at, Nanos latency) {
      EXPECT_EQ(run.result, SioResult::ok);
      const Bytes dropped = {kNext};
      const Bytes received = {kProbe, kNext};
      if (probe_at <= run.start || (probe_at <= run.end && latency == 0)) {
        EXPECT_EQ(run.after, dropped);
      } else if (probe_at > run.end) {
        EXPECT_EQ(run.after, received);
      } else {
        EXPECT_TRUE(run.after == dropped || run.after == received);
      }
      return probe_at <= run.end;
    },
};

// Reading one byte while one waits: the read takes the waiting byte only; the probe,
// wherever it falls, is taken once by the next read.
const PhaseRow kReadOne = {
    "sio_read of a waiting byte",
    Window::across,
    open_with_early_byte,
    [](Rig& rig, Bytes& got) { return rig.read(1, got); },
    read_on,
    [](const PhaseRun& run, Nanos probe_at, Nanos) {
      EXPECT_EQ(run.result, SioResult::ok);
      EXPECT_EQ(run.during, Bytes{kEarly});
      EXPECT_EQ(run.after, (Bytes{kProbe, kNext}));
      return probe_at < run.start;
    },
};

// A read of two bytes with one waiting that expires at the next tick edge, the probe
// arriving about then: it is delivered by this read or by the next, once.
const PhaseRow kReadExpiring = {
    "sio_read until its time-out",
    Window::around_end,
    [](Rig& rig) {
      open_with_early_byte(rig);
      sio_set_timeout(rig.sio, 1, 54);  // 0 ticks: the next tick edge ends the read
    },
    [](Rig& rig, Bytes& got) { return rig.read(2, got); },
    [](Rig& rig, Bytes& got) {
      sio_set_timeout(rig.sio, 1, 200);
      read_on(rig, got);
    },
    [](const PhaseRun& run, Nanos, Nanos) {
      Bytes all = run.during;
      all.insert(all.end(), run.after.begin(), run.after.end());
      EXPECT_EQ(all, (Bytes{kEarly, kProbe, kNext}));
      if (run.during.size() < 2) {
        EXPECT_EQ(run.result, SioResult::timeout);
      }
      return run.during.size() == 2;
    },
};

// Closing: the probe belongs to the closed exchange. The machine is put back whatever
// the handler did with it, and the next exchange receives its own bytes only.
const PhaseRow kClose = {
    "sio_close",
    Window::across,
    open_port,
    [](Rig& rig, Bytes&) { return sio_close(rig.sio); },
    [](Rig& rig, Bytes& got) {
      EXPECT_EQ(rig.pc.pic().imr(), Pic::kPcBiosMask);
      EXPECT_EQ(rig.pc.pic().isr(), 0);
      EXPECT_TRUE(rig.pc.interrupts_enabled());
      EXPECT_EQ(rig.pc.vector(0x0C), InterruptHandler{});
      EXPECT_EQ(rig.pc.uart(1).peek(uart_reg::UART_IER), 0);
      rig.pc.advance(2 * kByteTime);  // the probe has landed wherever it lands
      ASSERT_EQ(sio_open(rig.sio, 1), SioResult::ok);
      read_on(rig, got);
    },
    [](const PhaseRun& run, Nanos, Nanos) {
      EXPECT_EQ(run.result, SioResult::ok);
      EXPECT_EQ(run.after, Bytes{kNext});
      return run.head_after != 0;  // the handler took the probe before it was unhooked
    },
};

// One run, the probe completing at probe_offset from the operation's start (if given).
PhaseRun run_once(const PhaseRow& row, Nanos latency, std::optional<Nanos> probe_offset) {
  Rig rig(latency);
  row.prepare(rig);
  // The same quiet start for every run; the probe is on its way before it.
  constexpr Nanos kQuiet = 10 * kMillisecond;
  const Nanos start = rig.pc.now() + kQuiet;
  if (probe_offset) rig.peer.send_at(start + *probe_offset - kByteTime, {kProbe});
  rig.pc.advance(kQuiet);
  PhaseRun run;
  run.planned_start = start;
  run.start = rig.pc.now();  // later if the handler ran in the quiet time
  run.result = row.operate(rig, run.during);
  run.end = rig.pc.now();
  run.head_after = rig.sio.ring.head;
  row.follow(rig, run.after);
  run.probe_at = rig.probe_at;
  return run;
}

class PhaseSweep : public ::testing::TestWithParam<const PhaseRow*> {};

INSTANTIATE_TEST_SUITE_P(Operations, PhaseSweep,
                         ::testing::Values(&kOpen, &kReadOne, &kReadExpiring, &kClose),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param->operation; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST_P(PhaseSweep, AByteAtEveryOffsetIsDeliveredOnceOrBelongsToNoExchange) {
  const PhaseRow& row = *GetParam();
  const Nanos latencies[] = {0, kMicrosecond / 2, 100 * kMicrosecond,
                             kByteTime - 50 * kMicrosecond};
  for (Nanos latency : latencies) {
    // The operation's span without a probe (a run is the same up to the probe).
    const PhaseRun dry = run_once(row, latency, std::nullopt);
    const Nanos span = dry.end - dry.start;
    const Nanos from = row.window == Window::across ? 0 : span;
    int before = 0;
    int after = 0;
    for (int pass = 0; pass < (latency > 0 ? 2 : 1); ++pass) {
      const Nanos shift = pass * latency;
      for (Nanos offset = from - shift - kMargin; offset <= span - shift + kMargin;
           offset += kStep) {
        SCOPED_TRACE(::testing::Message() << row.operation << ", latency " << latency
                                          << " ns, probe at " << offset << " ns");
        const PhaseRun run = run_once(row, latency, offset);
        ASSERT_EQ(run.probe_at, run.planned_start + offset);
        (row.check(run, run.probe_at, latency) ? before : after)++;
        if (::testing::Test::HasFailure()) return;
      }
    }
    EXPECT_GT(before, 0) << row.operation << ", latency " << latency;
    EXPECT_GT(after, 0) << row.operation << ", latency " << latency;
  }
}

// The latency raised from nothing to three byte times, finely around one byte time,
// against the virtual printer: a clock read (ten reply bytes back to back) at each.
TEST(InterruptLatency, BelowTheFirstOverrunRepliesArriveWholeAboveItTheLinkFails) {
  const struct {
    Nanos from, to, step;
  } segments[] = {
      {0, kByteTime - 50 * kMicrosecond, 25 * kMicrosecond},
      {kByteTime - 50 * kMicrosecond, kByteTime + 20 * kMicrosecond, 250},
      {kByteTime + 20 * kMicrosecond, 3 * kByteTime, 50 * kMicrosecond},
  };
  const std::uint8_t command[] = {ESC, cmd::kClockRead};
  constexpr std::size_t kReplyLength = 10;

  Nanos first_overrun = -1;
  int whole = 0;
  int failed = 0;
  for (const auto& segment : segments) {
    for (Nanos latency = segment.from; latency < segment.to; latency += segment.step) {
      SCOPED_TRACE(::testing::Message() << "latency " << latency << " ns");
      machine::VirtualMachine machine;
      machine.driver.state.port_number = 1;
      machine.pc.set_interrupt_latency(latency);
      std::uint8_t reply[kReplyLength] = {};
      const CfResult result =
          fp_command(machine.driver, sizeof command, command, kReplyLength, reply);

      const bool overrun =
          (machine.pc.uart(1).peek(uart_reg::UART_LSR) & uart_reg::UART_LSR_OE) != 0;
      if (overrun && first_overrun < 0) first_overrun = latency;
      const Bytes sent = machine.sent_by_printer();  // the acknowledgement, then the reply
      ASSERT_EQ(sent.size(), 1 + kReplyLength);
      if (first_overrun < 0) {
        ASSERT_EQ(result, CFR_OK);
        EXPECT_EQ(Bytes(reply, reply + kReplyLength), Bytes(sent.begin() + 1, sent.end()));
        ++whole;
      } else {
        ASSERT_TRUE(overrun);
        ASSERT_EQ(result, CFR_FAILED);
        EXPECT_EQ(machine.driver.state.last_error, CFE_PRINTER_LINK);
        ++failed;
      }
      // Whatever happened, the port is released and the machine put back.
      EXPECT_EQ(machine.driver.serial.ring.is_open, 0);
      EXPECT_EQ(machine.pc.pic().isr(), 0);
      EXPECT_TRUE(machine.pc.interrupts_enabled());
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The handler takes a byte a few platform calls after its interrupt is taken, so the
  // receiver copes with a latency of almost a whole byte time.
  ASSERT_GE(first_overrun, 0);
  EXPECT_GT(first_overrun, kByteTime - 10 * kMicrosecond);
  EXPECT_LE(first_overrun, kByteTime);
  EXPECT_GT(whole, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace fpdrv
