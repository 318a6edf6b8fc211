#include "console/script/parser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "codec/cp852.h"
#include "console/script/script_error.h"

namespace fpdrv::console {
namespace {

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
  star,
  slash,
  percent,
  equal,          // =
  exactly_equal,  // ==
  not_equal,      // != <> #
  less,
  less_equal,
  greater,
  greater_equal,
  logical_and,  // .AND.
  logical_or,   // .OR.
  logical_not,  // .NOT. !
  at,
};

struct Token {
  TokenKind kind = TokenKind::end;
  std::string spelling;  // as written, for messages
  Value value;           // number, text or logical literal
  int column = 1;
};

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

bool starts_comment(std::string_view line, std::size_t i) {
  return i + 1 < line.size() &&
         ((line[i] == '/' && line[i + 1] == '/') || (line[i] == '&' && line[i + 1] == '&'));
}

// The character at i as written, for messages (a whole UTF-8 sequence).
std::string character_at(std::string_view line, std::size_t i) {
  std::size_t length = 1;
  const auto lead = static_cast<unsigned char>(line[i]);
  if ((lead & 0xE0) == 0xC0) length = 2;
  if ((lead & 0xF0) == 0xE0) length = 3;
  if ((lead & 0xF8) == 0xF0) length = 4;
  const bool control = lead < 0x20 || lead == 0x7F;  // shown as its code, not as itself
  bool whole = (lead < 0x80 && !control) || (length > 1 && i + length <= line.size());
  for (std::size_t k = 1; whole && k < length; ++k) {
    whole = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
  }
  if (!whole) {  // a control character or not UTF-8: show the byte
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
    return escaped;
  }
  return std::string(line.substr(i, length));
}

// A quoted text starting at line[i]; returns the index after the closing quote.
std::size_t scan_quoted(std::string_view line, std::size_t i) {
  const char quote = line[i];
  const std::size_t close = line.find(quote, i + 1);
  if (close == std::string_view::npos) {
    throw ScriptFailure("unterminated text (close it with " + std::string(1, quote) + ")",
                        column_of(line, i));
  }
  return close + 1;
}

struct Symbol {
  std::string_view spelling;
  TokenKind kind;
};
// Longest first, so "<=" is not read as "<" and "=".
constexpr Symbol kSymbols[] = {
    {":=", TokenKind::assign},     {"==", TokenKind::exactly_equal},
    {"!=", TokenKind::not_equal},  {"<>", TokenKind::not_equal},
    {"<=", TokenKind::less_equal}, {">=", TokenKind::greater_equal},
    {"?", TokenKind::question},    {",", TokenKind::comma},
    {"(", TokenKind::left_paren},  {")", TokenKind::right_paren},
    {"+", TokenKind::plus},        {"-", TokenKind::minus},
    {"*", TokenKind::star},        {"/", TokenKind::slash},
    {"%", TokenKind::percent},     {"=", TokenKind::equal},
    {"#", TokenKind::not_equal},   {"<", TokenKind::less},
    {">", TokenKind::greater},     {"!", TokenKind::logical_not},
    {"@", TokenKind::at},
};

struct DotWord {
  std::string_view upper;  // between the dots
  TokenKind kind;
  bool truth;
};
constexpr DotWord kDotWords[] = {
    {"T", TokenKind::logical, true},        {"F", TokenKind::logical, false},
    {"AND", TokenKind::logical_and, false}, {"OR", TokenKind::logical_or, false},
    {"NOT", TokenKind::logical_not, false},
};

class Lexer {
 public:
  explicit Lexer(std::string_view line) : line_(line) {}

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
  [[noreturn]] void fail(const std::string& message, std::size_t at) const {
    throw ScriptFailure(message, column_at(at));
  }

