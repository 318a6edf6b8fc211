#include "console/script/value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "codec/cp852.h"

namespace fpdrv::console {
namespace {

std::string format_number(double number, int decimals) {
  if (!std::isfinite(number)) return "***";
  // A double has at most 309 integer digits; decimals beyond 30 show nothing more.
  const int shown = std::clamp(decimals, 0, 30);
  std::array<char, 400> buffer{};
  const int size = std::snprintf(buffer.data(), buffer.size(), "%.*f", shown, number);
  if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) return "***";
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
      return codec::cp852_to_utf8(value.text);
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
