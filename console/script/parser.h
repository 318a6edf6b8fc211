// The script language, one line at a time: the lexer and parser turn a line into a
// statement tree; nothing runs until the whole line has parsed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/script/value.h"

namespace fpdrv::console {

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
  equal,          // = (a text equals when it starts with the right-hand text)
  exactly_equal,  // ==
  not_equal,      // != <> # (not =)
  less,
  less_equal,
  greater,
  greater_equal,
  logical_and,  // .AND., the right side evaluated only when the left is .T.
  logical_or,   // .OR., the right side evaluated only when the left is .F.
  logical_not,  // .NOT. or !
};

struct Expr {
  ExprKind kind = ExprKind::literal;
  Value literal;
  std::string name;  // upper case
  std::vector<Expr> operands;
  int column = 0;  // where it was written (its operator for an operation), from 1
};

enum class StatementKind {
  empty,        // blank or comment line
  print,        // ? expressions
  assign,       // name := expressions[0]
  expression,   // expressions[0], its value dropped
  dot_command,  // .name words...
  // Blocks, which may span lines: the condition or the loop's values in expressions.
  if_block,     // IF expressions[0]
  else_if,      // ELSEIF expressions[0]
  else_branch,  // ELSE
  end_if,       // ENDIF
  do_while,     // DO WHILE expressions[0]
  end_do,       // ENDDO
  for_loop,     // FOR name := expressions[0] TO expressions[1] [STEP expressions[2]]
  next,         // NEXT [name]
  exit_loop,    // EXIT: leaves the innermost loop
  loop_again,   // LOOP: the innermost loop's next turn
};

struct Statement {
  StatementKind kind = StatementKind::empty;
  // Assignment or FOR target, NEXT's optional name (upper case), or dot-command name
  // (lower case).
  std::string name;
  std::vector<Expr> expressions;
  // The words after a dot-command's name, split at blanks; a quoted word ('*', "a b")
  // is one word and keeps its quotes.
  std::vector<std::string> words;
  int column = 1;  // of its first character
};

// True for the statements that open a block (IF, DO WHILE, FOR).
bool opens_block(StatementKind kind);

// Parses one line (UTF-8). Throws ScriptFailure with the message and column for a
// syntax error or a text holding a character that code page 852 lacks.
Statement parse_line(std::string_view line);

// Upper-cases ASCII letters (names are case-insensitive).
std::string to_upper_ascii(std::string_view text);
std::string to_lower_ascii(std::string_view text);

// The column (from 1, in characters) of the byte at offset in a UTF-8 line.
int column_of(std::string_view line, std::size_t offset);

// The statement keywords, for completion and help.
const std::vector<std::string_view>& statement_keywords();

}  // namespace fpdrv::console
