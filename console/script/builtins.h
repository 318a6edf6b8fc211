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

struct Builtin {
  std::string_view name;  // upper case
  std::size_t min_arguments;
  std::size_t max_arguments;
  // Null for TYPE, which the interpreter evaluates itself.
  Value (*function)(const BuiltinArguments& args);
  std::string_view usage;    // "SUBSTR(text, start [, count])"
  std::string_view summary;  // one line, for help
};

std::span<const Builtin> builtins();
const Builtin* find_builtin(std::string_view upper_name);

// VALTYPE's letter: N number, C text, L logical, U NIL.
const char* type_letter(const Value& value);

// Upper- and lower-cases ASCII and the Polish letters of code page 852.
std::string upper_cp852(std::string_view text);
std::string lower_cp852(std::string_view text);

}  // namespace fpdrv::console
