#include "console/session.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "console/driver_host_functions.h"
#include "console/machine_commands.h"
#include "console/state_command.h"
#include "machine/virtual_machine.h"

namespace fpdrv::console {

namespace {

// The host functions of the driver; after each call the trace shows the burst that
// ended it, so it comes before what the statement prints.
class TracedHostFunctions final : public HostFunctions {
 public:
  TracedHostFunctions(std::unique_ptr<HostFunctions> inner, LineTrace& trace)
      : inner_(std::move(inner)), trace_(trace) {}
  bool has(std::string_view upper_name) const override { return inner_->has(upper_name); }
  std::vector<std::string> names() const override { return inner_->names(); }
  void call(std::string_view upper_name, fpdrv::HostArgs& args) override {
    trace_.flush();
    inner_->call(upper_name, args);
    trace_.flush();
  }

 private:
  std::unique_ptr<HostFunctions> inner_;
  LineTrace& trace_;
};

emu::Nanos nanos_of(const TimeOfDay& time) {
  return ((static_cast<emu::Nanos>(time.hour) * 60 + time.minute) * 60 + time.second) *
         emu::kSecond;
}

printer::DateTime printer_time_of(const ClockSetting& clock) {
  return {clock.year, clock.month, clock.day, clock.hour, clock.minute, 0};
}

}  // namespace

// The session's parts, in construction order: the virtual machine (PC, line, printer,
// driver), then the interpreter over the driver's host functions.
struct Session::Parts {
  Parts(const SessionOptions& session_options, std::ostream& output)
      : options(session_options),
        out(output),
        machine(options.port),
        trace(out, machine.printer.line_format().byte_time(), [this] { return machine.pc.now(); }),
        host_functions(make_driver_host_functions(machine.driver), trace),
        interpreter(host_functions, out) {
    machine.pc.set_time_of_day(nanos_of(options.pc_time));
    machine.printer.set_clock(printer_time_of(options.printer_clock.value_or(local_clock_now())));
    machine.set_wire_listener([this](const machine::WireByte& byte) {
      trace.on_byte(byte.direction, byte.byte, byte.at);
    });
    if (!options.trace_file.empty()) {
      if (const auto error = trace.write_to_file(options.trace_file)) {
        throw std::runtime_error("--trace-file: " + *error);
      }
    }
    if (options.trace_times) trace.set_form(TraceForm::timed);
    trace.set_enabled(options.trace || options.trace_times || !options.trace_file.empty());
  }

  SessionOptions options;
  std::ostream& out;  // where statements, dot-commands and traces print
  machine::VirtualMachine machine;
  LineTrace trace;
  TracedHostFunctions host_functions;
  Interpreter interpreter;
};

Session::Session(const SessionOptions& options, std::ostream& out)
    : parts_(std::make_unique<Parts>(options, out)) {
  Parts& parts = *parts_;
  parts.interpreter.add_dot_command("state", [&parts](DotArgs args, std::ostream& os) {
    expect_words("state", args, 0, "");
    parts.trace.flush();
    print_driver_state(parts.machine.driver.state, os);
  });
  add_machine_commands(parts.interpreter, parts.machine, parts.trace);
}

Session::~Session() = default;

std::optional<ScriptError> Session::run_file(const std::string& path) {
  if (path == "-") return run_stream(std::cin, "<stdin>");
  std::ifstream file(path, std::ios::binary);
  if (!file) return ScriptError{path, 0, std::string("cannot open: ") + std::strerror(errno)};
  return run_stream(file, path);
}

std::optional<ScriptError> Session::run_stream(std::istream& in, std::string_view name) {
  auto error = parts_->interpreter.run_stream(in, name);
  parts_->trace.flush();
  return error;
}

std::optional<ScriptError> Session::run_line(std::string_view line, std::string_view name,
                                             int line_number) {
  return parts_->interpreter.run_line(line, name, line_number);
}

Interpreter& Session::interpreter() {
  return parts_->interpreter;
}
fpdrv::Driver& Session::driver() {
  return parts_->machine.driver;
}
machine::VirtualMachine& Session::machine() {
  return parts_->machine;
}
const SessionOptions& Session::options() const {
  return parts_->options;
}

}  // namespace fpdrv::console
