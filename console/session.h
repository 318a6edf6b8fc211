// One console session: the driver, the machine it runs on and the printer at the other
// end of the line, with the interpreter and its dot-commands. Everything that puts a
// session together lives in session.cpp.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/interpreter.h"
#include "console/script_error.h"
#include "console/session_options.h"
#include "driver/link/driver.h"
#include "recording/replay_peer.h"

namespace fpdrv::machine {
class VirtualMachine;
}

namespace fpdrv::console {

class Session {
 public:
  // Statements and dot-commands print on out. With options.tty, the device is opened here:
  // one that cannot be opened throws machine::DeviceError, naming it and why. Throws
  // std::runtime_error when the trace file cannot be written.
  Session(const SessionOptions& options, std::ostream& out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs a script file ("-" is standard input, named <stdin> in errors); stops at the
  // first script error. A file that cannot be read is an error with line 0.
  std::optional<ScriptError> run_file(const std::string& path);
  std::optional<ScriptError> run_stream(std::istream& in, std::string_view name);
  std::optional<ScriptError> run_line(std::string_view line, std::string_view name,
                                      int line_number);

  Interpreter& interpreter();
  fpdrv::Driver& driver();
  // The virtual machine; a session on a device (options().tty) has none.
  machine::VirtualMachine& machine();
  bool on_device() const;
  const SessionOptions& options() const;
  // The trace written so far is flushed; the first trace file that could not be written in
  // full (say, on a full disk) is named with why, or nullopt. The same for the recording.
  std::optional<std::string> trace_failure();
  std::optional<std::string> recording_failure();
  // On a replay: where the driver's traffic first left the recording, or nullopt. With
  // at_end, a recording that expected more from the driver counts too.
  std::optional<recording::Divergence> replay_divergence(bool at_end = false);

 private:
  // .run inside .run: a script that runs itself ends here rather than exhausting the stack.
  static constexpr int kMaxRunDepth = 16;

  struct Parts;
  std::unique_ptr<Parts> parts_;
  int run_depth_ = 0;
};

}  // namespace fpdrv::console
