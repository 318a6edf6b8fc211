/*
 * Drives the virtual clock through its public calls and checks what fires, in what order and at
 * what time. Most tests queue actions that append to a local list, advance the clock, then compare
 * the list with an expected order worked out by hand or by a simple model. Time moves only inside
 * the advance calls, so nothing fires until a test asks for it, and a run gives the same result
 * each time. Beyond plain events, the tests cover a pacer that can cut an advance short, observers
 * told after firing, and timers that share one order with queued events.
 */
#include "emu/virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

// The clock shows each event's due time while its action runs, so schedule_in(7) counts from 5,
// then 12, then 19. Were now() already 1000 inside the first action, the follow-ups would land
// beyond the target and the list would hold one entry.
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
  // Adds 100 rather than 1, so the final count tells which of the two actions ran.
  const auto dropped = clock.schedule_at(10, [&] { fired += 100; });
  EXPECT_TRUE(clock.cancel(dropped));
  EXPECT_FALSE(clock.cancel(dropped));
  EXPECT_EQ(clock.pending_events(), 1u);
  clock.advance_to(10);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(clock.cancel(kept));
  EXPECT_FALSE(clock.next_event_time().has_value());
}

// An event asked for at 40 when the clock stands at 100 is treated as due at 100. Even an advance
// by zero fires it, because the event is due at the current time.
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
  // The returned time is where the clock stops. Input counts only strictly between now and target;
  // otherwise the full step is granted.
  Nanos wait_until(Nanos now, Nanos target) override {
    asked.push_back({now, target});
    if (input_at && *input_at > now && *input_at < target) {
      const Nanos at = *input_at;
      // Cleared before returning, so the same input cannot stop a later step. The event is
      // scheduled for the returned time, which lets the same advance fire it.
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
  // Each advance asks once, and its target is the earlier of the next event and 50. The last pair
  // starts at 40 because the input ended the step from 30 early.
  EXPECT_EQ(pacer.asked,
            (std::vector<std::pair<Nanos, Nanos>>{{0, 10}, {10, 30}, {30, 50}, {40, 50}}));
  // Without a pacer the clock is virtual again: one call reaches t.
  clock.set_pacer(nullptr);
  clock.schedule_at(60, [] {});
  EXPECT_EQ(clock.advance_to(100), 100);
}

TEST(VirtualClock, ManyEventsFireByTimeThenScheduleOrderWithCancelledOnesLeftOut) {
  VirtualClock clock;
  struct Expected {
    Nanos when;
    int order;
  };
  std::vector<Expected> expected;
  std::vector<int> fired;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same sequence on
    // every run. The high bits are used because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    const Nanos when = (seed >> 16) % 40;  // many events share a time
    const auto id = clock.schedule_at(when, [&fired, i] { fired.push_back(i); });
    if (i % 7 == 3) {
      EXPECT_TRUE(clock.cancel(id));
    } else {
      expected.push_back({when, i});
    }
  }
  // The list is already in schedule order, so the sort must be stable to keep that order among
  // equal times.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Expected& a, const Expected& b) { return a.when < b.when; });
  std::vector<int> expected_order;
  for (const Expected& e : expected) expected_order.push_back(e.order);
  clock.advance_to(100);
  EXPECT_EQ(fired, expected_order);
  EXPECT_EQ(clock.pending_events(), 0u);
}

TEST(VirtualClock, AnIdStaysDeadWhenItsSlotIsReused) {
  VirtualClock clock;
  int fired = 0;
  const auto first = clock.schedule_at(10, [&] { ++fired; });
  clock.advance_to(10);
  const auto second = clock.schedule_at(20, [&] { fired += 10; });
  EXPECT_NE(first, second);
  EXPECT_FALSE(clock.cancel(first));  // fired: does not touch the event now in its slot
  EXPECT_EQ(clock.pending_events(), 1u);
  EXPECT_TRUE(clock.cancel(second));
  EXPECT_FALSE(clock.cancel(0));
  EXPECT_FALSE(clock.cancel(0xFFFF'FFFF'FFFFull));
  clock.advance_to(30);
  EXPECT_EQ(fired, 1);
}

