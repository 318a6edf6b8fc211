#include "codec/host_values.h"

#include <cmath>
#include <limits>

namespace fpdrv::codec {

std::int64_t truncate_number(double number) {
  if (std::isnan(number)) return 0;
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (number >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (number < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);  // truncates toward zero
}

std::int16_t number_to_int16(double number) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncate_number(number)));
}

std::int32_t number_to_int32(double number) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncate_number(number)));
}

}  // namespace fpdrv::codec
