// The Windows line: the pacer's wait on handles and its timer, and what opening a port
// that cannot be had says. Runs under Wine on the build machine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "emu/virtual_clock.h"
#include "line/device.h"
#include "line/real_time_pacer.h"
#include "line/win32_waitable.h"

namespace fpdrv::line {
namespace {

// A manual-reset event with its number for the pacer.
struct WatchedEvent {
  WatchedEvent() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    number = win32::number_for(handle);
  }
  ~WatchedEvent() {
    win32::forget(number);
    CloseHandle(handle);
  }
  HANDLE handle;
  int number;
};

TEST(Win32RealTimePacer, WaitsForTheWallClockAndWakesForAnEvent) {
  emu::VirtualClock clock;
  RealTimePacer pacer(clock);
  const auto started = std::chrono::steady_clock::now();
  clock.advance_to(30 * emu::kMillisecond);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(29));
  EXPECT_EQ(clock.now(), 30 * emu::kMillisecond);

  WatchedEvent input;
  emu::Nanos arrived = -1;
  bool fired = false;
  short seen = 0;
  pacer.watch(input.number, POLLIN, [&](short revents) {
    seen = revents;
    ResetEvent(input.handle);
    arrived = pacer.arrival_time();
    clock.schedule_at(arrived, [&] { fired = true; });
  });
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(input.handle);
  });
  // Asked for 60 s, the clock stops when the event is set.
  const emu::Nanos reached = clock.advance_to(clock.now() + 60 * emu::kSecond);
  setter.join();
  EXPECT_TRUE(fired);
  EXPECT_EQ(seen, POLLIN);
  EXPECT_EQ(reached, arrived);
  EXPECT_LT(reached, 30 * emu::kSecond);
}

// Idle time is spent asleep in the kernel: a second with nothing to do is a handful of
// waits, not one per millisecond.
TEST(Win32RealTimePacer, SleepsWhileIdle) {
  emu::VirtualClock clock;
  RealTimePacer pacer(clock);
  WatchedEvent never;
  pacer.watch(never.number, POLLIN, [](short) { FAIL() << "the event was never set"; });
  const auto started = std::chrono::steady_clock::now();
  for (int step = 1; step <= 20; ++step) clock.advance_to(step * 50 * emu::kMillisecond);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(999));
  EXPECT_LE(pacer.waits(), 100u);
}

TEST(Win32RealTimePacer, ANumberNoLongerRegisteredIsReportedInvalid) {
  emu::VirtualClock clock;
  RealTimePacer pacer(clock);
  int forgotten = 0;
  {
    WatchedEvent gone;
    forgotten = gone.number;
  }
  short seen = 0;
  pacer.watch(forgotten, POLLIN, [&](short revents) { seen = revents; });
  clock.advance_to(10 * emu::kMillisecond);
  EXPECT_EQ(seen, POLLNVAL);
}

// Each name as the user wrote it, and what Windows (here Wine) answers for it.
TEST(Win32Device, PortsThatCannotBeOpenedSayWhy) {
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"COM250", "COM250: no such port (the Device Manager lists the computer's COM ports)"},
      {"com251", "com251: no such port (the Device Manager lists the computer's COM ports)"},
      {"\\\\.\\COM252",
       "\\\\.\\COM252: no such port (the Device Manager lists the computer's COM ports)"},
      {"NUL", "NUL: not a serial port (it takes no line settings)"},
  };
  for (const Case& c : cases) {
    try {
      open_device(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const DeviceError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(Win32Text, ErrorTextsAreTheSystemsWithoutTheFullStop) {
  const std::string text = win32::error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(win32::narrowed(win32::widened("zażółć ĘŁ")), "zażółć ĘŁ");
}

}  // namespace
}  // namespace fpdrv::line
