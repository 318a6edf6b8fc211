// The fpdrv subcommands that are more than a loop over files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/session.h"
#include "console/session_options.h"
#include "emu/serial_line.h"
#include "line/device.h"

namespace fpdrv::printer {
class VirtualPrinter;
}

namespace fpdrv::tools {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 2;          // a script error or bad usage
inline constexpr int kExitFailure = 1;        // a device went away while in use
inline constexpr int kExitReplayDiffers = 3;  // the traffic differs from the recording

// The status a session ends with: a trace file that could not be written in full (a
// full disk) is said on standard error and makes an otherwise good end an error.
int with_trace_written(console::Session& session, int status);

// The language interactively; errors are shown and the shell goes on. Ends at "quit"
// or end of input.
int run_shell(const console::SessionOptions& options, const std::string& first_file);
// The built-in tour, statement by statement.
int run_demo(const console::SessionOptions& options);

struct PrinterOptions {
  std::string tty;   // empty: a new pseudo-terminal
  std::string link;  // with a pseudo-terminal: a symbolic link kept to its path
  std::optional<console::ClockSetting> clock;  // none: the computer's local time
  std::vector<std::string> settings;           // .printer commands applied at start
  bool trace = false;
  std::string web;  // [HOST:]PORT of the live page (web/); empty: no page
  std::string record;  // the line recorded to this file, when set
  std::string replay;  // instead of the virtual printer, this recording's printer answers
};
// The virtual printer on its own, in real time, until Ctrl-C, quit or end of input.
int run_printer(const PrinterOptions& options);
// A recording's printer on the device, in real time (printer --replay): until a stop, the
// end of input, or the first byte of the other program's that differs from the recording.
int run_printer_replay(const PrinterOptions& options, std::unique_ptr<line::Device> device,
                       const std::string& shown);

// A .printer command as text ("paper out"), applied to the printer: an error message, or
// nothing. What it shows goes to `shown` when given.
std::optional<std::string> apply_printer_text(printer::VirtualPrinter& printer,
                                              const std::string& text,
                                              std::string* shown = nullptr);

struct ReplayOptions {
  std::string file;
  std::optional<console::ClockSetting> clock;  // none: as recorded, else local time
  std::vector<std::string> settings;           // .printer commands applied at start
};
// fpdrv replay: the recorded computer's bytes to the virtual printer, in virtual time; its
// answers compared with the recorded printer's.
int run_replay(const ReplayOptions& options);

struct TapOptions {
  std::string computer;  // the device the computer is on
  std::string printer;   // the device the printer is on
  emu::LineFormat format{};
  std::string record;  // the line recorded to this file, when set
};
// Passes bytes both ways between two devices and prints the trace, until Ctrl-C.
int run_tap(const TapOptions& options);

}  // namespace fpdrv::tools
