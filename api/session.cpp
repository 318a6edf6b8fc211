#include "api/session.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "emu/virtual_clock.h"
#include "machine/virtual_machine.h"
#include "printer/calendar.h"
#include "printer/virtual_printer.h"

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

}  // namespace

Session::Session(const fpdrv_options& options, const std::string& device_path)
    : machine_(machine::open({device_path, options.com_port})),
      encoding_(static_cast<fpdrv_text_encoding>(options.text_encoding)) {
  machine_->pc.set_time_of_day(static_cast<emu::Nanos>(options.pc_time_of_day) * emu::kSecond);
  // A device session's options were checked to set no printer clock.
  if (printer::VirtualPrinter* printer = machine_->virtual_printer()) {
    const fpdrv_datetime& c = options.printer_clock;
    printer->set_clock(options.set_printer_clock != 0
                           ? printer::DateTime{c.year, c.month, c.day, c.hour, c.minute, 0}
                           : local_time_now());
  }
}

void Session::before_call() {
  machine_->catch_up();
}

void Session::after_call() {
  if (machine::VirtualMachine* virtual_machine = machine_->virtual_machine()) {
    virtual_machine->clear_wire();
  }
}

std::string Session::lost_device_note() const {
  const std::string lost = machine_->lost_device();
  if (lost.empty()) return lost;
  return lost + "; it is opened again at the next call once it is back";
}

void Session::pass_on(const machine::WireByte& byte) const {
  const int direction =
      byte.direction == emu::LineDirection::to_peer ? FPDRV_TO_PRINTER : FPDRV_FROM_PRINTER;
  wire_callback_(wire_context_, direction, byte.byte, byte.at);
}

void Session::set_wire_callback(fpdrv_wire_callback callback, void* context) {
  wire_callback_ = callback;
  wire_context_ = context;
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
  std::unique_ptr<Session> closing;
  {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(id_of(handle));
    if (it == open_.end()) return FPDRV_ERR_BAD_SESSION;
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
  if (it->second->busy.exchange(true, std::memory_order_acquire)) return {nullptr, FPDRV_ERR_BUSY};
  return {it->second.get(), FPDRV_OK};
}

}  // namespace fpdrv::api
