// The names of the status bits.
#include "driver/link/printer_status.h"

#include <gtest/gtest.h>

namespace fpdrv {
namespace {

// Each named bit of the table is the bit its accessor reads, and only that one: a status
// with that bit alone set reads true, a status with every other bit set reads false.
TEST(StatusBitNames, EachNameIsTheBitItsAccessorReads) {
  for (const StatusBitName& row : kStatusBitNames) {
    PrinterStatus alone;
    alone.bytes[row.byte] = static_cast<std::uint8_t>(1U << row.bit);
    PrinterStatus others;
    others.bytes = {0xFF, 0xFF, 0xFF, 0xFF};
    others.bytes[row.byte] = static_cast<std::uint8_t>(0xFFU & ~(1U << row.bit));
    EXPECT_TRUE((alone.*row.is_set)()) << row.name;
    EXPECT_FALSE((others.*row.is_set)()) << row.name;
  }
  // No bit is named twice, and none of byte 0's version bits is named.
  for (std::size_t i = 0; i < kStatusBitNames.size(); ++i) {
    const StatusBitName& row = kStatusBitNames[i];
    EXPECT_FALSE(row.byte == 0 && row.bit >= kStatusVersionShift) << row.name;
    for (std::size_t j = i + 1; j < kStatusBitNames.size(); ++j) {
      EXPECT_FALSE(row.byte == kStatusBitNames[j].byte && row.bit == kStatusBitNames[j].bit)
          << row.name << " and " << kStatusBitNames[j].name;
    }
  }
}

}  // namespace
}  // namespace fpdrv
