#include "console/value.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "console/cp852.h"

namespace fpdrv::console {
namespace {

std::string format_number(double number, int decimals) {
  if (!std::isfinite(number)) return "***";
  const int shown = decimals < 0 ? 0 : decimals;
  const int size = std::snprintf(nullptr, 0, "%.*f", shown, number);
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", shown, number);
  std::string text(buffer.data(), static_cast<std::size_t>(size));
  // A number that has no fraction at its decimals prints as an integer.
  const auto point = text.find('.');
  if (point != std::string::npos && text.find_first_not_of('0', point + 1) == std::string::npos) {
    text.erase(point);
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace

std::string format_value(const Value& value) {
  switch (value.type) {
    case ValueType::nil:
      return "NIL";
    case ValueType::number:
      return format_number(value.number, value.decimals);
    case ValueType::text:
      return cp852_to_utf8(value.text);
    case ValueType::logical:
      return value.logical ? ".T." : ".F.";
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
  }
  return "?";
}

}  // namespace fpdrv::console
