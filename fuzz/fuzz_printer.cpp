// Fuzz target: a byte stream into the virtual printer on a fake line, in virtual time,
// with clock advances and fault injection chosen by the input.
//
// Input: a sequence of
//   0xFE d      let time pass: (d & 0x3F) units of 10 us, 1 ms, 25 ms or 500 ms (d >> 6)
//   0xFD f a .. a fault or setting: f selects it, a (and maybe more bytes) its argument;
//               fault plans are armed and cleared this way too
//   0xFC        a byte that arrives unreadable (framing error)
//   0xFB x      the byte x itself (so 0xFB to 0xFE can be sent too)
//   x           any other byte is sent to the printer, one byte time after the last
//
// After every step the printer's observers must work and agree with what it was told;
// at the end, after a quiet minute, it must have nothing left to do and must answer a
// status query as a healthy printer.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "printer/paper_roll.h"
#include "printer/virtual_printer.h"

namespace {

using namespace fpdrv;
using printer::VirtualPrinter;

constexpr std::size_t kMaxInputBytes = 16384;

constexpr std::uint8_t kWait = 0xFE;
constexpr std::uint8_t kFault = 0xFD;
constexpr std::uint8_t kFramingError = 0xFC;
constexpr std::uint8_t kLiteral = 0xFB;

constexpr std::array<emu::Nanos, 4> kWaitUnits = {10 * emu::kMicrosecond, emu::kMillisecond,
                                                  25 * emu::kMillisecond, 500 * emu::kMillisecond};

// Formats the printer may be switched to; the first is its own.
constexpr std::array<emu::LineFormat, 4> kFormats = {
    emu::LineFormat{9600, 8, emu::Parity::even, 1}, emu::LineFormat{4800, 8, emu::Parity::even, 1},
    emu::LineFormat{9600, 7, emu::Parity::none, 2}, emu::LineFormat{110, 5, emu::Parity::mark, 2}};

// The printer's end of the line: what it sends is kept, the modem lines remembered.
class FakeLinePort final : public emu::LinePort {
 public:
  void send(std::uint8_t byte) override { sent.push_back(byte); }
  void set_cts(bool asserted) override { cts = asserted; }
  void set_dsr(bool asserted) override { dsr = asserted; }
  void set_format(const emu::LineFormat& f) override { format = f; }

  std::vector<std::uint8_t> sent;
  bool cts = false;
  bool dsr = false;
  emu::LineFormat format{};
};

// What the harness told the printer, to check its observers against.
struct Expected {
  std::array<std::optional<std::uint8_t>, 4> forced_status{};
  bool silent = false;
};

class PrinterHarness {
 public:
  void run(fuzz::FuzzInput& input) {
    while (!input.empty()) {
      const std::uint8_t op = input.byte();
      switch (op) {
        case kWait: {
          const std::uint8_t d = input.byte();
          clock_.advance_by((d & 0x3F) * kWaitUnits[d >> 6]);
          break;
        }
        case kFault:
          inject(input);
          break;
        case kFramingError:
          clock_.advance_by(byte_time());
          printer_.on_framing_error();
          break;
        case kLiteral:
          send(input.byte());
          break;
        default:
          send(op);
          break;
      }
      check_observers();
    }
    check_settles();
  }

 private:
  emu::Nanos byte_time() const { return printer_.line_format().byte_time(); }

  void send(std::uint8_t byte) {
    clock_.advance_by(byte_time());
    printer_.on_byte(byte);
  }

