// The host functions: one constant table keyed by the host name, each row with its
// argument classes as data and the driver operation it calls.
#pragma once

#include <cstddef>
#include <string_view>

#include "driver/host/host_args.h"
#include "driver/link/driver.h"

namespace fpdrv {

struct HostFunction;
struct ArgList;

// The row of a host function, by its exact (upper-case) name; null when there is none.
const HostFunction* find_host_function(std::string_view name);
std::string_view host_function_name(const HostFunction& function);
// The classes of its arguments, in order (see binding.h).
const ArgList& host_function_arguments(const HostFunction& function);
// Every row, in the library's own order: index 0 to host_function_count() - 1.
std::size_t host_function_count();
const HostFunction& host_function_at(std::size_t index);

// Runs the host function: checks, fetches, calls its driver operation, returns its
// result and stores the outputs, all through args.
void call_host_function(Driver& driver, const HostFunction& function, HostArgs& args);

}  // namespace fpdrv
