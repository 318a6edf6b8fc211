/*
 * Checks how a double becomes a signed 16-bit or 32-bit integer, with one table driving both
 * conversions.
 */
#include "codec/host_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fpdrv::codec {
namespace {

struct Conversion {
  double number;
  std::int16_t as_int16;
  std::int32_t as_int32;
};

// The value is held to the 64-bit range, then its low 16 or 32 bits are read as signed. 65541 is
// 65536 + 5, so 16 bits keep 5; 32768 sets the top bit of 16 and reads as -32768. NaN gives 0.
TEST(NumberConversion, TruncatesTowardZeroAndKeepsTheLowBits) {
  const double inf = std::numeric_limits<double>::infinity();
  const Conversion cases[] = {
      {0, 0, 0},
      {771, 771, 771},
      {12.9, 12, 12},
      {-12.9, -12, -12},
      {-0.5, 0, 0},
      {32767, 32767, 32767},
      {32768, -32768, 32768},
      {-32769, 32767, -32769},
      {65541, 5, 65541},
      {2147483647.9, -1, 2147483647},
      {2147483648.0, 0, -2147483647 - 1},
      {-2147483649.0, -1, 2147483647},
      {4294967301.0, 5, 5},
      {1e30, -1, -1},  // saturates at the 64-bit maximum first
      {-1e30, 0, 0},   // saturates at the 64-bit minimum
      {inf, -1, -1},
      {-inf, 0, 0},
      {NAN, 0, 0},
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(number_to_int16(c.number), c.as_int16) << c.number;
    EXPECT_EQ(number_to_int32(c.number), c.as_int32) << c.number;
  }
}

}  // namespace
}  // namespace fpdrv::codec