  void inject(fuzz::FuzzInput& input) {
    const std::uint8_t what = input.byte();
    const std::uint8_t a = input.byte();
    // Byte numbers and drawer numbers a little outside their range on purpose.
    const int number = a % 7 - 1;
    switch (what % 24) {
      case 0: {
        const std::uint8_t value = input.byte();
        const bool taken = printer_.force_status(number, value);
        FUZZ_CHECK(taken == (number >= 0 && number <= 3), "force_status " + std::to_string(number));
        if (taken) expected_.forced_status[static_cast<std::size_t>(number)] = value;
        break;
      }
      case 1: {
        const bool taken = printer_.release_status(number);
        FUZZ_CHECK(taken == (number >= 0 && number <= 3),
                   "release_status " + std::to_string(number));
        if (taken) expected_.forced_status[static_cast<std::size_t>(number)].reset();
        break;
      }
      case 2:
      case 3:
        printer_.set_nak(a, what % 24 == 2);
        break;
      case 4:
        printer_.set_silent(a & 1);
        expected_.silent = a & 1;
        break;
      case 5:
        printer_.set_cts(a & 1);
        // Without power CTS stays low whatever is asked.
        FUZZ_CHECK(port_.cts == ((a & 1) != 0 && printer_.powered()), "CTS not driven as set");
        break;
      case 6:
        printer_.refuse_next_item();
        break;
      case 7:
        printer_.set_paper_out(a & 1);
        break;
      case 8: {
        const bool taken = printer_.set_drawer_closed(number, a & 0x80);
        FUZZ_CHECK(taken == (number >= 1 && number <= 3), "drawer " + std::to_string(number));
        if (taken) FUZZ_CHECK(printer_.drawer_closed(number) == static_cast<bool>(a & 0x80));
        break;
      }
      case 9:
        printer_.set_pending_at_startup(a & 1 ? printer::Pending::shift
                                              : printer::Pending::transaction);
        break;
      case 10:
        printer_.set_transaction_pending(a & 1);
        break;
      case 11:
        printer_.set_shift_pending(a & 1);
        break;
      case 12:
        printer_.set_print_time(static_cast<printer::PrintJob>(a % printer::kPrintJobCount),
                                (a >> 3) * 100 * emu::kMillisecond);
        break;
      case 13:
        printer_.garble_next(a % 16);
        break;
      case 14:
        printer_.shorten_next_reply(a % 16);
        break;
      case 15:
        printer_.set_tax_rates({a, input.byte(), input.byte(), input.byte()});
        break;
      case 16:
        printer_.set_last_transaction(static_cast<std::uint16_t>(a | input.byte() << 8));
        break;
      case 17:
        printer_.set_display_kind(static_cast<printer::DisplayKind>(a % 3 + 1));
        break;
      case 18: {
        // Years from 1985 to 2094 and fields out of range: invalid ones are refused.
        printer::DateTime time{1985 + a % 110,    input.byte() % 14, input.byte() % 33,
                               input.byte() % 25, input.byte() % 61, 0};
        const bool taken = printer_.set_clock(time);
        FUZZ_CHECK(taken == printer::is_valid(time), "set_clock");
        if (taken) FUZZ_CHECK(printer_.clock_time() == time, "the clock does not read as set");
        break;
      }
      case 19:
        printer_.set_condition(static_cast<printer::Condition>(a % 12), a & 0x80);
        break;
      case 20: {
        const int version = a % 20;
        FUZZ_CHECK(printer_.set_version(version) == (version <= 15), "set_version");
        break;
      }
      case 22:
        arm_plan(a, input);
        break;
      case 23:
        printer_.clear_faults();
        expected_.silent = false;
        expected_.forced_status = {};
        FUZZ_CHECK(printer_.armed_faults().empty() && printer_.answering() && printer_.powered(),
                   "clear_faults left a fault armed");
        break;
      default:
        printer_.set_line_format(kFormats[a % kFormats.size()]);
        FUZZ_CHECK(port_.format == printer_.line_format(), "the line format is not passed on");
        break;
    }
  }

  // A fault plan from the input: target, occurrence, point, action and its arguments.
  // Times stay under half a minute, so the quiet minute at the end outlasts them.
  void arm_plan(std::uint8_t a, fuzz::FuzzInput& input) {
    printer::FaultPlan plan;
    plan.target = static_cast<printer::FaultTarget>(a % 3);
    plan.command = input.byte();
    plan.occurrence = 1u + input.byte() % 8u;
    plan.point = static_cast<printer::FaultPoint>(input.byte() % 4);
    plan.reply_byte = input.byte() % 12u;
    plan.action = static_cast<printer::FaultAction>(input.byte() % 11);
    const std::uint8_t amount = input.byte();
    plan.amount = plan.action == printer::FaultAction::burst ? amount * 4u : amount * 100u;
    const std::size_t byte_count = plan.action == printer::FaultAction::send ? 1 + a % 4 : 1;
    for (std::size_t i = 0; i < byte_count; ++i) plan.bytes.push_back(input.byte());
    const std::size_t armed = printer_.armed_faults().size();
    const bool refused = printer_.arm_fault(plan).has_value();
    FUZZ_CHECK(refused == printer::fault_plan_error(plan).has_value(), "arm_fault disagrees");
    FUZZ_CHECK(printer_.armed_faults().size() == armed + (refused ? 0 : 1), "plan not armed");
  }

