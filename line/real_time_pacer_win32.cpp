// The pacer's wait on Windows: WaitForMultipleObjects on the watched handles (see
// win32_waitable.h) and a high-resolution waitable timer for the deadline. The thread
// sleeps in the kernel until a handle is signalled or the timer fires: no polling.
#include <cstdint>
#include <stdexcept>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "line/real_time_pacer.h"
#include "line/win32_waitable.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace fpdrv::line {

namespace {

// One timer per thread that waits (a pacer is used on one thread at a time); closed when
// the thread ends.
class ThreadTimer {
 public:
  ThreadTimer() {
    // High resolution where the system has it (Windows 10 1803 on); elsewhere an ordinary
    // timer, as fine as the system's tick.
    handle_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
    if (handle_ == nullptr) {
      handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    if (handle_ == nullptr) {
      throw std::runtime_error("cannot create a waitable timer: " +
                               win32::error_text(GetLastError()));
    }
  }
  ~ThreadTimer() { CloseHandle(handle_); }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  // Starts the timer to fire after timeout nanoseconds (rounded up to 100 ns).
  HANDLE start(emu::Nanos timeout) {
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>((timeout + 99) / 100);  // negative: relative
    SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE);
    return handle_;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace

int RealTimePacer::wait_for_ready(emu::Nanos timeout) {
  thread_local ThreadTimer timer;
  thread_local std::vector<HANDLE> handles;
  handles.clear();
  int ready = 0;
  for (pollfd& entry : pollfds_) {
    HANDLE handle = win32::handle_of(entry.fd);
    if (handle == nullptr) {
      entry.revents = POLLNVAL;
      ++ready;
    } else {
      handles.push_back(handle);
    }
  }
  if (handles.size() >= MAXIMUM_WAIT_OBJECTS) {
    throw std::length_error("more handles to wait on than Windows can wait on at once");
  }
  if (ready == 0) {
    DWORD wait_ms = 0;
    if (timeout > 0) {
      handles.push_back(timer.start(timeout));
      wait_ms = INFINITE;
    }
    if (!handles.empty()) {
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait_ms);
    }
  }
  // Which handles are signalled now: one wait names only the first. The events are
  // manual-reset, so looking does not consume them.
  for (pollfd& entry : pollfds_) {
    if (entry.revents != 0) continue;
    HANDLE handle = win32::handle_of(entry.fd);
    if (handle != nullptr && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0 &&
        (entry.events & POLLIN) != 0) {
      entry.revents = POLLIN;
      ++ready;
    }
  }
  return ready;
}

}  // namespace fpdrv::line
