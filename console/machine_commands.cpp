/*
 * Binds each machine dot-command, and the clock behind TIME(), to a closure over the session's
 * parts and hands it to the interpreter. A handler checks its words, acts on the emulated PC, the
 * virtual printer or the line trace, and reports trouble by throwing ScriptFailure. Handlers that
 * read or set the PC's time call catch_up first. Those that print text flush the trace beforehand
 * where a burst may be pending, so the bytes appear ahead of the output they led to.
 */
#include "console/machine_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "codec/cp852.h"
#include "codec/file_name.h"
#include "console/printer_command.h"
#include "console/script/dot_command.h"
#include "console/script/script_error.h"
#include "console/session_options.h"
#include "printer/pictures.h"

namespace fpdrv::console {

namespace {

// One day, 86,400,000 ms: the upper bound .wait gives for its number.
constexpr std::int64_t kMaxWaitMs = 24LL * 3600 * 1000;
// Longest single step of a real-time wait. The interrupt check runs once per step, so this also
// bounds how long an interrupt goes unnoticed.
constexpr emu::Nanos kRealTimeWaitSlice = 100 * emu::kMillisecond;

// HH:MM:SS into nanoseconds since midnight.
emu::Nanos time_of_day_argument(const std::string& word) {
  std::string error;
  const std::optional<TimeOfDay> time = parse_time_of_day(word, error);
  if (!time) throw ScriptFailure(".time: " + error);
  // 14:30:05 gives (14 * 60 + 30) * 60 + 5 = 52205 seconds, then nanoseconds. Casting the hour
  // first makes the whole sum run in Nanos rather than int.
  return ((static_cast<emu::Nanos>(time->hour) * 60 + time->minute) * 60 + time->second) *
         emu::kSecond;
}

// Printer texts are code page 852; the terminal is UTF-8.
void print_cp852(std::ostream& out, const std::string& text) {
  out << codec::cp852_to_utf8(text);
}

// .trace on [FILE] | off | times | plain
void trace_command(LineTrace& trace, DotArgs args, bool file_access) {
  if (args.empty() || args.size() > 2) {
    throw ScriptFailure("usage: .trace on [FILE]|off|times|plain");
  }
  // The result is the word's position in this list, so the list order and the case labels below
  // must change together.
  const std::size_t keyword = dot_keyword("trace", args[0], {"off", "on", "times", "plain"});
  if (args.size() == 2 && keyword != 1) throw ScriptFailure("usage: .trace on [FILE]");
  switch (keyword) {
    case 0:
      // Turning the trace off also leaves the file, if one was open; a later ".trace times"
      // therefore writes to the stream.
      trace.set_enabled(false);
      trace.write_to_stream();
      return;
    case 1:
      if (args.size() == 2) {
        if (!file_access) throw ScriptFailure(".trace: this session writes no files");
        // The file is opened before the trace is enabled: a failure throws here and leaves the
        // trace as it was.
        if (const auto error = trace.write_to_file(dot_path(args[1]))) {
          throw ScriptFailure(".trace: " + *error);
        }
      } else {
        // Without a file name the trace goes back to the stream, even when it was writing to a
        // file until now.
        trace.write_to_stream();
      }
      trace.set_enabled(true);
      return;
    case 2:
      trace.set_form(TraceForm::timed);
      trace.set_enabled(true);
      return;
    default:
      // Only the form changes; unlike "times", this does not switch on a trace that is off.
      trace.set_form(TraceForm::plain);
      return;
  }
}

// `.roll svg|html FILE`, `.display svg FILE`: the picture into FILE.
void write_picture(std::string_view command, DotArgs args, bool file_access,
                   std::initializer_list<std::string_view> forms,
                   const std::function<std::string(std::size_t form)>& picture) {
  // For roll this builds "usage: .roll [svg|html FILE]". The bar is left out after the form equal
  // to the last one, so the forms must differ from each other.
  std::string usage = "usage: ." + std::string(command) + " [";
  for (std::string_view form : forms)
    usage += std::string(form) + (form == *std::prev(forms.end()) ? "" : "|");
  usage += " FILE]";
  if (args.size() != 2) throw ScriptFailure(usage);
  const std::size_t form = dot_keyword(command, args[0], forms);
  if (!file_access)
    throw ScriptFailure("." + std::string(command) + ": this session writes no files");
  const std::string path = dot_path(args[1]);
  std::ofstream file(codec::file_path(path), std::ios::binary | std::ios::trunc);
  if (file) file << picture(form);
  // The flush pushes buffered bytes out now, so a full disk shows here and not in the destructor,
  // where it would go unreported. A failed open leaves the stream failed as well, so this one test
  // covers opening, writing and flushing.
  if (!file.flush()) {
    throw ScriptFailure("." + std::string(command) + ": cannot write " + path + ": " +
                        std::strerror(errno));
  }
}

}  // namespace

// The closures keep trace, interpreter and the PC by reference, so these must live as long as the
// commands can run. The machine parts are copied into the closures that use them, since the
// parameter is gone once this returns.
void add_machine_commands(Interpreter& interpreter, MachineParts machine, LineTrace& trace) {
  emu::EmulatedPc& pc = machine.pc;
  // catch_up is optional: calling an empty std::function would throw, so it is tested each time.
  auto catch_up = [machine] {
    if (machine.catch_up) machine.catch_up();
  };
  // The printer a command needs, or a script error that says why there is none.
  auto printer_for = [machine](std::string_view command) -> printer::VirtualPrinter& {
    // Handlers ask for the printer before they look at their words, so on a device the user learns
    // that the command cannot work there rather than how to spell it.
    if (machine.printer == nullptr) {
      throw ScriptFailure("." + std::string(command) +
                          " needs the virtual printer; this session's line goes to " +
                          machine.line_name);
    }
    return *machine.printer;
  };
  interpreter.add_dot_command(
      "trace", [&trace, file_access = machine.file_access](DotArgs args, std::ostream&) {
        trace_command(trace, args, file_access);
      });
  interpreter.add_dot_command("journal", [printer_for, &trace](DotArgs args, std::ostream& out) {
    printer::VirtualPrinter& printer = printer_for("journal");
    expect_words("journal", args, 0, "");
    trace.flush();
    print_cp852(out, printer.take_journal_text());
  });
  const bool file_access = machine.file_access;
  interpreter.add_dot_command("roll", [printer_for, &trace, file_access](DotArgs args,
                                                                         std::ostream& out) {
    printer::VirtualPrinter& printer = printer_for("roll");
    if (!args.empty()) {  // the whole roll kept, as a picture; what .roll shows next is unchanged
      // The form number is the position in this list: 0 is svg, anything else html.
      write_picture("roll", args, file_access, {"svg", "html"}, [&](std::size_t form) {
        const printer::RollPicture roll = printer::roll_picture(printer.paper_roll());
        return form == 0 ? printer::roll_svg(roll) : printer::roll_html(roll);
      });
      return;
    }
    trace.flush();
    print_cp852(out, printer.take_roll_text());
  });
  interpreter.add_dot_command(
      "display", [printer_for, &trace, file_access](DotArgs args, std::ostream& out) {
        printer::VirtualPrinter& printer = printer_for("display");
        trace.flush();
        if (!args.empty()) {
          write_picture("display", args, file_access, {"svg"}, [&](std::size_t) {
            const auto lines = printer.display_lines();
            return printer::display_svg(
                {printer.display_kind(),
                 {codec::cp852_to_utf8(lines[0]), codec::cp852_to_utf8(lines[1])},
                 printer.display_indicators()});
          });
          return;
        }
        // The bars make blanks at either end of a display line visible.
        for (const std::string& line : printer.display_lines()) {
          out << '|';
          print_cp852(out, line);
          out << "|\n";
        }
      });
  interpreter.add_dot_command(
      "wait", [&pc, catch_up, &trace, &interpreter](DotArgs args, std::ostream&) {
        expect_words("wait", args, 1, "MS");
        const std::int64_t ms = dot_number("wait", args[0], 0, kMaxWaitMs);
        // Must come before pc.now() is read below, or the end of a real-time wait would be counted
        // from a time that lags the wall clock.
        catch_up();
        if (!pc.clock().paced()) {
          pc.advance(ms * emu::kMillisecond);  // virtual time: no real time passes
        } else {
          // In real time a wait takes as long as it says: in slices, so an interrupt ends it.
          const emu::Nanos end = pc.now() + ms * emu::kMillisecond;
          while (pc.now() < end) {
            interpreter.stop_if_interrupted();
            // The last slice is cut to what remains: a wait of 250 ms asks for 100, 100 and 50
            // when each step advances exactly as asked.
            pc.advance(std::min(kRealTimeWaitSlice, end - pc.now()));
          }
        }
        // Writes the burst that the wait let complete and, in the timed form, reports a command
        // still unanswered at its end.
        trace.flush();
      });
  // TIME() reads the emulated PC's time of day, as a DOS program reads the BIOS clock;
  // DATE() the computer's own date (the PC keeps none).
  interpreter.set_clock([&pc, catch_up] {
    catch_up();
    ClockReading reading = local_clock_reading();
    // Date fields stay as the computer gives them; only the time of day is replaced, cut to whole
    // seconds.
    reading.second_of_day = pc.time_of_day() / emu::kSecond;
    return reading;
  });
  interpreter.add_dot_command("time", [&pc, catch_up](DotArgs args, std::ostream&) {
    expect_words("time", args, 1, "HH:MM:SS");
    // Parsed before anything is touched, so a malformed time leaves the PC's clock alone.
    const emu::Nanos time_of_day = time_of_day_argument(args[0]);
    catch_up();
    pc.set_time_of_day(time_of_day);
  });
  interpreter.add_dot_command("now", [&pc, catch_up, &trace](DotArgs args, std::ostream& out) {
    expect_words("now", args, 0, "");
    catch_up();
    trace.flush();
    // Whole milliseconds of the PC's running time, not its time of day; the division drops the
    // fraction.
    out << pc.now() / emu::kMillisecond << '\n';
  });
  // Settings print nothing in a script (outputs compare); the shell confirms them.
  interpreter.add_dot_command(
      "printer", [printer_for, &interpreter](DotArgs args, std::ostream& out) {
        printer::VirtualPrinter& printer = printer_for("printer");
        const PrinterCommandOutcome outcome = run_printer_command(printer, args);
        if (outcome.error) throw ScriptFailure("." + *outcome.error);  // it names its command
        // What was asked for is printed in scripts too; the confirmation below appears only where
        // results are echoed.
        out << outcome.shown;
        if (interpreter.echo_results() && !outcome.confirmation.empty()) {
          out << outcome.confirmation << '\n';
        }
      });
}

}  // namespace fpdrv::console
