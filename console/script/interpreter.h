// The interpreter of the script language: variables (LOCAL, PRIVATE, PUBLIC, STATIC),
// built-ins, blocks (IF, DO WHILE, FOR, DO CASE) that may span lines, the FUNCTIONs and
// PROCEDUREs a script defines after its main code, host function calls through
// HostFunctions, and the dot-command table.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// Calls of a script's own functions nest at most this deep.
inline constexpr std::size_t kMaxCallDepth = 64;

// The built-in functions' names (upper case), for completion and help.
std::vector<std::string> builtin_names();

inline constexpr std::size_t kNoJump = static_cast<std::size_t>(-1);

// A statement of a block or a routine, with where its jumps go, set once as the block
// closes: a condition's next branch when it is .F., a loop's other end, a branch's
// ENDIF or ENDCASE, an EXIT's or LOOP's loop.
struct ProgramLine {
  Statement statement;
  int line = 0;
  std::string text;  // as written, for echo
  std::size_t jump = kNoJump;
  std::size_t end = kNoJump;
};

struct Program {
  std::string file;
  std::vector<ProgramLine> lines;
};

// Builds a program a statement at a time; a block line that does not fit where it
// comes is a ScriptFailure and is left out.
class ProgramBuilder {
 public:
  void add(Statement statement, std::string_view text, int line_number);
  bool open() const { return !open_.empty(); }
  bool empty() const { return program_.lines.empty(); }
  // The error message for the innermost block left open, and its line and column.
  ScriptError unfinished() const;
  Program take();
  Program& program() { return program_; }
  void clear();

 private:
  struct OpenBlock {
    std::size_t index;        // of its opening line
    std::size_t last_branch;  // the condition to patch when the next branch comes
    std::vector<std::size_t> branches;
    bool else_seen = false;
  };
  Program program_;
  std::vector<OpenBlock> open_;
};

// A FUNCTION or PROCEDURE of a script: its parameters and its compiled body.
struct UserFunction {
  std::string name;
  bool procedure = false;
  std::vector<std::string> parameters;
  std::string file;
  int line = 0;
  Program body;
  mutable int running = 0;  // calls of it under way
};

// What the clock says: DATE() and TIME().
struct ClockReading {
  std::int64_t day = 0;  // the day number (see day_number)
  std::int64_t second_of_day = 0;
};

// The computer's local date and time.
ClockReading local_clock_reading();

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
  // Where warnings go (a division by zero, which gives 0): standard error by default.
  void set_warnings(std::ostream* warnings) { warnings_out_ = warnings; }
  // DATE() and TIME(); the computer's local clock by default.
  void set_clock(std::function<ClockReading()> clock) { clock_ = std::move(clock); }
  // Asked at every turn of a loop and during a wait that takes real time; true stops
  // the run with "interrupted".
  void set_interrupt_check(std::function<bool()> interrupted) {
    interrupted_ = std::move(interrupted);
  }
  // Throws ScriptFailure("interrupted") when the interrupt check says so.
  void stop_if_interrupted() const;
  bool echo_results() const { return echo_results_; }

  // Runs one line; a script error comes back with the given location. A line ending in
  // ; waits for the next; a line that opens a block (IF, DO WHILE, FOR, DO CASE) is kept,
  // with the lines after it, until the block closes; then the whole block runs.
  std::optional<ScriptError> run_line(std::string_view line, std::string_view file,
                                      int line_number);
  // Runs a script: its FUNCTIONs and PROCEDUREs (after its main code) are read first,
  // then its main code line by line, stopping at the first script error, QUIT or a
  // RETURN; a block still open at the end is an error.
  std::optional<ScriptError> run_stream(std::istream& in, std::string_view file);

  // A block, a statement or a comment has been opened and not yet closed (the shell
  // prompts for more).
  bool in_block() const { return builder_.open() || joiner_.pending(); }
  // Forgets the lines of an unfinished block.
  void discard_block();
  // The error for a block left open at the end of input; none when nothing is open.
  std::optional<ScriptError> unfinished_block();
  // QUIT has run: nothing more runs.
  bool quit_requested() const { return quit_; }

  // Variables by name (case-insensitive) as the running code sees them; null for one
  // never assigned.
  const Value* find_variable(std::string_view name) const;
  // Sets a PRIVATE of the main code, seen everywhere (as the session's port).
  void set_variable(std::string_view name, Value value);
  std::vector<std::string> variable_names() const;  // upper case

 private:
  using Variables = std::map<std::string, Value>;  // by upper-case name; nodes never move
  struct Frame {
    Variables locals;
    Variables privates;
    Variables* statics = nullptr;
  };

  std::optional<ScriptError> run_statement(const std::string& text, const std::string& file,
                                           int line_number);
  std::optional<ScriptError> define_functions(const std::vector<std::string>& texts,
                                              const std::vector<int>& lines, std::size_t from,
                                              const std::string& file);
  void check_line(Statement& statement, bool variables_known);
  std::string unknown_dot_command(const std::string& name) const;
  void check_expr(Expr& expr, bool variables_known, std::vector<std::string>& created);
  void resolve_call(Expr& expr);
  // Runs a program; the value of a RETURN when one ran.
  std::optional<Value> run_program(const Program& program);
  void count_turn(std::uint64_t& turns);
  bool condition(const Statement& statement);
  Value for_value(const Statement& loop, std::size_t which);
  bool for_continues(const Statement& loop, double counter, double step);
  void execute(const Statement& statement);
  void declare(const Statement& statement);
  void assign(const Statement& statement);
  Value evaluate(const Expr& expr);
  Value arithmetic(ExprKind kind, const Value& left, const Value& right, int column);
  Value compare(const Expr& expr);
  Value index(const Expr& expr);
  std::pair<std::shared_ptr<std::vector<Value>>, std::size_t> locate(const Expr& target);
  Value call(const Expr& expr);
  Value call_user(const Expr& expr);
  Value call_host(const Expr& expr);
  Value type_of(const Value& text);
  Value* lookup(const std::string& upper_name);
  const Value* lookup(const std::string& upper_name) const;
  Value& variable_to_assign(const std::string& upper_name);
  Value& variable_for_reference(const std::string& upper_name);
  void warn(const std::string& message, int column);
  void flush_notes();

  HostFunctions& host_functions_;
  std::ostream& out_;
  std::deque<Frame> frames_;  // the main code's first, the running routine's last
  Variables publics_;
  std::map<std::string, Variables> statics_;  // by routine ("" for main code)
  std::map<std::string, UserFunction> functions_;
  std::map<std::string, DotCommand> dot_commands_;  // by lower-case name
  bool echo_results_ = false;
  bool echo_statements_ = false;
  std::ostream* notes_out_ = nullptr;
  std::ostream* warnings_out_;
  std::function<ClockReading()> clock_;
  std::vector<std::string> notes_;
  std::function<bool()> interrupted_;
  LineJoiner joiner_;       // the shell's lines into statements
  ProgramBuilder builder_;  // an open block's lines
  bool quit_ = false;
  bool open_line_ = false;  // ?? printed without ending its line
  int stream_depth_ = 0;    // scripts running (.run runs one inside another)
  bool script_returned_ = false;
  int type_depth_ = 0;  // TYPE calls under way, one inside another's text
  std::string error_file_;
  int error_line_ = 0;  // where the statement running now was written
  int error_column_ = 0;
};

}  // namespace fpdrv::console
