// fpdrv replay, and fpdrv printer --replay: a recording played back from either end.
//
// fpdrv replay FILE feeds the recorded computer's bytes to the virtual printer in virtual
// time and compares its answers with the recorded printer's: where the model and the
// printer it was recorded against part ways.
//
// fpdrv printer --replay FILE --pty serves the recorded printer on a device in real time
// for another program (a driver run with --tty): it answers as recorded and reports the
// first byte of the program's that differs from the recording.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "console/line_trace.h"
#include "console/session_options.h"
#include "line/device_port.h"
#include "line/real_time_pacer.h"
#include "printer/virtual_printer.h"
#include "recording/recorded_computer.h"
#include "recording/recording.h"
#include "recording/replay_peer.h"
#include "tools/commands.h"
#include "tools/stop_signal.h"

namespace fpdrv::tools {

namespace {

constexpr emu::Nanos kLoopStep = 50 * emu::kMillisecond;
constexpr emu::Nanos kQuietBeforeShowing = 100 * emu::kMillisecond;
constexpr std::string_view kClockSetting = "clock ";
constexpr std::string_view kPrinterSetting = "setting ";

printer::DateTime printer_time_of(const console::ClockSetting& clock) {
  return {clock.year, clock.month, clock.day, clock.hour, clock.minute, 0};
}

// Sets the virtual printer up as the recording's header says the recorded one was (its
// clock, its settings), then as the command line says. An error message, or nothing.
std::optional<std::string> set_up_printer(printer::VirtualPrinter& printer,
                                          const recording::Header& header,
                                          const ReplayOptions& options) {
  std::optional<console::ClockSetting> clock = options.clock;
  for (const std::string& line : header.printer) {
    std::string error;
    if (line.starts_with(kClockSetting)) {
      const auto recorded = console::parse_clock(line.substr(kClockSetting.size()), error);
      if (!recorded) return "the recording's printer clock: " + error;
      if (!clock) clock = recorded;
    } else if (line.starts_with(kPrinterSetting)) {
      if (const auto failed = apply_printer_text(printer, line.substr(kPrinterSetting.size()))) {
        return "the recording's printer setting \"" + line + "\": " + *failed;
      }
    } else {
      return "the recording's printer line \"" + line + "\" is not known";
    }
  }
  printer.set_clock(printer_time_of(clock.value_or(console::local_clock_now())));
  for (const std::string& setting : options.settings) {
    if (const auto failed = apply_printer_text(printer, setting)) {
      return "--printer \"" + setting + "\": " + *failed;
    }
  }
  return std::nullopt;
}

}  // namespace

int run_replay(const ReplayOptions& options) {
  std::string error;
  const auto recording = recording::read_recording_file(options.file, error);
  if (!recording) {
    std::cerr << "fpdrv replay: " << error << '\n';
    return kExitError;
  }
  emu::VirtualClock clock;
  recording::RecordedComputer computer(clock, *recording);
  printer::VirtualPrinter printer(clock, computer);
  if (const auto failed = set_up_printer(printer, recording->header, options)) {
    std::cerr << "fpdrv replay: " << *failed << '\n';
    return kExitError;
  }
  computer.attach_peer(printer);
  clock.advance_to(computer.end_time());
  if (const auto& difference = computer.finish()) {
    std::cout << "fpdrv replay: " << difference->text() << '\n';
    return kExitReplayDiffers;
  }
  std::cout << "fpdrv replay: the virtual printer answered as the recorded one: "
            << computer.bytes_compared() << " bytes\n";
  return kExitOk;
}

namespace {

class PrinterReplay {
 public:
  PrinterReplay(std::unique_ptr<line::Device> device, recording::Recording recording, bool trace)
      : device_(std::move(device)),
        pacer_(clock_),
        port_(pacer_, *device_),
        peer_(clock_, port_, std::move(recording)),
        trace_(std::cout, peer_.recording().header.line.byte_time(),
               {console::kRealTimeBurstSlack, console::kVirtualBurstSlack}) {
    port_.attach_peer(peer_);
    trace_.set_form(console::TraceForm::timed);
    trace_.set_enabled(trace);
    port_.set_monitor([this](emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
      last_byte_at_ = at;
      trace_.on_byte(direction, byte, at);
    });
    // A burst is shown once the line has been quiet a while.
    pacer_.add_wake_hook([this] {
      if (clock_.now() - last_byte_at_ >= kQuietBeforeShowing) trace_.flush();
    });
    port_.set_lost_listener([this](const std::string& reason) {
      std::cerr << "fpdrv printer: " << device_->path() << ": the device is gone (" << reason
                << ")\n";
      lost_ = true;
    });
    if (const int stop_fd = stop_signal_fd(); stop_fd >= 0) {
      pacer_.watch(stop_fd, POLLIN, [this](short) { stopping_ = true; });
    }
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) == 0 && !S_ISCHR(input.st_mode)) {
      input_watch_ = pacer_.watch(STDIN_FILENO, POLLIN, [this](short) { read_input(); });
    }
  }

  int run() {
    while (!stopping_ && !lost_ && !peer_.divergence()) {
      clock_.advance_to(clock_.now() + kLoopStep);
    }
    trace_.flush();
    std::cout.flush();
    if (const auto& divergence = peer_.finish()) {
      std::cerr << "fpdrv printer: replay: " << divergence->text() << '\n';
      return kExitReplayDiffers;
    }
    std::cout << "fpdrv printer: replay: the other program sent the " << peer_.bytes_matched()
              << " bytes the recording expects\n";
    return lost_ ? kExitFailure : kExitOk;
  }

 private:
  // Standard input (a pipe or a file; not a terminal or /dev/null, which a background job
  // has) only ends it, at its end.
  void read_input() {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) stopping_ = true;
    if (got <= 0 && input_watch_ != 0) {
      pacer_.unwatch(input_watch_);
      input_watch_ = 0;
    }
  }

  std::unique_ptr<line::Device> device_;
  emu::VirtualClock clock_;
  line::RealTimePacer pacer_;
  line::DevicePort port_;
  recording::ReplayPeer peer_;
  console::LineTrace trace_;
  emu::Nanos last_byte_at_ = 0;
  line::RealTimePacer::WatchId input_watch_ = 0;
  bool stopping_ = false;
  bool lost_ = false;
};

}  // namespace

int run_printer_replay(const PrinterOptions& options, std::unique_ptr<line::Device> device,
                       const std::string& shown) {
  std::string error;
  auto recording = recording::read_recording_file(options.replay, error);
  if (!recording) {
    std::cerr << "fpdrv printer: " << error << '\n';
    return kExitError;
  }
  PrinterReplay replay(std::move(device), std::move(*recording), options.trace);
  std::cout << "fpdrv printer: the recording " << options.replay << " answers on " << shown
            << "; Ctrl-C or end of input ends.\n"
            << std::flush;
  return replay.run();
}

}  // namespace fpdrv::tools
