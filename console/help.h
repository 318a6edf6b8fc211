// The documentation the console shows: the host functions from their catalogue rows,
// the built-ins and the language, as text for the terminal or as Markdown.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "driver/host/catalogue.h"

namespace fpdrv::console {

// "CFGETTIME(hour, minute)".
std::string named_signature(const fpdrv::HostFunction& function);
// "CFGETTIME(@number, @number)": the kinds it checks for.
std::string kind_signature(const fpdrv::HostFunction& function);

// fpdrv help: the host functions by group, the built-ins, where to look next. The text
// names the way to ask for more as command ("help" in the shell).
void print_help_overview(std::ostream& out, std::string_view command = "fpdrv help");
// fpdrv help NAME: a host function (CFENDTICKE), a built-in (STR), "language" or a
// statement keyword. False when the name is none of these.
bool print_help_topic(std::ostream& out, std::string_view topic,
                      std::string_view command = "fpdrv help");
// The topic nearest a misspelt one ("CFENDTICKE" for "cfendtike", "language" for
// "langauge"), or the one name that starts with it ("CFBEGINTIC" for "cfbegin"), as
// it is typed; empty when none is near.
std::string nearest_help_topic(std::string_view topic);
// "no function or topic X" and, when one is near, " (did you mean Y?)".
std::string unknown_help_topic(std::string_view topic);
// fpdrv help --markdown: every host function, as docs/host-functions.md holds it.
void print_host_functions_markdown(std::ostream& out);

// Why a call with these argument kinds (HostArgs::arg_kind flags, one per argument)
// is refused before it runs; empty when they fit.
std::string refusal_reason(const fpdrv::HostFunction& function, fpdrv::HostArgs& args);
// What a negative result means; last_error is the driver's error code after the call.
std::string failure_meaning(std::string_view name, std::int16_t result, std::int16_t last_error);

}  // namespace fpdrv::console
