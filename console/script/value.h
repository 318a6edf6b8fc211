// Values of the script language: numbers, texts, NIL, logicals, arrays and dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fpdrv::console {

// The longest text a value holds, in characters (the host runtime's limit).
inline constexpr std::size_t kMaxTextLength = 65535;
// The most elements an array holds (the host runtime's limit).
inline constexpr std::size_t kMaxArrayLength = 4096;
// STR's width for the whole part of a number computed or written in a script.
inline constexpr int kNumberWidth = 10;

enum class ValueType { nil, number, text, logical, array, date };

struct Value {
  ValueType type = ValueType::nil;
  // A number's value; a date's day number (the Julian day; 0 is the empty date).
  double number = 0;
  int decimals = 0;          // decimals the number was written or computed with
  int width = kNumberWidth;  // digits STR gives its whole part when no length is given
  std::string text;          // code page 852 bytes
  bool logical = false;
  // An array's elements, shared: an array assigned or passed is the same array.
  std::shared_ptr<std::vector<Value>> array;

  static Value nil() { return {}; }
  static Value of_number(double n, int decimals = 0, int width = kNumberWidth) {
    Value v;
    v.type = ValueType::number;
    v.number = n;
    v.decimals = decimals;
    v.width = width;
    return v;
  }
  static Value of_text(std::string cp852) {
    Value v;
    v.type = ValueType::text;
    v.text = std::move(cp852);
    return v;
  }
  static Value of_logical(bool b) {
    Value v;
    v.type = ValueType::logical;
    v.logical = b;
    return v;
  }
  static Value of_array(std::vector<Value> elements) {
    Value v;
    v.type = ValueType::array;
    v.array = std::make_shared<std::vector<Value>>(std::move(elements));
    return v;
  }
  static Value of_date(std::int64_t day) {
    Value v;
    v.type = ValueType::date;
    v.number = static_cast<double>(day);
    return v;
  }

  bool is_nil() const { return type == ValueType::nil; }
  bool is_number() const { return type == ValueType::number; }
  bool is_text() const { return type == ValueType::text; }
  bool is_logical() const { return type == ValueType::logical; }
  bool is_array() const { return type == ValueType::array; }
  bool is_date() const { return type == ValueType::date; }
  std::int64_t day() const { return static_cast<std::int64_t>(number); }
};

// How `?` shows a value, in UTF-8: a number with its decimals; a text as it is; NIL;
// .T. or .F.; an array as {...}; a date as mm/dd/yy (blank for the empty date).
std::string format_value(const Value& value);

// A number at decimals (0 to 30), as `?` shows it; "***" when it cannot be shown.
std::string format_number(double number, int decimals);

// "number", "text", "NIL", "logical", "array", "date": for error messages.
const char* type_name(ValueType type);

// Dates: the day number of a calendar day, and back. month 1 to 12, day 1 to 31.
struct CalendarDay {
  int year = 0;
  int month = 0;
  int day = 0;
};
std::int64_t day_number(const CalendarDay& day);
CalendarDay calendar_day(std::int64_t day_number);
// mm/dd/yy, as SET DATE AMERICAN with SET CENTURY OFF shows it; "  /  /  " when empty.
std::string date_text(std::int64_t day_number);

}  // namespace fpdrv::console
