// fpdrv printer: the virtual printer on its own, on a pseudo-terminal or a serial device,
// in real time. It shows each command it decodes (the journal) and what it prints (the
// roll) as they happen, and takes the console's printer dot-commands on standard input.
#include <cerrno>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "codec/cp852.h"
#include "console/machine_commands.h"
#include "console/printer_command.h"
#include "console/script/parser.h"
#include "console/script/script_error.h"
#include "line/device.h"
#include "line/device_port.h"
#include "line/pseudo_terminal.h"
#include "line/real_time_pacer.h"
#include "printer/virtual_printer.h"
#include "recording/recorder.h"
#include "tools/commands.h"
#include "tools/live_page.h"
#include "tools/platform.h"
#include "tools/stop_signal.h"

namespace fpdrv::tools {

// A `.printer` command given as text (on standard input or with --printer): split into
// words as the console splits a dot-command, then applied; an error message, or nothing.
// What it shows (`faults`, the list of subcommands) goes to `shown` when given.
std::optional<std::string> apply_printer_text(printer::VirtualPrinter& printer,
                                              const std::string& text, std::string* shown) {
  console::Statement statement;
  try {
    statement = console::parse_line(".printer " + text);
  } catch (const console::ScriptFailure& failure) {
    return std::string("printer: ") + failure.what();
  }
  console::PrinterCommandOutcome outcome = console::run_printer_command(printer, statement.words);
  if (shown != nullptr) *shown = std::move(outcome.shown);
  return outcome.error;
}

namespace {

// The last journal entry may still grow (a repeat, more dropped bytes); it is shown once
// the line has been quiet this long.
constexpr emu::Nanos kQuietBeforeShowing = 100 * emu::kMillisecond;
// The longest the loop sleeps without looking at its inputs.
constexpr emu::Nanos kLoopStep = 50 * emu::kMillisecond;

constexpr std::string_view kStdinHelp =
    "commands: .printer ... (as in scripts), .journal, .roll, .display, .trace on|off, quit";

printer::DateTime printer_time_of(const console::ClockSetting& clock) {
  return {clock.year, clock.month, clock.day, clock.hour, clock.minute, 0};
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

class PrinterProgram {
 public:
  PrinterProgram(const PrinterOptions& options, std::unique_ptr<line::Device> device)
      : options_(options),
        device_(std::move(device)),
        pacer_(clock_),
        port_(pacer_, *device_),
        printer_(clock_, port_),
        // The computer's bytes come in with real-time jitter; the printer's own are timed here.
        trace_(std::cout, printer_.line_format().byte_time(),
               {console::kRealTimeBurstSlack, console::kVirtualBurstSlack}) {
    port_.attach_peer(printer_);
    printer_.set_clock(printer_time_of(options.clock.value_or(console::local_clock_now())));
    trace_.set_form(console::TraceForm::timed);
    trace_.set_enabled(options.trace);
    if (!options.record.empty()) start_recording();
    port_.set_monitor([this](emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
      last_byte_at_ = at;
      if (recorder_) recorder_->on_byte(direction, byte, at);
      trace_.on_byte(direction, byte, at);
    });
    port_.set_lost_listener([this](const std::string& reason) {
      std::cerr << "fpdrv printer: " << device_->path() << ": the device is gone (" << reason
                << ")\n";
      lost_ = true;
    });
    if (reads_input_) follow_foreground();
    if (const int stop_fd = stop_signal_fd(); stop_fd >= 0) {
      pacer_.watch(stop_fd, POLLIN, [this](short) { stopping_ = true; });
    }
    pacer_.add_wake_hook([this] {
      show_progress();
      if (reads_input_ && pacer_.wall_now() - input_checked_at_ >= kLoopStep) follow_foreground();
    });
  }

  // Applies the --printer settings; false (with a message) for a bad one.
  bool apply_settings() {
    for (const std::string& setting : options_.settings) {
      if (const auto error = apply_printer_text(printer_, setting)) {
        std::cerr << "fpdrv printer: --printer \"" << setting << "\": " << *error << '\n';
        return false;
      }
    }
    return true;
  }

  // Serves the live page; false (with a message) when it cannot.
  bool serve_page() {
    if (options_.web.empty()) return true;
    try {
      page_ = open_live_page(printer_, pacer_, options_.web);
    } catch (const std::exception& failure) {
      std::cerr << "fpdrv printer: " << failure.what() << '\n';
      return false;
    }
    return true;
  }
  std::string page_url() const { return page_ ? page_->url() : std::string(); }

  bool reads_input() const { return reads_input_; }
  bool in_background() const { return reads_input_ && input_watch_ == 0; }

  // Until a stop, the device going away, or standard output that can no longer be
  // written (its reader gone): the caller reports that one.
  int run() {
    while (!stopping_ && !lost_ && std::cout) clock_.advance_to(clock_.now() + kLoopStep);
    show_progress(true);
    trace_.flush();
    std::cout.flush();
    if (recorder_) {
      recorder_->finish(clock_.now());
      if (const auto failure = recorder_->failure()) {
        std::cerr << "fpdrv printer: " << *failure << '\n';
        return kExitError;
      }
    }
    return lost_ ? kExitFailure : kExitOk;
  }

 private:
  // The recording's header names the printer's settings, so that `fpdrv replay` can set
  // the model up as this one was.
  void start_recording() {
    recording::Header header;
    header.line = printer_.line_format();
    header.source = "virtual printer on " + device_->path();
    header.printer.push_back(
        "clock " + console::clock_text(options_.clock.value_or(console::local_clock_now())));
    for (const std::string& setting : options_.settings)
      header.printer.push_back("setting " + setting);
    header.start = recording::local_time_text();
    recorder_ =
        std::make_unique<recording::Recorder>(options_.record, header, recording::kRealTimeSlack);
    const emu::Nanos now = clock_.now();
    recorder_->on_event({port_.cts() ? emu::LineEventKind::cts_high : emu::LineEventKind::cts_low,
                         emu::LineDirection::from_peer, 0, now});
    recorder_->on_event({port_.dsr() ? emu::LineEventKind::dsr_high : emu::LineEventKind::dsr_low,
                         emu::LineDirection::from_peer, 0, now});
    port_.set_event_monitor(&recording::Recorder::record_event, recorder_.get());
  }

  // Watches standard input while the printer is in the foreground of its terminal (or
  // its input is no terminal), and not while it is in the background.
  void follow_foreground() {
    input_checked_at_ = pacer_.wall_now();
    const bool foreground = !input_is_background_terminal();
    if (foreground && input_watch_ == 0) {
      input_watch_ = pacer_.watch(standard_input_fd(), POLLIN, [this](short) { read_input(); });
    } else if (!foreground && input_watch_ != 0) {
      pacer_.unwatch(input_watch_);
      input_watch_ = 0;
    }
  }

  void read_input() {
    if (input_is_background_terminal()) {  // sent to the background since the last look
      follow_foreground();
      return;
    }
    char buffer[4096];
    const long got = read_standard_input(buffer, sizeof buffer);
    if (got <= 0) {
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) stopping_ = true;  // end of input
      return;
    }
    input_.append(buffer, static_cast<std::size_t>(got));
    for (auto end = input_.find('\n'); end != std::string::npos; end = input_.find('\n')) {
      const std::string line = trimmed(std::string_view(input_).substr(0, end));
      input_.erase(0, end + 1);
      if (!line.empty()) run_command(line);
    }
  }

  void run_command(const std::string& line) {
    show_progress(true);
    trace_.flush();
    const auto space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trimmed(line.substr(space + 1));
    if (word == "quit") {
      stopping_ = true;
    } else if (word == ".printer") {
      std::string shown;
      if (const auto error = apply_printer_text(printer_, rest, &shown)) {
        std::cerr << "." << *error << '\n';
      } else if (!shown.empty()) {
        std::cout << shown;
      } else if (rest.starts_with("cts") && !device_->has_modem_lines()) {
        std::cerr << "fpdrv printer: " << device_->path()
                  << " has no modem lines: the other program still reads CTS as asserted\n";
      }
    } else if (word == ".journal" && rest.empty()) {
      std::cout << codec::cp852_to_utf8(printer_.take_journal_text());
    } else if (word == ".roll" && rest.empty()) {
      std::cout << codec::cp852_to_utf8(printer_.take_roll_text());
    } else if (word == ".display" && rest.empty()) {
      for (const std::string& text : printer_.display_lines()) {
        std::cout << '|' << codec::cp852_to_utf8(text) << "|\n";
      }
    } else if (word == ".trace" && (rest == "on" || rest == "off")) {
      trace_.set_enabled(rest == "on");
    } else {
      std::cerr << "fpdrv printer: unknown command \"" << line << "\"; " << kStdinHelp << '\n';
    }
    std::cout.flush();
  }

  // Prints the journal entries and roll lines that appeared since the last look. The
  // last entry, and what it printed, wait until the line is quiet: it may still grow.
  void show_progress(bool everything = false) {
    const auto& entries = printer_.journal();
    const bool quiet = everything || clock_.now() - last_byte_at_ >= kQuietBeforeShowing;
    while (shown_entries_ < entries.size()) {
      const bool last = shown_entries_ + 1 == entries.size();
      if (last && !quiet) break;
      const printer::JournalEntry& entry = entries[shown_entries_];
      // One line per occurrence: repeats of the last entry may come after it was shown.
      for (; shown_repeats_ < entry.repeats; ++shown_repeats_) {
        std::cout << "journal: " << codec::cp852_to_utf8(entry.text) << '\n';
      }
      if (last) break;
      ++shown_entries_;
      shown_repeats_ = 0;
    }
    if (quiet) {
      const std::string& roll = printer_.roll();
      for (auto end = roll.find('\n', shown_roll_); end != std::string::npos;
           end = roll.find('\n', shown_roll_)) {
        std::cout << "roll: " << codec::cp852_to_utf8(roll.substr(shown_roll_, end - shown_roll_))
                  << '\n';
        shown_roll_ = end + 1;
      }
      trace_.flush();
    }
    std::cout.flush();
  }

  const PrinterOptions& options_;
  std::unique_ptr<line::Device> device_;
  emu::VirtualClock clock_;
  line::RealTimePacer pacer_;
  line::DevicePort port_;
  printer::VirtualPrinter printer_;
  console::LineTrace trace_;
  std::unique_ptr<LivePage> page_;
  std::unique_ptr<recording::Recorder> recorder_;
  std::string input_;
  line::RealTimePacer::WatchId input_watch_ = 0;
  emu::Nanos input_checked_at_ = 0;
  emu::Nanos last_byte_at_ = 0;
  std::size_t shown_entries_ = 0;
  std::size_t shown_repeats_ = 0;
  std::size_t shown_roll_ = 0;
  const bool reads_input_ = !input_is_null_device();
  bool stopping_ = false;
  bool lost_ = false;
};

}  // namespace

int run_printer(const PrinterOptions& options) {
  stop_signal_fd();  // before the link exists: a stop from then on removes it
  std::unique_ptr<line::Device> device;
  std::string shown;
  try {
    if (options.tty.empty()) {
      auto terminal = std::make_unique<line::PseudoTerminal>(options.link);
      shown = terminal->device_path();
      if (!terminal->link_path().empty()) shown += " (link " + terminal->link_path() + ")";
      device = std::move(terminal);
    } else {
      device = line::open_device(options.tty);
      shown = options.tty;
    }
  } catch (const line::DeviceError& error) {
    std::cerr << "fpdrv printer: " << error.what() << '\n';
    return kExitError;
  }
  if (!options.replay.empty()) return run_printer_replay(options, std::move(device), shown);
  std::unique_ptr<PrinterProgram> made;
  try {
    made = std::make_unique<PrinterProgram>(options, std::move(device));
  } catch (const std::runtime_error& error) {  // the recording cannot be written
    std::cerr << "fpdrv printer: --record: " << error.what() << '\n';
    return kExitError;
  }
  PrinterProgram& program = *made;
  if (!program.apply_settings() || !program.serve_page()) return kExitError;
  if (!program.page_url().empty()) shown += "; its page is at " + program.page_url();
  std::cout << "fpdrv printer: the virtual printer is on " << shown
            << (!program.reads_input() ? "; Ctrl-C or a stop signal ends (no input to read).\n"
                : program.in_background()
                    ? "; a stop signal ends it (in the background it reads its input once "
                      "brought to the foreground).\n"
                    : "; Ctrl-C or end of input ends.\n")
            << std::flush;
  return program.run();
}

}  // namespace fpdrv::tools