  Token next() {
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ >= line_.size() || starts_comment(line_, pos_)) {
      return {TokenKind::end, "", {}, column_at(pos_)};
    }
    const char c = line_[pos_];
    if (is_digit(c) || (c == '.' && pos_ + 1 < line_.size() && is_digit(line_[pos_ + 1]))) {
      return number();
    }
    if (c == '"' || c == '\'') return text();
    if (is_name_start(c)) return name();
    if (c == '.') return dot_word();
    for (const Symbol& symbol : kSymbols) {
      if (line_.substr(pos_).starts_with(symbol.spelling)) {
        Token token{symbol.kind, std::string(symbol.spelling), {}, column_at(pos_)};
        pos_ += symbol.spelling.size();
        return token;
      }
    }
    if (c == ';') fail("unexpected character ';' (one statement a line)", pos_);
    fail("unexpected character '" + character_at(line_, pos_) + "'", pos_);
  }

  Token number() {
    const std::size_t start = pos_;
    Token token{TokenKind::number, "", {}, column_at(start)};
    if (line_[pos_] == '0' && pos_ + 1 < line_.size() &&
        (line_[pos_ + 1] == 'x' || line_[pos_ + 1] == 'X')) {
      pos_ += 2;
      const std::size_t digits = pos_;
      while (pos_ < line_.size() && is_hex_digit(line_[pos_])) ++pos_;
      if (pos_ == digits) fail("malformed number '" + spelling(start) + "'", start);
      // Up to 16 hex digits, all exact enough as a double for a byte or an address.
      if (pos_ - digits > 16) fail("number too large '" + spelling(start) + "'", start);
      std::uint64_t value = 0;
      std::from_chars(line_.data() + digits, line_.data() + pos_, value, 16);
      token.value = Value::of_number(static_cast<double>(value));
    } else {
      while (pos_ < line_.size() && is_digit(line_[pos_])) ++pos_;
      int decimals = 0;
      if (pos_ + 1 < line_.size() && line_[pos_] == '.' && is_digit(line_[pos_ + 1])) {
        ++pos_;
        while (pos_ < line_.size() && is_digit(line_[pos_])) {
          ++pos_;
          ++decimals;
        }
      }
      double value = 0;
      const auto [end, error] = std::from_chars(line_.data() + start, line_.data() + pos_, value);
      if (error != std::errc() || end != line_.data() + pos_ || !std::isfinite(value)) {
        fail("number too large '" + spelling(start) + "'", start);
      }
      token.value = Value::of_number(value, decimals);
    }
    // "1.AND." is the number 1 and .AND.; any other letter or dot glued on is a typo.
    const bool dot_word_follows = pos_ < line_.size() && line_[pos_] == '.' && dot_word_at(pos_);
    if (pos_ < line_.size() && !dot_word_follows &&
        (is_name_char(line_[pos_]) || line_[pos_] == '.')) {
      while (pos_ < line_.size() && (is_name_char(line_[pos_]) || line_[pos_] == '.')) ++pos_;
      fail("malformed number '" + spelling(start) + "'", start);
    }
    token.spelling = spelling(start);
    return token;
  }

  Token text() {
    const std::size_t start = pos_;
    pos_ = scan_quoted(line_, pos_);
    codec::Utf8Decoding decoded = codec::utf8_to_cp852(line_.substr(start + 1, pos_ - start - 2));
    if (!decoded.ok()) {
      // A script written with a DOS editor holds its Polish letters as code page 852 bytes.
      if (decoded.error.starts_with("malformed")) {
        decoded.error +=
            " (a script is UTF-8 text; convert one saved in code page 852 with "
            "iconv -f CP852 -t UTF-8)";
      }
      fail(decoded.error, start);
    }
    if (decoded.cp852.size() > kMaxTextLength) {
      fail("text longer than " + std::to_string(kMaxTextLength) + " characters", start);
    }
    return {TokenKind::text, spelling(start), Value::of_text(std::move(decoded.cp852)),
            column_at(start)};
  }

  Token name() {
    const std::size_t start = pos_;
    while (pos_ < line_.size() && is_name_char(line_[pos_])) ++pos_;
    return {TokenKind::name, spelling(start), {}, column_at(start)};
  }

  // The dot word (.T., .AND., ...) at i, or null.
  const DotWord* dot_word_at(std::size_t i) const {
    const std::size_t close = line_.find('.', i + 1);
    if (close == std::string_view::npos) return nullptr;
    const std::string upper = to_upper_ascii(line_.substr(i + 1, close - i - 1));
    for (const DotWord& word : kDotWords) {
      if (word.upper == upper) return &word;
    }
    return nullptr;
  }

