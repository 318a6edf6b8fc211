// The interpreter of the script language: variables, built-ins, host function calls
// through HostFunctions, and the dot-command table.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/dot_command.h"
#include "console/host_functions.h"
#include "console/parser.h"
#include "console/script_error.h"
#include "console/value.h"

namespace fpdrv::console {

// The one name closest to a misspelt one, within two edits; empty when none is close.
std::string nearest_name(std::string_view name, const std::vector<std::string>& names);

class Interpreter {
 public:
  // Statements and dot-commands print on out.
  Interpreter(HostFunctions& host_functions, std::ostream& out);

  // Registers (or replaces) a dot-command; names are case-insensitive.
  void add_dot_command(std::string_view name, DotCommand handler);
  bool has_dot_command(std::string_view name) const;

  // For the shell and the demo: an expression statement shows its value as "= value".
  void set_echo_results(bool echo) { echo_results_ = echo; }
  bool echo_results() const { return echo_results_; }

  // Runs one line; a script error comes back with the given location.
  std::optional<ScriptError> run_line(std::string_view line, std::string_view file,
                                      int line_number);
  // Runs every line of a script, stopping at the first script error.
  std::optional<ScriptError> run_stream(std::istream& in, std::string_view file);

  // Variables by name (case-insensitive); null for one never assigned.
  const Value* find_variable(std::string_view name) const;
  void set_variable(std::string_view name, Value value);

 private:
  void execute(const Statement& statement);
  Value evaluate(const Expr& expr);
  Value call(const Expr& expr);
  Value call_host(std::string_view name, const Expr& expr);
  Value& variable_for_reference(const std::string& upper_name);

  HostFunctions& host_functions_;
  std::ostream& out_;
  std::map<std::string, Value> variables_;          // by upper-case name; nodes never move
  std::map<std::string, DotCommand> dot_commands_;  // by lower-case name
  bool echo_results_ = false;
};

}  // namespace fpdrv::console
