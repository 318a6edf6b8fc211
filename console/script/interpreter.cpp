#include "console/script/interpreter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "codec/cp852.h"
#include "console/script/builtins.h"
#include "console/script/host_call_args.h"

namespace fpdrv::console {
namespace {

// The host runtime tells names apart by their first 10 characters, so CFGETVERSION
// reaches CFGETVERSI.
constexpr std::size_t kSignificantNameLength = 10;

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

// TYPE evaluates its text, which may call TYPE again (t := "TYPE(t)" would never end);
// each level may nest as deeply as a line, so only a few levels are allowed.
constexpr int kMaxTypeNesting = 8;

// Passes through the TYPE calls around it (which answer "UE" for other errors), so the
// line stops with it.
class TypeNestedTooDeeply final : public ScriptFailure {
 public:
  using ScriptFailure::ScriptFailure;
};

std::string type_mismatch(const Value& left, std::string_view op, const Value& right) {
  return std::string("type mismatch: ") + type_name(left.type) + " " + std::string(op) + " " +
         type_name(right.type);
}

Value checked_number(double n, int decimals, int column) {
  if (!std::isfinite(n)) throw ScriptFailure("number overflow", column);
  return Value::of_number(n, std::min(decimals, 30));
}

// Numbers are equal when they agree to within rounding error, so 0.1 + 0.2 = 0.3.
bool numbers_equal(double a, double b) {
  return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

const char* keyword_of(StatementKind kind) {
  switch (kind) {
    case StatementKind::if_block:
      return "IF";
    case StatementKind::else_if:
      return "ELSEIF";
    case StatementKind::else_branch:
      return "ELSE";
    case StatementKind::end_if:
      return "ENDIF";
    case StatementKind::do_while:
      return "DO WHILE";
    case StatementKind::end_do:
      return "ENDDO";
    case StatementKind::for_loop:
      return "FOR";
    case StatementKind::next:
      return "NEXT";
    case StatementKind::exit_loop:
      return "EXIT";
    case StatementKind::loop_again:
      return "LOOP";
    default:
      return "";
  }
}

const char* closer_of(StatementKind opener) {
  switch (opener) {
    case StatementKind::if_block:
      return "ENDIF";
    case StatementKind::do_while:
      return "ENDDO";
    default:
      return "NEXT";
  }
}

bool is_block_part(StatementKind kind) {
  return *keyword_of(kind) != '\0';
}

bool is_loop(StatementKind kind) {
  return kind == StatementKind::do_while || kind == StatementKind::for_loop;
}

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> builtin_names() {
  std::vector<std::string> names;
  for (const Builtin& builtin : builtins()) names.emplace_back(builtin.name);
  return names;
}

Interpreter::Interpreter(HostFunctions& host_functions, std::ostream& out)
    : host_functions_(host_functions), out_(out) {}

void Interpreter::add_dot_command(std::string_view name, DotCommand handler) {
  dot_commands_[to_lower_ascii(name)] = std::move(handler);
}

bool Interpreter::has_dot_command(std::string_view name) const {
  return dot_commands_.count(to_lower_ascii(name)) != 0;
}

std::vector<std::string> Interpreter::dot_command_names() const {
  std::vector<std::string> names;
  for (const auto& [name, handler] : dot_commands_) names.push_back(name);
  return names;
}

const Value* Interpreter::find_variable(std::string_view name) const {
  const auto it = variables_.find(to_upper_ascii(name));
  return it == variables_.end() ? nullptr : &it->second;
}

void Interpreter::set_variable(std::string_view name, Value value) {
  variables_[to_upper_ascii(name)] = std::move(value);
}

std::vector<std::string> Interpreter::variable_names() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : variables_) names.push_back(name);
  return names;
}

void Interpreter::discard_block() {
  pending_.lines.clear();
  open_.clear();
}

std::optional<ScriptError> Interpreter::unfinished_block() {
  if (open_.empty()) return std::nullopt;
  const ProgramLine& opener = pending_.lines[open_.back().index];
  ScriptError error{pending_.file, opener.line,
                    std::string(keyword_of(opener.statement.kind)) + " without " +
                        closer_of(opener.statement.kind) + " (the block is never closed)",
                    opener.statement.column};
  discard_block();
  return error;
}

std::optional<ScriptError> Interpreter::run_line(std::string_view line, std::string_view file,
                                                 int line_number) {
  error_line_ = line_number;
  error_column_ = 0;
  const std::string file_name(file);
  std::optional<ScriptError> error;
  try {
    Statement statement = parse_line(line);
    error_column_ = statement.column;
    const bool blocked = in_block() || opens_block(statement.kind);
    check_line(statement, !blocked);
    if (echo_statements_ && statement.kind != StatementKind::empty) {
      out_ << "fpdrv> " << trimmed(line) << '\n';
    }
    if (blocked) {
      if (!in_block()) pending_.file = file_name;
      add_to_block(std::move(statement), line, line_number);
      if (open_.empty()) {
        Program program = std::move(pending_);
        discard_block();
        run_program(program);
      }
    } else if (is_block_part(statement.kind)) {
      const char* keyword = keyword_of(statement.kind);
      const bool in_loop =
          statement.kind == StatementKind::exit_loop || statement.kind == StatementKind::loop_again;
      throw ScriptFailure(
          std::string(keyword) +
          (in_loop ? " outside a loop"
                   : " without " + std::string(statement.kind == StatementKind::end_do ? "DO WHILE"
                                               : statement.kind == StatementKind::next ? "FOR"
                                                                                       : "IF")));
    } else {
      execute(statement);
    }
  } catch (const LocatedScriptError& located) {
    error = located.error();
  } catch (const ScriptFailure& failure) {
    error = ScriptError{file_name, error_line_, failure.what(),
                        failure.column() > 0 ? failure.column() : std::max(error_column_, 1)};
  } catch (const std::exception& failure) {
    // Not a fault of the script (out of memory, a dot-command's own fault): still
    // reported where it happened rather than ending the program.
    error = ScriptError{file_name, error_line_, std::string("internal error: ") + failure.what(),
                        std::max(error_column_, 1)};
  }
  // A bad line inside a block is left out of it; the block stays open (the shell lets
  // the line be typed again).
  out_.flush();
  flush_notes();
  return error;
}

namespace {

// A script line longer than this is an error rather than a read without end (a device
// such as /dev/zero has no line ends at all).
constexpr std::size_t kMaxLineBytes = 1024 * 1024;

enum class LineRead : std::uint8_t { line, end, too_long };

LineRead read_line(std::istream& in, std::string& line) {
  line.clear();
  std::istream::sentry ready(in, true);
  if (!ready) return LineRead::end;
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return line.empty() ? LineRead::end : LineRead::line;
    }
    if (c == '\n') return LineRead::line;
    if (line.size() == kMaxLineBytes) return LineRead::too_long;
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace

std::optional<ScriptError> Interpreter::run_stream(std::istream& in, std::string_view file) {
  std::string line;
  int line_number = 0;
  for (LineRead read; (read = read_line(in, line)) != LineRead::end;) {
    ++line_number;
    if (read == LineRead::too_long) {
      discard_block();
      return ScriptError{
          std::string(file), line_number,
          "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes (is this a script?)",
          1};
    }
    if (line_number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // UTF-8 BOM
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto error = run_line(line, file, line_number)) {
      discard_block();
      return error;
    }
  }
  return unfinished_block();
}

// Before anything of a line runs: every function exists and a built-in has a fitting
// number of arguments; on a line that runs at once, every variable it reads exists
// (or is created by an @name before it).
void Interpreter::check_line(const Statement& statement, bool variables_known) const {
  if (statement.kind == StatementKind::dot_command && !has_dot_command(statement.name)) {
    throw ScriptFailure(unknown_dot_command(statement.name));
  }
  std::vector<std::string> created;
  for (const Expr& expr : statement.expressions) check_expr(expr, variables_known, created);
}

std::string Interpreter::unknown_dot_command(const std::string& name) const {
  std::string message = "unknown dot-command ." + name;
  const std::string near = nearest_name(name, dot_command_names());
  if (!near.empty()) message += " (did you mean ." + near + "?)";
  std::string known;
  for (const auto& [known_name, handler] : dot_commands_) {
    known += (known.empty() ? "." : ", .") + known_name;
  }
  if (near.empty() && !known.empty()) message += " (known: " + known + ")";
  return message;
}

void Interpreter::check_expr(const Expr& expr, bool variables_known,
                             std::vector<std::string>& created) const {
  if (expr.kind == ExprKind::reference) {
    created.push_back(expr.name);
    return;
  }
  if (expr.kind == ExprKind::variable) {
    if (variables_known && variables_.count(expr.name) == 0 &&
        std::find(created.begin(), created.end(), expr.name) == created.end()) {
      std::string message = "variable " + expr.name + " does not exist";
      std::vector<std::string> names;
      for (const auto& [name, value] : variables_) names.push_back(name);
      if (const std::string near = nearest_name(expr.name, names); !near.empty()) {
        message += " (did you mean " + near + "?)";
      } else {
        message += " (assign it first: " + to_lower_ascii(expr.name) + " := 0)";
      }
      throw ScriptFailure(message, expr.column);
    }
    return;
  }
  if (expr.kind == ExprKind::call) {
    if (const Builtin* builtin = find_builtin(expr.name)) {
      const std::size_t count = expr.operands.size();
      if (count < builtin->min_arguments || count > builtin->max_arguments) {
        std::string expects = std::to_string(builtin->min_arguments);
        if (builtin->max_arguments != builtin->min_arguments) {
          expects += " to " + std::to_string(builtin->max_arguments);
        }
        throw ScriptFailure(expr.name + " expects " + expects +
                                (builtin->max_arguments == 1 ? " argument" : " arguments") +
                                ", got " + std::to_string(count) + " (" +
                                std::string(builtin->usage) + ")",
                            expr.column);
      }
    } else if (!host_functions_.has(expr.name) &&
               !(expr.name.size() > kSignificantNameLength &&
                 host_functions_.has(
                     std::string_view(expr.name).substr(0, kSignificantNameLength)))) {
      std::string message = "unknown function " + expr.name;
      std::vector<std::string> names = host_functions_.names();
      for (const Builtin& builtin : builtins()) names.emplace_back(builtin.name);
      if (const std::string near = nearest_name(expr.name, names); !near.empty()) {
        message += " (did you mean " + near + "?)";
      } else {
        message += " (fpdrv help lists the functions)";
      }
      throw ScriptFailure(message, expr.column);
    }
  }
  for (const Expr& operand : expr.operands) check_expr(operand, variables_known, created);
}

void Interpreter::add_to_block(Statement statement, std::string_view text, int line_number) {
  const StatementKind kind = statement.kind;
  const auto innermost = [&]() -> const Statement* {
    return open_.empty() ? nullptr : &pending_.lines[open_.back().index].statement;
  };
  const auto mismatch = [&](const char* wanted) {
    const Statement* open = innermost();
    std::string message = std::string(keyword_of(kind)) + " without " + wanted;
    if (open != nullptr) {
      message += " (the innermost open block is " + std::string(keyword_of(open->kind)) +
                 ", closed by " + closer_of(open->kind) + ")";
    }
    throw ScriptFailure(message);
  };
  switch (kind) {
    case StatementKind::if_block:
    case StatementKind::do_while:
    case StatementKind::for_loop:
      if (open_.size() >= static_cast<std::size_t>(kMaxNesting)) {
        throw ScriptFailure("blocks nested too deeply");
      }
      open_.push_back({pending_.lines.size()});
      break;
    case StatementKind::else_if:
    case StatementKind::else_branch:
      if (innermost() == nullptr || innermost()->kind != StatementKind::if_block) mismatch("IF");
      if (open_.back().else_seen) {
        throw ScriptFailure(std::string(keyword_of(kind)) + " after ELSE (ELSE comes last)");
      }
      if (kind == StatementKind::else_branch) open_.back().else_seen = true;
      break;
    case StatementKind::end_if:
      if (innermost() == nullptr || innermost()->kind != StatementKind::if_block) mismatch("IF");
      open_.pop_back();
      break;
    case StatementKind::end_do:
      if (innermost() == nullptr || innermost()->kind != StatementKind::do_while) {
        mismatch("DO WHILE");
      }
      open_.pop_back();
      break;
    case StatementKind::next:
      if (innermost() == nullptr || innermost()->kind != StatementKind::for_loop) mismatch("FOR");
      if (!statement.name.empty() && statement.name != innermost()->name) {
        throw ScriptFailure("NEXT " + statement.name + " does not match FOR " + innermost()->name);
      }
      open_.pop_back();
      break;
    case StatementKind::exit_loop:
    case StatementKind::loop_again:
      if (std::none_of(open_.begin(), open_.end(), [&](const OpenBlock& block) {
            return is_loop(pending_.lines[block.index].statement.kind);
          })) {
        throw ScriptFailure(std::string(keyword_of(kind)) + " outside a loop");
      }
      break;
    default:
      break;
  }
  pending_.lines.push_back({std::move(statement), line_number, std::string(text)});
}

void Interpreter::stop_if_interrupted() const {
  if (interrupted_ && interrupted_()) throw ScriptFailure("interrupted");
}

void Interpreter::count_turn(std::uint64_t& turns) {
  stop_if_interrupted();
  if (++turns > kMaxLoopTurns) {
    throw ScriptFailure("loop stopped after " + std::to_string(kMaxLoopTurns) +
                        " turns (does its condition ever end it?)");
  }
}

bool Interpreter::condition(const Statement& statement) {
  const Expr& expr = statement.expressions.front();
  const Value value = evaluate(expr);
  if (!value.is_logical()) {
    throw ScriptFailure(std::string(keyword_of(statement.kind)) +
                            " needs a logical condition, not " + type_name(value.type) +
                            " (compare it, as in x > 0)",
                        expr.column);
  }
  return value.logical;
}

// Runs a closed block: the lines run from a program counter, with the partner of each
// block line worked out first.
void Interpreter::run_program(const Program& program) {
  const auto& lines = program.lines;
  const std::size_t count = lines.size();
  std::vector<std::size_t> partner(count, kNoLine);  // next branch, or the other end of a loop
  std::vector<std::size_t> end_of(count, kNoLine);   // an IF branch's ENDIF
  std::vector<std::size_t> loop_of(count, kNoLine);  // EXIT and LOOP: their loop
  {
    struct Open {
      std::size_t opener;
      std::vector<std::size_t> branches;
    };
    std::vector<Open> stack;
    for (std::size_t i = 0; i < count; ++i) {
      switch (lines[i].statement.kind) {
        case StatementKind::if_block:
        case StatementKind::do_while:
        case StatementKind::for_loop:
          stack.push_back({i, {i}});
          break;
        case StatementKind::else_if:
        case StatementKind::else_branch:
          partner[stack.back().branches.back()] = i;
          stack.back().branches.push_back(i);
          break;
        case StatementKind::end_if:
          partner[stack.back().branches.back()] = i;
          for (std::size_t branch : stack.back().branches) end_of[branch] = i;
          stack.pop_back();
          break;
        case StatementKind::end_do:
        case StatementKind::next:
          partner[stack.back().opener] = i;
          partner[i] = stack.back().opener;
          stack.pop_back();
          break;
        case StatementKind::exit_loop:
        case StatementKind::loop_again:
          for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (is_loop(lines[it->opener].statement.kind)) {
              loop_of[i] = it->opener;
              break;
            }
          }
          break;
        default:
          break;
      }
    }
  }

