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
  left_bracket,
  right_bracket,
  left_brace,
  right_brace,
  dollar,
  power,  // ** ^
  plus_assign,
  minus_assign,
  star_assign,
  slash_assign,
  increment,  // ++
  decrement,  // --
  print_on,   // ??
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
    {":=", TokenKind::assign},
    {"+=", TokenKind::plus_assign},
    {"-=", TokenKind::minus_assign},
    {"*=", TokenKind::star_assign},
    {"/=", TokenKind::slash_assign},
    {"++", TokenKind::increment},
    {"--", TokenKind::decrement},
    {"**", TokenKind::power},
    {"??", TokenKind::print_on},
    {"==", TokenKind::exactly_equal},
    {"!=", TokenKind::not_equal},
    {"<>", TokenKind::not_equal},
    {"<=", TokenKind::less_equal},
    {">=", TokenKind::greater_equal},
    {"?", TokenKind::question},
    {",", TokenKind::comma},
    {"(", TokenKind::left_paren},
    {")", TokenKind::right_paren},
    {"+", TokenKind::plus},
    {"-", TokenKind::minus},
    {"*", TokenKind::star},
    {"/", TokenKind::slash},
    {"%", TokenKind::percent},
    {"=", TokenKind::equal},
    {"#", TokenKind::not_equal},
    {"<", TokenKind::less},
    {">", TokenKind::greater},
    {"!", TokenKind::logical_not},
    {"@", TokenKind::at},
    {"[", TokenKind::left_bracket},
    {"]", TokenKind::right_bracket},
    {"{", TokenKind::left_brace},
    {"}", TokenKind::right_brace},
    {"$", TokenKind::dollar},
    {"^", TokenKind::power},
};

struct DotWord {
  std::string_view upper;  // between the dots
  TokenKind kind;
  bool truth;
};
constexpr DotWord kDotWords[] = {
    {"T", TokenKind::logical, true},        {"F", TokenKind::logical, false},
    {"Y", TokenKind::logical, true},        {"N", TokenKind::logical, false},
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
      last_ = token.kind;
      first_ = false;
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
        // ++ and -- step a variable: after a name or ], or before one at the start of a
        // statement; elsewhere they are two signs (- -4).
        if (symbol.kind == TokenKind::increment || symbol.kind == TokenKind::decrement) {
          const bool after_target = last_ == TokenKind::name || last_ == TokenKind::right_bracket;
          const bool before_name =
              first_ && pos_ + 2 < line_.size() && is_name_start(line_[pos_ + 2]);
          if (!after_target && !before_name) continue;
        }
        Token token{symbol.kind, std::string(symbol.spelling), {}, column_at(pos_)};
        pos_ += symbol.spelling.size();
        return token;
      }
    }
    if (c == ';') {
      fail("unexpected character ';' (a ; only at the end of a line, to go on on the next)", pos_);
    }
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
      const auto whole_digits = static_cast<int>(pos_ - start) - (decimals > 0 ? decimals + 1 : 0);
      token.value = Value::of_number(value, decimals, std::max(kNumberWidth, whole_digits));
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
    if (word == nullptr) fail("unexpected '.' (known: .T. .F. .Y. .N. .AND. .OR. .NOT.)", start);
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
  TokenKind last_ = TokenKind::end;  // the token before
  bool first_ = true;                // no token yet
  mutable std::size_t counted_offset_ = 0;
  mutable int counted_column_ = 1;
};

struct Keyword {
  std::string_view upper;
  StatementKind kind;
};
constexpr Keyword kKeywords[] = {
    {"IF", StatementKind::if_block},         {"ELSEIF", StatementKind::else_if},
    {"ELSE", StatementKind::else_branch},    {"ENDIF", StatementKind::end_if},
    {"DO", StatementKind::do_while},         {"WHILE", StatementKind::do_while},
    {"ENDDO", StatementKind::end_do},        {"FOR", StatementKind::for_loop},
    {"NEXT", StatementKind::next},           {"EXIT", StatementKind::exit_loop},
    {"LOOP", StatementKind::loop_again},     {"CASE", StatementKind::case_branch},
    {"OTHERWISE", StatementKind::otherwise}, {"ENDCASE", StatementKind::end_case},
    {"END", StatementKind::end_block},       {"LOCAL", StatementKind::declare},
    {"PRIVATE", StatementKind::declare},     {"PUBLIC", StatementKind::declare},
    {"STATIC", StatementKind::declare},      {"FUNCTION", StatementKind::function},
    {"PROCEDURE", StatementKind::function},  {"RETURN", StatementKind::return_from},
    {"QUIT", StatementKind::quit},
};

