// fpdrv tap: passes bytes both ways between two serial devices (the computer on the first,
// the printer on the second) and prints each burst as the trace does, with the time it
// began. It alters nothing: bytes go on as they come, and each side's CTS and DSR go out
// as the other side's RTS and DTR (a null-modem cable on each side crosses them).
#include <array>
#include <iostream>
#include <memory>
#include <string>

#include "console/machine_commands.h"
#include "line/device.h"
#include "line/real_time_pacer.h"
#include "recording/recorder.h"
#include "tools/commands.h"
#include "tools/platform.h"
#include "tools/stop_signal.h"

namespace fpdrv::tools {

namespace {

constexpr emu::Nanos kLoopStep = 20 * emu::kMillisecond;
constexpr emu::Nanos kModemPollInterval = 5 * emu::kMillisecond;

class Tap {
 public:
  Tap(const TapOptions& options, std::unique_ptr<line::Device> computer,
      std::unique_ptr<line::Device> printer)
      : computer_(std::move(computer)),
        printer_(std::move(printer)),
        pacer_(clock_),
        trace_(std::cout, options.format.byte_time(),
               {console::kRealTimeBurstSlack, console::kRealTimeBurstSlack}) {
    computer_->configure(options.format);
    printer_->configure(options.format);
    if (!options.record.empty()) start_recording(options);
    trace_.set_form(console::TraceForm::timed);
    trace_.set_enabled(true);
    for (Direction& direction : directions_) watch(direction);
    if (const int stop_fd = stop_signal_fd(); stop_fd >= 0) {
      pacer_.watch(stop_fd, POLLIN, [this](short) { stopping_ = true; });
    }
    pacer_.add_wake_hook([this] { on_wake(); });
    pass_modem_lines();
  }

  // Until a stop, a device going away, or standard output that can no longer be written
  // (its reader gone): the caller reports that one.
  int run() {
    while (!stopping_ && lost_.empty() && std::cout) clock_.advance_to(clock_.now() + kLoopStep);
    trace_.flush();
    std::cout.flush();
    if (recorder_) {
      recorder_->finish(clock_.now());
      if (const auto failure = recorder_->failure()) {
        std::cerr << "fpdrv tap: " << *failure << '\n';
        return kExitError;
      }
    }
    if (lost_.empty()) return kExitOk;
    std::cerr << "fpdrv tap: " << lost_ << '\n';
    return kExitFailure;
  }

 private:
  // One way through the tap. Its source is read only while its destination has taken
  // most of what was passed on: a side that takes bytes more slowly than the other sends
  // them (a flood into a pseudo-terminal) holds the sender back, as the line would.
  struct Direction {
    line::Device& from;
    line::Device& to;
    emu::LineDirection direction;
    line::RealTimePacer::WatchId watch = 0;  // 0 while the destination is behind
  };
  static constexpr std::size_t kMaxUnsent = 4096;

  void watch(Direction& way) {
    if (way.watch != 0 || way.from.lost()) return;
    way.watch = pacer_.watch(way.from.fd(), POLLIN, [this, &way](short revents) {
      line::Device& from = way.from;
      line::Device& to = way.to;
      std::array<std::uint8_t, 512> buffer{};
      std::size_t total = 0;
      while (to.unsent_bytes() < kMaxUnsent) {
        const std::size_t got = from.read_available(buffer);
        if (got == 0) break;
        to.write(std::span(buffer.data(), got));
        const emu::Nanos at = pacer_.arrival_time();
        for (std::size_t i = 0; i < got; ++i) {
          trace_.on_byte(way.direction, buffer[i], at);
          if (recorder_) recorder_->on_byte(way.direction, buffer[i], at);
        }
        last_byte_at_ = at;
        total += got;
      }
      if (to.unsent_bytes() >= kMaxUnsent) {
        pacer_.unwatch(way.watch);  // until on_wake() finds the destination caught up
        way.watch = 0;
      } else if (total == 0 && !from.lost() && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
        from.mark_lost("hang-up (unplugged, or its other end closed)");
      }
      note_lost(from);
      note_lost(to);
    });
  }

  void note_lost(line::Device& device) {
    if (device.lost() && lost_.empty()) {
      lost_ = device.path() + ": the device is gone (" + device.lost_reason() + ")";
      if (recorder_) {
        const std::string reason = device.path() + ": " + device.lost_reason();
        recorder_->on_event({emu::LineEventKind::device_lost, emu::LineDirection::from_peer, 0,
                             clock_.now(), reason});
      }
    }
  }