  void check_observers() {
    for (int n = -1; n <= 4; ++n) {
      const std::uint8_t value = printer_.status_byte(n);
      if (n >= 0 && n <= 3) {
        const auto& forced = expected_.forced_status[static_cast<std::size_t>(n)];
        if (forced)
          FUZZ_CHECK(value == *forced, "status byte " + std::to_string(n) +
                                           " not forced: " + std::to_string(value) + " vs " +
                                           std::to_string(*forced));
      }
    }
    FUZZ_CHECK(printer_.silent() == expected_.silent);

    const std::array<std::string, 2> lines = printer_.display_lines();
    if (printer_.display_kind() == printer::DisplayKind::two_by_twenty) {
      // 20 cells a line; a cell may hold a character and the separator after it.
      for (const std::string& line : lines) {
        FUZZ_CHECK(line.size() >= 20 && line.size() <= 40, "2x20 line \"" + line + "\"");
      }
    } else {
      FUZZ_CHECK(lines[1].empty(), "a one-line display shows a second line");
      FUZZ_CHECK(lines[0].size() <= 18, "9-position line \"" + lines[0] + "\"");
    }

    if (const printer::Receipt* receipt = printer_.open_receipt()) {
      // The receipt's total is what its lines came to, rate by rate.
      std::int64_t by_rates = 0;
      for (const std::int64_t value : receipt->by_rate) by_rates += value;
      FUZZ_CHECK(by_rates == receipt->total, "receipt total " + std::to_string(receipt->total) +
                                                 ", by rates " + std::to_string(by_rates));
    }
    FUZZ_CHECK(printer_.goods_table().size() <= 400,
               "goods table of " + std::to_string(printer_.goods_table().size()));

    const auto& journal = printer_.journal();
    for (; journal_checked_ < journal.size(); ++journal_checked_) {
      const std::string& text = journal[journal_checked_].text;
      FUZZ_CHECK(text.find('\n') == std::string::npos, "journal entry \"" + text + "\"");
    }
    // The last entry may still count repeats; look at it again next time.
    if (journal_checked_ > 0) --journal_checked_;

    check_roll(printer_.take_roll_text());
    (void)printer_.take_journal_text();
  }

  void check_roll(const std::string& fresh) {
    std::size_t start = 0;
    while (start < fresh.size()) {
      std::size_t end = fresh.find('\n', start);
      if (end == std::string::npos) end = fresh.size();
      FUZZ_CHECK(end - start <= printer::PaperRoll::kWidth,
                 "a roll line of " + std::to_string(end - start) + " columns: \"" +
                     fresh.substr(start, end - start) + "\"");
      start = end + 1;
    }
    FUZZ_CHECK(fresh.empty() || fresh.back() == '\n', "the roll does not end with a line");
  }

  // Whatever came before, a quiet minute leaves the printer idle, and once the faults
  // that stop it answering are lifted it answers a status query.
  void check_settles() {
    clock_.advance_by(60 * emu::kSecond);
    FUZZ_CHECK(clock_.pending_events() == 0, std::to_string(clock_.pending_events()) +
                                                 " events still pending after a quiet minute");

    printer_.clear_faults();
    FUZZ_CHECK(printer_.powered() && printer_.answering(), "faults cleared, the printer is off");
    expected_.forced_status = {};  // clearing the faults releases forced status bytes too
    printer_.set_silent(false);
    expected_.silent = false;
    printer_.set_nak('[', false);
    printer_.garble_next(0);
    printer_.shorten_next_reply(0);
    printer_.set_line_format(kFormats[0]);
    port_.sent.clear();
    send(printer::kEsc);
    send('[');
    const std::uint8_t status = printer_.status_byte(0);
    clock_.advance_by(10 * emu::kMillisecond);
    const std::vector<std::uint8_t> expected = {printer::kAck, status};
    FUZZ_CHECK(port_.sent == expected, "no proper answer to a status query after a quiet minute");
    check_observers();
  }

  emu::VirtualClock clock_;
  FakeLinePort port_;
  VirtualPrinter printer_{clock_, port_};
  Expected expected_;
  std::size_t journal_checked_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fpdrv::fuzz::FuzzInput input(data, std::min(size, kMaxInputBytes));
  PrinterHarness harness;
  harness.run(input);
  return 0;
}
