// A virtual printer alone on a fake line: bytes in, bytes out, in virtual time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "printer/virtual_printer.h"
#include "tests/support/bytes.h"

namespace fpdrv::printer::testing {

struct SentByte {
  std::uint8_t byte;
  emu::Nanos at;  // when the printer queued it
};

// Records what the printer sends and the modem lines it drives.
class RecordingPort final : public emu::LinePort {
 public:
  explicit RecordingPort(emu::VirtualClock& clock) : clock_(clock) {}
  void send(std::uint8_t byte) override { sent.push_back({byte, clock_.now()}); }
  void set_cts(bool asserted) override { cts = asserted; }
  void set_dsr(bool asserted) override { dsr = asserted; }
  void set_format(const emu::LineFormat& f) override { format = f; }

  std::vector<SentByte> sent;
  bool cts = false;
  bool dsr = false;
  emu::LineFormat format{110, 7, emu::Parity::none, 2};

 private:
  emu::VirtualClock& clock_;
};

using fpdrv::testing::Bytes;
using fpdrv::testing::join;
using fpdrv::testing::le32;
using fpdrv::testing::text_bytes;

inline std::string padded(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

struct LineFields {
  char kind = ' ';
  std::string_view name = "MLEKO 3,2% 1L";
  std::int32_t quantity_digits = 15;
  std::uint8_t decimals = 1;
  std::string_view unit = "SZT";
  std::int32_t price = 1234;
  std::uint8_t rate = 1;
  std::int32_t value = 1851;
};

// ESC 0x06 and the 49-byte line record.
inline Bytes line_command(const LineFields& f) {
  return join({{0x1B, 0x06, static_cast<std::uint8_t>(f.kind)},
               text_bytes(padded(f.name, 28)),
               {'0'},
               le32(f.quantity_digits),
               {f.decimals},
               text_bytes(padded(f.unit, 4)),
               le32(f.price),
               {0x1B, f.rate},
               le32(f.value)});
}

// A printer on a recording port; the host side is driven by hand.
class PrinterBench {
 public:
  emu::VirtualClock clock;
  RecordingPort port{clock};
  VirtualPrinter printer{clock, port};
  const emu::Nanos byte_time = emu::LineFormat{}.byte_time();

  // Bytes written back to back, each arriving one byte time after the previous one.
  void stream(const Bytes& bytes) {
    for (std::uint8_t byte : bytes) {
      clock.advance_by(byte_time);
      printer.on_byte(byte);
    }
  }
  void framing_error() {
    clock.advance_by(byte_time);
    printer.on_framing_error();
  }
  void wait_ms(std::int64_t ms) { clock.advance_by(ms * emu::kMillisecond); }

  // As a host that waits for the answer before it sends the arguments: stray bytes are
  // dropped, then the command, then, unless refused, the arguments; then a pause for the
  // reply. Returns what came back.
  Bytes command(std::uint8_t code, const Bytes& arguments = {}) {
    take();
    stream({0x1B, code});
    wait_ms(5);
    const Bytes answer = peek();
    if (!arguments.empty() && !(answer.size() == 1 && answer[0] == kNak)) stream(arguments);
    wait_ms(20);
    return take();
  }

  // Everything sent since the last take.
  Bytes take() {
    Bytes bytes = peek();
    taken_ = port.sent.size();
    return bytes;
  }
  Bytes peek() const {
    Bytes bytes;
    for (std::size_t i = taken_; i < port.sent.size(); ++i) bytes.push_back(port.sent[i].byte);
    return bytes;
  }

  std::uint8_t status(int n) {
    static constexpr std::uint8_t kLetters[4] = {'[', 'T', 'U', 'V'};
    const Bytes answer = command(kLetters[n]);
    return answer.size() == 2 ? answer[1] : 0xEE;
  }

  const JournalEntry& last_entry() const { return printer.journal().back(); }

 private:
  std::size_t taken_ = 0;
};

}  // namespace fpdrv::printer::testing