TEST(VirtualClock, AnActionMayCancelAndScheduleEventsDueAtTheSameTime) {
  VirtualClock clock;
  std::vector<int> fired;
  // Captured by reference and filled in only after the first action is scheduled. That works
  // because the action reads it during the advance, when it holds the real id.
  VirtualClock::EventId doomed = 0;
  clock.schedule_at(10, [&] {
    fired.push_back(1);
    // The doomed event is due at this same moment, yet it must still count as pending and be
    // cancellable until its own turn comes.
    EXPECT_TRUE(clock.cancel(doomed));
    clock.schedule_at(10, [&] { fired.push_back(3); });  // after those already due at 10
  });
  clock.schedule_at(10, [&] { fired.push_back(2); });
  doomed = clock.schedule_at(10, [&] { fired.push_back(99); });
  clock.advance_to(10);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

// Observers hear once after each advance that fired events, and not after one that fired
// none; a removed observer hears nothing more, and a full list refuses another.
TEST(VirtualClock, FireObserversAreToldAfterAdvancesThatFiredEvents) {
  VirtualClock clock;
  std::array<int, VirtualClock::kMaxFireObservers> told{};
  // The counter's address is both the argument handed to the observer and the key by which it is
  // removed below.
  const auto count = [](void* counter) { ++*static_cast<int*>(counter); };
  for (int& t : told) clock.add_fire_observer(count, &t);
  EXPECT_THROW(clock.add_fire_observer(count, nullptr), std::length_error);
  clock.schedule_at(10, [] {});
  clock.schedule_at(10, [] {});
  clock.schedule_at(30, [] {});
  clock.advance_to(5);   // nothing due
  clock.advance_to(20);  // two events, one advance
  EXPECT_EQ(told, (std::array<int, 4>{1, 1, 1, 1}));
  clock.remove_fire_observer(&told[1]);
  clock.advance_to(40);
  EXPECT_EQ(told, (std::array<int, 4>{2, 1, 2, 2}));
}

// Timers and queued events share one order: by due time, then by when they were scheduled
// or last armed. Random schedules, cancels, arms (also of pending timers, which moves
// them), disarms and advances are checked against a plain list kept in that order.
TEST(VirtualClock, TimersFireInOneOrderWithQueuedEvents) {
  struct Pending {
    Nanos when;
    std::uint64_t order;
    int name;  // a queued event's number, or -1 - a timer's number
  };
  VirtualClock clock;
  std::vector<int> fired;
  struct TimerOf {
    std::vector<int>* fired;
    int number;
  };
  constexpr int kTimers = 5;
  // Timers keep pointers to these elements, so they live in a fixed array that never moves them.
  std::array<TimerOf, kTimers> owners{};
  std::vector<std::unique_ptr<VirtualClock::Timer>> timers;
  for (int i = 0; i < kTimers; ++i) {
    owners[static_cast<std::size_t>(i)] = {&fired, -1 - i};
    timers.push_back(std::make_unique<VirtualClock::Timer>(
        clock,
        [](void* owner) {
          auto& o = *static_cast<TimerOf*>(owner);
          o.fired->push_back(o.number);
        },
        &owners[static_cast<std::size_t>(i)]));
  }
  std::vector<Pending> model;
  std::vector<int> expected;
  std::vector<std::pair<int, VirtualClock::EventId>> queued;  // live queued events
  std::uint64_t order = 0;
  std::uint32_t seed = 2024;
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  const auto drop = [&model](int name) {
    std::erase_if(model, [name](const Pending& p) { return p.name == name; });
  };
  for (int step = 0; step < 3000; ++step) {
    // The offset runs from -5 to 24. The model stores the time clamped to now, as the clock treats
    // a past time: at now 50, a request for 47 is due at 50.
    const Nanos when = clock.now() + static_cast<Nanos>(next(30)) - 5;  // some in the past
    const Nanos due = std::max(when, clock.now());
    switch (next(6)) {
      case 0:
      case 1: {
        const auto id = clock.schedule_at(when, [&fired, step] { fired.push_back(step); });
        model.push_back({due, order++, step});
        queued.emplace_back(step, id);
        break;
      }
      case 2:
        if (!queued.empty()) {
          const std::size_t k = next(static_cast<std::uint32_t>(queued.size()));
          // Entries leave the queued list only when picked here, not when they fire, so some picks
          // name events that have already fired. Cancel must then return false, and the model
          // tells which answer is right.
          const bool pending = std::any_of(model.begin(), model.end(), [&](const Pending& p) {
            return p.name == queued[k].first;
          });
          EXPECT_EQ(clock.cancel(queued[k].second), pending);
          drop(queued[k].first);
          queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(k));
        }
        break;
      case 3: {
        const int t = static_cast<int>(next(kTimers));
        timers[static_cast<std::size_t>(t)]->arm_at(when);
        // Arming a pending timer replaces its entry and takes a fresh order number, so it goes
        // behind everything already due at that time.
        drop(-1 - t);
        model.push_back({due, order++, -1 - t});
        break;
      }
      case 4: {
        const int t = static_cast<int>(next(kTimers));
        timers[static_cast<std::size_t>(t)]->disarm();
        drop(-1 - t);
        break;
      }
      default: {
        const Nanos to = clock.now() + static_cast<Nanos>(next(20));
        std::stable_sort(model.begin(), model.end(), [](const Pending& a, const Pending& b) {
          return a.when != b.when ? a.when < b.when : a.order < b.order;
        });
        // The model is emptied up to and including the target before the clock moves. Both lists
        // grow over the whole run, so each comparison covers the full history.
        while (!model.empty() && model.front().when <= to) {
          expected.push_back(model.front().name);
          model.erase(model.begin());
        }
        clock.advance_to(to);
        ASSERT_EQ(fired, expected) << "at step " << step;
        break;
      }
    }
    ASSERT_EQ(clock.pending_events(), model.size());
    std::optional<Nanos> earliest;
    // The first entry seeds the minimum through value_or. With no entries the optional stays
    // empty, which must match the clock having no next event.
    for (const Pending& p : model) earliest = std::min(earliest.value_or(p.when), p.when);
    ASSERT_EQ(clock.next_event_time(), earliest);
  }
}

