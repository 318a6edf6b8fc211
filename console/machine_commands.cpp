#include "console/machine_commands.h"

#include <cstdio>

#include "codec/cp852.h"
#include "console/dot_command.h"
#include "console/printer_command.h"
#include "console/script_error.h"
#include "console/session_options.h"

namespace fpdrv::console {

namespace {

// Bytes of one burst follow each other back to back: each completes one byte time
// after the one before, plus the few microseconds the sender needs to hand over the
// next. A longer gap (a new command, an answer) starts a new burst.
constexpr emu::Nanos kBurstSlack = 20 * emu::kMicrosecond;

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
      (byte.direction != direction_ || byte.at - last_at_ > byte_time_ + kBurstSlack)) {
    flush();
  }
  if (burst_.empty()) {
    burst_.assign(1, byte.direction == emu::LineDirection::to_peer ? '>' : '<');
    direction_ = byte.direction;
  }
  char hex[4];
  std::snprintf(hex, sizeof hex, " %02X", byte.byte);
  burst_ += hex;
  burst_bytes_.push_back(byte.byte);
  last_at_ = byte.at;
}

void LineTrace::flush() {
  if (burst_.empty()) return;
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
  interpreter.add_dot_command("trace", [&trace](DotArgs args, std::ostream&) {
    expect_words("trace", args, 1, "on|off");
    trace.set_enabled(dot_keyword("trace", args[0], {"off", "on"}) == 1);
  });
  interpreter.add_dot_command("journal", [&machine, &trace](DotArgs args, std::ostream& out) {
    expect_words("journal", args, 0, "");
    trace.flush();
    print_cp852(out, machine.printer.take_journal_text());
  });
  interpreter.add_dot_command("roll", [&machine, &trace](DotArgs args, std::ostream& out) {
    expect_words("roll", args, 0, "");
    trace.flush();
    print_cp852(out, machine.printer.take_roll_text());
  });
  interpreter.add_dot_command("display", [&machine, &trace](DotArgs args, std::ostream& out) {
    expect_words("display", args, 0, "");
    trace.flush();
    for (const std::string& line : machine.printer.display_lines()) {
      out << '|';
      print_cp852(out, line);
      out << "|\n";
    }
  });
  interpreter.add_dot_command("wait", [&machine, &trace](DotArgs args, std::ostream&) {
    expect_words("wait", args, 1, "MS");
    machine.pc.advance(dot_number("wait", args[0], 0, kMaxWaitMs) * emu::kMillisecond);
    trace.flush();
  });
  interpreter.add_dot_command("time", [&machine](DotArgs args, std::ostream&) {
    expect_words("time", args, 1, "HH:MM:SS");
    machine.pc.set_time_of_day(time_of_day_argument(args[0]));
  });
  interpreter.add_dot_command("now", [&machine, &trace](DotArgs args, std::ostream& out) {
    expect_words("now", args, 0, "");
    trace.flush();
    out << machine.pc.now() / emu::kMillisecond << '\n';
  });
  // Settings print nothing in a script (outputs compare); the shell confirms them.
  interpreter.add_dot_command("printer", [&machine, &interpreter](DotArgs args, std::ostream& out) {
    const PrinterCommandOutcome outcome = run_printer_command(machine.printer, args);
    if (outcome.error) throw ScriptFailure("." + *outcome.error);  // it names its command
    out << outcome.shown;
    if (interpreter.echo_results() && !outcome.confirmation.empty()) {
      out << outcome.confirmation << '\n';
    }
  });
}

}  // namespace fpdrv::console
