/*
 * Turns one line of script into a Statement without evaluating anything. parse_line sorts the
 * line: blank and "*" lines give an empty statement, ".name" lines are split into words, and the
 * rest goes through Lexer and then Parser, a recursive descent over the finished token list.
 * Because the lexer runs to the end first, a bad character late in the line is reported before a
 * syntax error earlier in it. Errors leave as ScriptFailure, so no partial statement reaches the
 * caller.
 */
#include "console/parser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "codec/cp852.h"
#include "console/script_error.h"

namespace fpdrv::console {
namespace {

// The end kind stands for the end of the line and equally for the start of a comment, so the
// parser never sees comments.
enum class TokenKind {
  end,
  number,
  text,
  name,
  logical,
  question,  // ?
  assign,    // :=
  comma,
  left_paren,
  right_paren,
  plus,
  minus,
  at,
};

struct Token {
  TokenKind kind = TokenKind::end;
  std::string spelling;  // as written, for messages
  Value value;           // number, text or logical literal
};

// These tests compare plain ASCII ranges: the locale plays no part, and bytes of a multi-byte
// UTF-8 character match none of them.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || is_digit(c);
}
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Needs both characters, so a single slash or ampersand starts no comment. Callers test it only
// outside quotes, which keeps "a//b" in quotes whole.
bool starts_comment(std::string_view line, std::size_t i) {
  return i + 1 < line.size() &&
         ((line[i] == '/' && line[i + 1] == '/') || (line[i] == '&' && line[i + 1] == '&'));
}

// The character at i as written, for messages (a whole UTF-8 sequence).
std::string character_at(std::string_view line, std::size_t i) {
  // The lead byte gives the length: 0xC3 announces two bytes, 0xE2 three, 0xF0 four. A stray
  // continuation byte such as 0x85 keeps length 1 and fails the test below, as does a sequence cut
  // off by the end of the line.
  std::size_t length = 1;
  const auto lead = static_cast<unsigned char>(line[i]);
  if ((lead & 0xE0) == 0xC0) length = 2;
  if ((lead & 0xF0) == 0xE0) length = 3;
  if ((lead & 0xF8) == 0xF0) length = 4;
  bool whole = lead < 0x80 || (length > 1 && i + length <= line.size());
  for (std::size_t k = 1; whole && k < length; ++k) {
    whole = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
  }
  if (!whole) {  // not UTF-8: show the byte
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
    return escaped;
  }
  return std::string(line.substr(i, length));
}

// A quoted text starting at line[i]; returns the index after the closing quote.
std::size_t scan_quoted(std::string_view line, std::size_t i) {
  // Only the same quote closes the text, so "it's" is one text. There is no escape character: a
  // text cannot contain the quote that opened it.
  const char quote = line[i];
  const std::size_t close = line.find(quote, i + 1);
  if (close == std::string_view::npos) throw ScriptFailure("unterminated text");
  return close + 1;
}

// Cuts a line into tokens in a single pass. It keeps only a view, so the line must outlive the
// lexer, while the tokens own their strings and may outlive both. Every scanning method starts
// with pos_ on its first character and leaves it just after its last.
class Lexer {
 public:
  explicit Lexer(std::string_view line) : line_(line) {}

  // The list always finishes with an end token and so is never empty; Parser::peek relies on that.
  // The position is not reset, so a second call would return the end token alone.
  std::vector<Token> tokens() {
    std::vector<Token> result;
    for (;;) {
      Token token = next();
      const bool at_end = token.kind == TokenKind::end;
      result.push_back(std::move(token));
      if (at_end) return result;
    }
  }

 private:
  Token next() {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ >= line_.size() || starts_comment(line_, pos_)) return {TokenKind::end, "", {}};
    const char c = line_[pos_];
    // Tested before the logical case, since both may begin with a dot: ".5" is a number, ".T." is
    // not.
    if (is_digit(c) || (c == '.' && pos_ + 1 < line_.size() && is_digit(line_[pos_ + 1]))) {
      return number();
    }
    if (c == '"' || c == '\'') return text();
    if (is_name_start(c)) return name();
    if (c == '.') return logical();
    if (c == ':' && pos_ + 1 < line_.size() && line_[pos_ + 1] == '=') {
      pos_ += 2;
      return {TokenKind::assign, ":=", {}};
    }
    struct Single {
      char c;
      TokenKind kind;
    };
    static constexpr Single kSingles[] = {
        {'?', TokenKind::question},    {',', TokenKind::comma}, {'(', TokenKind::left_paren},
        {')', TokenKind::right_paren}, {'+', TokenKind::plus},  {'-', TokenKind::minus},
        {'@', TokenKind::at},
    };
    for (const Single& single : kSingles) {
      if (c == single.c) {
        ++pos_;
        return {single.kind, std::string(1, c), {}};
      }
    }
    if (c == '=') throw ScriptFailure("unexpected '=' (assign with :=)");
    throw ScriptFailure("unexpected character '" + character_at(line_, pos_) + "'");
  }

