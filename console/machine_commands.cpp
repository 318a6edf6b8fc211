#include "console/machine_commands.h"

#include "console/cp852.h"
#include "console/dot_command.h"
#include "console/printer_command.h"
#include "console/script_error.h"
#include "console/session_options.h"

namespace fpdrv::console {

namespace {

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
  out << cp852_to_utf8(text);
}

}  // namespace

// .trace on [FILE] | off | times | plain
void trace_command(LineTrace& trace, DotArgs args) {
  if (args.empty() || args.size() > 2) {
    throw ScriptFailure("usage: .trace on [FILE]|off|times|plain");
  }
  const std::size_t keyword = dot_keyword("trace", args[0], {"off", "on", "times", "plain"});
  if (args.size() == 2 && keyword != 1) throw ScriptFailure("usage: .trace on [FILE]");
  switch (keyword) {
    case 0:
      trace.set_enabled(false);
      trace.write_to_stream();
      return;
    case 1:
      if (args.size() == 2) {
        std::string path = args[1];
        if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') &&
            path.back() == path.front()) {
          path = path.substr(1, path.size() - 2);
        }
        if (const auto error = trace.write_to_file(path)) throw ScriptFailure(".trace: " + *error);
      } else {
        trace.write_to_stream();
      }
      trace.set_enabled(true);
      return;
    case 2:
      trace.set_form(TraceForm::timed);
      trace.set_enabled(true);
      return;
    default:
      trace.set_form(TraceForm::plain);
      return;
  }
}

void add_machine_commands(Interpreter& interpreter, machine::VirtualMachine& machine,
                          LineTrace& trace) {
  interpreter.add_dot_command(
      "trace", [&trace](DotArgs args, std::ostream&) { trace_command(trace, args); });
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
  interpreter.add_dot_command("printer", [&machine](DotArgs args, std::ostream&) {
    if (const auto error = apply_printer_command(machine.printer, args)) {
      throw ScriptFailure("." + *error);  // the message names its printer command
    }
  });
}

}  // namespace fpdrv::console
