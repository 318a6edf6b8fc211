// fpdrv: plays the host runtime for the driver. Subcommands run, shell and demo; printer
// (the virtual printer on a device) and tap (a monitor between two devices).
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "console/session.h"
#include "line/device.h"
#include "tools/commands.h"
#include "tools/version.h"

namespace {

using fpdrv::console::SessionOptions;

// What the options of run, shell and demo are given as, before they are checked.
struct SessionFlags {
  bool trace = false;
  int port = 1;
  std::string clock;  // empty: the computer's local time
  std::string time = "12:00:00";
  CLI::Option* time_option = nullptr;  // counts whether --time was given
  std::string tty;                     // empty: the virtual printer
};

constexpr const char* kTtyHelp =
    "the COM port is this serial device, in real time (a real printer, or fpdrv printer's "
    "pseudo-terminal); a device without modem lines, such as a pseudo-terminal, reads CTS "
    "and DSR as asserted";

const CLI::Validator kClockFormat(
    [](std::string& text) {
      std::string error;
      return fpdrv::console::parse_clock(text, error) ? std::string() : error;
    },
    "\"YYYY-MM-DD HH:MM\"");

const CLI::Validator kTimeFormat(
    [](std::string& text) {
      std::string error;
      return fpdrv::console::parse_time_of_day(text, error) ? std::string() : error;
    },
    "HH:MM:SS");

void add_session_flags(CLI::App& command, SessionFlags& flags) {
  command.add_flag("--trace", flags.trace, "print the bytes on the serial line (as .trace on)");
  command.add_option("--port", flags.port, "the COM port the printer is on")
      ->check(CLI::Range(fpdrv::console::kMinPort, fpdrv::console::kMaxPort))
      ->capture_default_str();
  CLI::Option* clock =
      command.add_option("--clock", flags.clock, "the printer's clock (default: local time)")
          ->check(kClockFormat);
  flags.time_option = command
                          .add_option("--time", flags.time,
                                      "the PC's time of day at start (with --tty: local time)")
                          ->check(kTimeFormat)
                          ->capture_default_str();
  command.add_option("--tty", flags.tty, kTtyHelp)->type_name("PATH")->excludes(clock);
}

SessionOptions session_options(const SessionFlags& flags) {
  SessionOptions options;
  std::string unused;
  options.trace = flags.trace;
  options.port = flags.port;
  if (!flags.clock.empty())
    options.printer_clock = fpdrv::console::parse_clock(flags.clock, unused);
  if (flags.tty.empty() || flags.time_option->count() > 0) {
    options.pc_time = *fpdrv::console::parse_time_of_day(flags.time, unused);
  }
  options.tty = flags.tty;
  return options;
}

int run_files(const SessionOptions& options, const std::vector<std::string>& files) {
  fpdrv::console::Session session(options, std::cout);
  for (const std::string& file : files) {
    if (const auto error = session.run_file(file)) {
      std::cout.flush();
      std::cerr << error->to_string() << '\n';
      return fpdrv::tools::kExitError;
    }
  }
  return fpdrv::tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Console of the fpdrv fiscal printer driver: plays the host program's runtime.",
               "fpdrv");
  app.set_version_flag("--version", std::string("fpdrv ") + fpdrv::tools::kVersion);
  app.require_subcommand(1);

  SessionFlags run_flags;
  SessionFlags shell_flags;
  SessionFlags demo_flags;
  std::vector<std::string> files;

  CLI::App* run = app.add_subcommand("run", "run scripts in order in one session");
  run->add_option("FILE", files, "script files; - reads standard input")->required();
  add_session_flags(*run, run_flags);

  CLI::App* shell = app.add_subcommand("shell", "the script language interactively");
  add_session_flags(*shell, shell_flags);

  CLI::App* demo = app.add_subcommand("demo", "a built-in tour of the driver");
  add_session_flags(*demo, demo_flags);

  fpdrv::tools::PrinterOptions printer_options;
  std::string printer_clock;
  CLI::App* printer = app.add_subcommand(
      "printer",
      "the virtual printer on a pseudo-terminal or a serial device, in real time, for other "
      "programs; shows its journal and paper roll as they happen and takes .printer, "
      ".journal, .roll, .display and .trace on standard input");
  bool use_pty = false;
  CLI::Option* pty =
      printer->add_flag("--pty", use_pty, "serve on a new pseudo-terminal (its path is shown)");
  CLI::Option* printer_tty =
      printer->add_option("--tty", printer_options.tty, "serve on this serial device")
          ->type_name("PATH");
  pty->excludes(printer_tty);
  printer
      ->add_option("--link", printer_options.link,
                   "with --pty: keep a symbolic link to the pseudo-terminal here")
      ->type_name("PATH")
      ->needs(pty);
  printer->add_option("--clock", printer_clock, "the printer's clock (default: local time)")
      ->check(kClockFormat);
  printer
      ->add_option("--printer", printer_options.settings,
                   "a .printer command applied at start, e.g. \"paper out\" (repeatable)")
      ->type_name("COMMAND");
  printer->add_flag("--trace", printer_options.trace, "print the bytes on the line as they pass");

  fpdrv::tools::TapOptions tap_options;
  std::vector<std::string> tap_ttys;
  CLI::App* tap = app.add_subcommand(
      "tap",
      "pass bytes both ways between two serial devices (the computer on the first, the printer "
      "on the second) and print each burst with its direction, the time it began in ms and the "
      "command's name");
  tap->add_option("--tty", tap_ttys, "the computer's device, then the printer's")
      ->type_name("PATH")
      ->expected(2)
      ->required();
  tap->add_option("--baud", tap_options.format.bits_per_second, "the line's speed (8E1)")
      ->check(CLI::Range(50, 115200))
      ->capture_default_str();

  try {
    app.parse(argc, argv);
    if (*printer && !*pty && printer_tty->count() == 0) {
      throw CLI::RequiredError("printer: --pty or --tty PATH");
    }
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with status 0; a usage error with 2.
    return app.exit(error) == 0 ? fpdrv::tools::kExitOk : fpdrv::tools::kExitError;
  }

  if (*printer) {
    std::string unused;
    if (!printer_clock.empty())
      printer_options.clock = fpdrv::console::parse_clock(printer_clock, unused);
    return fpdrv::tools::run_printer(printer_options);
  }
  if (*tap) {
    tap_options.computer = tap_ttys.at(0);
    tap_options.printer = tap_ttys.at(1);
    return fpdrv::tools::run_tap(tap_options);
  }
  // A device that cannot be opened is an error before any script runs.
  try {
    if (*run) return run_files(session_options(run_flags), files);
    if (*shell) return fpdrv::tools::run_shell(session_options(shell_flags));
    return fpdrv::tools::run_demo(session_options(demo_flags));
  } catch (const fpdrv::line::DeviceError& error) {
    std::cerr << "fpdrv: " << error.what() << '\n';
    return fpdrv::tools::kExitError;
  }
}
