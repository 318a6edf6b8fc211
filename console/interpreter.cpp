#include "console/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "console/host_call_args.h"

namespace fpdrv::console {
namespace {

// The host runtime tells names apart by their first 10 characters, so CFGETVERSION
// reaches CFGETVERSI.
constexpr std::size_t kSignificantNameLength = 10;

constexpr std::int64_t kMaxRepeat = static_cast<std::int64_t>(kMaxTextLength);

using Arguments = std::vector<Value>;
using BuiltinFunction = Value (*)(const Arguments& args);

struct Builtin {
  std::string_view name;
  std::size_t arity;
  BuiltinFunction function;
};

const Value& expect_type(std::string_view function, const Arguments& args, std::size_t index,
                         ValueType type) {
  const Value& arg = args[index];
  if (arg.type != type) {
    throw ScriptFailure(std::string(function) + ": argument " + std::to_string(index + 1) +
                        " must be a " + type_name(type) + ", not " + type_name(arg.type));
  }
  return arg;
}

std::int64_t whole_number_in(std::string_view function, const Arguments& args, std::size_t index,
                             std::int64_t minimum, std::int64_t maximum) {
  const Value& arg = expect_type(function, args, index, ValueType::number);
  const std::int64_t n = codec::truncate_number(arg.number);
  if (n < minimum || n > maximum) {
    throw ScriptFailure(std::string(function) + ": " + format_value(arg) + " is outside " +
                        std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return n;
}

Value builtin_chr(const Arguments& args) {
  const auto code = whole_number_in("CHR", args, 0, 0, 255);
  return Value::of_text(std::string(1, static_cast<char>(static_cast<std::uint8_t>(code))));
}

Value builtin_asc(const Arguments& args) {
  const std::string& text = expect_type("ASC", args, 0, ValueType::text).text;
  return Value::of_number(text.empty() ? 0 : static_cast<std::uint8_t>(text[0]));
}

Value builtin_len(const Arguments& args) {
  return Value::of_number(
      static_cast<double>(expect_type("LEN", args, 0, ValueType::text).text.size()));
}

Value builtin_replicate(const Arguments& args) {
  const std::string& text = expect_type("REPLICATE", args, 0, ValueType::text).text;
  const auto count = static_cast<std::size_t>(whole_number_in("REPLICATE", args, 1, 0, kMaxRepeat));
  if (!text.empty() && count > kMaxTextLength / text.size()) {
    throw ScriptFailure("REPLICATE: text longer than " + std::to_string(kMaxTextLength) +
                        " characters");
  }
  std::string result;
  result.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) result += text;
  return Value::of_text(std::move(result));
}

Value builtin_space(const Arguments& args) {
  const auto count = whole_number_in("SPACE", args, 0, 0, kMaxRepeat);
  return Value::of_text(std::string(static_cast<std::size_t>(count), ' '));
}

constexpr Builtin kBuiltins[] = {
    {"CHR", 1, builtin_chr},     {"ASC", 1, builtin_asc},
    {"LEN", 1, builtin_len},     {"REPLICATE", 2, builtin_replicate},
    {"SPACE", 1, builtin_space},
};

const Builtin* find_builtin(std::string_view name) {
  for (const Builtin& builtin : kBuiltins) {
    if (builtin.name == name) return &builtin;
  }
  return nullptr;
}

std::string type_mismatch(const Value& left, std::string_view op, const Value& right) {
  return std::string("type mismatch: ") + type_name(left.type) + " " + std::string(op) + " " +
         type_name(right.type);
}

Value checked_number(double n, int decimals) {
  if (!std::isfinite(n)) throw ScriptFailure("number overflow");
  return Value::of_number(n, decimals);
}

}  // namespace

// Both are held by reference and must outlive the interpreter.
Interpreter::Interpreter(HostFunctions& host_functions, std::ostream& out)
    : host_functions_(host_functions), out_(out) {}

void Interpreter::add_dot_command(std::string_view name, DotCommand handler) {
  // Names are stored in lower case, and adding a name again replaces its handler.
  dot_commands_[to_lower_ascii(name)] = std::move(handler);
}

bool Interpreter::has_dot_command(std::string_view name) const {
  return dot_commands_.count(to_lower_ascii(name)) != 0;
}

// Names are stored in upper case, so the lookup ignores the case of the name given. Null means the
// variable does not exist, which differs from one that exists and holds NIL.
const Value* Interpreter::find_variable(std::string_view name) const {
  const auto it = variables_.find(to_upper_ascii(name));
  return it == variables_.end() ? nullptr : &it->second;
}

void Interpreter::set_variable(std::string_view name, Value value) {
  variables_[to_upper_ascii(name)] = std::move(value);
}

std::optional<ScriptError> Interpreter::run_line(std::string_view line, std::string_view file,
                                                 int line_number) {
  try {
    execute(parse_line(line));
  } catch (const ScriptFailure& failure) {
    out_.flush();
    return ScriptError{std::string(file), line_number, failure.what()};
  } catch (const std::exception& failure) {
    // Not a fault of the script (out of memory, a dot-command's own fault): still
    // reported where it happened rather than ending the program.
    out_.flush();
    return ScriptError{std::string(file), line_number,
                       std::string("internal error: ") + failure.what()};
  }
  out_.flush();
  return std::nullopt;
}

std::optional<ScriptError> Interpreter::run_stream(std::istream& in, std::string_view file) {
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line_number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // UTF-8 BOM
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto error = run_line(line, file, line_number)) return error;
  }
  return std::nullopt;
}

