// Script errors: what stops a run, and where it happened.
#pragma once

#include <stdexcept>
#include <string>

namespace fpdrv::console {

// Thrown while a line is parsed or run (also by dot-command handlers for a bad
// argument); the interpreter adds the location.
class ScriptFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A script error with its location, as reported: "FILE:LINE: message".
struct ScriptError {
  std::string file;
  int line = 0;
  std::string message;

  // A line of 0 means the error concerns the whole file ("FILE: message").
  std::string to_string() const {
    return file + ":" + (line > 0 ? std::to_string(line) + ":" : std::string()) + " " + message;
  }
};

}  // namespace fpdrv::console
