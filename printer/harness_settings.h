// The test harness's settings of the virtual printer: its world and the faults set by hand.
//
// The world: paper, drawers, print times, the conditions behind status bits no command
// changes, the firmware version and a pending transaction or shift armed for the next
// start-up. The faults: forced status bytes, NAKs of a command byte, silence, CTS held
// low, a refused next receipt line and a short next reply. The printer reads them here;
// what it does with them on the line stays its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "emu/virtual_clock.h"

namespace fpdrv::printer {

// What the printer prints, each with its own print time.
enum class PrintJob : std::uint8_t { reset, receipt, report, slip, goods_batch };
inline constexpr std::size_t kPrintJobCount = 5;

// Conditions behind status bits that only the test harness changes.
enum class Condition : std::uint8_t {
  initialised,          // byte 0 bit 0
  service_initialised,  // byte 0 bit 1
  service_block_a,      // byte 0 bit 2
  flag_0_3,             // byte 0 bit 3
  service_block_b,      // byte 1 bit 0
  service_block_c,      // byte 1 bit 4
  display_fault,        // byte 1 bit 6
  printer_fault,        // byte 1 bit 7
  hardware_fault,       // byte 2 bit 2
  low_battery,          // byte 2 bit 3
  paper_out_b,          // byte 2 bit 6
  printer_fault_b,      // byte 2 bit 7
};
inline constexpr std::size_t kConditionCount = 12;

enum class Pending : std::uint8_t { transaction, shift };

// Functions returning bool change nothing and return false for an argument out of range.
class HarnessSettings {
 public:
  // Initialised and service-initialised; print times: reset 200 ms, receipt close 1.5 s,
  // report 3 s, slip 2 s, end of a goods batch 1 s.
  HarnessSettings();

  // Status byte 0 to 3, answered as this value whatever the printer's state.
  bool force_status(int byte_number, std::uint8_t value);
  bool release_status(int byte_number);
  std::optional<std::uint8_t> forced_status(int byte_number) const {
    if (byte_number < 0 || byte_number > 3) return std::nullopt;
    return forced_status_[static_cast<std::size_t>(byte_number)];
  }

  void set_nak(std::uint8_t command, bool refuse) { nak_[command] = refuse; }
  bool nak_armed(std::uint8_t command) const { return nak_[command]; }

  void set_silent(bool silent) { silent_ = silent; }
  bool silent() const { return silent_; }
  void set_cts_high(bool high) { cts_high_ = high; }
  bool cts_high() const { return cts_high_; }

  void refuse_next_item(bool refuse) { refuse_next_item_ = refuse; }
  bool item_refusal_armed() const { return refuse_next_item_; }
  // Whether the receipt line now arriving is to be refused; the request is then spent.
  bool take_item_refusal() { return std::exchange(refuse_next_item_, false); }

  void shorten_next_reply(std::size_t missing) { reply_shortfall_ = missing; }
  std::size_t reply_shortfall() const { return reply_shortfall_; }
  // The bytes to withhold from a query reply of reply_size bytes; the request is spent
  // by the first reply with any bytes.
  std::size_t take_reply_cut(std::size_t reply_size);

  void set_paper_out(bool out) { paper_out_ = out; }
  bool paper_out() const { return paper_out_; }

  bool set_drawer_closed(int drawer, bool closed);  // drawer 1 to 3
  bool drawer_closed(int drawer) const {            // false for any other number
    return drawer >= 1 && drawer <= 3 && drawer_closed_[static_cast<std::size_t>(drawer - 1)];
  }

  void arm_pending_at_startup(Pending pending) { pending_armed(pending) = true; }
  // Whether this was armed for the start-up now happening; it is then spent.
  bool take_pending_at_startup(Pending pending) {
    return std::exchange(pending_armed(pending), false);
  }

  void set_print_time(PrintJob job, emu::Nanos time) {
    print_time_[static_cast<std::size_t>(job)] = std::max<emu::Nanos>(time, 0);
  }
  void set_print_time_all(emu::Nanos time) { print_time_.fill(std::max<emu::Nanos>(time, 0)); }
  emu::Nanos print_time(PrintJob job) const { return print_time_[static_cast<std::size_t>(job)]; }

  void set_condition(Condition condition, bool on) {
    conditions_[static_cast<std::size_t>(condition)] = on;
  }
  bool condition(Condition condition) const {
    return conditions_[static_cast<std::size_t>(condition)];
  }

  bool set_version(int version);  // 0 to 15
  int version() const { return version_; }

  // Clears the injected faults kept here: NAKs, forced status bytes, silence, a refused
  // item and a short reply. CTS is left to the printer, which drives it on the line.
  void clear_faults();

 private:
  bool& pending_armed(Pending pending) {
    return pending == Pending::transaction ? pending_transaction_armed_ : pending_shift_armed_;
  }

  std::array<std::optional<std::uint8_t>, 4> forced_status_{};
  std::array<bool, 256> nak_{};
  bool silent_ = false;
  bool cts_high_ = true;
  bool refuse_next_item_ = false;
  std::size_t reply_shortfall_ = 0;
  bool paper_out_ = false;
  std::array<bool, 3> drawer_closed_{true, true, true};
  bool pending_transaction_armed_ = false;
  bool pending_shift_armed_ = false;
  std::array<emu::Nanos, kPrintJobCount> print_time_{};
  std::array<bool, kConditionCount> conditions_{};
  int version_ = 2;
};

}  // namespace fpdrv::printer
