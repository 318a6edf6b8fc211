// Virtual time: an integer nanosecond clock with an event queue. Nothing here sleeps;
// time moves only when someone advances it.
//
// The queue is a binary heap of slot numbers over a pool of event slots, ordered by due
// time and then by scheduling order. Slots are reused, so once the pool has grown to the
// most events ever pending at once, scheduling, cancelling and firing allocate nothing
// (an action is a std::function, which keeps a callable of a pointer or two, such as a
// [this] lambda, inside itself). An event may instead name a plain function and its
// object, which costs no std::function at all. A device's own event that recurs on a hot
// path (a UART's frame, a byte on the line) is a Timer: armed and disarmed in place,
// beside the queue, and ordered with every other event alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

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
  // A plain callback: called with the context it was scheduled with.
  using Callback = void (*)(void* context);

  // One event of its owner's, pending or not, that fires its callback. Arming a timer
  // that is pending moves it, as a cancel and a new schedule would (it then comes after
  // the events already due at its new time). A clock holds at most kMaxTimers; the
  // timer must not outlive its clock.
  class Timer {
   public:
    Timer(VirtualClock& clock, Callback callback, void* context)
        : clock_(clock), callback_(callback), context_(context) {
      clock_.add_timer();
    }
    ~Timer() {
      disarm();
      clock_.remove_timer();
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void arm_in(Nanos delay) { clock_.arm(*this, clock_.now_ + (delay < 0 ? 0 : delay)); }
    void arm_at(Nanos when) { clock_.arm(*this, when); }
    void disarm() {
      if (armed()) clock_.disarm(*this);
    }
    bool armed() const { return armed_at_ != kNotArmed; }
    Nanos due() const { return when_; }

   private:
    friend class VirtualClock;
    static constexpr std::uint32_t kNotArmed = 0xFFFF'FFFF;
    VirtualClock& clock_;
    Callback callback_;
    void* context_;
    Nanos when_ = 0;
    std::uint64_t order_ = 0;
    std::uint32_t armed_at_ = kNotArmed;  // its place among the clock's armed timers
  };
  static constexpr std::size_t kMaxTimers = 32;

  VirtualClock() {
    slots_.reserve(kInitialSlots);
    heap_.reserve(kInitialSlots);
  }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  Nanos now() const { return now_; }

  // Events due at the same time fire in the order they were scheduled. An event
  // scheduled in the past fires at the next advance, with now() unchanged.
  EventId schedule_at(Nanos when, Action action) {
    const std::uint32_t index = take_slot();
    slots_[index].action = std::move(action);
    return queue(index, when);
  }
  EventId schedule_in(Nanos delay, Action action) {
    return schedule_at(now_ + (delay < 0 ? 0 : delay), std::move(action));
  }
  // The same for a plain callback (not null); ordered with every other event alike.
  EventId schedule_at(Nanos when, Callback callback, void* context) {
    const std::uint32_t index = take_slot();
    Slot& slot = slots_[index];
    slot.callback = callback;
    slot.context = context;
    return queue(index, when);
  }
  EventId schedule_in(Nanos delay, Callback callback, void* context) {
    return schedule_at(now_ + (delay < 0 ? 0 : delay), callback, context);
  }

  // Removes a pending event; false when it has fired already or was never scheduled.
  bool cancel(EventId id) {
    const std::uint64_t number = id & kIndexMask;
    if (number == 0 || number > slots_.size()) return false;
    const auto index = static_cast<std::uint32_t>(number - 1);
    Slot& slot = slots_[index];
    if (slot.heap_position == kNotQueued || slot.generation != (id >> kGenerationShift)) {
      return false;
    }
    remove_from_heap(slot.heap_position);
    if (slot.callback == nullptr) slot.action = nullptr;
    slot.callback = nullptr;
    release_slot(index);
    note_next_due();
    return true;
  }

  std::optional<Nanos> next_event_time() const {
    if (heap_.empty() && armed_count_ == 0) return std::nullopt;
    return next_due_;
  }
  // The same as a plain time: the maximum when nothing is pending.
  Nanos next_due() const { return next_due_; }
  std::size_t pending_events() const { return heap_.size() + armed_count_; }
  // How many events have fired so far: a cheap way to tell whether anything happened.
  std::uint64_t events_fired() const { return events_fired_; }

  // Told once after every advance in which events fired, before the advance returns: for a
  // device that keeps what it saw between events (the PC's idle-skip detector), so that it
  // need not ask after every look. At most kMaxFireObservers at once.
  using FireObserver = void (*)(void* context);
  static constexpr std::size_t kMaxFireObservers = 4;
  void add_fire_observer(FireObserver observer, void* context) {
    if (fire_observer_count_ == kMaxFireObservers) {
      throw std::length_error("too many fire observers on one clock");
    }
    fire_observers_[fire_observer_count_++] = {observer, context};
  }
  void remove_fire_observer(void* context) {
    for (std::size_t i = 0; i < fire_observer_count_; ++i) {
      if (fire_observers_[i].context == context) {
        fire_observers_[i] = fire_observers_[--fire_observer_count_];
        return;
      }
    }
  }

  // Moves time to t, firing every event due at or before t in time order; during an
  // event now() is its due time, so follow-on events are scheduled without drift.
  // Events may schedule and cancel events, but not advance the clock.
  // With a pacer, time moves no further than the first pending event, and the pacer may
  // stop it earlier: callers that must reach t call again. Returns the time reached.
  Nanos advance_to(Nanos t) {
    // The common case, nothing due and no pacer, is a comparison and a store.
    if (t < fast_limit_) [[likely]] {
      if (t > now_) now_ = t;
      return now_;
    }
    return advance_with_events(t);
  }
  Nanos advance_by(Nanos d) { return advance_to(now_ + (d < 0 ? 0 : d)); }
  // Moves time on by d >= 0 when no event falls due in it and no pacer is set; false, with
  // time unchanged, otherwise (advance_by then).
  bool try_step(Nanos d) {
    const Nanos t = now_ + d;
    if (t >= fast_limit_) [[unlikely]]
      return false;
    now_ = t;
    return true;
  }

  // nullptr: virtual time (the default). The pacer must outlive its use here.
  void set_pacer(Pacer* pacer) {
    pacer_ = pacer;
    note_fast_limit();
  }
  bool paced() const { return pacer_ != nullptr; }

 private:
  static constexpr std::uint32_t kNotQueued = 0xFFFF'FFFF;
  static constexpr std::uint32_t kNoSlot = 0xFFFF'FFFF;
  static constexpr int kGenerationShift = 32;
  static constexpr std::uint64_t kIndexMask = 0xFFFF'FFFF;
  static constexpr std::size_t kInitialSlots = 16;

  // Puts a taken slot, its action or callback set, into the queue.
  EventId queue(std::uint32_t index, Nanos when) {
    Slot& slot = slots_[index];
    const Nanos due = when < now_ ? now_ : when;
    slot.when = due;
    slot.order = next_order_++;
    const std::size_t position = heap_.size();
    heap_.push_back(index);
    sift_up(position);
    // The front is the earliest event: the new one, or the old front if it is not later.
    if (due < next_due_) {
      next_due_ = due;
      note_fast_limit();
    }
    return id_of(index);
  }

  Nanos advance_with_events(Nanos t) {
    if (pacer_ != nullptr) t = paced_target(t);
    if (t >= next_due_) fire_until(t);
    if (t > now_) now_ = t;
    return now_;
  }

  void fire_until(Nanos t) {
    const std::uint64_t fired_before = events_fired_;
    fire_events_until(t);
    if (events_fired_ != fired_before) tell_fire_observers();
  }
  void fire_events_until(Nanos t) {
    // next_due_ is the earliest due time (the maximum also when nothing is pending).
    while (next_due_ <= t) {
      if (armed_count_ != 0) [[likely]] {
        // The earliest armed timer, if it comes before the queue's front.
        Timer* const timer = earliest_timer();
        if (heap_.empty() || earlier(*timer, heap_.front())) {
          fire_timer(*timer);
          continue;
        }
      }
      if (heap_.empty()) break;
      const std::uint32_t index = heap_.front();
      remove_from_heap(0);
      note_next_due();
      Slot& slot = slots_[index];
      now_ = slot.when;
      // The slot is free before the action runs: the event has fired, and the action
      // may schedule into the pool (which can move the slots).
      const Callback callback = slot.callback;
      if (callback == nullptr) [[unlikely]] {
        fire_action(index);
        continue;
      }
      void* const context = slot.context;
      slot.callback = nullptr;
      release_slot(index);
      ++events_fired_;
      callback(context);
    }
  }
  // Disarmed before its callback runs, which may arm it again.
  void fire_timer(Timer& timer) {
    take_armed(timer);
    note_next_due();
    now_ = timer.when_;
    ++events_fired_;
    timer.callback_(timer.context_);
  }

  // A std::function action, out of the loop: its move and destruction would make the
  // loop save registers for every event.
  [[gnu::noinline]] void fire_action(std::uint32_t index) {
    Slot& slot = slots_[index];
    Action action = std::move(slot.action);
    slot.action = nullptr;
    release_slot(index);
    ++events_fired_;
    action();
  }

  void tell_fire_observers() const {
    for (std::size_t i = 0; i < fire_observer_count_; ++i) {
      fire_observers_[i].observer(fire_observers_[i].context);
    }
  }

  Nanos paced_target(Nanos t) {
    if (next_due_ < t) t = next_due_;
    return t > now_ ? pacer_->wait_until(now_, t) : now_;
  }

  void note_next_due() {
    Nanos next = heap_.empty() ? std::numeric_limits<Nanos>::max() : slots_[heap_.front()].when;
    for (std::uint32_t i = 0; i < armed_count_; ++i) next = std::min(next, armed_[i]->when_);
    next_due_ = next;
    note_fast_limit();
  }

  void add_timer() {
    if (timer_count_ == kMaxTimers) throw std::length_error("too many timers on one clock");
    ++timer_count_;
  }
  void remove_timer() { --timer_count_; }
  void arm(Timer& timer, Nanos when) {
    const Nanos due = when < now_ ? now_ : when;
    const bool was_earliest = timer.armed() && timer.when_ == next_due_;
    if (!timer.armed()) {
      timer.armed_at_ = armed_count_;
      armed_[armed_count_++] = &timer;
    }
    timer.when_ = due;
    timer.order_ = next_order_++;
    if (due < next_due_) {
      next_due_ = due;
      note_fast_limit();
    } else if (was_earliest) {
      note_next_due();  // it moved later
    }
  }
  void disarm(Timer& timer) {
    take_armed(timer);
    if (timer.when_ == next_due_) note_next_due();
  }
  // Takes the timer out of the armed ones (the last takes its place).
  void take_armed(Timer& timer) {
    Timer* const last = armed_[--armed_count_];
    armed_[timer.armed_at_] = last;
    last->armed_at_ = timer.armed_at_;
    timer.armed_at_ = Timer::kNotArmed;
  }
  Timer* earliest_timer() const {
    Timer* best = armed_[0];
    for (std::uint32_t i = 1; i < armed_count_; ++i) {
      if (earlier(*armed_[i], *best)) best = armed_[i];
    }
    return best;
  }
  static bool earlier(const Timer& x, const Timer& y) {
    return x.when_ != y.when_ ? x.when_ < y.when_ : x.order_ < y.order_;
  }
  bool earlier(const Timer& x, std::uint32_t slot) const {
    const Slot& y = slots_[slot];
    return x.when_ != y.when ? x.when_ < y.when : x.order_ < y.order;
  }
  // Below fast_limit_ time may move without looking at events or a pacer: the next due
  // time, or never while a pacer is set.
  void note_fast_limit() {
    fast_limit_ = pacer_ != nullptr ? std::numeric_limits<Nanos>::min() : next_due_;
  }

  struct Slot {
    Nanos when = 0;
    std::uint64_t order = 0;      // scheduling order, for events due at the same time
    Action action;                // when callback is null
    Callback callback = nullptr;  // with its context, instead of an action
    void* context = nullptr;
    std::uint32_t generation = 0;  // distinguishes the slot's successive events
    std::uint32_t heap_position = kNotQueued;
    std::uint32_t next_free = kNoSlot;  // while free: the slot freed before it
  };

  // An id names a slot (its number plus one, so never 0) and the slot's generation.
  EventId id_of(std::uint32_t index) const {
    return (static_cast<std::uint64_t>(slots_[index].generation) << kGenerationShift) |
           (static_cast<std::uint64_t>(index) + 1);
  }

  // Free slots form a stack threaded through the slots themselves: the latest freed is
  // taken first, and freeing needs no room of its own.
  std::uint32_t take_slot() {
    if (free_top_ == kNoSlot) {
      slots_.emplace_back();
      return static_cast<std::uint32_t>(slots_.size() - 1);
    }
    const std::uint32_t index = free_top_;
    free_top_ = slots_[index].next_free;
    return index;
  }
  void release_slot(std::uint32_t index) {
    Slot& slot = slots_[index];
    slot.heap_position = kNotQueued;
    ++slot.generation;
    slot.next_free = free_top_;
    free_top_ = index;
  }

  bool earlier(std::uint32_t a, std::uint32_t b) const {
    const Slot& x = slots_[a];
    const Slot& y = slots_[b];
    return x.when != y.when ? x.when < y.when : x.order < y.order;
  }
  // The moving slot's key is kept in locals: placing others writes into the slots, which
  // would make every comparison load it again.
  struct Key {
    Nanos when;
    std::uint64_t order;
  };
  Key key_of(std::uint32_t index) const { return {slots_[index].when, slots_[index].order}; }
  bool earlier(const Key& x, std::uint32_t b) const {
    const Slot& y = slots_[b];
    return x.when != y.when ? x.when < y.when : x.order < y.order;
  }
  bool earlier(std::uint32_t a, const Key& y) const {
    const Slot& x = slots_[a];
    return x.when != y.when ? x.when < y.when : x.order < y.order;
  }
  void place(std::size_t position, std::uint32_t index) {
    heap_[position] = index;
    slots_[index].heap_position = static_cast<std::uint32_t>(position);
  }
  void sift_up(std::size_t position) {
    const std::uint32_t index = heap_[position];
    if (position == 0) {  // the only event, often: no key to load
      place(0, index);
      return;
    }
    const Key key = key_of(index);
    while (position > 0) {
      const std::size_t parent = (position - 1) / 2;
      if (!earlier(key, heap_[parent])) break;
      place(position, heap_[parent]);
      position = parent;
    }
    place(position, index);
  }
  // Returns where the slot came to rest.
  std::size_t sift_down(std::size_t position) {
    const std::uint32_t index = heap_[position];
    const Key key = key_of(index);
    const std::size_t size = heap_.size();
    for (;;) {
      std::size_t child = 2 * position + 1;
      if (child >= size) break;
      if (child + 1 < size && earlier(heap_[child + 1], heap_[child])) ++child;
      if (!earlier(heap_[child], key)) break;
      place(position, heap_[child]);
      position = child;
    }
    place(position, index);
    return position;
  }
  // The last slot fills the gap and moves down or up; one that moved down has an earlier
  // parent, so it needs no move up.
  void remove_from_heap(std::size_t position) {
    const std::uint32_t last = heap_.back();
    heap_.pop_back();
    if (position == heap_.size()) return;
    place(position, last);
    if (sift_down(position) == position) sift_up(position);
  }

  Pacer* pacer_ = nullptr;
  Nanos now_ = 0;
  Nanos next_due_ = std::numeric_limits<Nanos>::max();  // of the earliest event
  Nanos fast_limit_ = std::numeric_limits<Nanos>::max();
  std::uint64_t next_order_ = 0;
  std::uint64_t events_fired_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> heap_;   // slot numbers, earliest first
  std::uint32_t free_top_ = kNoSlot;  // the latest slot freed
  struct FireObserverEntry {
    FireObserver observer = nullptr;
    void* context = nullptr;
  };
  std::array<FireObserverEntry, kMaxFireObservers> fire_observers_{};
  std::size_t fire_observer_count_ = 0;
  std::array<Timer*, kMaxTimers> armed_{};  // the armed timers, in no order
  std::uint32_t armed_count_ = 0;
  std::size_t timer_count_ = 0;
};

}  // namespace fpdrv::emu
