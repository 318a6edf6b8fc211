// Virtual time: an integer nanosecond clock with an event queue. Nothing here sleeps;
// time moves only when someone advances it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace fpdrv::emu {

using Nanos = std::int64_t;

inline constexpr Nanos kMicrosecond = 1'000;
inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

// Real time, for a clock that drives a real device: the clock asks its pacer before it
// moves time forward. Without a pacer (the default) time moves at once, as far as asked.
class Pacer {
 public:
  // Time is about to move from `now` to `target` (now < target). A real-time pacer waits
  // until the wall clock reaches target or outside input arrives; it schedules that input
  // on the clock at the time it arrived. Returns the time to move to, in [now, target]; it
  // returns now only when it has scheduled something due then.
  virtual Nanos wait_until(Nanos now, Nanos target) = 0;

 protected:
  ~Pacer() = default;
};

class VirtualClock {
 public:
  using EventId = std::uint64_t;  // never 0, so 0 can mean "no event"
  using Action = std::function<void()>;

  Nanos now() const { return now_; }

  // Events due at the same time fire in the order they were scheduled. An event
  // scheduled in the past fires at the next advance, with now() unchanged.
  EventId schedule_at(Nanos when, Action action) {
    const EventId id = next_id_++;
    const Nanos due = when < now_ ? now_ : when;
    queue_.emplace(Key{due, id}, std::move(action));
    due_by_id_.emplace(id, due);
    return id;
  }
  EventId schedule_in(Nanos delay, Action action) {
    return schedule_at(now_ + (delay < 0 ? 0 : delay), std::move(action));
  }

  // Removes a pending event; false when it has fired already or was never scheduled.
  bool cancel(EventId id) {
    auto it = due_by_id_.find(id);
    if (it == due_by_id_.end()) return false;
    queue_.erase(Key{it->second, id});
    due_by_id_.erase(it);
    return true;
  }

  std::optional<Nanos> next_event_time() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.when;
  }
  std::size_t pending_events() const { return queue_.size(); }
  // How many events have fired so far: a cheap way to tell whether anything happened.
  std::uint64_t events_fired() const { return events_fired_; }

  // Moves time to t, firing every event due at or before t in time order; during an
  // event now() is its due time, so follow-on events are scheduled without drift.
  // Events may schedule and cancel events, but not advance the clock.
  // With a pacer, time moves no further than the first pending event, and the pacer may
  // stop it earlier: callers that must reach t call again. Returns the time reached.
  Nanos advance_to(Nanos t) {
    if (pacer_ != nullptr) t = paced_target(t);
    while (!queue_.empty() && queue_.begin()->first.when <= t) {
      auto node = queue_.extract(queue_.begin());
      due_by_id_.erase(node.key().id);
      now_ = node.key().when;
      ++events_fired_;
      node.mapped()();
    }
    if (t > now_) now_ = t;
    return now_;
  }
  Nanos advance_by(Nanos d) { return advance_to(now_ + (d < 0 ? 0 : d)); }

  // nullptr: virtual time (the default). The pacer must outlive its use here.
  void set_pacer(Pacer* pacer) { pacer_ = pacer; }
  bool paced() const { return pacer_ != nullptr; }

 private:
  struct Key {
    Nanos when;
    EventId id;
    bool operator<(const Key& other) const {
      return when != other.when ? when < other.when : id < other.id;
    }
  };
  Nanos paced_target(Nanos t) {
    if (!queue_.empty() && queue_.begin()->first.when < t) t = queue_.begin()->first.when;
    return t > now_ ? pacer_->wait_until(now_, t) : now_;
  }

  Pacer* pacer_ = nullptr;
  Nanos now_ = 0;
  EventId next_id_ = 1;
  std::uint64_t events_fired_ = 0;
  std::map<Key, Action> queue_;
  std::unordered_map<EventId, Nanos> due_by_id_;
};

}  // namespace fpdrv::emu
