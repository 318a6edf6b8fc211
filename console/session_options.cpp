#include "console/session_options.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace fpdrv::console {
namespace {

// Reads exactly `digits` decimal digits at text[pos].
std::optional<int> digits_at(std::string_view text, std::size_t pos, std::size_t digits) {
  if (pos + digits > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month indexes the table, so it must be 1 to 12; parse_clock tests the month before its || chain
// gets here.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// A '9' in shape takes one decimal digit and any other character must match itself, so "2024-1-05
// 10:00" fails on length alone.
bool matches_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<ClockSetting> parse_clock(std::string_view text, std::string& error) {
  if (!matches_shape(text, "9999-99-99 99:99")) {
    error = "expected \"YYYY-MM-DD HH:MM\", got \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  // The shape check has proved each group to be digits, so none of these optionals is empty.
  ClockSetting clock{*digits_at(text, 0, 4), *digits_at(text, 5, 2), *digits_at(text, 8, 2),
                     *digits_at(text, 11, 2), *digits_at(text, 14, 2)};
  if (clock.year < 1990 || clock.year > 2089) {
    error = "year " + std::to_string(clock.year) + " is outside 1990 to 2089";
  } else if (clock.month < 1 || clock.month > 12 || clock.day < 1 ||
             clock.day > days_in_month(clock.year, clock.month)) {
    error = "no such date: " + std::string(text.substr(0, 10));
  } else if (clock.hour > 23 || clock.minute > 59) {
    error = "no such time: " + std::string(text.substr(11));
  } else {
    return clock;
  }
  return std::nullopt;
}

std::optional<TimeOfDay> parse_time_of_day(std::string_view text, std::string& error) {
  if (!matches_shape(text, "99:99:99")) {
    error = "expected HH:MM:SS, got \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  TimeOfDay time{*digits_at(text, 0, 2), *digits_at(text, 3, 2), *digits_at(text, 6, 2)};
  // Digits alone cannot give a negative number, so upper bounds are enough; 23:59:60 is refused.
  if (time.hour > 23 || time.minute > 59 || time.second > 59) {
    error = "no such time of day: " + std::string(text);
    return std::nullopt;
  }
  return time;
}

std::string clock_text(const ClockSetting& clock) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", clock.year, clock.month, clock.day,
                clock.hour, clock.minute);
  return text;
}

std::string time_of_day_text(const TimeOfDay& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

ClockSetting local_clock_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return {std::clamp(local.tm_year + 1900, 1990, 2089), local.tm_mon + 1, local.tm_mday,
          local.tm_hour, local.tm_min};
}

std::int64_t local_time_of_day_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  constexpr std::int64_t kSecond = 1'000'000'000;
  // The product needs 64 bits: 23:59:59 is 86399 seconds, or 86,399,000,000,000 nanoseconds.
  return ((static_cast<std::int64_t>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) *
             kSecond +
         now.tv_nsec;
}

}  // namespace fpdrv::console
