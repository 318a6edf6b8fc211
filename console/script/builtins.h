// The built-in functions of the script language (CHR, STR, SUBSTR, ...): pure functions
// of their evaluated arguments.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "console/script/value.h"

namespace fpdrv::console {

using BuiltinArguments = std::vector<Value>;

// The built-ins the interpreter answers itself: TYPE evaluates a text, DATE and TIME
// read its clock.
enum class BuiltinSpecial { none, type, date, time };

struct Builtin {
  std::string_view name;  // upper case
  std::size_t min_arguments;
  std::size_t max_arguments;
  // Null for the special ones.
  Value (*function)(const BuiltinArguments& args);
  std::string_view usage;    // "SUBSTR(text, start [, count])"
  std::string_view summary;  // one line, for help
  BuiltinSpecial special = BuiltinSpecial::none;
};

std::span<const Builtin> builtins();
const Builtin* find_builtin(std::string_view upper_name);

// The most elements the arrays made at once hold in all (ARRAY(2, 3) holds 2 + 6), so a
// declaration such as LOCAL a[4096, 4096, 4096] is refused rather than exhausting memory.
inline constexpr std::size_t kMaxElementsMadeAtOnce = 1 << 20;

// An array of NILs of the sizes given, the first outermost (ARRAY(2, 3), LOCAL a[2, 3]);
// each size is 0 to kMaxArrayLength.
Value nested_array(std::span<const std::size_t> sizes);

// VALTYPE's letter: N number, C text, L logical, A array, D date, U NIL.
const char* type_letter(const Value& value);

}  // namespace fpdrv::console
