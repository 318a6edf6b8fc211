// The shell's interactive input, where the platforms differ: on POSIX systems readline
// (line editing, history, Tab completion); on Windows the console's own line editing, in
// UTF-8. Both take Ctrl-C as the shell does: while a line is typed it drops the line (and
// an unfinished block); while a statement runs it asks the statement to stop.
#pragma once

#include <optional>
#include <string>

#include "console/session.h"

namespace fpdrv::tools {

// Standard input is a terminal (on Windows, the console).
bool input_is_terminal();

class InteractiveInput {
 public:
  // Takes Ctrl-C from now on; loads the history, where there is one.
  explicit InteractiveInput(console::Session& session);
  ~InteractiveInput();  // saves the history
  InteractiveInput(const InteractiveInput&) = delete;
  InteractiveInput& operator=(const InteractiveInput&) = delete;

  // One line, after the prompt (the block's continuation prompt when continuing); none
  // at the end of input.
  std::optional<std::string> read_line(bool continuing);
  // The keys the greeting names (completion, the end of input).
  static const char* keys_help();

 private:
  std::string history_;
};

// Ctrl-C was pressed since the last take; clears it.
bool take_interrupt();
// Ctrl-C was pressed since the last take.
bool interrupt_pending();

inline constexpr const char* kPrompt = "fpdrv> ";
inline constexpr const char* kContinuationPrompt = "  ...> ";  // inside an unfinished block

}  // namespace fpdrv::tools