  Token dot_word() {
    const std::size_t start = pos_;
    const DotWord* word = dot_word_at(pos_);
    if (word == nullptr) fail("unexpected '.' (known: .T. .F. .AND. .OR. .NOT.)", start);
    pos_ += word->upper.size() + 2;
    Token token{word->kind, spelling(start), {}, column_at(start)};
    if (word->kind == TokenKind::logical) token.value = Value::of_logical(word->truth);
    return token;
  }

  std::string spelling(std::size_t start) const {
    return std::string(line_.substr(start, pos_ - start));
  }

  // column_of(line_, offset), counted on from the last offset asked for (offsets
  // mostly grow), so a long line is not counted over and over.
  int column_at(std::size_t offset) const {
    if (offset < counted_offset_) {
      counted_offset_ = 0;
      counted_column_ = 1;
    }
    for (; counted_offset_ < offset && counted_offset_ < line_.size(); ++counted_offset_) {
      if ((static_cast<unsigned char>(line_[counted_offset_]) & 0xC0) != 0x80) ++counted_column_;
    }
    return counted_column_;
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  mutable std::size_t counted_offset_ = 0;
  mutable int counted_column_ = 1;
};

struct Keyword {
  std::string_view upper;
  StatementKind kind;
};
constexpr Keyword kKeywords[] = {
    {"IF", StatementKind::if_block},      {"ELSEIF", StatementKind::else_if},
    {"ELSE", StatementKind::else_branch}, {"ENDIF", StatementKind::end_if},
    {"DO", StatementKind::do_while},      {"ENDDO", StatementKind::end_do},
    {"FOR", StatementKind::for_loop},     {"NEXT", StatementKind::next},
    {"EXIT", StatementKind::exit_loop},   {"LOOP", StatementKind::loop_again},
};

// Binary operators by precedence level, lowest first; within a level they chain to the
// left.
struct BinaryOperator {
  TokenKind token;
  ExprKind kind;
  int level;
};
constexpr BinaryOperator kBinaryOperators[] = {
    {TokenKind::logical_or, ExprKind::logical_or, 0},
    {TokenKind::logical_and, ExprKind::logical_and, 1},
    // level 2 is .NOT.
    {TokenKind::equal, ExprKind::equal, 3},
    {TokenKind::exactly_equal, ExprKind::exactly_equal, 3},
    {TokenKind::not_equal, ExprKind::not_equal, 3},
    {TokenKind::less, ExprKind::less, 3},
    {TokenKind::less_equal, ExprKind::less_equal, 3},
    {TokenKind::greater, ExprKind::greater, 3},
    {TokenKind::greater_equal, ExprKind::greater_equal, 3},
    {TokenKind::plus, ExprKind::add, 4},
    {TokenKind::minus, ExprKind::subtract, 4},
    {TokenKind::star, ExprKind::multiply, 5},
    {TokenKind::slash, ExprKind::divide, 5},
    {TokenKind::percent, ExprKind::modulo, 5},
};
constexpr int kNotLevel = 2;
constexpr int kUnaryLevel = 6;

const BinaryOperator* binary_operator(TokenKind token, int level) {
  for (const BinaryOperator& op : kBinaryOperators) {
    if (op.token == token && op.level == level) return &op;
  }
  return nullptr;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Statement statement() {
    Statement result;
    if (peek().kind == TokenKind::end) return result;
    result.column = peek().column;
    if (peek().kind == TokenKind::question) {
      advance();
      result.kind = StatementKind::print;
      if (peek().kind != TokenKind::end) {
        result.expressions.push_back(expression(0));
        while (peek().kind == TokenKind::comma) {
          advance();
          result.expressions.push_back(expression(0));
        }
      }
    } else if (peek().kind == TokenKind::name &&
               (peek(1).kind == TokenKind::assign || peek(1).kind == TokenKind::equal)) {
      // "name = value" at the start of a statement assigns, as in xBase; inside an
      // expression = compares.
      result.kind = StatementKind::assign;
      result.name = assignment_target();
      advance();
      result.expressions.push_back(expression(0));
    } else if (const Keyword* keyword = keyword_at_start()) {
      block_statement(*keyword, result);
    } else {
      result.kind = StatementKind::expression;
      result.expressions.push_back(expression(0));
    }
    if (peek().kind != TokenKind::end) unexpected();
    return result;
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& advance() {
    const Token& token = peek();
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return token;
  }

  std::string assignment_target() {
    const Token& target = advance();
    std::string name = to_upper_ascii(target.spelling);
    if (name == "NIL") throw ScriptFailure("cannot assign to NIL", target.column);
    return name;
  }

  const Keyword* keyword_at_start() const {
    if (peek().kind != TokenKind::name) return nullptr;
    const std::string upper = to_upper_ascii(peek().spelling);
    for (const Keyword& keyword : kKeywords) {
      if (keyword.upper == upper) return &keyword;
    }
    return nullptr;
  }

  void block_statement(const Keyword& keyword, Statement& result) {
    result.kind = keyword.kind;
    advance();
    switch (keyword.kind) {
      case StatementKind::if_block:
      case StatementKind::else_if:
        if (peek().kind == TokenKind::end) expected("a condition");
        result.expressions.push_back(expression(0));
        return;
      case StatementKind::do_while:
        if (peek().kind != TokenKind::name || to_upper_ascii(peek().spelling) != "WHILE") {
          expected("WHILE after DO");
        }
        advance();
        if (peek().kind == TokenKind::end) expected("a condition");
        result.expressions.push_back(expression(0));
        return;
      case StatementKind::for_loop:
        if (peek().kind != TokenKind::name) expected("a variable name after FOR");
        result.name = assignment_target();
        if (peek().kind != TokenKind::assign && peek().kind != TokenKind::equal) expected("':='");
        advance();
        result.expressions.push_back(expression(0));
        expect_word("TO");
        result.expressions.push_back(expression(0));
        if (peek().kind == TokenKind::name && to_upper_ascii(peek().spelling) == "STEP") {
          advance();
          result.expressions.push_back(expression(0));
        }
        return;
      case StatementKind::next:
        if (peek().kind == TokenKind::name) result.name = to_upper_ascii(advance().spelling);
        return;
      default:
        return;  // ELSE, ENDIF, ENDDO, EXIT, LOOP stand alone
    }
  }

  void expect_word(std::string_view upper) {
    if (peek().kind != TokenKind::name || to_upper_ascii(peek().spelling) != upper) {
      expected(std::string(upper));
    }
    advance();
  }

  [[noreturn]] void unexpected() const {
    if (peek().kind == TokenKind::end) {
      throw ScriptFailure("syntax error: unexpected end of line", peek().column);
    }
    throw ScriptFailure("syntax error: unexpected '" + peek().spelling + "'", peek().column);
  }

  void check_depth(int depth) const {
    if (depth > kMaxNesting) throw ScriptFailure("expression nested too deeply", peek().column);
  }

  // expression := level 0; each binary level chains its operators to the left. A chain
  // becomes a left-deep tree, one level per operator, so its operators count towards
  // the nesting limit too: evaluating and freeing the tree recurse that deep.
  Expr expression(int depth) { return binary(0, depth); }

  Expr binary(int level, int depth) {
    check_depth(depth);
    if (level == kNotLevel) return negation(depth);
    if (level == kUnaryLevel) return unary(depth);
    Expr left = binary(level + 1, depth);
    while (const BinaryOperator* op = binary_operator(peek().kind, level)) {
      check_depth(++depth);
      const int column = advance().column;
      Expr right = binary(level + 1, depth);
      Expr joined;
      joined.kind = op->kind;
      joined.column = column;
      joined.operands.push_back(std::move(left));
      joined.operands.push_back(std::move(right));
      left = std::move(joined);
    }
    return left;
  }

  // negation := (.NOT. | !) negation | comparison
  Expr negation(int depth) {
    check_depth(depth);
    if (peek().kind == TokenKind::logical_not) {
      Expr negated;
      negated.kind = ExprKind::logical_not;
      negated.column = advance().column;
      negated.operands.push_back(negation(depth + 1));
      return negated;
    }
    return binary(kNotLevel + 1, depth);
  }

  // unary := '-' unary | '+' unary | primary
  Expr unary(int depth) {
    check_depth(depth);
    if (peek().kind == TokenKind::minus) {
      Expr negated;
      negated.kind = ExprKind::negate;
      negated.column = advance().column;
      negated.operands.push_back(unary(depth + 1));
      return negated;
    }
    if (peek().kind == TokenKind::plus) {
      advance();
      return unary(depth + 1);
    }
    return primary(depth);
  }

  Expr primary(int depth) {
    Expr result;
    result.column = peek().column;
    switch (peek().kind) {
      case TokenKind::number:
      case TokenKind::text:
      case TokenKind::logical:
        result.literal = advance().value;
        return result;
      case TokenKind::left_paren: {
        advance();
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
          result.name.clear();
          return result;  // the NIL literal
        }
        result.kind = ExprKind::variable;
        return result;
      }
      case TokenKind::at:
        throw ScriptFailure("syntax error: @name is allowed only as a call argument",
                            peek().column);
      default:
        unexpected();
    }
  }

  // After '(': arguments separated by commas up to ')'. An empty argument is NIL, as
  // the host runtime passes a skipped one.
  std::vector<Expr> arguments(int depth) {
    std::vector<Expr> result;
    if (peek().kind == TokenKind::right_paren) {
      advance();
      return result;
    }
    for (;;) {
      if (result.size() == kMaxCallArguments) {
        throw ScriptFailure(
            "too many arguments (at most " + std::to_string(kMaxCallArguments) + ")",
            peek().column);
      }
      if (peek().kind == TokenKind::end) expected("')'");
      if (peek().kind == TokenKind::comma || peek().kind == TokenKind::right_paren) {
        Expr skipped;  // NIL
        skipped.column = peek().column;
        result.push_back(std::move(skipped));
      } else if (peek().kind == TokenKind::at) {
        const int column = advance().column;
        if (peek().kind != TokenKind::name) expected("a variable name after '@'");
        Expr reference;
        reference.kind = ExprKind::reference;
        reference.column = column;
        reference.name = to_upper_ascii(advance().spelling);
        if (reference.name == "NIL") throw ScriptFailure("syntax error: @NIL", column);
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
      throw ScriptFailure("syntax error: expected " + what + " before end of line", peek().column);
    }
    throw ScriptFailure("syntax error: expected " + what + ", found '" + peek().spelling + "'",
                        peek().column);
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

// ".name word word": the words split at blanks, quoted words kept whole, comments cut.
// line[from] is the first character after the dot.
Statement parse_dot_command(std::string_view line, std::size_t from) {
  Statement result;
  result.kind = StatementKind::dot_command;
  std::vector<std::string> words;
  std::size_t i = from;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size() || starts_comment(line, i)) break;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i]) && !starts_comment(line, i)) {
      i = (line[i] == '"' || line[i] == '\'') ? scan_quoted(line, i) : i + 1;
    }
    words.emplace_back(line.substr(start, i - start));
  }
  result.name = to_lower_ascii(words.front());
  words.erase(words.begin());
  result.words = std::move(words);
  return result;
}

}  // namespace

bool opens_block(StatementKind kind) {
  return kind == StatementKind::if_block || kind == StatementKind::do_while ||
         kind == StatementKind::for_loop;
}

int column_of(std::string_view line, std::size_t offset) {
  int column = 1;
  for (std::size_t i = 0; i < offset && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

const std::vector<std::string_view>& statement_keywords() {
  static const std::vector<std::string_view> kAll = {"IF",       "ELSEIF", "ELSE", "ENDIF",
                                                     "DO WHILE", "ENDDO",  "FOR",  "TO",
                                                     "STEP",     "NEXT",   "EXIT", "LOOP"};
  return kAll;
}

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
  if (first >= line.size() || line[first] == '*') return {};
  if (line[first] == '.' && first + 1 < line.size() && is_name_start(line[first + 1])) {
    Statement dot = parse_dot_command(line, first + 1);
    dot.column = column_of(line, first);
    return dot;
  }
  return Parser(Lexer(line).tokens()).statement();
}

}  // namespace fpdrv::console
