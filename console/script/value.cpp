#include "console/script/value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "codec/cp852.h"

namespace fpdrv::console {

std::string format_number(double number, int decimals) {
  if (!std::isfinite(number)) return "***";
  // A double has at most 309 integer digits; decimals beyond 30 show nothing more.
  const int shown = std::clamp(decimals, 0, 30);
  std::array<char, 400> buffer{};
  const int size = std::snprintf(buffer.data(), buffer.size(), "%.*f", shown, number);
  if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) return "***";
  std::string text(buffer.data(), static_cast<std::size_t>(size));
  // A negative number that rounds to zero shows no sign.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string format_value(const Value& value) {
  switch (value.type) {
    case ValueType::nil:
      return "NIL";
    case ValueType::number:
      return format_number(value.number, value.decimals);
    case ValueType::text:
      return codec::cp852_to_utf8(value.text);
    case ValueType::logical:
      return value.logical ? ".T." : ".F.";
    case ValueType::array:
      return "{...}";
    case ValueType::date:
      return date_text(value.day());
  }
  return {};
}

const char* type_name(ValueType type) {
  switch (type) {
    case ValueType::nil:
      return "NIL";
    case ValueType::number:
      return "number";
    case ValueType::text:
      return "text";
    case ValueType::logical:
      return "logical";
    case ValueType::array:
      return "array";
    case ValueType::date:
      return "date";
  }
  return "?";
}

// The Julian day number of a Gregorian calendar day (days counted as civil days from
// 1 March of year 0, then moved to the Julian epoch).
std::int64_t day_number(const CalendarDay& day) {
  const std::int64_t y = day.year - (day.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month = day.month;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day.day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era + 1721120;
}

CalendarDay calendar_day(std::int64_t number) {
  const std::int64_t z = number - 1721120;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::string date_text(std::int64_t number) {
  if (number <= 0) return "  /  /  ";
  const CalendarDay day = calendar_day(number);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", day.month % 100, day.day % 100,
                ((day.year % 100) + 100) % 100);
  return text;
}

}  // namespace fpdrv::console
