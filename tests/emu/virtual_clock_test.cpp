#include "emu/virtual_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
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

// A pacer that records what it was asked and can stop time early with "input".
class ScriptedPacer final : public Pacer {
 public:
  explicit ScriptedPacer(VirtualClock& clock) : clock_(clock) {}
  Nanos wait_until(Nanos now, Nanos target) override {
    asked.push_back({now, target});
    if (input_at && *input_at > now && *input_at < target) {
      const Nanos at = *input_at;
      input_at.reset();
      clock_.schedule_at(at, [this] { input_fired_at = clock_.now(); });
      return at;
    }
    return target;
  }
  std::vector<std::pair<Nanos, Nanos>> asked;
  std::optional<Nanos> input_at;
  Nanos input_fired_at = -1;

 private:
  VirtualClock& clock_;
};

TEST(VirtualClock, APacerIsAskedForEachStepAndMayStopTimeAtInput) {
  VirtualClock clock;
  ScriptedPacer pacer(clock);
  clock.set_pacer(&pacer);
  std::vector<Nanos> fired;
  clock.schedule_at(10, [&] { fired.push_back(clock.now()); });
  clock.schedule_at(30, [&] { fired.push_back(clock.now()); });
  // Paced, time goes no further than the first event; callers loop to reach t.
  EXPECT_EQ(clock.advance_to(50), 10);
  EXPECT_EQ(clock.advance_to(50), 30);
  pacer.input_at = 40;
  EXPECT_EQ(clock.advance_to(50), 40);  // stopped by the input, which fired then
  EXPECT_EQ(pacer.input_fired_at, 40);
  EXPECT_EQ(clock.advance_to(50), 50);
  EXPECT_EQ(fired, (std::vector<Nanos>{10, 30}));
  EXPECT_EQ(pacer.asked,
            (std::vector<std::pair<Nanos, Nanos>>{{0, 10}, {10, 30}, {30, 50}, {40, 50}}));
  // Without a pacer the clock is virtual again: one call reaches t.
  clock.set_pacer(nullptr);
  clock.schedule_at(60, [] {});
  EXPECT_EQ(clock.advance_to(100), 100);
}

}  // namespace
}  // namespace fpdrv::emu