// A timer's callback may arm it again (a frame that follows the last), and the time a
// timer is due at is what the clock shows; destroying an armed timer takes it away.
TEST(VirtualClock, ATimerMayArmItselfAgainAndLeavesWithItsOwner) {
  VirtualClock clock;
  struct Repeater {
    VirtualClock* clock;
    std::unique_ptr<VirtualClock::Timer> timer;
    std::vector<Nanos> at;
  } repeater{&clock, nullptr, {}};
  repeater.timer = std::make_unique<VirtualClock::Timer>(
      clock,
      [](void* self) {
        auto& r = *static_cast<Repeater*>(self);
        r.at.push_back(r.clock->now());
        // Counted from the due time shown during the callback, so the firings fall at 10, 20 and
        // 30 within a single advance to 100.
        if (r.at.size() < 3) r.timer->arm_in(10);
      },
      &repeater);
  repeater.timer->arm_in(10);
  EXPECT_EQ(clock.next_event_time(), 10);
  clock.advance_to(100);
  EXPECT_EQ(repeater.at, (std::vector<Nanos>{10, 20, 30}));
  EXPECT_FALSE(repeater.timer->armed());
  // Due at 105, since the clock stands at 100. The timer is destroyed first, so the advance to 200
  // passes that time without calling it.
  repeater.timer->arm_in(5);
  EXPECT_EQ(clock.pending_events(), 1u);
  repeater.timer.reset();
  EXPECT_EQ(clock.pending_events(), 0u);
  EXPECT_FALSE(clock.next_event_time().has_value());
  clock.advance_to(200);
  EXPECT_EQ(repeater.at.size(), 3u);
}

TEST(VirtualClock, AClockRefusesMoreTimersThanItHolds) {
  VirtualClock clock;
  std::vector<std::unique_ptr<VirtualClock::Timer>> timers;
  const auto nothing = [](void*) {};
  for (std::size_t i = 0; i < VirtualClock::kMaxTimers; ++i) {
    timers.push_back(std::make_unique<VirtualClock::Timer>(clock, nothing, nullptr));
  }
  // The constructor itself must throw, so the refused timer takes no place. Removing one timer
  // then makes room for exactly one more.
  EXPECT_THROW(VirtualClock::Timer(clock, nothing, nullptr), std::length_error);
  timers.pop_back();  // a place is free again
  EXPECT_NO_THROW(VirtualClock::Timer(clock, nothing, nullptr));
}

}  // namespace
}  // namespace fpdrv::emu