  struct ForState {
    double end = 0;
    double step = 1;
  };
  std::vector<ForState> fors(count);
  // One count for all the loops of the block, so nested loops cannot multiply it.
  std::uint64_t turns = 0;
  const auto in_range = [](double value, const ForState& loop) {
    return loop.step > 0 ? value <= loop.end + 1e-9 : value >= loop.end - 1e-9;
  };

  std::size_t pc = 0;
  while (pc < count) {
    const Statement& statement = lines[pc].statement;
    error_line_ = lines[pc].line;
    error_column_ = statement.column;
    switch (statement.kind) {
      case StatementKind::if_block: {
        // Try each branch's condition in turn; ELSE or ENDIF ends the search.
        std::size_t branch = pc;
        for (;;) {
          const Statement& at = lines[branch].statement;
          error_line_ = lines[branch].line;
          error_column_ = at.column;
          if (at.kind == StatementKind::else_branch || at.kind == StatementKind::end_if) break;
          if (condition(at)) break;
          branch = partner[branch];
        }
        pc = branch + 1;
        break;
      }
      case StatementKind::else_if:
      case StatementKind::else_branch:
        pc = end_of[pc] + 1;  // the branch before it ran
        break;
      case StatementKind::do_while:
        if (condition(statement)) {
          count_turn(turns);
          ++pc;
        } else {
          pc = partner[pc] + 1;
        }
        break;
      case StatementKind::end_do:
        pc = partner[pc];
        break;
      case StatementKind::for_loop: {
        Value values[3] = {{}, {}, Value::of_number(1)};
        for (std::size_t i = 0; i < statement.expressions.size(); ++i) {
          values[i] = evaluate(statement.expressions[i]);
          if (!values[i].is_number()) {
            static constexpr const char* kRoles[] = {"start", "TO", "STEP"};
            throw ScriptFailure(std::string("FOR: its ") + kRoles[i] +
                                    " value must be a number, not " + type_name(values[i].type),
                                statement.expressions[i].column);
          }
        }
        if (values[2].number == 0) {
          throw ScriptFailure("FOR: STEP 0 would never end", statement.expressions[2].column);
        }
        fors[pc] = {values[1].number, values[2].number};
        variables_[statement.name] =
            Value::of_number(values[0].number, std::max(values[0].decimals, values[2].decimals));
        if (in_range(values[0].number, fors[pc])) {
          count_turn(turns);
          ++pc;
        } else {
          pc = partner[pc] + 1;
        }
        break;
      }
      case StatementKind::next: {
        const std::size_t opener = partner[pc];
        const std::string& name = lines[opener].statement.name;
        Value& counter = variables_[name];
        if (!counter.is_number()) {
          throw ScriptFailure("NEXT: the FOR variable " + name + " no longer holds a number");
        }
        counter = checked_number(counter.number + fors[opener].step, std::max(counter.decimals, 0),
                                 statement.column);
        if (in_range(counter.number, fors[opener])) {
          count_turn(turns);
          pc = opener + 1;
        } else {
          ++pc;
        }
        break;
      }
      case StatementKind::exit_loop:
        pc = partner[loop_of[pc]] + 1;
        break;
      case StatementKind::loop_again: {
        const std::size_t loop = loop_of[pc];
        pc = lines[loop].statement.kind == StatementKind::do_while ? loop : partner[loop];
        break;
      }
      case StatementKind::end_if:
        ++pc;
        break;
      default:
        execute(statement);
        flush_notes();
        ++pc;
        break;
    }
  }
}

void Interpreter::flush_notes() {
  if (notes_out_ != nullptr) {
    for (const std::string& note : notes_) *notes_out_ << "note: " << note << '\n';
    notes_out_->flush();
  }
  notes_.clear();
}

void Interpreter::execute(const Statement& statement) {
  switch (statement.kind) {
    case StatementKind::print: {
      // Everything is evaluated, left to right, before anything is printed.
      std::vector<std::string> shown;
      for (const Expr& expr : statement.expressions) shown.push_back(format_value(evaluate(expr)));
      for (std::size_t i = 0; i < shown.size(); ++i) out_ << (i == 0 ? "" : " ") << shown[i];
      out_ << '\n';
      return;
    }
    case StatementKind::assign: {
      Value value = evaluate(statement.expressions.front());
      variables_[statement.name] = std::move(value);
      return;
    }
    case StatementKind::expression: {
      Value value = evaluate(statement.expressions.front());
      if (echo_results_) out_ << "= " << format_value(value) << '\n';
      return;
    }
    case StatementKind::dot_command: {
      const auto it = dot_commands_.find(statement.name);
      if (it == dot_commands_.end()) throw ScriptFailure(unknown_dot_command(statement.name));
      it->second(DotArgs(statement.words), out_);
      return;
    }
    default:
      return;
  }
}

Value Interpreter::evaluate(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::literal:
      return expr.literal;
    case ExprKind::variable: {
      const auto it = variables_.find(expr.name);
      if (it == variables_.end()) {
        throw ScriptFailure("variable " + expr.name + " does not exist", expr.column);
      }
      return it->second;
    }
    case ExprKind::reference:
      // Outside a host call (a built-in's argument) a reference reads the variable.
      return variable_for_reference(expr.name);
    case ExprKind::call:
      return call(expr);
    case ExprKind::negate: {
      const Value operand = evaluate(expr.operands[0]);
      if (!operand.is_number()) {
        throw ScriptFailure(std::string("type mismatch: - ") + type_name(operand.type),
                            expr.column);
      }
      return Value::of_number(-operand.number, operand.decimals);
    }
    case ExprKind::logical_not: {
      const Value operand = evaluate(expr.operands[0]);
      if (!operand.is_logical()) {
        throw ScriptFailure(std::string("type mismatch: .NOT. ") + type_name(operand.type),
                            expr.column);
      }
      return Value::of_logical(!operand.logical);
    }
    case ExprKind::logical_and:
    case ExprKind::logical_or: {
      const bool is_and = expr.kind == ExprKind::logical_and;
      const char* op = is_and ? ".AND." : ".OR.";
      const Value left = evaluate(expr.operands[0]);
      if (!left.is_logical()) {
        throw ScriptFailure(std::string("type mismatch: ") + type_name(left.type) + " " + op,
                            expr.column);
      }
      if (left.logical != is_and) return left;  // decided by the left side
      const Value right = evaluate(expr.operands[1]);
      if (!right.is_logical()) {
        throw ScriptFailure(type_mismatch(left, op, right), expr.column);
      }
      return right;
    }
    case ExprKind::equal:
    case ExprKind::exactly_equal:
    case ExprKind::not_equal:
    case ExprKind::less:
    case ExprKind::less_equal:
    case ExprKind::greater:
    case ExprKind::greater_equal:
      return compare(expr);
    case ExprKind::add:
    case ExprKind::subtract:
    case ExprKind::multiply:
    case ExprKind::divide:
    case ExprKind::modulo: {
      static constexpr const char* kSymbols[] = {"+", "-", "*", "/", "%"};
      const auto index =
          static_cast<std::size_t>(expr.kind) - static_cast<std::size_t>(ExprKind::add);
      const char* op = kSymbols[index];
      const Value left = evaluate(expr.operands[0]);
      const Value right = evaluate(expr.operands[1]);
      if (expr.kind == ExprKind::add && left.is_text() && right.is_text()) {
        if (left.text.size() + right.text.size() > kMaxTextLength) {
          throw ScriptFailure("text longer than " + std::to_string(kMaxTextLength) + " characters",
                              expr.column);
        }
        return Value::of_text(left.text + right.text);
      }
      if (!left.is_number() || !right.is_number()) {
        throw ScriptFailure(type_mismatch(left, op, right), expr.column);
      }
      const int decimals = std::max(left.decimals, right.decimals);
      switch (expr.kind) {
        case ExprKind::add:
          return checked_number(left.number + right.number, decimals, expr.column);
        case ExprKind::subtract:
          return checked_number(left.number - right.number, decimals, expr.column);
        case ExprKind::multiply:
          return checked_number(left.number * right.number, left.decimals + right.decimals,
                                expr.column);
        default:
          break;
      }
      if (right.number == 0) {
        throw ScriptFailure(std::string("division by zero (") + op + " 0)", expr.column);
      }
      if (expr.kind == ExprKind::divide) {
        return checked_number(left.number / right.number, std::max(decimals, 2), expr.column);
      }
      return checked_number(std::fmod(left.number, right.number), decimals, expr.column);
    }
  }
  return {};
}

