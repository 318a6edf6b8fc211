// The host functions: one constant table keyed by the host name, each row with its
// argument classes as data and the driver operation it calls.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "driver/host/binding.h"
#include "driver/host/host_args.h"
#include "driver/link/driver.h"

namespace fpdrv {

struct HostFunction;
struct ArgList;

// What a host function is for, as its documentation shows it: constant texts (UTF-8)
// kept in its catalogue row.
struct HostArgumentDoc {
  std::string_view name;     // a short name, as in CFGETTIME(hour, minute)
  std::string_view meaning;  // its kind, unit and range: "number, 0 to 99"
};
// An error code CFERROR may give after the call, and when.
struct HostErrorDoc {
  ErrorCode code = CFE_NONE;  // CFE_NONE: past the end of the list
  std::string_view when;
};
inline constexpr std::size_t kMaxHostErrors = 16;
using HostErrorList = std::array<HostErrorDoc, kMaxHostErrors>;

struct HostFunctionDoc {
  std::string_view group;                               // "Receipt", "Customer display", ...
  std::string_view summary;                             // what it does, a sentence or two
  std::array<HostArgumentDoc, kMaxHostArgs> arguments;  // the first ones, one per argument
  // Its results: clauses apart by "; ", each starting with the number ("0 done; -1 no
  // session is open").
  std::string_view returns;
  HostErrorList errors;  // every code CFERROR may give afterwards, in the order shown
};

// The codes of a row's error list, up to its end.
std::size_t host_error_count(const HostFunctionDoc& doc);
// The row's error list as one text, "771 (0x303) bad arguments; 514 (0x202) ...", written
// NUL-terminated into out (cut to fit); its length. kHostErrorsTextSize holds any row.
inline constexpr std::size_t kHostErrorsTextSize = 2048;
std::size_t format_host_errors(const HostFunctionDoc& doc, std::span<char> out);

// The row of a host function, by its exact (upper-case) name; null when there is none.
const HostFunction* find_host_function(std::string_view name);
std::string_view host_function_name(const HostFunction& function);
const HostFunctionDoc& host_function_doc(const HostFunction& function);
// The argument classes the function checks its arguments against.
const ArgList& host_function_arguments(const HostFunction& function);
// Whether it may ask the printer (a fixed answer never does).
PrinterUse host_function_printer_use(const HostFunction& function);
// Every row, in the library's own order: index 0 to host_function_count() - 1.
std::size_t host_function_count();
const HostFunction& host_function_at(std::size_t index);

// False for CFERROR alone: it takes any arguments and checks none.
bool host_function_checks_arguments(const HostFunction& function);

// Runs the host function: checks, fetches, calls its driver operation, returns its
// result and stores the outputs, all through args.
void call_host_function(Driver& driver, const HostFunction& function, HostArgs& args);

}  // namespace fpdrv
