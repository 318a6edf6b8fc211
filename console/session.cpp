#include "console/session.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/file_name.h"
#include "console/driver_host_functions.h"
#include "console/help.h"
#include "console/machine_commands.h"
#include "console/state_command.h"
#include "machine/machine.h"
#include "machine/virtual_machine.h"
#include "recording/recording.h"

namespace fpdrv::console {

namespace {

// The host functions of the driver; after each call the trace shows the burst that
// ended it, so it comes before what the statement prints. In real time the PC's clock
// first catches up with the time that passed between calls.
//
// It also notes a receipt close that reached the close command without its
// acknowledgement: the driver takes the receipt as ended, while the printer may still hold
// it until the next receipt opening (or a cancel, or a session start) cancels it.
class TracedHostFunctions final : public HostFunctions {
 public:
  TracedHostFunctions(std::unique_ptr<HostFunctions> inner, LineTrace& trace,
                      const fpdrv::DriverState& state, std::function<void()> before_call,
                      machine::Machine& machine)
      : inner_(std::move(inner)),
        trace_(trace),
        state_(state),
        before_call_(std::move(before_call)),
        machine_(machine) {}
  bool has(std::string_view upper_name) const override { return inner_->has(upper_name); }
  std::vector<std::string> names() const override { return inner_->names(); }
  std::string refusal(std::string_view upper_name, fpdrv::HostArgs& args) override {
    return inner_->refusal(upper_name, args);
  }
  std::string failure_meaning(std::string_view upper_name, std::int16_t result) override {
    return inner_->failure_meaning(upper_name, result);
  }
  void call(std::string_view upper_name, fpdrv::HostArgs& args) override {
    if (before_call_) before_call_();
    trace_.flush();
    const bool receipt_was_open = state_.receipt_open != 0;
    recording::ReplayPeer* replay = machine_.replay();
    if (replay != nullptr) replay->set_call(std::string(upper_name));
    trace_.note_call_start(upper_name, args);
    ResultKeepingArgs kept(args);
    inner_->call(upper_name, kept);
    trace_.flush();
    trace_.note_call_end(upper_name, args, kept.result(), state_.last_error);
    machine_.flush_recording();
    // A replay stops the script at the call whose traffic left the recording.
    if (replay != nullptr && replay->divergence()) {
      throw ScriptFailure("replay: " + replay->divergence()->text());
    }
    const bool failed = state_.last_error != CFE_NONE;
    if (upper_name == "CFENDTICKE" && receipt_was_open && state_.receipt_open == 0 && failed) {
      close_unconfirmed_ = true;
    } else if ((upper_name == "CFBEGINTIC" || upper_name == "CFCANCELTI" ||
                upper_name == "CFSTART") &&
               !failed) {
      close_unconfirmed_ = false;
    }
  }
  bool close_unconfirmed() const { return close_unconfirmed_; }

