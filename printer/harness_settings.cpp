// The test harness's settings of the virtual printer: range checks, defaults, clearing.
#include "printer/harness_settings.h"

namespace fpdrv::printer {

// The conditions and print times start as false and zero in their arrays, so only the exceptions
// are set here; closed drawers, CTS high and version 2 come from the member initialisers.
HarnessSettings::HarnessSettings() {
  set_condition(Condition::initialised, true);
  set_condition(Condition::service_initialised, true);
  set_print_time(PrintJob::reset, 200 * emu::kMillisecond);
  set_print_time(PrintJob::receipt, 1500 * emu::kMillisecond);
  set_print_time(PrintJob::report, 3000 * emu::kMillisecond);
  set_print_time(PrintJob::slip, 2000 * emu::kMillisecond);
  set_print_time(PrintJob::goods_batch, 1000 * emu::kMillisecond);
}

bool HarnessSettings::force_status(int byte_number, std::uint8_t value) {
  if (byte_number < 0 || byte_number > 3) return false;
  forced_status_[static_cast<std::size_t>(byte_number)] = value;
  return true;
}

bool HarnessSettings::release_status(int byte_number) {
  if (byte_number < 0 || byte_number > 3) return false;
  forced_status_[static_cast<std::size_t>(byte_number)].reset();
  return true;
}

// The whole request is spent even on a shorter reply: with 5 bytes to withhold and a 3-byte reply,
// 3 are withheld and the other 2 are not carried over. An empty reply leaves the request armed.
std::size_t HarnessSettings::take_reply_cut(std::size_t reply_size) {
  if (reply_shortfall_ == 0 || reply_size == 0) return 0;
  const std::size_t withheld = std::min(reply_shortfall_, reply_size);
  reply_shortfall_ = 0;
  return withheld;
}

bool HarnessSettings::set_drawer_closed(int drawer, bool closed) {
  if (drawer < 1 || drawer > 3) return false;
  drawer_closed_[static_cast<std::size_t>(drawer - 1)] = closed;
  return true;
}

bool HarnessSettings::set_version(int version) {
  if (version < 0 || version > 15) return false;
  version_ = version;
  return true;
}

// Paper, drawers, conditions, print times, version and anything armed for the next start-up keep
// their values.
void HarnessSettings::clear_faults() {
  nak_.fill(false);
  for (auto& forced : forced_status_) forced.reset();
  refuse_next_item_ = false;
  reply_shortfall_ = 0;
  silent_ = false;
}

}  // namespace fpdrv::printer