void Interpreter::execute(const Statement& statement) {
  switch (statement.kind) {
    case StatementKind::empty:
      return;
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
      if (it == dot_commands_.end()) {
        std::string known;
        for (const auto& [name, handler] : dot_commands_)
          known += (known.empty() ? "." : ", .") + name;
        throw ScriptFailure("unknown dot-command ." + statement.name +
                            (known.empty() ? "" : " (known: " + known + ")"));
      }
      it->second(DotArgs(statement.words), out_);
      return;
    }
  }
}

Value Interpreter::evaluate(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::literal:
      return expr.literal;
    case ExprKind::variable: {
      const auto it = variables_.find(expr.name);
      if (it == variables_.end()) throw ScriptFailure("variable " + expr.name + " does not exist");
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
        throw ScriptFailure(std::string("type mismatch: - ") + type_name(operand.type));
      }
      return Value::of_number(-operand.number, operand.decimals);
    }
    case ExprKind::add:
    case ExprKind::subtract: {
      const Value left = evaluate(expr.operands[0]);
      const Value right = evaluate(expr.operands[1]);
      const bool adding = expr.kind == ExprKind::add;
      if (left.is_number() && right.is_number()) {
        const int decimals = std::max(left.decimals, right.decimals);
        return checked_number(adding ? left.number + right.number : left.number - right.number,
                              decimals);
      }
      if (adding && left.is_text() && right.is_text()) {
        if (left.text.size() + right.text.size() > kMaxTextLength) {
          throw ScriptFailure("text longer than " + std::to_string(kMaxTextLength) + " characters");
        }
        return Value::of_text(left.text + right.text);
      }
      throw ScriptFailure(type_mismatch(left, adding ? "+" : "-", right));
    }
  }
  return {};
}

namespace {

// Edit distance between two names, for suggestions.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the usual table is enough: row[j] is the cost of turning the part of a read so far
  // into the first j characters of b. Inserting, deleting or replacing a character costs 1, so two
  // swapped letters cost 2.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the value up and to the left, which the loop below overwrites in the row before it is
    // needed.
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

// Compares case as it stands, so the caller passes the name in the same case as the list. Empty
// when nothing is near.
std::string nearest_name(std::string_view name, const std::vector<std::string>& names) {
  std::string best;
  // Only a smaller distance is accepted, so at most 2 changes count as near, and among equally
  // near names the first in the list wins.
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

Value Interpreter::call(const Expr& expr) {
  if (const Builtin* builtin = find_builtin(expr.name)) {
    if (expr.operands.size() != builtin->arity) {
      throw ScriptFailure(expr.name + " expects " + std::to_string(builtin->arity) +
                          (builtin->arity == 1 ? " argument" : " arguments") + ", got " +
                          std::to_string(expr.operands.size()));
    }
    Arguments args;
    for (const Expr& operand : expr.operands) args.push_back(evaluate(operand));
    return builtin->function(args);
  }
  if (host_functions_.has(expr.name)) return call_host(expr.name, expr);
  if (expr.name.size() > kSignificantNameLength) {
    const std::string_view significant =
        std::string_view(expr.name).substr(0, kSignificantNameLength);
    if (host_functions_.has(significant)) return call_host(significant, expr);
  }
  std::string message = "unknown function " + expr.name;
  if (const std::string near = nearest_name(expr.name, host_functions_.names()); !near.empty()) {
    message += " (did you mean " + near + "?)";
  }
  throw ScriptFailure(message);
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
        unset_reference = operand.name;
        for (char& c : unset_reference)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    } else {
      argument.value = evaluate(operand);
    }
    arguments.push_back(std::move(argument));
  }
  HostCallArgs args(std::move(arguments));
  host_functions_.call(name, args);
  const Value result = args.result();
  // The usual first stumble at the prompt: an output variable that holds nothing yet.
  if (echo_results_ && !unset_reference.empty() && result.type == ValueType::number &&
      result.number == -2) {
    out_ << "hint: @" << unset_reference << " holds NIL, and an output must already hold a "
         << "value of its kind: " << unset_reference << " := 0 (a number) or " << unset_reference
         << " := \"\" (a text) first\n";
  }
  return result;
}

}  // namespace fpdrv::console