// A keyword may be shortened to its first four letters or more, as the host runtime's
// compiler reads it (ENDI, RETU, FUNC, OTHE). The whole word is looked for first, so
// ELSE stays ELSE and never reads as ELSEIF.
constexpr std::size_t kShortestKeyword = 4;

// No shortened word can stand for two keywords: two keywords share at most three first
// letters, or one of them is all of what they share (ELSE and ELSEIF).
constexpr bool shortened_keywords_unambiguous() {
  for (const Keyword& a : kKeywords) {
    for (const Keyword& b : kKeywords) {
      std::size_t shared = 0;
      while (shared < a.upper.size() && shared < b.upper.size() &&
             a.upper[shared] == b.upper[shared]) {
        ++shared;
      }
      const bool same = a.upper == b.upper;
      if (!same && shared >= kShortestKeyword && shared < a.upper.size() &&
          shared < b.upper.size()) {
        return false;
      }
    }
  }
  return true;
}
static_assert(shortened_keywords_unambiguous());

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
    {TokenKind::dollar, ExprKind::contains, 3},
    {TokenKind::plus, ExprKind::add, 4},
    {TokenKind::minus, ExprKind::subtract, 4},
    {TokenKind::star, ExprKind::multiply, 5},
    {TokenKind::slash, ExprKind::divide, 5},
    {TokenKind::percent, ExprKind::modulo, 5},
    {TokenKind::power, ExprKind::power, 6},
};
constexpr int kNotLevel = 2;
// Unary minus binds closer than ** (-2 ** 2 is 4, as in the host runtime).
constexpr int kUnaryLevel = 7;

struct AssignToken {
  TokenKind token;
  AssignOp op;
};
constexpr AssignToken kAssignTokens[] = {
    {TokenKind::assign, AssignOp::assign},        {TokenKind::equal, AssignOp::assign},
    {TokenKind::plus_assign, AssignOp::add},      {TokenKind::minus_assign, AssignOp::subtract},
    {TokenKind::star_assign, AssignOp::multiply}, {TokenKind::slash_assign, AssignOp::divide},
};

const AssignToken* assign_token(TokenKind token) {
  for (const AssignToken& assign : kAssignTokens) {
    if (assign.token == token) return &assign;
  }
  return nullptr;
}

