// What a session is started with: the command line's --trace, --trace-times,
// --trace-file, --port, --clock, --time, --tty, --record, --replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fpdrv::console {

// A date and time to the minute: the printer's clock.
struct ClockSetting {
  int year = 2000;  // 1990 to 2089, the years the printer's two-digit clock covers
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  friend bool operator==(const ClockSetting&, const ClockSetting&) = default;
};

struct TimeOfDay {
  int hour = 12;
  int minute = 0;
  int second = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct SessionOptions {
  bool trace = false;                         // as .trace on
  bool trace_times = false;                   // the timed trace (as .trace times)
  bool trace_wall_clock = false;              // its stamps are the PC's time of day
  std::string trace_file;                     // the trace goes to this file, when set
  int port = 1;                               // the COM port the printer is on, 1 to 4
  std::optional<ClockSetting> printer_clock;  // none: the computer's local time
  // The PC's time of day at start. None: 12:00:00 in virtual time, and on a device (in
  // real time) the computer's local time.
  std::optional<TimeOfDay> pc_time;
  // The serial device the COM port is joined to, in real time; empty: the virtual
  // printer, in virtual time.
  std::string tty;
  // The line is recorded to this file, when set.
  std::string record;
  // Instead of a printer, this recording's printer answers, in virtual time, when set.
  std::string replay;
  // Whether scripts may read and write files (.run, .trace on FILE). Off where a script
  // is not trusted with the file system, as in the fuzz target.
  bool file_access = true;
};

inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 4;

// "YYYY-MM-DD HH:MM", a real calendar date in 1990 to 2089. On failure error says why.
std::optional<ClockSetting> parse_clock(std::string_view text, std::string& error);
// "HH:MM:SS", 00:00:00 to 23:59:59.
std::optional<TimeOfDay> parse_time_of_day(std::string_view text, std::string& error);

// "YYYY-MM-DD HH:MM" and "HH:MM:SS", as parse_clock and parse_time_of_day read them.
std::string clock_text(const ClockSetting& clock);
std::string time_of_day_text(const TimeOfDay& time);

// The computer's local time now, to the minute (kept within 1990 to 2089).
ClockSetting local_clock_now();
// The computer's local time of day now, in nanoseconds since midnight.
std::int64_t local_time_of_day_now();

}  // namespace fpdrv::console