  void start_recording(const TapOptions& options) {
    recording::Header header;
    header.line = options.format;
    header.source =
        "tap between " + options.computer + " (computer) and " + options.printer + " (printer)";
    header.start = recording::local_time_text();
    recorder_ =
        std::make_unique<recording::Recorder>(options.record, header, recording::kRealTimeSlack);
  }

  // The printer's CTS and DSR, as the computer sees them: recorded when they change.
  void record_modem_lines(line::ModemInputs printer_lines) {
    if (!recorder_ || (modem_recorded_ && printer_lines == recorded_lines_)) return;
    const emu::Nanos now = clock_.now();
    if (!modem_recorded_ || printer_lines.cts != recorded_lines_.cts) {
      recorder_->on_event(
          {printer_lines.cts ? emu::LineEventKind::cts_high : emu::LineEventKind::cts_low,
           emu::LineDirection::from_peer, 0, now});
    }
    if (!modem_recorded_ || printer_lines.dsr != recorded_lines_.dsr) {
      recorder_->on_event(
          {printer_lines.dsr ? emu::LineEventKind::dsr_high : emu::LineEventKind::dsr_low,
           emu::LineDirection::from_peer, 0, now});
    }
    recorded_lines_ = printer_lines;
    modem_recorded_ = true;
  }

  void on_wake() {
    computer_->flush();
    printer_->flush();
    note_lost(*computer_);
    note_lost(*printer_);
    for (Direction& way : directions_) {
      if (way.to.unsent_bytes() < kMaxUnsent / 2) watch(way);
    }
    // Standard output to a file or a pipe is buffered: each burst goes out once it ends.
    if (clock_.now() - last_byte_at_ > kLoopStep / 2) {
      trace_.flush();
      std::cout.flush();
    }
    if (pacer_.wall_now() - modem_polled_at_ >= kModemPollInterval) pass_modem_lines();
  }

  void pass_modem_lines() {
    modem_polled_at_ = pacer_.wall_now();
    const line::ModemInputs from_computer = computer_->modem_inputs();
    const line::ModemInputs from_printer = printer_->modem_inputs();
    printer_->set_modem_outputs(from_computer.dsr, from_computer.cts);
    computer_->set_modem_outputs(from_printer.dsr, from_printer.cts);
    record_modem_lines(from_printer);
  }

  std::unique_ptr<line::Device> computer_;
  std::unique_ptr<line::Device> printer_;
  std::array<Direction, 2> directions_{{{*computer_, *printer_, emu::LineDirection::to_peer},
                                        {*printer_, *computer_, emu::LineDirection::from_peer}}};
  emu::VirtualClock clock_;
  line::RealTimePacer pacer_;
  console::LineTrace trace_;
  std::unique_ptr<recording::Recorder> recorder_;
  line::ModemInputs recorded_lines_{};
  bool modem_recorded_ = false;
  emu::Nanos last_byte_at_ = 0;
  emu::Nanos modem_polled_at_ = 0;
  std::string lost_;
  bool stopping_ = false;
};

}  // namespace

int run_tap(const TapOptions& options) {
  if (same_device(options.computer, options.printer)) {
    // Opening it twice would only say it is busy, as if another program had it.
    std::cerr << "fpdrv tap: " << options.computer << " and " << options.printer
              << " are the same device; the computer and the printer each need their own\n";
    return kExitError;
  }
  std::unique_ptr<line::Device> computer;
  std::unique_ptr<line::Device> printer;
  try {
    computer = line::open_device(options.computer);
    printer = line::open_device(options.printer);
  } catch (const line::DeviceError& error) {
    std::cerr << "fpdrv tap: " << error.what() << '\n';
    return kExitError;
  }
  std::unique_ptr<Tap> made;
  try {
    made = std::make_unique<Tap>(options, std::move(computer), std::move(printer));
  } catch (const std::runtime_error& error) {  // the recording cannot be written
    std::cerr << "fpdrv tap: --record: " << error.what() << '\n';
    return kExitError;
  }
  Tap& tap = *made;
  std::cerr << "fpdrv tap: " << options.computer << " (computer, >) <-> " << options.printer
            << " (printer, <); Ctrl-C ends.\n";
  return tap.run();
}

}  // namespace fpdrv::tools
