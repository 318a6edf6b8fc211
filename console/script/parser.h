// The script language, one statement at a time: the lexer and parser turn a line into
// a statement tree; nothing runs until the whole line has parsed. Joining lines (a ;
// at the end) and /* */ comments across lines are the LineJoiner's work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/script/value.h"

namespace fpdrv::console {

struct Builtin;
struct UserFunction;

// Calls take at most this many arguments; parentheses and unary minus nest at most
// this deep (a line cannot exhaust the stack).
inline constexpr std::size_t kMaxCallArguments = 255;
inline constexpr int kMaxNesting = 200;

enum class ExprKind {
  literal,        // literal
  variable,       // name
  call,           // name(operands...)
  reference,      // @name, only as a call argument
  negate,         // -operands[0]
  add,            // operands[0] + operands[1]
  subtract,       // operands[0] - operands[1]
  multiply,       // *
  divide,         // /
  modulo,         // %
  power,          // ** or ^
  equal,          // = (a text equals when it starts with the right-hand text)
  exactly_equal,  // ==
  not_equal,      // != <> # (not =)
  less,
  less_equal,
  greater,
  greater_equal,
  contains,     // operands[0] $ operands[1]: the left text is in the right one
  logical_and,  // .AND., the right side evaluated only when the left is .T.
  logical_or,   // .OR., the right side evaluated only when the left is .F.
  logical_not,  // .NOT. or !
  array,        // {operands...}
  index,        // operands[0][operands[1]]
  conditional,  // IIF(operands[0], operands[1], operands[2]): only one branch evaluated
};

// What a call reaches, found once before its line runs.
enum class CallTarget { unresolved, builtin, user, host };

struct Expr {
  ExprKind kind = ExprKind::literal;
  Value literal;
  std::string name;  // upper case
  std::vector<Expr> operands;
  int column = 0;  // where it was written (its operator for an operation), from 1
  // A call's target, set when its line is checked.
  CallTarget target = CallTarget::unresolved;
  const Builtin* builtin = nullptr;
  const UserFunction* function = nullptr;
  const void* host = nullptr;  // the host's handle for the function
  std::string host_name;       // the host function's name (its first 10 characters)
};

enum class StatementKind {
  empty,        // blank or comment line
  print,        // ? expressions: on a line of their own
  print_on,     // ?? expressions: on the current line
  assign,       // target op= expressions[0] (:=, +=, -=, *=, /=, ++, --)
  expression,   // expressions[0], its value dropped
  dot_command,  // .name words...
  declare,      // LOCAL / PRIVATE / PUBLIC / STATIC declarations
  quit,         // QUIT: ends the run
  return_from,  // RETURN [expressions[0]]
  function,     // FUNCTION or PROCEDURE name(parameters): a routine's first line
  // Blocks, which may span lines: the condition or the loop's values in expressions.
  if_block,     // IF expressions[0]
  else_if,      // ELSEIF expressions[0]
  else_branch,  // ELSE
  end_if,       // ENDIF
  do_while,     // [DO] WHILE expressions[0]
  end_do,       // ENDDO
  for_loop,     // FOR name := expressions[0] TO expressions[1] [STEP expressions[2]]
  next,         // NEXT [name]
  exit_loop,    // EXIT: leaves the innermost loop
  loop_again,   // LOOP: the innermost loop's next turn
  do_case,      // DO CASE
  case_branch,  // CASE expressions[0]
  otherwise,    // OTHERWISE
  end_case,     // ENDCASE
  end_block,    // END: closes the innermost IF, DO WHILE or DO CASE
};

enum class AssignOp { assign, add, subtract, multiply, divide };
enum class Scope { local, priv, pub, stat };

// One name a declaration makes: LOCAL name [:= init] or name[dimension, ...].
struct Declarator {
  std::string name;              // upper case
  std::vector<Expr> init;        // none or one
  std::vector<Expr> dimensions;  // an array of NILs of these sizes
  int column = 1;
};

struct Statement {
  StatementKind kind = StatementKind::empty;
  // Assignment or FOR target, NEXT's optional name (upper case), a routine's name, or
  // dot-command name (lower case).
  std::string name;
  std::vector<Expr> expressions;
  // An assignment's target (a variable or an element) and its operator.
  std::vector<Expr> target;
  AssignOp op = AssignOp::assign;
  // A declaration's scope and names; a routine's parameters (names only).
  Scope scope = Scope::local;
  std::vector<Declarator> declared;
  bool procedure = false;  // PROCEDURE rather than FUNCTION
  // The words after a dot-command's name, split at blanks; a quoted word ('*', "a b")
  // is one word and keeps its quotes.
  std::vector<std::string> words;
  int column = 1;  // of its first character
};

// True for the statements that open a block (IF, DO WHILE, FOR, DO CASE).
bool opens_block(StatementKind kind);

// Parses one statement (UTF-8). Throws ScriptFailure with the message and column for a
// syntax error or a text holding a character that code page 852 lacks.
Statement parse_line(std::string_view line);

// Joins the physical lines of a script into statements: a line ending in ; goes on on
// the next, and /* ... */ comments (which may span lines) become blanks.
class LineJoiner {
 public:
  // Takes one physical line; true when a statement is complete (then statement() and
  // first_line() tell it).
  bool add(std::string_view line, int line_number);
  const std::string& statement() const { return statement_; }
  int first_line() const { return first_line_; }
  // A statement or a comment still open.
  bool pending() const { return !pending_.empty() || in_comment_; }
  // The line where the open comment began; 0 when none is open.
  int comment_line() const { return in_comment_ ? comment_line_ : 0; }
  void clear();

 private:
  std::string pending_;
  std::string statement_;
  int first_line_ = 0;
  bool in_comment_ = false;
  int comment_line_ = 0;
};

// Upper-cases ASCII letters (names are case-insensitive).
std::string to_upper_ascii(std::string_view text);
std::string to_lower_ascii(std::string_view text);

// The column (from 1, in characters) of the byte at offset in a UTF-8 line.
int column_of(std::string_view line, std::size_t offset);

// The statement keywords, for completion and help.
const std::vector<std::string_view>& statement_keywords();

// True when written (any case) is the keyword (upper case) or its first four letters or
// more: RETU, RETUR and RETURN all spell RETURN.
bool spells_keyword(std::string_view written, std::string_view keyword);

}  // namespace fpdrv::console
