// Real time for a virtual clock: time moves with the wall clock, and waiting is a wait on
// the devices' descriptors and the next deadline (ppoll; on Windows, a wait on their
// handles and a high-resolution timer), never a spin.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "emu/virtual_clock.h"

namespace fpdrv::line {

class RealTimePacer final : public emu::Pacer {
 public:
  // Time may run ahead of the wall clock by this much before the clock waits; it spares
  // a system call on every step of straight-line code.
  static constexpr emu::Nanos kLead = 500 * emu::kMicrosecond;
  // While time runs behind the wall clock (nothing to wait for), descriptors are still
  // looked at this often.
  static constexpr emu::Nanos kCheckInterval = 200 * emu::kMicrosecond;

  // From now on the clock's time is the wall clock's, counted from the clock's now().
  explicit RealTimePacer(emu::VirtualClock& clock);
  ~RealTimePacer();  // the clock is virtual again
  RealTimePacer(const RealTimePacer&) = delete;
  RealTimePacer& operator=(const RealTimePacer&) = delete;

  using WatchId = std::uint32_t;
  // on_ready(revents) runs when fd has any of events (or a hang-up or error). Watches may
  // be added and removed from inside a callback.
  WatchId watch(int fd, short events, std::function<void(short revents)> on_ready);
  void set_events(WatchId id, short events);
  void unwatch(WatchId id);
  // Runs after every look at the descriptors: for what no descriptor announces (modem
  // lines, unsent bytes).
  WatchId add_wake_hook(std::function<void()> hook);
  void remove_wake_hook(WatchId id);

  emu::VirtualClock& clock() { return clock_; }
  // The wall clock, on the clock's time base.
  emu::Nanos wall_now() const;
  // When input seen now arrived on the clock: the wall clock, but never before now().
  emu::Nanos arrival_time() const;

  // emu::Pacer
  emu::Nanos wait_until(emu::Nanos now, emu::Nanos target) override;

  // Counters for benchmarks and tests.
  std::uint64_t waits() const { return waits_; }

 private:
  struct Watch {
    WatchId id;
    int fd;
    short events;
    std::function<void(short)> on_ready;
  };
  // One wait of at most timeout; runs the callbacks and hooks.
  void look(emu::Nanos timeout);
  // Sets pollfds_' revents once any is ready or timeout has passed (0: at once); returns
  // how many are ready. In real_time_pacer_posix.cpp and real_time_pacer_win32.cpp.
  int wait_for_ready(emu::Nanos timeout);

  emu::VirtualClock& clock_;
  emu::Nanos wall_origin_;  // steady clock minus the clock's time
  emu::Nanos last_look_ = 0;
  std::vector<Watch> watches_;
  struct Hook {
    WatchId id;
    std::function<void()> run;  // empty once removed
  };
  std::vector<Hook> hooks_;
  std::vector<pollfd> pollfds_;
  WatchId next_id_ = 1;
  std::uint64_t waits_ = 0;
};

}  // namespace fpdrv::line
