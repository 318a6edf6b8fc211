#include "console/machine_commands.h"

#include <algorithm>
#include <cstdio>

#include "codec/cp852.h"
#include "console/dot_command.h"
#include "console/printer_command.h"
#include "console/script_error.h"
#include "console/session_options.h"

namespace fpdrv::console {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kNak = 0x15;

constexpr std::int64_t kMaxWaitMs = 24LL * 3600 * 1000;

// HH:MM:SS into nanoseconds since midnight.
emu::Nanos time_of_day_argument(const std::string& word) {
  std::string error;
  const std::optional<TimeOfDay> time = parse_time_of_day(word, error);
  if (!time) throw ScriptFailure(".time: " + error);
  return ((static_cast<emu::Nanos>(time->hour) * 60 + time->minute) * 60 + time->second) *
         emu::kSecond;
}

// Printer texts are code page 852; the terminal is UTF-8.
void print_cp852(std::ostream& out, const std::string& text) {
  out << codec::cp852_to_utf8(text);
}

}  // namespace

void LineTrace::set_enabled(bool enabled) {
  flush();
  enabled_ = enabled;
}

void LineTrace::on_byte(const machine::WireByte& byte) {
  if (!enabled_) return;
  if (!burst_.empty() &&
      (byte.direction != direction_ ||
       byte.at - last_at_ > byte_time_ + (byte.direction == emu::LineDirection::to_peer
                                              ? slack_.to_peer
                                              : slack_.from_peer))) {
    flush();
  }
  if (burst_.empty()) {
    burst_.assign(1, byte.direction == emu::LineDirection::to_peer ? '>' : '<');
    direction_ = byte.direction;
    burst_start_ = byte.at;
  }
  char hex[4];
  std::snprintf(hex, sizeof hex, " %02X", byte.byte);
  burst_ += hex;
  burst_bytes_.push_back(byte.byte);
  last_at_ = byte.at;
}

void LineTrace::flush() {
  if (burst_.empty()) return;
  if (time_stamps_) {
    // The time the burst's first byte completed, less its byte time: when it began.
    const emu::Nanos began = std::max<emu::Nanos>(burst_start_ - byte_time_, 0);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%lld.%03lld] ",
                  static_cast<long long>(began / emu::kMillisecond),
                  static_cast<long long>(began % emu::kMillisecond / emu::kMicrosecond));
    out_ << stamp;
  }
  out_ << burst_;
  // A command from the computer is named; a refusal from the printer is marked.
  if (direction_ == emu::LineDirection::to_peer && burst_bytes_.size() >= 2 &&
      burst_bytes_[0] == kEsc) {
    if (const auto name = printer::VirtualPrinter::command_name(burst_bytes_[1])) {
      out_ << "  ; " << *name;
    }
  } else if (direction_ == emu::LineDirection::from_peer && burst_bytes_.front() == kNak) {
    out_ << "  ; refused";
  }
  out_ << '\n';
  burst_.clear();
  burst_bytes_.clear();
}

void add_machine_commands(Interpreter& interpreter, machine::VirtualMachine& machine,
                          LineTrace& trace) {
  add_machine_commands(interpreter, MachineParts{machine.pc, &machine.printer, {}, {}}, trace);
}

void add_machine_commands(Interpreter& interpreter, MachineParts machine, LineTrace& trace) {
  emu::EmulatedPc& pc = machine.pc;
  auto catch_up = [machine] {
    if (machine.catch_up) machine.catch_up();
  };
  // The printer a command needs, or a script error that says why there is none.
  auto printer_for = [machine](std::string_view command) -> printer::VirtualPrinter& {
    if (machine.printer == nullptr) {
      throw ScriptFailure("." + std::string(command) +
                          " needs the virtual printer; this session's line goes to " +
                          machine.line_name);
    }
    return *machine.printer;
  };
  interpreter.add_dot_command("trace", [&trace](DotArgs args, std::ostream&) {
    expect_words("trace", args, 1, "on|off");
    trace.set_enabled(dot_keyword("trace", args[0], {"off", "on"}) == 1);
  });
  interpreter.add_dot_command("journal", [printer_for, &trace](DotArgs args, std::ostream& out) {
    printer::VirtualPrinter& printer = printer_for("journal");
    expect_words("journal", args, 0, "");
    trace.flush();
    print_cp852(out, printer.take_journal_text());
  });
  interpreter.add_dot_command("roll", [printer_for, &trace](DotArgs args, std::ostream& out) {
    printer::VirtualPrinter& printer = printer_for("roll");
    expect_words("roll", args, 0, "");
    trace.flush();
    print_cp852(out, printer.take_roll_text());
  });
  interpreter.add_dot_command("display", [printer_for, &trace](DotArgs args, std::ostream& out) {
    printer::VirtualPrinter& printer = printer_for("display");
    expect_words("display", args, 0, "");
    trace.flush();
    for (const std::string& line : printer.display_lines()) {
      out << '|';
      print_cp852(out, line);
      out << "|\n";
    }
  });
  interpreter.add_dot_command("wait", [&pc, catch_up, &trace](DotArgs args, std::ostream&) {
    expect_words("wait", args, 1, "MS");
    const std::int64_t ms = dot_number("wait", args[0], 0, kMaxWaitMs);
    catch_up();
    pc.advance(ms * emu::kMillisecond);
    trace.flush();
  });
  interpreter.add_dot_command("time", [&pc, catch_up](DotArgs args, std::ostream&) {
    expect_words("time", args, 1, "HH:MM:SS");
    const emu::Nanos time_of_day = time_of_day_argument(args[0]);
    catch_up();
    pc.set_time_of_day(time_of_day);
  });
  interpreter.add_dot_command("now", [&pc, catch_up, &trace](DotArgs args, std::ostream& out) {
    expect_words("now", args, 0, "");
    catch_up();
    trace.flush();
    out << pc.now() / emu::kMillisecond << '\n';
  });
  // Settings print nothing in a script (outputs compare); the shell confirms them.
  interpreter.add_dot_command(
      "printer", [printer_for, &interpreter](DotArgs args, std::ostream& out) {
        printer::VirtualPrinter& printer = printer_for("printer");
        const PrinterCommandOutcome outcome = run_printer_command(printer, args);
        if (outcome.error) throw ScriptFailure("." + *outcome.error);  // it names its command
        out << outcome.shown;
        if (interpreter.echo_results() && !outcome.confirmation.empty()) {
          out << outcome.confirmation << '\n';
        }
      });
}

}  // namespace fpdrv::console
