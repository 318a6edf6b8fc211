// The printer's four status bytes and their named bits.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "driver/common/result.h"

namespace fpdrv {

struct PrinterStatus {
  std::array<std::uint8_t, 4> bytes{};

  bool bit(int byte, int bit_number) const { return ((bytes[byte] >> bit_number) & 1U) != 0; }

  // Byte 0
  bool initialised() const { return bit(0, 0); }
  bool service_initialised() const { return bit(0, 1); }
  bool service_block_a() const { return bit(0, 2); }
  bool flag_0_3() const { return bit(0, 3); }
  std::uint8_t version() const { return static_cast<std::uint8_t>(bytes[0] >> 4); }
  // Byte 1
  bool service_block_b() const { return bit(1, 0); }
  bool flag_1_1() const { return bit(1, 1); }  // a transaction is open in the printer
  bool flag_1_3() const { return bit(1, 3); }  // the shift must be closed first
  bool service_block_c() const { return bit(1, 4); }
  bool display_fault() const { return bit(1, 6); }
  bool printer_fault() const { return bit(1, 7); }
  // Byte 2
  bool busy() const { return bit(2, 0); }
  bool paper_out() const { return bit(2, 1); }
  bool hardware_fault() const { return bit(2, 2); }
  bool low_battery() const { return bit(2, 3); }
  bool item_refused() const { return bit(2, 4); }
  bool paper_out_b() const { return bit(2, 6); }
  bool printer_fault_b() const { return bit(2, 7); }
  // Byte 3
  bool display_9() const { return bit(3, 0); }
  bool display_2x20() const { return bit(3, 1); }
  bool display_9_plus() const { return bit(3, 2); }
  bool drawer_1_closed() const { return bit(3, 3); }
  bool drawer_2_closed() const { return bit(3, 4); }
  bool drawer_3_closed() const { return bit(3, 5); }
  // Drawer 1 to 3 (false for another number); a drawer counts as open when its bit is 0.
  bool drawer_closed(int drawer) const { return drawer >= 1 && drawer <= 3 && bit(3, 2 + drawer); }
};

// The named one-bit flags of the four status bytes, by byte and bit (bit 0 the least
// significant); bits not listed carry no name. Byte 0's bits 4 to 7 are the version.
struct StatusBitName {
  std::uint8_t byte;
  std::uint8_t bit;
  std::string_view name;
  bool (PrinterStatus::*is_set)() const;
};
inline constexpr int kStatusVersionShift = 4;  // byte 0 shifted right by this: the version
inline constexpr std::array<StatusBitName, 23> kStatusBitNames{{
    {0, 0, "initialised", &PrinterStatus::initialised},
    {0, 1, "service_initialised", &PrinterStatus::service_initialised},
    {0, 2, "service_block_a", &PrinterStatus::service_block_a},
    {0, 3, "flag_0_3", &PrinterStatus::flag_0_3},
    {1, 0, "service_block_b", &PrinterStatus::service_block_b},
    {1, 1, "flag_1_1", &PrinterStatus::flag_1_1},
    {1, 3, "flag_1_3", &PrinterStatus::flag_1_3},
    {1, 4, "service_block_c", &PrinterStatus::service_block_c},
    {1, 6, "display_fault", &PrinterStatus::display_fault},
    {1, 7, "printer_fault", &PrinterStatus::printer_fault},
    {2, 0, "busy", &PrinterStatus::busy},
    {2, 1, "paper_out", &PrinterStatus::paper_out},
    {2, 2, "hardware_fault", &PrinterStatus::hardware_fault},
    {2, 3, "low_battery", &PrinterStatus::low_battery},
    {2, 4, "item_refused", &PrinterStatus::item_refused},
    {2, 6, "paper_out_b", &PrinterStatus::paper_out_b},
    {2, 7, "printer_fault_b", &PrinterStatus::printer_fault_b},
    {3, 0, "display_9", &PrinterStatus::display_9},
    {3, 1, "display_2x20", &PrinterStatus::display_2x20},
    {3, 2, "display_9_plus", &PrinterStatus::display_9_plus},
    {3, 3, "drawer_1_closed", &PrinterStatus::drawer_1_closed},
    {3, 4, "drawer_2_closed", &PrinterStatus::drawer_2_closed},
    {3, 5, "drawer_3_closed", &PrinterStatus::drawer_3_closed},
}};

// One test of a status judgement: the error that holds when the named bit has the
// given value.
struct StatusRule {
  bool (PrinterStatus::*bit)() const;
  bool fails_when;
  ErrorCode error;
};

// The error of the first rule that holds, in table order; CFE_NONE when none holds.
inline ErrorCode judge_status(const PrinterStatus& status, std::span<const StatusRule> rules) {
  for (const StatusRule& rule : rules) {
    if ((status.*rule.bit)() == rule.fails_when) return rule.error;
  }
  return CFE_NONE;
}

}  // namespace fpdrv