 private:
  std::unique_ptr<HostFunctions> inner_;
  LineTrace& trace_;
  const fpdrv::DriverState& state_;
  std::function<void()> before_call_;
  machine::Machine& machine_;
  bool close_unconfirmed_ = false;
};

emu::Nanos nanos_of(const TimeOfDay& time) {
  return ((static_cast<emu::Nanos>(time.hour) * 60 + time.minute) * 60 + time.second) *
         emu::kSecond;
}

printer::DateTime printer_time_of(const ClockSetting& clock) {
  return {clock.year, clock.month, clock.day, clock.hour, clock.minute, 0};
}

// The console streams the wire to its trace as it passes; a virtual machine's own record
// only serves a look back at the latest exchange, so a short one keeps memory flat.
constexpr std::size_t kConsoleWireKept = 4 * 1024;

// The printer's clock and the PC's time of day as the session starts them: the virtual
// printer's clock from the options, or the computer's clock now.
struct StartTimes {
  ClockSetting printer_clock;
  TimeOfDay pc_time;
};

machine::MachineOptions machine_options_of(const SessionOptions& options, const StartTimes& times) {
  machine::MachineOptions machine;
  machine.device = options.tty;
  machine.com_port = options.port;
  machine.wire_kept = kConsoleWireKept;
  machine.record_path = options.record;
  machine.replay_path = options.replay;
  if (options.tty.empty() && options.replay.empty()) {
    machine.record_header.printer.push_back("clock " + clock_text(times.printer_clock));
  }
  if (options.replay.empty() || options.pc_time) {
    machine.record_header.pc_time = time_of_day_text(times.pc_time);
  }
  return machine;
}

TimeOfDay time_of_day_of(std::int64_t nanos) {
  const std::int64_t seconds = nanos / emu::kSecond;
  return {static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

StartTimes start_times_of(const SessionOptions& options) {
  return {options.printer_clock.value_or(local_clock_now()),
          options.pc_time.value_or(options.tty.empty() ? TimeOfDay{}
                                                       : time_of_day_of(local_time_of_day_now()))};
}

// A replay's PC starts at the recorded session's time of day unless told otherwise.
std::optional<TimeOfDay> recorded_pc_time(machine::Machine& machine) {
  const recording::ReplayPeer* replay = machine.replay();
  if (replay == nullptr) return std::nullopt;
  std::string unused;
  return parse_time_of_day(replay->recording().header.pc_time, unused);
}

// On a device, what the printer sends comes in with real-time jitter.
BurstSlack burst_slack_of(const machine::LineTiming& timing) {
  return {kVirtualBurstSlack, timing.printer_jitters ? kRealTimeBurstSlack : kVirtualBurstSlack};
}

}  // namespace

// The session's parts, in construction order: the machine (the virtual one: PC, line,
// printer, driver; or a PC and driver on a device in real time), then the interpreter
// over the driver's host functions.
struct Session::Parts {
  // The device, if any, is opened before anything runs: a bad path is an error here.
  Parts(const SessionOptions& session_options, std::ostream& output)
      : options(session_options),
        out(output),
        start_times(start_times_of(options)),
        machine(machine::open(machine_options_of(options, start_times))),
        pc(machine->pc),
        driver(machine->driver),
        trace(out, machine->line_timing().byte_time, burst_slack_of(machine->line_timing()),
              [this] { return pc.now(); }),
        host_functions(make_driver_host_functions(driver), trace, driver.state, catch_up_function(),
                       *machine),
        interpreter(host_functions, out) {
    if (printer::VirtualPrinter* printer = machine->virtual_printer()) {
      pc.set_time_of_day(nanos_of(start_times.pc_time));
      printer->set_clock(printer_time_of(start_times.printer_clock));
    } else if (machine->replay() != nullptr) {
      pc.set_time_of_day(
          nanos_of(options.pc_time.value_or(recorded_pc_time(*machine).value_or(TimeOfDay{}))));
    } else {
      pc.set_time_of_day(options.pc_time ? nanos_of(*options.pc_time) : local_time_of_day_now());
    }
    machine->set_wire_listener([this](const machine::WireByte& byte) {
      trace.on_byte(byte.direction, byte.byte, byte.at);
    });
    machine->set_lost_listener([this](const std::string& reason) {
      trace.flush();
      out.flush();
      // A device may come back; a replay's recorded device does not.
      const bool replay = !this->options.replay.empty();
      std::cerr << "fpdrv: " << (replay ? this->options.replay : this->options.tty)
                << ": the device is gone (" << reason << "); the line is silent "
                << (replay ? "from now on\n" : "until it is back\n");
    });
    machine->set_regained_listener([this] {
      trace.flush();
      out.flush();
      std::cerr << "fpdrv: " << this->options.tty << ": the device is back, opened again\n";
    });
    machine->set_line_event_listener([this](const emu::LineEvent& event) {
      trace.on_event(recording::event_text(event), event.at);
    });
    std::vector<std::string> recordings;
    for (const std::string& path : {options.replay, options.record}) {
      if (!path.empty()) recordings.push_back(path);
    }
    trace.keep_clear_of(std::move(recordings));
    if (!options.trace_file.empty()) {
      if (const auto error = trace.write_to_file(options.trace_file)) {
        throw std::runtime_error("--trace-file: " + *error);
      }
    }
    if (options.trace_times) trace.set_form(TraceForm::timed);
    if (options.trace_wall_clock) {
      trace.set_wall_clock([this](emu::Nanos at) { return pc.time_of_day() - pc.now() + at; });
    }
    trace.set_enabled(options.trace || options.trace_times || !options.trace_file.empty());
  }

  std::function<void()> catch_up_function() {
    return [this] { machine->catch_up(); };
  }
  bool on_device() const { return machine->virtual_machine() == nullptr; }
  MachineParts machine_parts() {
    printer::VirtualPrinter* printer = machine->virtual_printer();
    const std::string far_end = !options.replay.empty() ? "the recording " + options.replay
                                : on_device()           ? "the device " + options.tty
                                                        : std::string();
    return {pc, printer, far_end, catch_up_function(), options.file_access};
  }

  SessionOptions options;
  std::ostream& out;  // where statements, dot-commands and traces print
  StartTimes start_times;
  std::unique_ptr<machine::Machine> machine;
  emu::EmulatedPc& pc;
  fpdrv::Driver& driver;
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
    print_driver_state(parts.driver.state, os);
    if (parts.host_functions.close_unconfirmed()) {
      os << "note: the printer may still hold the receipt: its close was not acknowledged, "
            "and the next CFBEGINTIC cancels it\n";
    }
  });
  add_machine_commands(parts.interpreter, parts.machine_parts(), parts.trace);
  parts.interpreter.add_dot_command("help", [](DotArgs args, std::ostream& os) {
    if (args.size() > 1) throw ScriptFailure("usage: .help [NAME]");
    if (args.empty()) {
      print_help_topic(os, "language");
    } else if (!print_help_topic(os, args[0])) {
      throw ScriptFailure(".help: " + unknown_help_topic(args[0]) +
                          "; .help alone shows the language, fpdrv help lists the functions");
    }
  });
  parts.interpreter.add_dot_command("run", [this](DotArgs args, std::ostream&) {
    expect_words("run", args, 1, "FILE");
    const std::string path = dot_path(args[0]);
    if (!parts_->options.file_access) throw ScriptFailure(".run: this session reads no files");
    if (run_depth_ >= kMaxRunDepth) {
      throw ScriptFailure(".run: scripts run each other more than " + std::to_string(kMaxRunDepth) +
                          " deep");
    }
    ++run_depth_;
    std::optional<ScriptError> error;
    try {
      error = run_file(path);
    } catch (...) {
      --run_depth_;
      throw;
    }
    --run_depth_;
    // A file that cannot be run at all is this line's error; one inside it keeps its place.
    if (error && error->line == 0) throw ScriptFailure(".run: " + error->to_string());
    if (error) throw LocatedScriptError(*error);
  });
  // Every script can open its session on the port the printer was put on.
  parts.interpreter.set_variable("port", Value::of_number(options.port));
}

Session::~Session() = default;

std::optional<ScriptError> Session::run_file(const std::string& path) {
  if (path == "-") return run_stream(std::cin, "<stdin>");
  std::error_code ignored;
  if (std::filesystem::is_directory(codec::file_path(path), ignored)) {
    return ScriptError{path, 0, "is a folder, not a script (name a .prg file in it)"};
  }
  std::ifstream file(codec::file_path(path), std::ios::binary);
  if (!file) return ScriptError{path, 0, std::string("cannot open: ") + std::strerror(errno)};
  auto error = run_stream(file, path);
  if (!error && file.bad()) {
    return ScriptError{path, 0, std::string("cannot read: ") + std::strerror(errno)};
  }
  return error;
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
  return parts_->driver;
}
machine::VirtualMachine& Session::machine() {
  machine::VirtualMachine* virtual_machine = parts_->machine->virtual_machine();
  if (virtual_machine == nullptr) throw std::logic_error("the session runs on a device");
  return *virtual_machine;
}
bool Session::on_device() const {
  return parts_->on_device();
}
const SessionOptions& Session::options() const {
  return parts_->options;
}
std::optional<std::string> Session::trace_failure() {
  parts_->trace.flush();
  return parts_->trace.file_failure();
}
std::optional<std::string> Session::recording_failure() {
  parts_->machine->flush_recording();
  return parts_->machine->recording_failure();
}
std::optional<recording::Divergence> Session::replay_divergence(bool at_end) {
  recording::ReplayPeer* replay = parts_->machine->replay();
  if (replay == nullptr) return std::nullopt;
  return at_end ? replay->finish() : replay->divergence();
}

}  // namespace fpdrv::console
