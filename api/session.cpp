/*
 * Opens the machine behind a session, sets its clocks, and keeps the open sessions in one table
 * keyed by number. A handle is that number cast to a pointer: acquire looks it up and marks the
 * session busy, and the Lease's destructor clears the mark. before_call and after_call bracket the
 * driver's work in between. The mutex guards the table and the taking of the mark, not the call
 * itself, so calls on different sessions do not wait for each other.
 */
#include "api/session.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "emu/virtual_clock.h"
#include "machine/virtual_machine.h"
#include "printer/calendar.h"
#include "printer/virtual_printer.h"
#include "recording/replay_peer.h"

namespace fpdrv::api {

namespace {

printer::DateTime local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {std::clamp(local.tm_year + 1900, printer::kFirstYear, printer::kLastYear),
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          0};
}

std::uintptr_t id_of(fpdrv_session* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

std::string two_digits(int value) {
  return std::string(value < 10 ? "0" : "") + std::to_string(value);
}

// 45296 gives 12:34:56. pc_time_of reads the same form back from a recording's header.
std::string time_of_day_text(std::int32_t seconds) {
  return two_digits(seconds / 3600) + ":" + two_digits(seconds / 60 % 60) + ":" +
         two_digits(seconds % 60);
}

// Noon, in seconds. It also stands for "no time chosen", so on a replay asking for noon is the
// same as not asking.
constexpr std::int32_t kDefaultPcTime = 12 * 3600;

// The options as the machine takes them: the recording's path and what its header says
// of the printer and the PC.
machine::MachineOptions machine_options_of(const fpdrv_options& options,
                                           const std::string& device_path,
                                           const std::string& replay_path,
                                           const printer::DateTime& clock) {
  machine::MachineOptions machine;
  machine.device = device_path;
  machine.com_port = options.com_port;
  machine.replay_path = replay_path;
  if (options.record_path != nullptr) machine.record_path = options.record_path;
  // Only the virtual printer takes its clock from the options, so only its recordings get a clock
  // line.
  if (device_path.empty() && replay_path.empty()) {
    machine.record_header.printer.push_back(
        "clock " + std::to_string(clock.year) + "-" + two_digits(clock.month) + "-" +
        two_digits(clock.day) + " " + two_digits(clock.hour) + ":" + two_digits(clock.minute));
  }
  // A replay left at the default starts at its recorded time (see pc_time_of), so noon must not be
  // written to the header as its start.
  if (replay_path.empty() || options.pc_time_of_day != kDefaultPcTime) {
    machine.record_header.pc_time = time_of_day_text(options.pc_time_of_day);
  }
  return machine;
}

printer::DateTime printer_clock_of(const fpdrv_options& options) {
  const fpdrv_datetime& c = options.printer_clock;
  return options.set_printer_clock != 0
             ? printer::DateTime{c.year, c.month, c.day, c.hour, c.minute, 0}
             : local_time_now();
}

// A replay's PC starts at the recorded time of day, unless the options name another.
std::int32_t pc_time_of(const fpdrv_options& options, machine::Machine& machine) {
  const recording::ReplayPeer* replay = machine.replay();
  if (replay == nullptr || options.pc_time_of_day != kDefaultPcTime) return options.pc_time_of_day;
  const std::string& recorded = replay->recording().header.pc_time;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // %2d also accepts a sign, as in "-1", hence the checks below zero. A missing or malformed time
  // falls back to the option.
  if (std::sscanf(recorded.c_str(), "%2d:%2d:%2d", &hour, &minute, &second) != 3 || hour > 23 ||
      minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0) {
    return options.pc_time_of_day;
  }
  // 08:30:15 gives (8 * 60 + 30) * 60 + 15 = 30615.
  return (hour * 60 + minute) * 60 + second;
}

}  // namespace

// The machine is opened first because the recorded start time is read from its replay. If opening
// throws, no session exists.
Session::Session(const fpdrv_options& options, const std::string& device_path,
                 const std::string& replay_path)
    : machine_(machine::open(
          machine_options_of(options, device_path, replay_path, printer_clock_of(options)))),
      encoding_(static_cast<fpdrv_text_encoding>(options.text_encoding)) {
  // Widened before multiplying: noon in nanoseconds is far beyond 32 bits.
  machine_->pc.set_time_of_day(static_cast<emu::Nanos>(pc_time_of(options, *machine_)) *
                               emu::kSecond);
  // A device session's options were checked to set no printer clock.
  if (printer::VirtualPrinter* printer = machine_->virtual_printer()) {
    printer->set_clock(printer_clock_of(options));
  }
}

void Session::before_call(std::string_view function_name) {
  if (recording::ReplayPeer* replay = machine_->replay())
    replay->set_call(std::string(function_name));
  machine_->catch_up();
}

// nullopt means either no replay or no difference so far; is_replay tells them apart. finish also
// counts bytes still expected, so at_end belongs to the end of a session.
std::optional<std::string> Session::replay_divergence(bool at_end) {
  recording::ReplayPeer* replay = machine_->replay();
  if (replay == nullptr) return std::nullopt;
  const auto& divergence = at_end ? replay->finish() : replay->divergence();
  if (!divergence) return std::nullopt;
  return divergence->text();
}

void Session::after_call() {
  machine_->flush_recording();
  if (machine::VirtualMachine* virtual_machine = machine_->virtual_machine()) {
    virtual_machine->clear_wire();
  }
}

std::string Session::lost_device_note() const {
  const std::string lost = machine_->lost_device();
  if (lost.empty()) return lost;
  return lost + "; it is opened again at the next call once it is back";
}

std::optional<std::string> Session::unreported_recording_failure() {
  // Once a failure has been handed out this stays silent for good. Asking while there is none
  // leaves the flag false, so a later failure is still told.
  if (recording_failure_reported_) return std::nullopt;
  std::optional<std::string> failure = machine_->recording_failure();
  recording_failure_reported_ = failure.has_value();
  return failure;
}

// Calls wire_callback_ without a null check: set_wire_callback installs the listener that leads
// here only for a non-null callback.
void Session::pass_on(const machine::WireByte& byte) const {
  const int direction =
      byte.direction == emu::LineDirection::to_peer ? FPDRV_TO_PRINTER : FPDRV_FROM_PRINTER;
  wire_callback_(wire_context_, direction, byte.byte, byte.at);
}

void Session::set_wire_callback(fpdrv_wire_callback callback, void* context) {
  wire_callback_ = callback;
  wire_context_ = context;
  // Stays empty for a null callback, which replaces the previous listener. The lambda may hold
  // this because a Session can be neither copied nor moved.
  std::function<void(const machine::WireByte&)> listener;
  if (callback != nullptr) listener = [this](const machine::WireByte& byte) { pass_on(byte); };
  machine_->set_wire_listener(std::move(listener));
  // The machine records every byte for its own observers; a session only passes them on.
  after_call();
}

SessionRegistry& SessionRegistry::instance() {
  static SessionRegistry registry;
  return registry;
}

fpdrv_session* SessionRegistry::add(std::unique_ptr<Session> session) {
  const std::lock_guard lock(mutex_);
  const std::uintptr_t id = next_id_++;
  open_.emplace(id, std::move(session));
  return reinterpret_cast<fpdrv_session*>(id);
}

fpdrv_status SessionRegistry::remove(fpdrv_session* handle) {
  // Declared outside the locked block so that it outlives the lock: tearing down a machine then
  // holds up no other session.
  std::unique_ptr<Session> closing;
  {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(id_of(handle));
    if (it == open_.end()) return FPDRV_ERR_BAD_SESSION;
    // Checked under the mutex that acquire also takes, so no call can begin between this check and
    // the erase. The acquire load pairs with the Lease's release store, making the last call's
    // writes visible before destruction.
    if (it->second->busy.load(std::memory_order_acquire)) return FPDRV_ERR_BUSY;
    closing = std::move(it->second);
    open_.erase(it);
  }
  return FPDRV_OK;  // the session is destroyed here, outside the lock
}

SessionRegistry::Lease SessionRegistry::acquire(fpdrv_session* handle) {
  const std::lock_guard lock(mutex_);
  const auto it = open_.find(id_of(handle));
  if (it == open_.end()) return {nullptr, FPDRV_ERR_BAD_SESSION};
  // Test and set in one step: of two simultaneous uses one sees false and wins. The loser's lease
  // holds null, so its destructor leaves the winner's mark alone.
  if (it->second->busy.exchange(true, std::memory_order_acquire)) return {nullptr, FPDRV_ERR_BUSY};
  return {it->second.get(), FPDRV_OK};
}

}  // namespace fpdrv::api