  Token number() {
    const std::size_t start = pos_;
    Token token{TokenKind::number, "", {}};
    // Without this branch the decimal scan would stop after the 0 and "0x1B" would be rejected as
    // malformed; here it gives 27.
    if (line_[pos_] == '0' && pos_ + 1 < line_.size() &&
        (line_[pos_ + 1] == 'x' || line_[pos_ + 1] == 'X')) {
      pos_ += 2;
      const std::size_t digits = pos_;
      while (pos_ < line_.size() && is_hex_digit(line_[pos_])) ++pos_;
      if (pos_ == digits) throw ScriptFailure("malformed number '" + spelling(start) + "'");
      // Up to 16 hex digits, all exact enough as a double for a byte or an address.
      if (pos_ - digits > 16) throw ScriptFailure("number too large '" + spelling(start) + "'");
      std::uint64_t value = 0;
      // At most 16 hex digits always fit 64 bits, so the result needs no error check. Leading
      // zeros count towards the 16.
      std::from_chars(line_.data() + digits, line_.data() + pos_, value, 16);
      token.value = Value::of_number(static_cast<double>(value));
    } else {
      while (pos_ < line_.size() && is_digit(line_[pos_])) ++pos_;
      int decimals = 0;
      // The dot is taken only with a digit after it. "12.50" gives 12.5 with 2 decimals and ".5"
      // gives 1 decimal, while "5." leaves its dot to be rejected below.
      if (pos_ + 1 < line_.size() && line_[pos_] == '.' && is_digit(line_[pos_ + 1])) {
        ++pos_;
        while (pos_ < line_.size() && is_digit(line_[pos_])) {
          ++pos_;
          ++decimals;
        }
      }
      double value = 0;
      // The range holds only digits and at most one dot, so a failure here can only be one of
      // magnitude, which is why the message says "too large".
      const auto [end, error] = std::from_chars(line_.data() + start, line_.data() + pos_, value);
      if (error != std::errc() || end != line_.data() + pos_ || !std::isfinite(value)) {
        throw ScriptFailure("number too large '" + spelling(start) + "'");
      }
      token.value = Value::of_number(value, decimals);
    }
    // A number must not run into a name or another dot. The rest of the run is swallowed first so
    // that the message shows all of it, as in "12abc", "1.2.3" or "1e5"; there is no exponent
    // form.
    if (pos_ < line_.size() && (is_name_char(line_[pos_]) || line_[pos_] == '.')) {
      while (pos_ < line_.size() && (is_name_char(line_[pos_]) || line_[pos_] == '.')) ++pos_;
      throw ScriptFailure("malformed number '" + spelling(start) + "'");
    }
    token.spelling = spelling(start);
    return token;
  }

  Token text() {
    const std::size_t start = pos_;
    pos_ = scan_quoted(line_, pos_);
    // Drops both quotes: for "abc" at position 0 the scan ends at 5, so 5 - 0 - 2 = 3 characters
    // are taken from position 1. An empty text gives length 0.
    codec::Utf8Decoding decoded = codec::utf8_to_cp852(line_.substr(start + 1, pos_ - start - 2));
    if (!decoded.ok()) throw ScriptFailure(decoded.error);
    // Measured after conversion, where a character is one byte; an accented letter that takes two
    // bytes in UTF-8 counts once.
    if (decoded.cp852.size() > kMaxTextLength) {
      throw ScriptFailure("text longer than " + std::to_string(kMaxTextLength) + " characters");
    }
    return {TokenKind::text, spelling(start), Value::of_text(std::move(decoded.cp852))};
  }

  // Keeps the case as written, for messages; the parser folds names to upper case where it uses
  // them.
  Token name() {
    const std::size_t start = pos_;
    while (pos_ < line_.size() && is_name_char(line_[pos_])) ++pos_;
    return {TokenKind::name, spelling(start), {}};
  }

  Token logical() {
    // .T. or .F.
    if (pos_ + 2 < line_.size() && line_[pos_ + 2] == '.') {
      const char letter = line_[pos_ + 1];
      if (letter == 'T' || letter == 't' || letter == 'F' || letter == 'f') {
        pos_ += 3;
        return {TokenKind::logical, spelling(pos_ - 3),
                Value::of_logical(letter == 'T' || letter == 't')};
      }
    }
    throw ScriptFailure("unexpected '.'");
  }