struct ScopeWord {
  std::string_view upper;
  Scope scope;
};
constexpr ScopeWord kScopeWords[] = {{"LOCAL", Scope::local},
                                     {"PRIVATE", Scope::priv},
                                     {"PUBLIC", Scope::pub},
                                     {"STATIC", Scope::stat}};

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
    if (peek().kind == TokenKind::question || peek().kind == TokenKind::print_on) {
      result.kind =
          advance().kind == TokenKind::question ? StatementKind::print : StatementKind::print_on;
      if (peek().kind != TokenKind::end) {
        result.expressions.push_back(expression(0));
        while (peek().kind == TokenKind::comma) {
          advance();
          result.expressions.push_back(expression(0));
        }
      }
    } else if (peek().kind == TokenKind::increment || peek().kind == TokenKind::decrement) {
      // ++name, --name
      const bool up = advance().kind == TokenKind::increment;
      if (peek().kind != TokenKind::name) expected("a variable after ++ or --");
      step_statement(result, up, postfix_target());
    } else if (peek().kind == TokenKind::name && try_assignment(result)) {
      // done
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

  // "name = value" at the start of a statement assigns, as in xBase (inside an
  // expression = compares); so do name[i] := value, name += value, name++ and the like.
  bool try_assignment(Statement& result) {
    const std::size_t start = pos_;
    if (to_upper_ascii(peek().spelling) == "NIL" && peek(1).kind != TokenKind::left_paren) {
      if (assign_token(peek(1).kind) != nullptr) {
        throw ScriptFailure("cannot assign to NIL", peek().column);
      }
      return false;
    }
    if (peek(1).kind == TokenKind::left_paren) return false;  // a call
    Expr target = postfix_target();
    if (peek().kind == TokenKind::increment || peek().kind == TokenKind::decrement) {
      step_statement(result, advance().kind == TokenKind::increment, std::move(target));
      return true;
    }
    const AssignToken* assign = assign_token(peek().kind);
    if (assign == nullptr) {
      pos_ = start;
      return false;
    }
    advance();
    result.kind = StatementKind::assign;
    result.op = assign->op;
    if (target.kind == ExprKind::variable) result.name = target.name;
    result.target.push_back(std::move(target));
    result.expressions.push_back(expression(0));
    return true;
  }

  // A variable, or an element of one: name, name[i], name[i, j], name[i][j].
  Expr postfix_target() {
    Expr target;
    target.kind = ExprKind::variable;
    target.column = peek().column;
    target.name = to_upper_ascii(advance().spelling);
    if (target.name == "NIL") throw ScriptFailure("cannot assign to NIL", target.column);
    return indexes(std::move(target), 0);
  }

  void step_statement(Statement& result, bool up, Expr target) {
    result.kind = StatementKind::assign;
    result.op = up ? AssignOp::add : AssignOp::subtract;
    if (target.kind == ExprKind::variable) result.name = target.name;
    Expr one;
    one.literal = Value::of_number(1);
    one.column = target.column;
    result.target.push_back(std::move(target));
    result.expressions.push_back(std::move(one));
  }

  std::string assignment_target() {
    const Token& target = advance();
    std::string name = to_upper_ascii(target.spelling);
    if (name == "NIL") throw ScriptFailure("cannot assign to NIL", target.column);
    return name;
  }

  // The keyword a statement starts with. A shortened one followed by ( is no keyword but
  // a call (STAT(x) calls a routine STAT); an assignment (retu := 1) was tried before.
  const Keyword* keyword_at_start() const {
    if (peek().kind != TokenKind::name) return nullptr;
    const std::string upper = to_upper_ascii(peek().spelling);
    for (const Keyword& keyword : kKeywords) {
      if (keyword.upper == upper) return &keyword;
    }
    if (peek(1).kind == TokenKind::left_paren) return nullptr;
    for (const Keyword& keyword : kKeywords) {
      if (spells_keyword(upper, keyword.upper)) return &keyword;
    }
    return nullptr;
  }

  bool word_is(std::string_view keyword) const {
    return peek().kind == TokenKind::name && spells_keyword(peek().spelling, keyword);
  }

  void block_statement(const Keyword& keyword, Statement& result) {
    result.kind = keyword.kind;
    keyword_upper_ = std::string(keyword.upper);
    advance();
    switch (keyword.kind) {
      case StatementKind::if_block:
      case StatementKind::else_if:
        if (peek().kind == TokenKind::end) expected("a condition");
        result.expressions.push_back(expression(0));
        return;
      case StatementKind::do_while:
        if (keyword.upper == "DO") {  // WHILE alone opens the loop too
          if (word_is("CASE")) {
            advance();
            result.kind = StatementKind::do_case;
            return;
          }
          if (!word_is("WHILE")) expected("WHILE or CASE after DO");
          advance();
        }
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
      case StatementKind::case_branch:
        if (peek().kind == TokenKind::end) expected("a condition");
        result.expressions.push_back(expression(0));
        return;
      case StatementKind::return_from:
        if (peek().kind != TokenKind::end) result.expressions.push_back(expression(0));
        return;
      case StatementKind::declare:
        declaration(keyword_upper_, result);
        return;
      case StatementKind::function:
        routine(keyword_upper_ == "PROCEDURE", result);
        return;
      default:
        return;  // ELSE, ENDIF, ENDDO, END, EXIT, LOOP, OTHERWISE, ENDCASE, QUIT stand alone
    }
  }

  // LOCAL a, b := 1, c[3] (or STATIC FUNCTION / STATIC PROCEDURE: a routine).
  void declaration(const std::string& word, Statement& result) {
    for (const ScopeWord& scope : kScopeWords) {
      if (scope.upper == word) result.scope = scope.scope;
    }
    if (result.scope == Scope::stat && (word_is("FUNCTION") || word_is("PROCEDURE"))) {
      const bool procedure = word_is("PROCEDURE");
      advance();
      result.kind = StatementKind::function;
      routine(procedure, result);
      return;
    }
    for (;;) {
      if (peek().kind != TokenKind::name) expected("a variable name after " + word);
      Declarator declared;
      declared.column = peek().column;
      declared.name = assignment_target();
      if (peek().kind == TokenKind::left_bracket) {
        advance();
        for (;;) {
          declared.dimensions.push_back(expression(0));
          if (peek().kind == TokenKind::right_bracket) {
            advance();
            if (peek().kind != TokenKind::left_bracket) break;
            advance();
          } else if (peek().kind == TokenKind::comma) {
            advance();
          } else {
            expected("',' or ']'");
          }
        }
      } else if (peek().kind == TokenKind::assign) {
        advance();
        declared.init.push_back(expression(0));
      }
      result.declared.push_back(std::move(declared));
      if (peek().kind != TokenKind::comma) return;
      advance();
    }
  }

  // FUNCTION name([parameter, ...]) or PROCEDURE name[(parameter, ...)].
  void routine(bool procedure, Statement& result) {
    result.kind = StatementKind::function;
    result.procedure = procedure;
    if (peek().kind != TokenKind::name) {
      expected(std::string("a name after ") + (procedure ? "PROCEDURE" : "FUNCTION"));
    }
    result.name = to_upper_ascii(advance().spelling);
    if (peek().kind != TokenKind::left_paren) return;
    advance();
    while (peek().kind != TokenKind::right_paren) {
      if (peek().kind != TokenKind::name) expected("a parameter name");
      Declarator parameter;
      parameter.column = peek().column;
      parameter.name = assignment_target();
      for (const Declarator& other : result.declared) {
        if (other.name == parameter.name) {
          throw ScriptFailure("parameter " + parameter.name + " named twice", parameter.column);
        }
      }
      result.declared.push_back(std::move(parameter));
      if (peek().kind == TokenKind::comma) {
        advance();
      } else if (peek().kind != TokenKind::right_paren) {
        expected("',' or ')'");
      }
    }
    advance();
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

  // Indexes after a value: a[i], a[i, j] (as a[i][j]), a[i][j].
  Expr indexes(Expr value, int depth) {
    while (peek().kind == TokenKind::left_bracket) {
      advance();
      for (;;) {
        check_depth(++depth);
        Expr indexed;
        indexed.kind = ExprKind::index;
        indexed.column = value.column;
        indexed.operands.push_back(std::move(value));
        indexed.operands.push_back(expression(depth + 1));
        value = std::move(indexed);
        if (peek().kind == TokenKind::comma) {
          advance();
          continue;
        }
        if (peek().kind != TokenKind::right_bracket) expected("']'");
        advance();
        break;
      }
    }
    return value;
  }

  Expr primary(int depth) { return indexes(element(depth), depth); }

  Expr element(int depth) {
    Expr result;
    result.column = peek().column;
    switch (peek().kind) {
      case TokenKind::left_brace: {
        advance();
        result.kind = ExprKind::array;
        if (peek().kind == TokenKind::right_brace) {
          advance();
          return result;
        }
        for (;;) {
          if (result.operands.size() == kMaxArrayLength) {
            throw ScriptFailure(
                "array longer than " + std::to_string(kMaxArrayLength) + " elements",
                peek().column);
          }
          if (peek().kind == TokenKind::comma || peek().kind == TokenKind::right_brace) {
            Expr skipped;  // NIL
            skipped.column = peek().column;
            result.operands.push_back(std::move(skipped));
          } else {
            result.operands.push_back(expression(depth + 1));
          }
          if (peek().kind == TokenKind::right_brace) {
            advance();
            return result;
          }
          if (peek().kind != TokenKind::comma) expected("',' or '}'");
          advance();
        }
      }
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
          if (result.name == "IIF" || result.name == "IF") {
            if (result.operands.size() != 3) {
              throw ScriptFailure(result.name + " expects 3 arguments, got " +
                                      std::to_string(result.operands.size()) +
                                      " (IIF(condition, value if .T., value if .F.))",
                                  result.column);
            }
            result.kind = ExprKind::conditional;
          }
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
  std::string keyword_upper_;  // the keyword the statement starts with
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
         kind == StatementKind::for_loop || kind == StatementKind::do_case;
}

namespace {

// Where a line's statement text ends: before a // or && comment, or the whole line.
// Quoted texts are passed over; /* */ comments are already blanks.
std::size_t statement_end(std::string_view line, bool continued) {
  std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return 0;
  if (line[first] == '*' && !continued) return 0;  // a * comment (not inside a statement)
  for (std::size_t i = first; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = line.find(c, i + 1);
      if (close == std::string_view::npos) return line.size();  // the lexer says so
      i = close;
    } else if (starts_comment(line, i)) {
      return i;
    }
  }
  return line.size();
}

}  // namespace

void LineJoiner::clear() {
  pending_.clear();
  in_comment_ = false;
}

bool LineJoiner::add(std::string_view line, int line_number) {
  // /* ... */ become blanks (the columns stay), outside quoted texts and // comments.
  std::string text(line);
  bool quoted = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (in_comment_) {
      if (text.compare(i, 2, "*/") == 0) {
        text[i] = ' ';
        text[i + 1] = ' ';
        ++i;
        in_comment_ = false;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        text[i] = ' ';
      } else {
        text.erase(i--, 1);  // a UTF-8 continuation byte: one blank per character
      }
      continue;
    }
    const char c = text[i];
    if (quoted) {
      if (c == quote) quoted = false;
      continue;
    }
    if (c == '"' || c == '\'') {
      quoted = true;
      quote = c;
    } else if (text.compare(i, 2, "/*") == 0) {
      in_comment_ = true;
      comment_line_ = line_number;
      text[i] = ' ';
      text[i + 1] = ' ';
      ++i;
    } else if (starts_comment(text, i) ||
               (c == '*' && pending_.empty() && text.find_first_not_of(" \t") == i)) {
      break;  // the rest of the line is a comment
    }
  }
  if (pending_.empty()) first_line_ = line_number;
  const std::size_t end = statement_end(text, !pending_.empty());
  const std::size_t last = end == 0 ? std::string::npos : text.find_last_not_of(" \t\r", end - 1);
  if (last != std::string::npos && text[last] == ';') {
    // Goes on on the next line: the ; becomes a blank, the comment after it goes.
    pending_ += text.substr(0, last);
    pending_ += ' ';
    return false;
  }
  if (in_comment_ && pending_.empty() && end == 0) {
    return false;  // a comment goes on; nothing written before it
  }
  pending_ += text;
  if (in_comment_) {
    // A statement before a comment that goes on: the statement ends here.
    statement_ = std::move(pending_);
    pending_.clear();
    return true;
  }
  statement_ = std::move(pending_);
  pending_.clear();
  return true;
}

int column_of(std::string_view line, std::size_t offset) {
  int column = 1;
  for (std::size_t i = 0; i < offset && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

const std::vector<std::string_view>& statement_keywords() {
  static const std::vector<std::string_view> kAll = {
      "IF",     "ELSEIF",    "ELSE",      "ENDIF",  "DO WHILE", "WHILE",   "ENDDO",
      "FOR",    "TO",        "STEP",      "NEXT",   "EXIT",     "LOOP",    "DO CASE",
      "CASE",   "OTHERWISE", "ENDCASE",   "END",    "LOCAL",    "PRIVATE", "PUBLIC",
      "STATIC", "FUNCTION",  "PROCEDURE", "RETURN", "QUIT"};
  return kAll;
}

bool spells_keyword(std::string_view written, std::string_view keyword) {
  const std::string upper = to_upper_ascii(written);
  return upper == keyword || (upper.size() >= kShortestKeyword && keyword.starts_with(upper));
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
