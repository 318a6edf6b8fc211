#include "line/real_time_pacer.h"

#include <algorithm>
#include <chrono>

namespace fpdrv::line {

namespace {

emu::Nanos steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RealTimePacer::RealTimePacer(emu::VirtualClock& clock)
    : clock_(clock), wall_origin_(steady_now() - clock.now()) {
  clock_.set_pacer(this);
}

RealTimePacer::~RealTimePacer() {
  clock_.set_pacer(nullptr);
}

emu::Nanos RealTimePacer::wall_now() const {
  return steady_now() - wall_origin_;
}

emu::Nanos RealTimePacer::arrival_time() const {
  return std::max(clock_.now(), wall_now());
}

RealTimePacer::WatchId RealTimePacer::watch(int fd, short events,
                                            std::function<void(short)> on_ready) {
  const WatchId id = next_id_++;
  watches_.push_back({id, fd, events, std::move(on_ready)});
  return id;
}

void RealTimePacer::set_events(WatchId id, short events) {
  for (Watch& watch : watches_) {
    if (watch.id == id) watch.events = events;
  }
}

void RealTimePacer::unwatch(WatchId id) {
  // Only marked here: a callback may be running over the list.
  for (Watch& watch : watches_) {
    if (watch.id == id) watch.fd = -1;
  }
}

RealTimePacer::WatchId RealTimePacer::add_wake_hook(std::function<void()> hook) {
  const WatchId id = next_id_++;
  hooks_.push_back({id, std::move(hook)});
  return id;
}

void RealTimePacer::remove_wake_hook(WatchId id) {
  for (Hook& hook : hooks_) {
    if (hook.id == id) hook.run = nullptr;
  }
}

void RealTimePacer::look(emu::Nanos timeout) {
  std::erase_if(watches_, [](const Watch& watch) { return watch.fd < 0; });
  std::erase_if(hooks_, [](const Hook& hook) { return !hook.run; });
  pollfds_.clear();
  for (const Watch& watch : watches_) pollfds_.push_back({watch.fd, watch.events, 0});
  if (timeout > 0) ++waits_;
  const int ready = wait_for_ready(timeout);
  last_look_ = wall_now();
  if (ready > 0) {
    // Watches added by a callback wait for the next round; removed ones are skipped.
    const std::size_t count = pollfds_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (pollfds_[i].revents == 0 || watches_[i].fd < 0) continue;
      auto on_ready = watches_[i].on_ready;  // the list may grow while it runs
      on_ready(pollfds_[i].revents);
    }
  }
  for (std::size_t i = 0; i < hooks_.size(); ++i) {
    if (!hooks_[i].run) continue;
    auto run = hooks_[i].run;  // the list may grow while it runs
    run();
  }
}

// Waits in look() for the wall clock to reach target, unless time is already there (or
// within kLead of it). Input seen on the way is scheduled by the callbacks at the time it
// arrived; the wait then ends at the first such event.
emu::Nanos RealTimePacer::wait_until(emu::Nanos now, emu::Nanos target) {
  for (;;) {
    const emu::Nanos wall = wall_now();
    const emu::Nanos remaining = target - wall;
    if (remaining <= kLead && wall - last_look_ < kCheckInterval) return target;
    look(remaining > kLead ? remaining : 0);
    if (const auto next = clock_.next_event_time(); next && *next < target) {
      return std::max(now, *next);
    }
    if (remaining <= kLead || wall_now() >= target) return target;
  }
}

}  // namespace fpdrv::line