  // Everything from start up to pos_, so pos_ must already have moved past what is to be shown.
  std::string spelling(std::size_t start) const {
    return std::string(line_.substr(start, pos_ - start));
  }

  std::string_view line_;
  std::size_t pos_ = 0;
};

// Builds the statement by recursive descent. Each grammar method consumes exactly its own tokens
// and leaves pos_ on the first one it cannot use, which its caller then judges. The depth passed
// down limits recursion here and the height of the resulting tree.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Statement statement() {
    Statement result;
    // A line with only a comment ends here and gives a default Statement, the same as a blank
    // line.
    if (peek().kind == TokenKind::end) return result;
    if (peek().kind == TokenKind::question) {
      advance();
      result.kind = StatementKind::print;
      // A "?" alone is valid and prints with no expressions.
      if (peek().kind != TokenKind::end) {
        result.expressions.push_back(expression(0));
        while (peek().kind == TokenKind::comma) {
          advance();
          result.expressions.push_back(expression(0));
        }
      }
    } else if (peek().kind == TokenKind::name && peek(1).kind == TokenKind::assign) {
      result.kind = StatementKind::assign;
      result.name = to_upper_ascii(advance().spelling);
      // Compared after folding, so "nil := 1" is refused too.
      if (result.name == "NIL") throw ScriptFailure("cannot assign to NIL");
      advance();
      result.expressions.push_back(expression(0));
    } else {
      result.kind = StatementKind::expression;
      result.expressions.push_back(expression(0));
    }
    // An expression stops at the first token that cannot continue it; without this check "1 2"
    // would pass as 1 and drop the rest.
    if (peek().kind != TokenKind::end) unexpected();
    return result;
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    // Looking beyond the list yields the end token, so callers can look ahead without checking the
    // length.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  // Never moves past the end token, so repeated calls at the end keep returning it. The reference
  // stays valid because tokens_ is not changed after construction.
  const Token& advance() {
    const Token& token = peek();
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return token;
  }

  [[noreturn]] void unexpected() const {
    if (peek().kind == TokenKind::end) throw ScriptFailure("syntax error: unexpected end of line");
    throw ScriptFailure("syntax error: unexpected '" + peek().spelling + "'");
  }

  static void check_depth(int depth) {
    if (depth > kMaxNesting) throw ScriptFailure("expression nested too deeply");
  }

  // expression := unary (('+' | '-') unary)*
  // The chain becomes a left-deep tree, one level per operator, so its operators count
  // towards the nesting limit too: evaluating and freeing the tree recurse that deep.
  Expr expression(int depth) {
    check_depth(depth);
    Expr left = unary(depth);
    while (peek().kind == TokenKind::plus || peek().kind == TokenKind::minus) {
      // The depth grows with each operator and is not lowered again within this chain. In 1 - 2 -
      // 3 at depth 0, the 3 is parsed at depth 2, and the tree is (1 - 2) - 3 = -4.
      check_depth(++depth);
      const ExprKind kind = advance().kind == TokenKind::plus ? ExprKind::add : ExprKind::subtract;
      Expr right = unary(depth);
      Expr joined;
      joined.kind = kind;
      joined.operands.push_back(std::move(left));
      joined.operands.push_back(std::move(right));
      left = std::move(joined);
    }
    return left;
  }

  // unary := '-' unary | '+' unary | primary
  Expr unary(int depth) {
    check_depth(depth);
    if (peek().kind == TokenKind::minus) {
      advance();
      Expr negated;
      negated.kind = ExprKind::negate;
      // A sign binds tighter than a binary operator: -2 + 3 is (-2) + 3. Each sign costs one
      // level, so a long run of them meets the nesting limit instead of exhausting the stack.
      negated.operands.push_back(unary(depth + 1));
      return negated;
    }
    if (peek().kind == TokenKind::plus) {
      advance();
      // A leading plus leaves no node behind, so the operand's type is not checked: +"a" parses as
      // the text itself.
      return unary(depth + 1);
    }
    return primary(depth);
  }

  Expr primary(int depth) {
    Expr result;
    switch (peek().kind) {
      case TokenKind::number:
      case TokenKind::text:
      case TokenKind::logical:
        // The kind is left at its default, which is that of a literal.
        result.literal = advance().value;
        return result;
      case TokenKind::left_paren: {
        advance();
        // Parentheses add no node either; they shape the tree only through the order of parsing,
        // but still count as a level.
        result = expression(depth + 1);
        if (peek().kind != TokenKind::right_paren) expected("')'");
        advance();
        return result;
      }
      case TokenKind::name: {
        result.name = to_upper_ascii(advance().spelling);
        if (peek().kind == TokenKind::left_paren) {
          advance();
          result.kind = ExprKind::call;
          result.operands = arguments(depth);
          return result;
        }
        if (result.name == "NIL") {
          // With the name cleared the result equals a default Expr, the same thing a skipped
          // argument becomes.
          result.name.clear();
          return result;  // the NIL literal
        }
        result.kind = ExprKind::variable;
        return result;
      }
      case TokenKind::at:
        throw ScriptFailure("syntax error: @name is allowed only as a call argument");
      default:
        unexpected();
    }
  }

  // After '(': arguments separated by commas up to ')'. An empty argument is NIL, as
  // the host runtime passes a skipped one.
  std::vector<Expr> arguments(int depth) {
    std::vector<Expr> result;
    // Only an immediate ")" means no arguments. After a comma an empty place counts: F() has none,
    // F(1,) has two, the second NIL, and F(,) has two NILs.
    if (peek().kind == TokenKind::right_paren) {
      advance();
      return result;
    }
    for (;;) {
      // Checked before each argument is added, so the limit itself is still allowed and skipped
      // arguments count towards it.
      if (result.size() == kMaxCallArguments) {
        throw ScriptFailure("too many arguments (at most " + std::to_string(kMaxCallArguments) +
                            ")");
      }
      // Caught before the expression parser sees it, so an unclosed call is told that ")" is
      // wanted.
      if (peek().kind == TokenKind::end) expected("')'");
      if (peek().kind == TokenKind::comma || peek().kind == TokenKind::right_paren) {
        result.emplace_back();  // skipped: NIL
      } else if (peek().kind == TokenKind::at) {
        advance();
        // Only a bare name can follow: a reference names a variable to be stored into, so an
        // expression or a literal has no place here.
        if (peek().kind != TokenKind::name) expected("a variable name after '@'");
        Expr reference;
        reference.kind = ExprKind::reference;
        reference.name = to_upper_ascii(advance().spelling);
        if (reference.name == "NIL") throw ScriptFailure("syntax error: @NIL");
        result.push_back(std::move(reference));
      } else {
        result.push_back(expression(depth + 1));
      }
      if (peek().kind == TokenKind::right_paren) {
        advance();
        return result;
      }
      if (peek().kind != TokenKind::comma) expected("',' or ')'");
      advance();
    }
  }

  [[noreturn]] void expected(const std::string& what) const {
    if (peek().kind == TokenKind::end) {
      throw ScriptFailure("syntax error: expected " + what + " before end of line");
    }
    throw ScriptFailure("syntax error: expected " + what + ", found '" + peek().spelling + "'");
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

// ".name word word": the words split at blanks, quoted words kept whole, comments cut.
Statement parse_dot_command(std::string_view line) {
  Statement result;
  result.kind = StatementKind::dot_command;
  std::vector<std::string> words;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size() || starts_comment(line, i)) break;
    const std::size_t start = i;
    // A quote may open in the middle of a word: a"b c"d is one word, and the quotes stay in it.
    // Outside quotes a comment sign ends the word even without a blank before it, so a//b yields
    // just a.
    while (i < line.size() && !is_blank(line[i]) && !starts_comment(line, i)) {
      i = (line[i] == '"' || line[i] == '\'') ? scan_quoted(line, i) : i + 1;
    }
    words.emplace_back(line.substr(start, i - start));
  }
  // There is always a first word, because parse_line comes here only when a letter or underscore
  // follows the dot.
  result.name = to_lower_ascii(words.front());
  words.erase(words.begin());
  result.words = std::move(words);
  return result;
}

}  // namespace

// Changes a to z only; other bytes, including those of UTF-8 sequences, pass through as they are.
std::string to_upper_ascii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string to_lower_ascii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

Statement parse_line(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() && is_blank(line[first])) ++first;
  // "*" makes a comment only as the first non-blank character; elsewhere the lexer rejects it as
  // unexpected.
  if (first >= line.size() || line[first] == '*') return {};
  // The character after the dot decides: ".5 + 1" is an expression, while a dot followed by a
  // letter or underscore is always a command, so a line cannot open with a logical literal.
  if (line[first] == '.' && first + 1 < line.size() && is_name_start(line[first + 1])) {
    return parse_dot_command(line.substr(first + 1));
  }
  return Parser(Lexer(line).tokens()).statement();
}

}  // namespace fpdrv::console
