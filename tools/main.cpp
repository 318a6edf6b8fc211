// fpdrv: plays the host runtime for the driver. Subcommands run, shell, demo and help;
// printer (the virtual printer on a device), tap (a monitor between two devices) and
// replay (a recording's computer side against the virtual printer).
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/help.h"
#include "console/script/interpreter.h"
#include "console/session.h"
#include "line/device.h"
#include "tools/commands.h"
#include "tools/platform.h"
#include "tools/version.h"

namespace fpdrv::tools {

// Asks for the trace's failure first and for the recording's only if there is none, so one message
// is printed at most. A failure replaces whatever status came in: even a 3 for a differing replay
// becomes 2.
int with_trace_written(console::Session& session, int status) {
  auto failure = session.trace_failure();
  if (!failure) failure = session.recording_failure();
  if (!failure) return status;
  // Flushed first so that the message comes after the output it belongs to when both streams go to
  // one terminal.
  std::cout.flush();
  std::cerr << "fpdrv: " << *failure << '\n';
  return kExitError;
}

}  // namespace fpdrv::tools

namespace {

using fpdrv::console::SessionOptions;
using fpdrv::tools::kExitError;
using fpdrv::tools::kExitOk;

// The numbers in these texts are written by hand and have to follow the kExit constants in
// tools/commands.h. This one is the footer of the program's own help and of run's.
constexpr const char* kExitStatuses =
    "Exit status: 0 when every script ran to its end (and for help); 2 on a script error "
    "(reported as FILE:LINE:COLUMN: message on standard error), bad usage, or standard output "
    "or a trace file or recording that cannot be written in full; 3 with --replay when the "
    "driver's bytes differ from the recording's (or stop short of them).";

constexpr const char* kPrinterExitStatuses =
    "Exit status: 0 when it ended (Ctrl-C, SIGTERM, SIGHUP, quit or the end of input; with "
    "its input at /dev/null, as for a script's background job, only a signal ends it); 1 when "
    "its device went away while in use; 2 on bad usage, a device that cannot be opened, a "
    "recording that cannot be written or read, or standard output that cannot be written (it "
    "ends then); 3 with --replay when the other program's bytes differ from the recording's.";
constexpr const char* kReplayExitStatuses =
    "Exit status: 0 when the virtual printer answered as the recorded one; 3 when its answers "
    "differ (the first difference is shown); 2 on bad usage or a recording that cannot be "
    "read.";
constexpr const char* kTapExitStatuses =
    "Exit status: 0 when it ended (Ctrl-C, SIGTERM, SIGHUP); 1 when a device went away while "
    "in use; 2 on bad usage, a device that cannot be opened, a recording that cannot be "
    "written, or standard output that cannot be written (it ends then).";
constexpr const char* kHelpExitStatuses =
    "Exit status: 0 when the help was shown; 2 on bad usage or a NAME that is no host function, "
    "built-in or topic.";

// What the options of run, shell and demo are given as, before they are checked.
struct SessionFlags {
  bool trace = false;
  std::string trace_times;  // empty: not given; "ms" or "wall"
  std::string trace_file;
  // The initial values here double as the defaults shown in the help, through capture_default_str.
  int port = 1;
  std::string clock;  // empty: the computer's local time
  std::string time = "12:00:00";
  // Set by add_session_flags and owned by the CLI::App, so it must not be used before that call or
  // after the app is gone.
  CLI::Option* time_option = nullptr;  // counts whether --time was given
  std::string tty;                     // empty: the virtual printer
  std::string record;
  std::string replay;
};

constexpr const char* kTtyHelp =
    "the COM port is this serial device, in real time (a real printer, or fpdrv printer's "
    "pseudo-terminal); a device without modem lines, such as a pseudo-terminal, reads CTS "
    "and DSR as asserted";

// A CLI11 validator answers with an empty string to accept and with a message to refuse. The
// parsed clock is thrown away here; the text is parsed again once the whole command line has been
// accepted.
const CLI::Validator kClockFormat(
    [](std::string& text) {
      std::string error;
      return fpdrv::console::parse_clock(text, error) ? std::string() : error;
    },
    "\"YYYY-MM-DD HH:MM\"");

// An empty path would otherwise read as the option left out: no trace file, no
// recording, the virtual printer instead of the device asked for.
const CLI::Validator kPath(
    [](std::string& text) { return text.empty() ? std::string("an empty path") : std::string(); },
    "");

// Refuses a bad --time while the command line is being read, so session_options can take the
// parsed value without checking it.
const CLI::Validator kTimeFormat(
    [](std::string& text) {
      std::string error;
      return fpdrv::console::parse_time_of_day(text, error) ? std::string() : error;
    },
    "HH:MM:SS");

// CLI11 keeps references to the fields of flags and writes to them during parse, so flags must
// stay in place until then. run, shell and demo each pass a SessionFlags of their own.
void add_session_flags(CLI::App& command, SessionFlags& flags) {
  command.add_flag("--trace", flags.trace, "print the bytes on the serial line (as .trace on)");
  // The braces give the value that a bare flag stores: --trace-times stores "ms" and
  // --trace-times=wall stores "wall". As a flag it never takes the next word as its value, so
  // "--trace-times a.txt" leaves a.txt to be a script.
  command
      .add_flag("--trace-times{ms}", flags.trace_times,
                "trace with time stamps, text, host calls, decoded fields and unanswered "
                "commands (as .trace times); =wall stamps it with the time of day, as a till "
                "program's log")
      ->check(CLI::IsMember({"ms", "wall"}));
  command
      .add_option("--trace-file", flags.trace_file,
                  "write the trace to FILE, with host calls and decoded fields (as .trace on FILE)")
      ->type_name("FILE")
      ->check(kPath);
  command
      .add_option("--port", flags.port,
                  "the COM port the printer is on; scripts see it as the variable port")
      ->check(CLI::Range(fpdrv::console::kMinPort, fpdrv::console::kMaxPort))
      ->capture_default_str();
  // Kept in a variable because --tty and --replay below both exclude it: the clock set here is the
  // virtual printer's, and with either of them another printer answers.
  CLI::Option* clock =
      command.add_option("--clock", flags.clock, "the printer's clock (default: local time)")
          ->check(kClockFormat);
  // The option itself is remembered because flags.time always holds a time; only the option's
  // count tells a given 12:00:00 from the default one.
  flags.time_option = command
                          .add_option("--time", flags.time,
                                      "the PC's time of day at start (with --tty: local time)")
                          ->check(kTimeFormat)
                          ->capture_default_str();
  CLI::Option* tty = command.add_option("--tty", flags.tty, kTtyHelp)
                         ->type_name("PATH")
                         ->check(kPath)
                         ->excludes(clock);
  command.add_option("--record", flags.record, "record the line's bursts and events to FILE")
      ->type_name("FILE")
      ->check(kPath);
  // A recording takes the place of the device as well as of the virtual printer's clock. --time
  // stays allowed, since it sets the PC's side.
  command
      .add_option("--replay", flags.replay,
                  "the printer answers from this recording, in virtual time; the run ends with "
                  "status 3 where the driver's bytes differ from the recorded ones")
      ->type_name("FILE")
      ->check(kPath)
      ->excludes(tty)
      ->excludes(clock);
}

SessionOptions session_options(const SessionFlags& flags) {
  SessionOptions options;
  // Receives error texts nobody reads: the validators have already accepted the same strings with
  // the same parsers.
  std::string unused;
  options.trace = flags.trace;
  options.trace_times = !flags.trace_times.empty();
  // Both fields come from one text: empty leaves both off, "ms" turns on only trace_times, and
  // "wall" turns on both.
  options.trace_wall_clock = flags.trace_times == "wall";
  options.trace_file = flags.trace_file;
  options.port = flags.port;
  if (!flags.clock.empty())
    options.printer_clock = fpdrv::console::parse_clock(flags.clock, unused);
  // Without a device the PC's time is set in any case, to 12:00:00 if nothing was given. With
  // --tty it is set only when --time was given, and otherwise left unset for the local time.
  if (flags.tty.empty() || flags.time_option->count() > 0) {
    // The default text does not come from the command line, so it has to be a valid time in itself
    // for this dereference.
    options.pc_time = *fpdrv::console::parse_time_of_day(flags.time, unused);
  }
  options.tty = flags.tty;
  options.record = flags.record;
  options.replay = flags.replay;
  return options;
}

// What was printed must have reached standard output (not a full disk or a closed pipe):
// a run whose output was lost does not end as a success.
int with_output_written(int status) {
  std::cout.flush();
  // Cleared so that an error left over from earlier work is not shown as the reason.
  errno = 0;
  // Three checks, since a loss can show in different places: the state of cout remembers an
  // earlier failed write, fflush pushes out what stdio still holds, and ferror remembers an
  // earlier failure there.
  if (std::cout && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  // Copied at once, because writing the message to cerr can change errno.
  const int error = errno;
  std::cerr << "fpdrv: cannot write standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return kExitError;
}

// The options only run has, kept apart from the SessionFlags it shares with shell and demo.
struct RunFlags {
  bool explain = false;
  bool echo = false;
};

// All files run in one Session, so what one script leaves behind is there for the next. The first
// file with an error ends the run, and the files after it are not started.
int run_files(const SessionOptions& options, const RunFlags& flags,
              const std::vector<std::string>& files) {
  fpdrv::console::Session session(options, std::cout);
  // Explanations go to standard error, so that standard output keeps only the scripts' output and
  // the trace.
  if (flags.explain) session.interpreter().set_explain(&std::cerr);
  session.interpreter().set_echo_statements(flags.echo);
  int status = kExitOk;
  for (const std::string& file : files) {
    if (const auto error = session.run_file(file)) {
      std::cout.flush();
      std::cerr << error->to_string() << '\n';
      // Leaving the recording also stops a script with an error; it gets status 3, to be told
      // apart from a mistake in the script, which gets 2.
      status = session.replay_divergence() ? fpdrv::tools::kExitReplayDiffers : kExitError;
      break;
    }
    if (session.interpreter().quit_requested()) break;  // QUIT ends the run, not just its file
  }
  // Scripts can run to their end without an error and still send less than the recording holds.
  // This is therefore asked once more, with true, after the last file or a QUIT; after an error
  // the status is already settled.
  if (status == kExitOk) {
    if (const auto divergence = session.replay_divergence(true)) {
      std::cout.flush();
      std::cerr << "fpdrv: replay: " << divergence->text() << '\n';
      status = fpdrv::tools::kExitReplayDiffers;
    }
  }
  // Comes last because a trace or recording that could not be written overrides the status worked
  // out above.
  return fpdrv::tools::with_trace_written(session, status);
}

int run_help(const std::string& topic, bool markdown) {
  // Checked before the topic, so a NAME given together with --markdown is ignored.
  if (markdown) {
    fpdrv::console::print_host_functions_markdown(std::cout);
    return kExitOk;
  }
  if (topic.empty()) {
    fpdrv::console::print_help_overview(std::cout);
    return kExitOk;
  }
  // False means that the topic is unknown; only then is the error printed, and the status is 2.
  if (fpdrv::console::print_help_topic(std::cout, topic)) return kExitOk;
  std::cerr << "fpdrv help: " << fpdrv::console::unknown_help_topic(topic)
            << "; fpdrv help lists them all\n";
  return kExitError;
}

// The options each subcommand knows, and which of them take a value; used to find the
// subcommand, to move options written before it to after it, and to name a misspelt one.
// Read from the subcommand's own definition, so an option added there is known here.
struct KnownOption {
  // With its dashes, as it is typed: "--tty".
  std::string name;
  bool takes_value;
};
// These must be the names given to add_subcommand in run_program. options_of looks each of them up
// in the app, and CLI11 throws for a name it does not have.
constexpr std::string_view kCommands[] = {"run",     "shell", "demo",  "help",
                                          "printer", "tap",   "replay"};

std::vector<KnownOption> options_of(const CLI::App& app, std::string_view command) {
  std::vector<KnownOption> known;
  const CLI::App* sub = app.get_subcommand(std::string(command));
  for (const CLI::Option* option : sub->get_options()) {
    // Leaves out positionals such as FILE, which have no dashes to be recognised by.
    if (!option->nonpositional()) continue;
    // A flag expects no items, so --trace-times counts as taking no value even though it accepts
    // one after "=".
    const bool takes_value = option->get_items_expected_min() > 0;
    // Each spelling gets an entry of its own, so a help flag defined as -h,--help is found under
    // both.
    for (const std::string& name : option->get_lnames())
      known.push_back({"--" + name, takes_value});
    for (const std::string& name : option->get_snames()) known.push_back({"-" + name, takes_value});
  }
  return known;
}

std::optional<KnownOption> find_option(const std::vector<KnownOption>& known,
                                       std::string_view word) {
  // Cuts off an attached value: "--port=2" is looked up as "--port". Without "=" the find gives
  // npos and the whole word is used. The match has to be exact, so shortened names are not found.
  const std::string_view name = word.substr(0, word.find('='));
  for (const KnownOption& option : known) {
    if (option.name == name) return option;
  }
  return std::nullopt;
}

std::string nearest_option(const std::vector<KnownOption>& known, std::string_view word) {
  std::vector<std::string> names;
  for (const KnownOption& option : known) names.emplace_back(option.name);
  // The value is left out of the comparison, or a long path after "=" would make a nearly right
  // name look far off. An empty result means that nothing came close.
  return fpdrv::console::nearest_name(word.substr(0, word.find('=')), names);
}

// Puts the subcommand first, so options may come before or after it, and checks every
// word that looks like an option. Returns an error message, or empty.
std::string arrange_arguments(const CLI::App& app, std::vector<std::string>& words) {
  // Any subcommand's options may come before it; find the first word that is not an
  // option or an option's value.
  std::vector<KnownOption> everything;
  // Collects the options of all subcommands, because which one is meant is not known yet. The
  // first entry for a name wins, so options that share a name across subcommands must agree on
  // whether they take a value.
  for (std::string_view other : kCommands) {
    for (const KnownOption& option : options_of(app, other)) {
      if (!find_option(everything, option.name)) everything.push_back(option);
    }
  }
  // Belongs to the program and to no subcommand, so options_of does not find it.
  everything.push_back({"--version", false});
  // The size of words stands for "no subcommand found".
  std::size_t command_at = words.size();
  // In "--port 2 run a.txt" the option takes a value, so the 2 is stepped over and run is found at
  // index 2. Without that step the 2 would be taken for the subcommand.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" means standard input, so it is an ordinary word and not an option.
    if (word == "-" || !word.starts_with('-')) {
      command_at = i;
      break;
    }
    const auto option = find_option(everything, word);
    if (!option) {
      const std::string near = nearest_option(everything, word);
      return "unknown option " + word + (near.empty() ? "" : " (did you mean " + near + "?)");
    }
    // A value attached with "=" is in the same word, so nothing is skipped. If the value is
    // missing at the end of the line, the loop simply ends and CLI11 reports it.
    if (option->takes_value && word.find('=') == std::string::npos) ++i;
  }
  if (command_at == words.size()) return {};  // --help, --version or nothing: CLI11 says
  const std::string command = words[command_at];
  // Checked before options_of(app, command) below, which can only look up names the app has.
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
    std::vector<std::string> names(std::begin(kCommands), std::end(kCommands));
    const std::string near = fpdrv::console::nearest_name(command, names);
    return "unknown command '" + command + "'" +
           (near.empty() ? " (the commands are run, shell, demo, help, printer, tap and replay)"
                         : " (did you mean " + near + "?)");
  }
  const std::vector<KnownOption> known = options_of(app, command);
  std::vector<std::string> before(words.begin(),
                                  words.begin() + static_cast<std::ptrdiff_t>(command_at));
  // A second pass over the leading options, now against the chosen subcommand alone. In "--explain
  // demo" the option is known to run, so it got through the first pass; here it is refused as one
  // that demo does not have.
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto option = find_option(known, before[i]);
    if (!option && before[i] != "--version") {
      return command + " has no option " + before[i];
    }
    if (option && option->takes_value && before[i].find('=') == std::string::npos) ++i;
  }
  // After "--" every word is positional, so a script whose name starts with a dash can be given.
  // The "--" itself stays in the list for CLI11.
  bool options_ended = false;
  for (std::size_t i = command_at + 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") options_ended = true;
    if (options_ended || word == "-" || !word.starts_with('-')) continue;
    const auto option = find_option(known, word);
    if (!option) {
      const std::string near = nearest_option(known, word);
      return command + ": unknown option " + word +
             (near.empty() ? "" : " (did you mean " + near + "?)");
    }
    // Steps over the value, so one that begins with a dash is not checked as an option.
    if (option->takes_value && word.find('=') == std::string::npos) ++i;
  }
  // CLI11 would take options in front of the subcommand for the program's own, so they are moved
  // behind it: "--port 2 run a.txt --echo" becomes "run --port 2 a.txt --echo". Both groups keep
  // their order.
  std::vector<std::string> arranged = {command};
  arranged.insert(arranged.end(), before.begin(), before.end());
  arranged.insert(arranged.end(), words.begin() + static_cast<std::ptrdiff_t>(command_at) + 1,
                  words.end());
  // Reached only when every check has passed; on an error the caller's words are left as they
  // were.
  words = std::move(arranged);
  return {};
}

