#include "emu/scaled_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/pc_ports.h"

namespace fpdrv::emu {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kTickNanos = pc::kPitCountsPerTick * kNanosPerSecond;
using PitTicks = ScaledCount<pc::kPitHz, kTickNanos>;

// Tick counts worked out by hand: the edges of the first ticks (a tick is
// 65536 / 1193182 s = 54925401.15... ns) and a day.
TEST(ScaledCountTest, PitTicksAtKnownTimes) {
  struct Case {
    std::int64_t nanos;
    std::int64_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {1, 0},
      {54'925'401, 0},
      {54'925'402, 1},
      {109'850'802, 1},
      {109'850'803, 2},
      {kNanosPerSecond, 18},
      {86'400 * kNanosPerSecond, 1'573'042},
      {-54'925'402, -1},  // toward zero, as integer division
      {-54'925'401, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PitTicks::of(c.nanos), c.ticks) << c.nanos << " ns";
  }
}

TEST(ScaledCountTest, SmallRatioIsPlainDivision) {
  EXPECT_EQ((ScaledCount<3, 4>::of(10)), 7);
  EXPECT_EQ((ScaledCount<6, 8>::of(std::numeric_limits<std::int64_t>::max() / 2)),
            (std::numeric_limits<std::int64_t>::max() / 2) / 4 * 3 + 3 * 3 / 4);
}

#if defined(__SIZEOF_INT128__)
// Where the compiler has a 128-bit integer, the exact product agrees everywhere: at the
// divisor's edges, near the largest time, and at pseudo-random points.
TEST(ScaledCountTest, AgreesWith128BitArithmetic) {
  __extension__ using Int128 = __int128;
  const auto exact = [](std::int64_t nanos) {
    return static_cast<std::int64_t>(static_cast<Int128>(nanos) * pc::kPitHz / kTickNanos);
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t edges[] = {kTickNanos / 2 - 1, kTickNanos / 2, kTickNanos - 1, kTickNanos,
                                kTickNanos + 1,     kMax - 1,       kMax,           -kMax};
  for (const std::int64_t nanos : edges) EXPECT_EQ(PitTicks::of(nanos), exact(nanos)) << nanos;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 100'000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const auto nanos = static_cast<std::int64_t>(state >> (1 + (i % 40)));
    ASSERT_EQ(PitTicks::of(nanos), exact(nanos)) << nanos;
  }
}
#endif

}  // namespace
}  // namespace fpdrv::emu
