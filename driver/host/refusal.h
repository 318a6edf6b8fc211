// Why a host function refuses a call's arguments, in words: what both hosts say (the
// console's note, the library's detail) about the one check the binding makes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "driver/host/binding.h"
#include "driver/host/catalogue.h"

namespace fpdrv {

// Enough for the longest refusal of any function.
inline constexpr std::size_t kRefusalTextSize = 256;

// The check of the function's binding over these arguments; none for CFERROR, which
// checks nothing.
CallRefusal check_host_call(const HostFunction& function, HostArgs& args);

// "number", "text", "@number" or "@text": the kind an argument class takes.
std::string_view short_kind(ArgClass cls);

// The refusal in words, NUL-terminated in out (cut to fit): the function's kinds, then what
// is wrong, e.g. "CFGETTIME(@number, @number): argument 2 holds NIL, not a number" or
// "CFGETTIME(@number, @number): takes 2 arguments, got 1". Empty for no refusal.
void describe_refusal(const HostFunction& function, const CallRefusal& refusal,
                      std::span<char> out);

}  // namespace fpdrv
