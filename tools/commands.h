// The fpdrv subcommands that are more than a loop over files.
#pragma once

#include <string>

#include "console/session_options.h"

namespace fpdrv::tools {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 2;  // a script error or bad usage

// The language interactively; errors are shown and the shell goes on. Ends at "quit"
// or end of input.
int run_shell(const console::SessionOptions& options, const std::string& first_file);
// The built-in tour, statement by statement.
int run_demo(const console::SessionOptions& options);

}  // namespace fpdrv::tools
