// fpdrv: plays the host runtime for the driver. Subcommands run, shell and demo.
#include <CLI/CLI.hpp>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/session.h"
#include "tools/commands.h"
#include "tools/version.h"

namespace {

using fpdrv::console::SessionOptions;

// What the options of run, shell and demo are given as, before they are checked.
struct SessionFlags {
  bool trace = false;
  bool trace_times = false;
  std::string trace_file;
  int port = 1;
  std::string clock;  // empty: the computer's local time
  std::string time = "12:00:00";
};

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
  command.add_flag("--trace-times", flags.trace_times,
                   "trace with time stamps, text and unanswered commands (as .trace times)");
  command.add_option("--trace-file", flags.trace_file,
                     "write the trace to FILE (as .trace on FILE)");
  command.add_option("--port", flags.port, "the COM port the printer is on")
      ->check(CLI::Range(fpdrv::console::kMinPort, fpdrv::console::kMaxPort))
      ->capture_default_str();
  command.add_option("--clock", flags.clock, "the printer's clock (default: local time)")
      ->check(kClockFormat);
  command.add_option("--time", flags.time, "the PC's time of day at start")
      ->check(kTimeFormat)
      ->capture_default_str();
}

SessionOptions session_options(const SessionFlags& flags) {
  SessionOptions options;
  std::string unused;
  options.trace = flags.trace;
  options.trace_times = flags.trace_times;
  options.trace_file = flags.trace_file;
  options.port = flags.port;
  if (!flags.clock.empty())
    options.printer_clock = fpdrv::console::parse_clock(flags.clock, unused);
  options.pc_time = *fpdrv::console::parse_time_of_day(flags.time, unused);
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

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with status 0; a usage error with 2.
    return app.exit(error) == 0 ? fpdrv::tools::kExitOk : fpdrv::tools::kExitError;
  }

  try {
    if (*run) return run_files(session_options(run_flags), files);
    if (*shell) return fpdrv::tools::run_shell(session_options(shell_flags));
    return fpdrv::tools::run_demo(session_options(demo_flags));
  } catch (const std::runtime_error& error) {  // a session that cannot be set up
    std::cerr << "fpdrv: " << error.what() << '\n';
    return fpdrv::tools::kExitError;
  }
}
