// floor(value x Multiplier / Divisor) exactly in 64-bit arithmetic, for a ratio of
// constants whose product with value would overflow 64 bits (nanoseconds to PIT ticks):
// portable where no 128-bit integer exists (32-bit Windows, MSVC).
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>

namespace fpdrv::emu {

template <std::int64_t Multiplier, std::int64_t Divisor>
class ScaledCount {
  static_assert(Multiplier > 0 && Divisor > 0);
  static constexpr std::uint64_t kGcd = std::gcd(Multiplier, Divisor);
  static constexpr std::uint64_t kMultiplier = Multiplier / kGcd;
  static constexpr std::uint64_t kDivisor = Divisor / kGcd;
  // The divisor as 2^kShift x kOdd: a remainder is split at 2^kShift, so each part times
  // the multiplier fits in 64 bits.
  static constexpr int kShift = std::countr_zero(kDivisor);
  static constexpr std::uint64_t kOdd = kDivisor >> kShift;
  static constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kShift) - 1;
  static_assert(kOdd <= (std::numeric_limits<std::uint64_t>::max() - kMultiplier) / kMultiplier,
                "the odd part of the divisor times the multiplier must fit in 64 bits");
  static_assert(kShift < 63 && kMultiplier <= std::numeric_limits<std::uint64_t>::max() >> kShift,
                "the divisor's power of two times the multiplier must fit in 64 bits");

 public:
  // Rounded toward zero, as integer division; the result must fit in 64 bits.
  static constexpr std::int64_t of(std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    const std::uint64_t quotient = magnitude / kDivisor;
    const std::uint64_t remainder = magnitude % kDivisor;
    // floor(r x m / (2^s x o)) = floor((high x m + floor(low x m / 2^s)) / o) for
    // r = high x 2^s + low.
    const std::uint64_t high = remainder >> kShift;
    const std::uint64_t low = remainder & kLowMask;
    const std::uint64_t scaled =
        quotient * kMultiplier + (high * kMultiplier + ((low * kMultiplier) >> kShift)) / kOdd;
    return negative ? -static_cast<std::int64_t>(scaled) : static_cast<std::int64_t>(scaled);
  }
};

}  // namespace fpdrv::emu
