// Values of the script language: numbers, texts, NIL and logicals.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace fpdrv::console {

// The longest text a value holds, in characters (the host runtime's limit).
inline constexpr std::size_t kMaxTextLength = 65535;

enum class ValueType { nil, number, text, logical };

struct Value {
  ValueType type = ValueType::nil;
  double number = 0;
  int decimals = 0;  // decimals the number was written or computed with; used for printing
  std::string text;  // code page 852 bytes
  bool logical = false;

  static Value nil() { return {}; }
  static Value of_number(double n, int decimals = 0) {
    Value v;
    v.type = ValueType::number;
    v.number = n;
    v.decimals = decimals;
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

  bool is_nil() const { return type == ValueType::nil; }
  bool is_number() const { return type == ValueType::number; }
  bool is_text() const { return type == ValueType::text; }
  bool is_logical() const { return type == ValueType::logical; }
};

// How `?` shows a value, in UTF-8: a number without a fraction (at its decimals) as an
// integer, another with its decimals; a text as it is; NIL; .T. or .F.
std::string format_value(const Value& value);

// "number", "text", "NIL", "logical": for error messages.
const char* type_name(ValueType type);

}  // namespace fpdrv::console