// = compares a text with the start of the left one (so "Mleko 1l" = "Mleko" is .T.),
// == compares whole texts; != <> # are "not =". <, <=, >, >= order texts by their
// code page 852 bytes, numbers by value, .F. before .T.. NIL equals only NIL.
Value Interpreter::compare(const Expr& expr) {
  static constexpr const char* kSymbols[] = {"=", "==", "!=", "<", "<=", ">", ">="};
  const auto index =
      static_cast<std::size_t>(expr.kind) - static_cast<std::size_t>(ExprKind::equal);
  const char* op = kSymbols[index];
  const Value left = evaluate(expr.operands[0]);
  const Value right = evaluate(expr.operands[1]);
  const bool ordering = expr.kind == ExprKind::less || expr.kind == ExprKind::less_equal ||
                        expr.kind == ExprKind::greater || expr.kind == ExprKind::greater_equal;
  if (left.is_nil() || right.is_nil()) {
    if (ordering) throw ScriptFailure(type_mismatch(left, op, right), expr.column);
    const bool same = left.is_nil() && right.is_nil();
    return Value::of_logical(expr.kind == ExprKind::not_equal ? !same : same);
  }
  if (left.type != right.type) throw ScriptFailure(type_mismatch(left, op, right), expr.column);
  int order = 0;  // <0, 0, >0
  bool equal = false;
  switch (left.type) {
    case ValueType::number:
      equal = numbers_equal(left.number, right.number);
      order = equal ? 0 : (left.number < right.number ? -1 : 1);
      break;
    case ValueType::text:
      order = left.text.compare(right.text);
      equal = expr.kind == ExprKind::exactly_equal ? order == 0 : left.text.starts_with(right.text);
      break;
    case ValueType::logical:
      order = static_cast<int>(left.logical) - static_cast<int>(right.logical);
      equal = order == 0;
      break;
    case ValueType::nil:
      break;
  }
  switch (expr.kind) {
    case ExprKind::equal:
    case ExprKind::exactly_equal:
      return Value::of_logical(equal);
    case ExprKind::not_equal:
      return Value::of_logical(!equal);
    case ExprKind::less:
      return Value::of_logical(order < 0);
    case ExprKind::less_equal:
      return Value::of_logical(order <= 0);
    case ExprKind::greater:
      return Value::of_logical(order > 0);
    default:
      return Value::of_logical(order >= 0);
  }
}

