// Script errors: what stops a run, and where it happened.
#pragma once

#include <stdexcept>
#include <string>

namespace fpdrv::console {

// Thrown while a line is parsed or run (also by dot-command handlers for a bad
// argument); the interpreter adds the file and line, and the column when the thrower
// did not know it. Columns count characters from 1.
class ScriptFailure : public std::runtime_error {
 public:
  explicit ScriptFailure(const std::string& message, int column = 0)
      : std::runtime_error(message), column_(column) {}
  int column() const { return column_; }

 private:
  int column_ = 0;
};

// A script error with its location, as reported: "FILE:LINE:COLUMN: message".
struct ScriptError {
  std::string file;
  int line = 0;
  std::string message;
  int column = 0;

  // A line of 0 means the error concerns the whole file ("FILE: message"); a column
  // of 0 leaves the column out.
  std::string to_string() const {
    std::string where = file + ":";
    if (line > 0) where += std::to_string(line) + ":";
    if (line > 0 && column > 0) where += std::to_string(column) + ":";
    return where + " " + message;
  }
};

// A script error that already has its location (from a script that another one ran
// with .run): passed on as it is.
class LocatedScriptError : public std::exception {
 public:
  explicit LocatedScriptError(ScriptError error) : error_(std::move(error)) {}
  const ScriptError& error() const { return error_; }
  const char* what() const noexcept override { return error_.message.c_str(); }

 private:
  ScriptError error_;
};

}  // namespace fpdrv::console
