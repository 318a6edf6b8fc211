#include "emu/virtual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace fpdrv::emu {
namespace {

TEST(VirtualClock, FiresEventsInTimeOrderAndSameTimeEventsInScheduleOrder) {
  VirtualClock clock;
  std::vector<int> fired;
  clock.schedule_at(30, [&] { fired.push_back(3); });
  clock.schedule_at(10, [&] { fired.push_back(1); });
  clock.schedule_at(30, [&] { fired.push_back(4); });
  clock.schedule_at(20, [&] { fired.push_back(2); });
  clock.advance_to(25);
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  EXPECT_EQ(clock.now(), 25);
  clock.advance_by(100);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(clock.events_fired(), 4u);
}

TEST(VirtualClock, FollowOnEventsAreScheduledFromTheDueTime) {
  VirtualClock clock;
  std::vector<Nanos> times;
  std::function<void()> tick = [&] {
    times.push_back(clock.now());
    if (times.size() < 4) clock.schedule_in(7, tick);
  };
  clock.schedule_at(5, tick);
  clock.advance_to(1000);
  EXPECT_EQ(times, (std::vector<Nanos>{5, 12, 19, 26}));
}

TEST(VirtualClock, CancelRemovesOnlyPendingEvents) {
  VirtualClock clock;
  int fired = 0;
  const auto kept = clock.schedule_at(10, [&] { ++fired; });
  const auto dropped = clock.schedule_at(10, [&] { fired += 100; });
  EXPECT_TRUE(clock.cancel(dropped));
  EXPECT_FALSE(clock.cancel(dropped));
  EXPECT_EQ(clock.pending_events(), 1u);
  clock.advance_to(10);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(clock.cancel(kept));
  EXPECT_FALSE(clock.next_event_time().has_value());
}

TEST(VirtualClock, AnEventInThePastFiresAtTheNextAdvanceWithoutMovingTimeBack) {
  VirtualClock clock;
  clock.advance_to(100);
  Nanos fired_at = -1;
  clock.schedule_at(40, [&] { fired_at = clock.now(); });
  EXPECT_EQ(clock.next_event_time(), 100);
  clock.advance_by(0);
  EXPECT_EQ(fired_at, 100);
  EXPECT_EQ(clock.now(), 100);
}

}  // namespace
}  // namespace fpdrv::emu