namespace {

// Edit distance between two names, for suggestions.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string nearest_name(std::string_view name, const std::vector<std::string>& names) {
  std::string best;
  std::size_t best_distance = 3;
  for (const std::string& candidate : names) {
    const std::size_t distance = edit_distance(name, candidate);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

Value& Interpreter::variable_for_reference(const std::string& upper_name) {
  // @name for a variable never assigned creates it holding NIL.
  return variables_[upper_name];
}

// TYPE("expression"): the type letter of the expression written in the text, evaluated
// only when it calls no host function (which could act on the printer).
Value Interpreter::type_of(const Value& text) {
  if (!text.is_text()) {
    throw ScriptFailure(std::string("TYPE: argument 1 must be a text, not ") +
                        type_name(text.type));
  }
  Statement parsed;
  try {
    parsed = parse_line("? " + codec::cp852_to_utf8(text.text));
  } catch (const ScriptFailure&) {
    return Value::of_text("UE");
  }
  if (parsed.expressions.size() != 1) return Value::of_text("UE");
  bool calls_host = false;
  bool unknown = false;
  std::vector<const Expr*> work = {&parsed.expressions.front()};
  while (!work.empty()) {
    const Expr* expr = work.back();
    work.pop_back();
    if (expr->kind == ExprKind::call && find_builtin(expr->name) == nullptr) calls_host = true;
    if (expr->kind == ExprKind::variable && variables_.count(expr->name) == 0) unknown = true;
    for (const Expr& operand : expr->operands) work.push_back(&operand);
  }
  if (calls_host) return Value::of_text("UI");
  if (unknown) return Value::of_text("U");
  try {
    return Value::of_text(type_letter(evaluate(parsed.expressions.front())));
  } catch (const TypeNestedTooDeeply&) {
    throw;
  } catch (const ScriptFailure&) {
    return Value::of_text("UE");
  }
}

Value Interpreter::call(const Expr& expr) {
  if (const Builtin* builtin = find_builtin(expr.name)) {
    std::vector<Value> args;
    for (const Expr& operand : expr.operands) args.push_back(evaluate(operand));
    try {
      if (builtin->function == nullptr) {
        if (type_depth_ >= kMaxTypeNesting) {
          throw TypeNestedTooDeeply("TYPE nested more than " + std::to_string(kMaxTypeNesting) +
                                    " deep (does its text call TYPE on itself?)");
        }
        ++type_depth_;
        struct Leave {
          int& depth;
          ~Leave() { --depth; }
        } leave{type_depth_};
        return type_of(args.front());
      }
      return builtin->function(args);
    } catch (const TypeNestedTooDeeply& failure) {
      // Shown at the outermost TYPE, the one on the script's line.
      if (type_depth_ > 0) throw;
      throw TypeNestedTooDeeply(failure.what(), expr.column);
    } catch (const ScriptFailure& failure) {
      if (failure.column() > 0) throw;
      throw ScriptFailure(failure.what(), expr.column);
    }
  }
  if (host_functions_.has(expr.name)) return call_host(expr.name, expr);
  if (expr.name.size() > kSignificantNameLength) {
    const std::string_view significant =
        std::string_view(expr.name).substr(0, kSignificantNameLength);
    if (host_functions_.has(significant)) return call_host(significant, expr);
  }
  throw ScriptFailure("unknown function " + expr.name, expr.column);
}

Value Interpreter::call_host(std::string_view name, const Expr& expr) {
  std::vector<CallArgument> arguments;
  arguments.reserve(expr.operands.size());
  std::string unset_reference;  // the first variable passed by reference holding NIL
  for (const Expr& operand : expr.operands) {
    CallArgument argument;
    if (operand.kind == ExprKind::reference) {
      argument.variable = &variable_for_reference(operand.name);
      if (argument.variable->type == ValueType::nil && unset_reference.empty()) {
        unset_reference = to_lower_ascii(operand.name);
      }
    } else {
      argument.value = evaluate(operand);
    }
    arguments.push_back(std::move(argument));
  }
  HostCallArgs args(std::move(arguments));
  const std::string refusal = notes_out_ != nullptr ? host_functions_.refusal(name, args) : "";
  host_functions_.call(name, args);
  const Value result = args.result();
  if (notes_out_ == nullptr) return result;
  if (!refusal.empty()) {
    notes_.push_back(refusal);
    // The usual first stumble at the prompt: an output variable that holds nothing yet.
    if (!unset_reference.empty() && refusal.find("holds NIL") != std::string::npos) {
      notes_.push_back("@" + unset_reference + " holds NIL, and an output must already hold a " +
                       "value of its kind: " + unset_reference + " := 0 (a number) or " +
                       unset_reference + " := \"\" (a text) first");
    }
  } else if (result.is_number() && result.number < 0) {
    const std::string meaning =
        host_functions_.failure_meaning(name, static_cast<std::int16_t>(result.number));
    if (!meaning.empty()) notes_.push_back(meaning);
  }
  return result;
}

}  // namespace fpdrv::console
