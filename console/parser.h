// The script language, one line at a time: the lexer and parser turn a line into a
// statement tree; nothing runs until the whole line has parsed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/value.h"

namespace fpdrv::console {

// Calls take at most this many arguments; parentheses and unary minus nest at most
// this deep (a line cannot exhaust the stack).
inline constexpr std::size_t kMaxCallArguments = 255;
inline constexpr int kMaxNesting = 200;

enum class ExprKind {
  literal,    // literal
  variable,   // name
  call,       // name(operands...)
  reference,  // @name, only as a call argument
  negate,     // -operands[0]
  add,        // operands[0] + operands[1]
  subtract,   // operands[0] - operands[1]
};

struct Expr {
  ExprKind kind = ExprKind::literal;
  Value literal;
  std::string name;  // upper case
  std::vector<Expr> operands;
};

enum class StatementKind {
  empty,        // blank or comment line
  print,        // ? expressions
  assign,       // name := expressions[0]
  expression,   // expressions[0], its value dropped
  dot_command,  // .name words...
};

struct Statement {
  StatementKind kind = StatementKind::empty;
  std::string name;  // assignment target (upper case) or dot-command name (lower case)
  std::vector<Expr> expressions;
  // The words after a dot-command's name, split at blanks; a quoted word ('*', "a b")
  // is one word and keeps its quotes.
  std::vector<std::string> words;
};

// Parses one line (UTF-8). Throws ScriptFailure with the message for a syntax error or
// a text holding a character that code page 852 lacks.
Statement parse_line(std::string_view line);

// Upper-cases ASCII letters (names are case-insensitive).
std::string to_upper_ascii(std::string_view text);
std::string to_lower_ascii(std::string_view text);

}  // namespace fpdrv::console