// The program, given its command line's words after its own name.
int run_program(std::vector<std::string> words) {
  // Comes before anything is printed, the help and the usage errors included.
  fpdrv::tools::prepare_standard_streams();
  CLI::App app(
      "Console of the fpdrv fiscal printer driver: plays the host program's runtime.\n"
      "fpdrv demo tours it; fpdrv help lists the host functions.",
      "fpdrv");
  app.set_version_flag("--version", std::string("fpdrv ") + fpdrv::tools::kVersion);
  // Exactly one subcommand has to be given. The chain of tests at the end relies on this.
  app.require_subcommand(1);
  app.footer(kExitStatuses);

  // CLI11 writes to these variables while it parses, so they are declared here, outside the try
  // block, and live until the chosen subcommand has run.
  SessionFlags run_flags;
  SessionFlags shell_flags;
  SessionFlags demo_flags;
  RunFlags run_only;
  std::vector<std::string> files;
  std::string shell_file;
  std::string help_topic;
  bool markdown = false;

  CLI::App* run = app.add_subcommand("run", "run scripts in order in one session");
  run->add_option("FILE", files, "script files; - reads standard input")->required();
  add_session_flags(*run, run_flags);
  run->add_flag("--explain", run_only.explain,
                "on standard error, say why each call that returned a negative number failed");
  run->add_flag("--echo", run_only.echo, "print each statement (fpdrv> ...) before its output");
  run->footer(kExitStatuses);

  CLI::App* shell = app.add_subcommand("shell", "the script language interactively");
  shell->add_option("FILE", shell_file, "a script to run first; the shell then goes on");
  add_session_flags(*shell, shell_flags);

  CLI::App* demo = app.add_subcommand("demo", "a built-in tour of the driver");
  add_session_flags(*demo, demo_flags);

  CLI::App* help = app.add_subcommand("help", "the host functions, or one of them (help CFSTART)");
  help->add_option("NAME", help_topic, "a host function, a built-in or \"language\"");
  help->add_flag("--markdown", markdown,
                 "every host function as Markdown (docs/host-functions.md)");
  help->footer(kHelpExitStatuses);

  fpdrv::tools::PrinterOptions printer_options;
  // The clock is taken as text first and turned into a ClockSetting only after parsing; empty
  // means that it was not given.
  std::string printer_clock;
  CLI::App* printer = app.add_subcommand(
      "printer",
      "the virtual printer on a pseudo-terminal or a serial device, in real time, for other "
      "programs; shows its journal and paper roll as they happen and takes .printer, "
      ".journal, .roll, .display and .trace on standard input");
  // Only there for the flag to write to; whether --pty was given is asked of the option itself.
  bool use_pty = false;
  CLI::Option* pty =
      printer->add_flag("--pty", use_pty, "serve on a new pseudo-terminal (its path is shown)");
  CLI::Option* printer_tty =
      printer->add_option("--tty", printer_options.tty, "serve on this serial device")
          ->type_name("PATH")
          ->check(kPath);
  // One or the other: a new pseudo-terminal or an existing device. That at least one is given is
  // checked after parsing.
  pty->excludes(printer_tty);
  printer
      ->add_option("--link", printer_options.link,
                   "with --pty: keep a symbolic link to the pseudo-terminal here")
      ->type_name("PATH")
      ->check(kPath)
      ->needs(pty);
  printer->add_option("--clock", printer_clock, "the printer's clock (default: local time)")
      ->check(kClockFormat);
  printer
      ->add_option("--printer", printer_options.settings,
                   "a .printer command applied at start, e.g. \"paper out\" (repeatable)")
      ->type_name("COMMAND");
  printer->add_flag("--trace", printer_options.trace, "print the bytes on the line as they pass");
  // Has no check here, so a malformed address gets through the parsing and is found only when the
  // page is opened.
  printer
      ->add_option("--web", printer_options.web,
                   "also serve a live page of the printer at [HOST:]PORT (on 127.0.0.1 unless "
                   "a host is given; port 0 takes a free one): its roll, display, state, "
                   "journal and switches")
      ->type_name("[HOST:]PORT");
  printer
      ->add_option("--record", printer_options.record,
                   "record the line's bursts and events to FILE")
      ->type_name("FILE")
      ->check(kPath);
  // These exclusions are by name, and CLI11 looks the names up at once, so --replay has to be
  // defined after the four options it excludes. They set up, serve or record the virtual printer,
  // which does not run here.
  printer
      ->add_option("--replay", printer_options.replay,
                   "instead of the virtual printer, the printer of this recording answers; the "
                   "first byte that differs from the recording ends it with status 3")
      ->type_name("FILE")
      ->check(kPath)
      ->excludes("--printer")
      ->excludes("--clock")
      ->excludes("--record")
      ->excludes("--web");
  printer->footer(kPrinterExitStatuses);

  fpdrv::tools::TapOptions tap_options;
  std::vector<std::string> tap_ttys;
  CLI::App* tap = app.add_subcommand(
      "tap",
      "pass bytes both ways between two serial devices (the computer on the first, the printer "
      "on the second) and print each burst with its direction, the time it began in ms and the "
      "command's name");
  // Takes exactly two paths, and their order matters: the first becomes the computer's device and
  // the second the printer's.
  tap->add_option("--tty", tap_ttys, "the computer's device, then the printer's")
      ->type_name("PATH")
      ->expected(2)
      ->required();
  // Writes straight into the line format, whose own default is the one shown in the help.
  tap->add_option("--baud", tap_options.format.bits_per_second, "the line's speed (8E1)")
      ->check(CLI::Range(50, 115200))
      ->capture_default_str();
  tap->add_option("--record", tap_options.record, "record the line's bursts and events to FILE")
      ->type_name("FILE")
      ->check(kPath);
  tap->footer(kTapExitStatuses);

  fpdrv::tools::ReplayOptions replay_options;
  std::string replay_clock;
  CLI::App* replay = app.add_subcommand(
      "replay",
      "feed a recording's computer side to the virtual printer, in virtual time, and report "
      "where its answers differ from the recorded printer's");
  replay->add_option("FILE", replay_options.file, "the recording")->required();
  replay
      ->add_option("--clock", replay_clock,
                   "the printer's clock (default: as recorded, else local time)")
      ->check(kClockFormat);
  replay
      ->add_option("--printer", replay_options.settings,
                   "a .printer command applied at start, e.g. \"paper out\" (repeatable)")
      ->type_name("COMMAND");
  replay->footer(kReplayExitStatuses);

  if (words.empty()) {  // a first try: the commands, rather than "a subcommand is required"
    std::cerr << app.help();
    return kExitError;
  }
  // Needs every subcommand and option defined above, since it reads their names from the app, and
  // has to come before parse, which expects the arranged order.
  if (const std::string error = arrange_arguments(app, words); !error.empty()) {
    std::cerr << "fpdrv: " << error << "\nRun fpdrv --help for the commands and options.\n";
    return kExitError;
  }
  try {
    std::reverse(words.begin(), words.end());  // CLI11 takes them last first
    app.parse(words);
    // An "either of two" requirement, checked by hand. It is thrown inside the try block so that
    // it is printed and ends with status 2 like CLI11's own usage errors.
    if (*printer && !*pty && printer_tty->count() == 0) {
      throw CLI::RequiredError("printer: --pty or --tty PATH");
    }
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with status 0; a usage error with 2.
    return app.exit(error) == 0 ? kExitOk : kExitError;
  }

  // A subcommand converts to true when it was the one on the command line, so at most one of these
  // branches is taken.
  if (*printer) {
    std::string unused;
    // Left unset without --clock, which stands for the computer's local time.
    if (!printer_clock.empty())
      printer_options.clock = fpdrv::console::parse_clock(printer_clock, unused);
    return with_output_written(fpdrv::tools::run_printer(printer_options));
  }
  if (*replay) {
    std::string unused;
    if (!replay_clock.empty()) {
      // Without --clock this stays unset, and the replay uses the recorded clock if there is one.
      replay_options.clock = fpdrv::console::parse_clock(replay_clock, unused);
    }
    return with_output_written(fpdrv::tools::run_replay(replay_options));
  }
  if (*tap) {
    // Both elements exist, because --tty is required with exactly two values.
    tap_options.computer = tap_ttys.at(0);
    tap_options.printer = tap_ttys.at(1);
    return with_output_written(fpdrv::tools::run_tap(tap_options));
  }
  // A device that cannot be opened is an error before any script runs.
  try {
    if (*run) return with_output_written(run_files(session_options(run_flags), run_only, files));
    if (*shell) {
      return with_output_written(fpdrv::tools::run_shell(session_options(shell_flags), shell_file));
    }
    if (*help) return with_output_written(run_help(help_topic, markdown));
    // No test is needed here: with one subcommand required and the other six ruled out, only demo
    // is left.
    return with_output_written(fpdrv::tools::run_demo(session_options(demo_flags)));
  } catch (const std::runtime_error& error) {  // a device or trace file that cannot be set up
    std::cerr << "fpdrv: " << error.what() << '\n';
    return fpdrv::tools::kExitError;
  }
}

}  // namespace

#ifdef _WIN32
// Windows' command line in UTF-16 (linked with -municode): a word outside the ANSI code
// page, a Polish file name on a Western system, arrives whole.
int wmain(int argc, wchar_t** argv) {
  // run_program expects the words without the program's name, just as main passes them below.
  return run_program(fpdrv::tools::command_line_words(argc, argv));
}
#else
int main(int argc, char** argv) {
  // Skips the program's name. Started without arguments this gives an empty list, which
  // run_program answers with the help and status 2.
  return run_program(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
