// Virtual time: an integer nanosecond clock with an event queue. Nothing here sleeps;
// time moves only when someone advances it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace fpdrv::emu {

using Nanos = std::int64_t;

inline constexpr Nanos kMicrosecond = 1'000;
inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

class VirtualClock {
 public:
  using EventId = std::uint64_t;
  using Action = std::function<void()>;

  Nanos now() const { return now_; }

  // Events due at the same time fire in the order they were scheduled. An event
  // scheduled in the past fires at the next advance, with now() unchanged.
  EventId schedule_at(Nanos when, Action action) {
    EventId id = next_id_++;
    queue_.emplace(Key{when < now_ ? now_ : when, id}, std::move(action));
    return id;
  }
  EventId schedule_in(Nanos delay, Action action) {
    return schedule_at(now_ + (delay < 0 ? 0 : delay), std::move(action));
  }

  void cancel(EventId id) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->first.id == id) {
        queue_.erase(it);
        return;
      }
    }
  }

  std::optional<Nanos> next_event_time() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.when;
  }

  // Moves time to t, firing every event due at or before t in time order; during an
  // event now() is its due time, so follow-on events are scheduled without drift.
  void advance_to(Nanos t) {
    while (!queue_.empty() && queue_.begin()->first.when <= t) {
      auto node = queue_.extract(queue_.begin());
      now_ = node.key().when;
      node.mapped()();
    }
    if (t > now_) now_ = t;
  }
  void advance_by(Nanos d) { advance_to(now_ + (d < 0 ? 0 : d)); }

 private:
  struct Key {
    Nanos when;
    EventId id;
    bool operator<(const Key& other) const {
      return when != other.when ? when < other.when : id < other.id;
    }
  };
  Nanos now_ = 0;
  EventId next_id_ = 1;
  std::map<Key, Action> queue_;
};

}  // namespace fpdrv::emu
