// The interpreter of the script language: variables, built-ins, blocks (IF, DO WHILE,
// FOR) that may span lines, host function calls through HostFunctions, and the
// dot-command table.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/script/dot_command.h"
#include "console/script/host_functions.h"
#include "console/script/parser.h"
#include "console/script/script_error.h"
#include "console/script/value.h"

namespace fpdrv::console {

// The one name closest to a misspelt one, within two edits; empty when none is close.
std::string nearest_name(std::string_view name, const std::vector<std::string>& names);

// The loops of a block stop with a script error after this many turns in all, so a loop
// whose condition never turns .F. ends rather than hangs.
inline constexpr std::uint64_t kMaxLoopTurns = 1'000'000;

// The built-in functions' names (upper case), for completion and help.
std::vector<std::string> builtin_names();

class Interpreter {
 public:
  // Statements and dot-commands print on out.
  Interpreter(HostFunctions& host_functions, std::ostream& out);

  // Registers (or replaces) a dot-command; names are case-insensitive.
  void add_dot_command(std::string_view name, DotCommand handler);
  bool has_dot_command(std::string_view name) const;
  std::vector<std::string> dot_command_names() const;  // lower case, without the dot

  // For the shell and the demo: an expression statement shows its value as "= value".
  void set_echo_results(bool echo) { echo_results_ = echo; }
  // Prints each statement ("fpdrv> line") before what it prints.
  void set_echo_statements(bool echo) { echo_statements_ = echo; }
  // Where notes go: why a host call was refused for its arguments, what a negative
  // result means. Null (the default) leaves them out.
  void set_explain(std::ostream* notes) { notes_out_ = notes; }
  // Asked at every turn of a loop and during a wait that takes real time; true stops
  // the run with "interrupted".
  void set_interrupt_check(std::function<bool()> interrupted) {
    interrupted_ = std::move(interrupted);
  }
  // Throws ScriptFailure("interrupted") when the interrupt check says so.
  void stop_if_interrupted() const;
  bool echo_results() const { return echo_results_; }

  // Runs one line; a script error comes back with the given location. A line that
  // opens a block (IF, DO WHILE, FOR) is kept, with the lines after it, until the
  // block closes; then the whole block runs.
  std::optional<ScriptError> run_line(std::string_view line, std::string_view file,
                                      int line_number);
  // Runs every line of a script, stopping at the first script error; a block still
  // open at the end is an error.
  std::optional<ScriptError> run_stream(std::istream& in, std::string_view file);

  // A block has been opened and not yet closed (the shell prompts for more).
  bool in_block() const { return !pending_.lines.empty(); }
  // Forgets the lines of an unfinished block.
  void discard_block();
  // The error for a block left open at the end of input; none when nothing is open.
  std::optional<ScriptError> unfinished_block();

  // Variables by name (case-insensitive); null for one never assigned.
  const Value* find_variable(std::string_view name) const;
  void set_variable(std::string_view name, Value value);
  std::vector<std::string> variable_names() const;  // upper case

 private:
  struct ProgramLine {
    Statement statement;
    int line = 0;
    std::string text;  // as written, for echo
  };
  struct Program {
    std::string file;
    std::vector<ProgramLine> lines;
  };
  struct OpenBlock {
    std::size_t index;  // of its opening line in the pending program
    bool else_seen = false;
  };

  // Before a line runs (a block's lines before the block runs): its dot-command is known,
  // its calls reach known functions with fitting argument counts.
  void check_line(const Statement& statement, bool variables_known) const;
  std::string unknown_dot_command(const std::string& name) const;
  void check_expr(const Expr& expr, bool variables_known, std::vector<std::string>& created) const;
  void add_to_block(Statement statement, std::string_view text, int line_number);
  void run_program(const Program& program);
  void count_turn(std::uint64_t& turns);
  bool condition(const Statement& statement);
  void execute(const Statement& statement);
  Value evaluate(const Expr& expr);
  Value compare(const Expr& expr);
  Value call(const Expr& expr);
  Value call_host(std::string_view name, const Expr& expr);
  Value type_of(const Value& text);
  Value& variable_for_reference(const std::string& upper_name);
  void flush_notes();

  HostFunctions& host_functions_;
  std::ostream& out_;
  std::map<std::string, Value> variables_;          // by upper-case name; nodes never move
  std::map<std::string, DotCommand> dot_commands_;  // by lower-case name
  bool echo_results_ = false;
  bool echo_statements_ = false;
  std::ostream* notes_out_ = nullptr;
  std::vector<std::string> notes_;
  std::function<bool()> interrupted_;
  Program pending_;              // an open block's lines
  std::vector<OpenBlock> open_;  // its blocks not yet closed, innermost last
  int type_depth_ = 0;           // TYPE calls under way, one inside another's text
  int error_line_ = 0;           // where the statement running now was written
  int error_column_ = 0;
};

}  // namespace fpdrv::console
