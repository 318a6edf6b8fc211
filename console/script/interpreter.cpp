/*
 * Takes script text through joining, parsing, checking and running. A plain statement runs as soon
 * as it is complete, while the lines of a block are collected, with the jumps between them worked
 * out on the way, and run as one program when the outermost closer arrives. Checking must come
 * before running, because it writes into each call the function it will reach, and evaluation
 * relies on that. Variables live in a stack of frames, one for the main code and one per running
 * routine, beside shared statics and publics. The current file, line and column are kept as shared
 * state, so whatever moves them for a nested script or routine has to put them back.
 */
#include "console/script/interpreter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <iostream>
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

// The decimals of a quotient or a power: the host runtime's SET DECIMALS, 2 by default.
constexpr int kSetDecimals = 2;

// TYPE evaluates its text, which may call TYPE again (t := "TYPE(t)" would never end);
// each level may nest as deeply as a line, so only a few levels are allowed.
constexpr int kMaxTypeNesting = 8;

// Passes through the TYPE calls around it (which answer "UE" for other errors), so the
// line stops with it.
class TypeNestedTooDeeply final : public ScriptFailure {
 public:
  using ScriptFailure::ScriptFailure;
};

// QUIT: unwinds every routine and block; not an error.
struct QuitSignal {};

// Keeps the operands in the order they were written, so the message reads like the expression that
// failed. A unary operator has no left value and builds its own text instead.
std::string type_mismatch(const Value& left, std::string_view op, const Value& right) {
  return std::string("type mismatch: ") + type_name(left.type) + " " + std::string(op) + " " +
         type_name(right.type);
}

// A computed number: STR gives its whole part 10 digits, more when it has more.
Value checked_number(double n, int decimals, int column) {
  // Infinity and not-a-number stop here, so later code can compare, truncate and take the
  // logarithm of a result without testing for them.
  if (!std::isfinite(n)) throw ScriptFailure("number overflow", column);
  // The width counts whole digits and a minus sign but not the decimals. 12345678901 has a log10
  // of about 10.09, so it gets 10 + 1 = 11 digits, and -12345678901 gets 12. A value below 1 in
  // size counts as one digit, which also keeps log10 away from zero. The decimals are capped at
  // 30.
  const double whole = std::abs(std::trunc(n));
  const int digits = whole >= 1 ? static_cast<int>(std::floor(std::log10(whole))) + 1 : 1;
  return Value::of_number(n, std::min(decimals, 30),
                          std::max(kNumberWidth, digits + (n < 0 ? 1 : 0)));
}

// Numbers are equal when they agree to within rounding error, so 0.1 + 0.2 = 0.3.
bool numbers_equal(double a, double b) {
  // The tolerance is one billionth of the larger size, but not less than 1e-9. For 0.1 + 0.2 and
  // 0.3 the gap is near 5.6e-17, well inside it; for values around 2,000,000 the tolerance grows
  // to 0.002.
  return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// Texts ordered as under SET EXACT OFF: a right text shorter than the left is compared
// with as much of the left; exact compares the whole texts (==).
int text_order(const std::string& left, const std::string& right, bool exact) {
  // The rule is one-sided. "Mleko 1l" against "Mleko" compares 5 bytes and gives 0, while "Mleko"
  // against "Mleko 1l" compares the whole texts and gives a negative order. An empty right text
  // therefore equals whatever stands on the left. Swapping the operands can change the answer, so
  // callers must keep the script's order.
  if (!exact && left.size() > right.size()) {
    return std::string_view(left).substr(0, right.size()).compare(right);
  }
  return left.compare(right);
}

// Pairs a statement kind with the word shown in messages. Being listed in the table below is also
// what makes a kind part of a block, so adding a kind there changes how it is run as well as how
// it is named.
struct BlockWords {
  StatementKind kind;
  const char* keyword;
};
constexpr BlockWords kBlockWords[] = {
    {StatementKind::if_block, "IF"},         {StatementKind::else_if, "ELSEIF"},
    {StatementKind::else_branch, "ELSE"},    {StatementKind::end_if, "ENDIF"},
    {StatementKind::do_while, "DO WHILE"},   {StatementKind::end_do, "ENDDO"},
    {StatementKind::for_loop, "FOR"},        {StatementKind::next, "NEXT"},
    {StatementKind::exit_loop, "EXIT"},      {StatementKind::loop_again, "LOOP"},
    {StatementKind::do_case, "DO CASE"},     {StatementKind::case_branch, "CASE"},
    {StatementKind::otherwise, "OTHERWISE"}, {StatementKind::end_case, "ENDCASE"},
    {StatementKind::end_block, "END"},
};

// A kind outside the table gives an empty text rather than null, so the result can be joined into
// messages directly and is_block_part can test its first character.
const char* keyword_of(StatementKind kind) {
  for (const BlockWords& words : kBlockWords) {
    if (words.kind == kind) return words.keyword;
  }
  return "";
}

// Meant for openers only: whatever is not an IF, DO WHILE or DO CASE is taken for a FOR and
// answered with NEXT.
const char* closer_of(StatementKind opener) {
  switch (opener) {
    case StatementKind::if_block:
      return "ENDIF";
    case StatementKind::do_while:
      return "ENDDO";
    case StatementKind::do_case:
      return "ENDCASE";
    default:
      return "NEXT";
  }
}

// The opener a block line belongs to: IF for ELSE, DO CASE for CASE, ...
StatementKind opener_of(StatementKind kind) {
  switch (kind) {
    case StatementKind::else_if:
    case StatementKind::else_branch:
    case StatementKind::end_if:
      return StatementKind::if_block;
    case StatementKind::end_do:
      return StatementKind::do_while;
    case StatementKind::next:
      return StatementKind::for_loop;
    case StatementKind::case_branch:
    case StatementKind::otherwise:
    case StatementKind::end_case:
      return StatementKind::do_case;
    default:
      return StatementKind::empty;
  }
}

// "ENDDO without DO WHILE", "END without IF, DO WHILE or DO CASE".
std::string without_opener(StatementKind kind) {
  const std::string opener = kind == StatementKind::end_block
                                 ? std::string("IF, DO WHILE or DO CASE")
                                 : std::string(keyword_of(opener_of(kind)));
  return std::string(keyword_of(kind)) + " without " + opener;
}

// The closer END stands for in the block it closes: ENDIF, ENDDO or ENDCASE; empty for
// a FOR (closed only by NEXT).
StatementKind end_closing(StatementKind opener) {
  // The empty kind means that END cannot close this opener. The builder uses the same value when
  // no block is open, so both cases end in one refusal.
  switch (opener) {
    case StatementKind::if_block:
      return StatementKind::end_if;
    case StatementKind::do_while:
      return StatementKind::end_do;
    case StatementKind::do_case:
      return StatementKind::end_case;
    default:
      return StatementKind::empty;
  }
}

// True for openers, branches and closers, and for EXIT and LOOP too. run_statement asks this once
// it knows that no block is open or being opened, so a yes there means that the line has lost its
// block.
bool is_block_part(StatementKind kind) {
  return *keyword_of(kind) != '\0';
}

bool is_loop(StatementKind kind) {
  return kind == StatementKind::do_while || kind == StatementKind::for_loop;
}

// Drops the blanks around a statement for the echo, and a carriage return at the end; a line of
// blanks gives an empty view. The result points into the caller's line and must not outlive it.
std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

// The C library counts years from 1900 and months from 0, hence the two corrections before the day
// number is made. The time becomes seconds since local midnight: 14:05:09 gives (14 * 60 + 5) * 60
// + 9 = 50709. The constructor installs this as the default clock.
ClockReading local_clock_reading() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {day_number({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}),
          (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec};
}

// IIF is added by hand because it is evaluated as a conditional expression rather than through the
// table of built-ins. Without it, a misspelled IIF would get no suggestion.
std::vector<std::string> builtin_names() {
  std::vector<std::string> names;
  for (const Builtin& builtin : builtins()) names.emplace_back(builtin.name);
  names.emplace_back("IIF");
  return names;
}

// ---- Building a program: each block's jumps are set as its lines come.

void ProgramBuilder::clear() {
  program_.lines.clear();
  open_.clear();
}

// The clear after the move matters: it empties the lines and the open blocks so that the builder
// can start again at index 0. The file name is not set again here, so whoever starts or finishes a
// program has to fill it in.
Program ProgramBuilder::take() {
  Program program = std::move(program_);
  clear();
  return program;
}

// A block must be open when this is called, since it reads the last open entry. It names the
// innermost unclosed block at its opener's line: for an IF inside a FOR with neither closed, the
// message is about the IF.
ScriptError ProgramBuilder::unfinished() const {
  const ProgramLine& opener = program_.lines[open_.back().index];
  return ScriptError{program_.file, opener.line,
                     std::string(keyword_of(opener.statement.kind)) + " without " +
                         closer_of(opener.statement.kind) + " (the block is never closed)",
                     opener.statement.column};
}

// Appends one line and sets the jumps that it makes known. For IF, ?, ELSE, ?, ENDIF at indexes 0
// to 4, the IF's jump becomes 2 and the ELSE's 4, and both get end 4. Refusals are thrown before
// anything is changed, so a rejected line leaves the block as it was and can be typed again.
void ProgramBuilder::add(Statement statement, std::string_view text, int line_number) {
  auto& lines = program_.lines;
  const std::size_t here = lines.size();
  // Open blocks are remembered by index because the vector of lines may move its elements as it
  // grows. The pointer returned here is good only until the next line is appended.
  const auto innermost = [&]() -> const Statement* {
    return open_.empty() ? nullptr : &lines[open_.back().index].statement;
  };
  const auto mismatch = [&](StatementKind closer) {
    std::string message = without_opener(closer);
    if (const Statement* open = innermost()) {
      message += " (the innermost open block is " + std::string(keyword_of(open->kind)) +
                 ", closed by " + closer_of(open->kind) + ")";
    }
    return ScriptFailure(message);
  };
  // The rewrite has to come before kind is read below. From there on END is an ordinary ENDIF,
  // ENDDO or ENDCASE, and run_program needs no case of its own for it.
  if (statement.kind == StatementKind::end_block) {
    // END closes an IF, DO WHILE or DO CASE as its own closer would.
    const StatementKind closer =
        open_.empty() ? StatementKind::empty : end_closing(innermost()->kind);
    if (closer == StatementKind::empty) throw mismatch(StatementKind::end_block);
    statement.kind = closer;
  }
  const StatementKind kind = statement.kind;
  const auto expect_open = [&](StatementKind opener) {
    const Statement* open = innermost();
    if (open != nullptr && open->kind == opener) return;
    throw mismatch(kind);
  };
  // Between DO CASE and its first CASE only comments may stand.
  if (!open_.empty() && innermost()->kind == StatementKind::do_case &&
      open_.back().branches.size() == 1 && kind != StatementKind::empty &&
      kind != StatementKind::case_branch && kind != StatementKind::otherwise &&
      kind != StatementKind::end_case) {
    throw ScriptFailure("DO CASE: only CASE, OTHERWISE or ENDCASE may follow it");
  }
  switch (kind) {
    case StatementKind::if_block:
    case StatementKind::do_while:
    case StatementKind::for_loop:
    case StatementKind::do_case:
      // Tested before the new block is added, so kMaxNesting blocks may be open at once and the
      // next opener is refused.
      if (open_.size() >= static_cast<std::size_t>(kMaxNesting)) {
        throw ScriptFailure("blocks nested too deeply");
      }
      // The opener is entered as the block's first branch. That is what gives an IF its jump and
      // end like an ELSEIF, and why a DO CASE that still has a single branch is known to have had
      // no CASE yet.
      open_.push_back({here, here, {here}});
      break;
    case StatementKind::else_if:
    case StatementKind::else_branch:
    case StatementKind::case_branch:
    case StatementKind::otherwise: {
      expect_open(opener_of(kind));
      OpenBlock& block = open_.back();
      if (block.else_seen) {
        const char* last = opener_of(kind) == StatementKind::if_block ? "ELSE" : "OTHERWISE";
        throw ScriptFailure(std::string(keyword_of(kind)) + " after " + last + " (" + last +
                            " comes last)");
      }
      if (kind == StatementKind::else_branch || kind == StatementKind::otherwise) {
        block.else_seen = true;
      }
      // Links the branches into a chain: the previous one jumps here when its condition fails. The
      // end of each branch can't be set yet, so the index is also kept in branches until the
      // closer arrives.
      lines[block.last_branch].jump = here;
      block.last_branch = here;
      block.branches.push_back(here);
      break;
    }
    case StatementKind::end_if:
    case StatementKind::end_case: {
      expect_open(opener_of(kind));
      const OpenBlock& block = open_.back();
      // The last branch in the chain jumps to the closer, which carries no condition and so ends
      // the search when none of the conditions held. The end set on each branch serves the other
      // path, where a branch has run and the remaining ones must be skipped.
      lines[block.last_branch].jump = here;
      for (std::size_t branch : block.branches) lines[branch].end = here;
      open_.pop_back();
      break;
    }
    case StatementKind::end_do:
    case StatementKind::next: {
      expect_open(opener_of(kind));
      const std::size_t opener = open_.back().index;
      // A bare NEXT closes whichever FOR is innermost. When it names a variable, the name must be
      // that FOR's own, so a loop closed in the wrong order is caught while building instead of
      // stepping the wrong counter.
      if (kind == StatementKind::next && !statement.name.empty() &&
          statement.name != lines[opener].statement.name) {
        throw ScriptFailure("NEXT " + statement.name + " does not match FOR " +
                            lines[opener].statement.name);
      }
      // The pair points at each other: the opener's jump leads to its closer and the closer's jump
      // back to the opener. This case appends its own line and returns because the common append
      // at the end sets no jump.
      lines[opener].jump = here;
      open_.pop_back();
      lines.push_back({std::move(statement), line_number, std::string(text), opener});
      return;
    }
    case StatementKind::exit_loop:
    case StatementKind::loop_again: {
      // Searches from the innermost block outwards and passes over IF and DO CASE, so an EXIT
      // inside an IF inside a FOR belongs to the FOR. The jump stored is the loop's opener,
      // because its closer has no index yet; run_program reads the closer from the opener later.
      const auto loop = std::find_if(open_.rbegin(), open_.rend(), [&](const OpenBlock& block) {
        return is_loop(lines[block.index].statement.kind);
      });
      if (loop == open_.rend()) {
        throw ScriptFailure(std::string(keyword_of(kind)) + " outside a loop");
      }
      lines.push_back({std::move(statement), line_number, std::string(text), loop->index});
      return;
    }
    default:
      break;
  }
  lines.push_back({std::move(statement), line_number, std::string(text)});
}

// ---- The interpreter

Interpreter::Interpreter(HostFunctions& host_functions, std::ostream& out)
    : host_functions_(host_functions),
      out_(out),
      warnings_out_(&std::cerr),
      clock_(local_clock_reading) {
  // The main code's frame stays at the bottom of the stack, so frames_.back() and frames_.front()
  // can be used without a test for empty. Its statics are kept under the empty name, which sets
  // them apart from the statics of routines, filed under the routine's name.
  frames_.emplace_back();
  frames_.front().statics = &statics_[""];
}

// Names are stored in lower case and looked up the same way, so .Run and .run are one command.
// Adding a name again replaces the earlier handler.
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

// A name is looked for among the running routine's LOCALs and STATICs, then the PRIVATEs
// of it and of the routines that called it (the nearest first), then the PUBLICs.
const Value* Interpreter::lookup(const std::string& upper_name) const {
  // Locals and statics are taken from the running frame only, while the search for privates walks
  // the whole stack starting at that frame. A routine therefore sees its caller's PRIVATE x but
  // not its caller's LOCAL x. The name must already be in upper case.
  const Frame& frame = frames_.back();
  if (const auto it = frame.locals.find(upper_name); it != frame.locals.end()) return &it->second;
  if (const auto it = frame.statics->find(upper_name); it != frame.statics->end()) {
    return &it->second;
  }
  for (auto caller = frames_.rbegin(); caller != frames_.rend(); ++caller) {
    if (const auto it = caller->privates.find(upper_name); it != caller->privates.end()) {
      return &it->second;
    }
  }
  const auto it = publics_.find(upper_name);
  return it == publics_.end() ? nullptr : &it->second;
}

// Reuses the const search so that reading and writing follow the same order. Casting the const
// away is allowed because this overload runs on an object that is not const.
Value* Interpreter::lookup(const std::string& upper_name) {
  return const_cast<Value*>(std::as_const(*this).lookup(upper_name));
}

// An assignment to a name never declared makes it a PRIVATE of the running routine.
Value& Interpreter::variable_to_assign(const std::string& upper_name) {
  // An existing variable is written wherever it was found, which may be a caller's PRIVATE or a
  // PUBLIC. Only when none is in sight does the running frame get a new PRIVATE, which disappears
  // with that frame when the routine returns.
  if (Value* found = lookup(upper_name)) return *found;
  return frames_.back().privates[upper_name];
}

Value& Interpreter::variable_for_reference(const std::string& upper_name) {
  // @name for a variable never assigned creates it holding NIL.
  return variable_to_assign(upper_name);
}

const Value* Interpreter::find_variable(std::string_view name) const {
  return lookup(to_upper_ascii(name));
}

void Interpreter::set_variable(std::string_view name, Value value) {
  // Goes to the bottom frame whatever is running, so the variable outlives the current routine.
  // Scripts see it through the search of privates, unless a LOCAL, a STATIC or a nearer PRIVATE of
  // the same name hides it.
  frames_.front().privates[to_upper_ascii(name)] = std::move(value);
}

// Gathers the names that lookup could find from the running routine, so a suggestion made from
// them can be used where the error stands. One name may occur in several frames or scopes; sorting
// brings the copies together so that unique can drop them.
std::vector<std::string> Interpreter::variable_names() const {
  std::vector<std::string> names;
  const Frame& frame = frames_.back();
  for (const auto& [name, value] : frame.locals) names.push_back(name);
  for (const auto& [name, value] : *frame.statics) names.push_back(name);
  for (const Frame& caller : frames_) {
    for (const auto& [name, value] : caller.privates) names.push_back(name);
  }
  for (const auto& [name, value] : publics_) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void Interpreter::discard_block() {
  builder_.clear();
  joiner_.clear();
}

std::optional<ScriptError> Interpreter::unfinished_block() {
  // Called when no more lines will come. An open block is reported ahead of an unclosed comment,
  // and that ahead of a dangling semicolon; only the first that applies is returned. The collected
  // text is then dropped in every case, so the next line starts clean.
  std::optional<ScriptError> error;
  if (builder_.open()) {
    error = builder_.unfinished();
  } else if (joiner_.comment_line() > 0) {
    error = ScriptError{error_file_, joiner_.comment_line(),
                        "comment never closed (a /* needs its */)", 0};
  } else if (joiner_.pending()) {
    error = ScriptError{error_file_, joiner_.first_line(),
                        "the last line ends in ; but no line follows it", 0};
  }
  discard_block();
  return error;
}

void Interpreter::warn(const std::string& message, int column) {
  if (warnings_out_ == nullptr) return;
  // Warnings and output may go to different streams. Flushing the output first keeps a warning
  // after what was printed before it when both reach one terminal.
  out_.flush();
  *warnings_out_ << ScriptError{error_file_, error_line_, "warning: " + message,
                                column > 0 ? column : std::max(error_column_, 1)}
                        .to_string()
                 << std::endl;
}

std::optional<ScriptError> Interpreter::run_line(std::string_view line, std::string_view file,
                                                 int line_number) {
  // Once QUIT has been seen, further lines are accepted and ignored without an error.
  if (quit_) return std::nullopt;
  error_file_ = std::string(file);
  // A false answer means that the statement is not complete yet, for instance because the line
  // ends in a semicolon or a comment is still open. The line is then held by the joiner, and the
  // statement is later reported under the number of its first line.
  if (!joiner_.add(line, line_number)) return std::nullopt;
  const std::string statement = joiner_.statement();
  // error_file_ itself is passed on as the file name, by reference. Code that changes error_file_
  // during the statement must therefore restore it before run_statement builds its error, or the
  // error would name the wrong file.
  return run_statement(statement, error_file_, joiner_.first_line());
}

// Runs or collects one complete statement and turns whatever goes wrong into a returned error, so
// nothing derived from std::exception leaves it. The location is set first, with column 0 standing
// for unknown; a failure while parsing that gives no column is then reported at column 1.
std::optional<ScriptError> Interpreter::run_statement(const std::string& line,
                                                      const std::string& file_name,
                                                      int line_number) {
  error_file_ = file_name;
  error_line_ = line_number;
  error_column_ = 0;
  std::optional<ScriptError> error;
  try {
    Statement statement = parse_line(line);
    error_column_ = statement.column;
    // A line belongs to a block when one is already open or when it opens one itself. Both cases
    // are collected; the rest is run at once.
    const bool blocked = builder_.open() || opens_block(statement.kind);
    if (statement.kind == StatementKind::function) {
      throw ScriptFailure(std::string(statement.procedure ? "PROCEDURE" : "FUNCTION") +
                          " comes in a script file, after its main code");
    }
    if (statement.kind == StatementKind::return_from && !blocked && stream_depth_ == 0) {
      throw ScriptFailure("RETURN outside a function (QUIT ends the run)");
    }
    // Inside a block, variables are not required to exist yet, because an earlier line of the same
    // block may assign them when it runs. Functions and argument counts are checked either way, so
    // a misspelled call is refused before the block starts.
    check_line(statement, !blocked);
    if (echo_statements_ && statement.kind != StatementKind::empty) {
      out_ << "fpdrv> " << trimmed(line) << '\n';
    }
    if (blocked) {
      // Set on the opener only, while the builder is still empty. The lines that follow add to the
      // same program and share its file name.
      if (!builder_.open()) builder_.program().file = file_name;
      builder_.add(std::move(statement), line, line_number);
      if (!builder_.open()) {
        // The program is taken out of the builder before it runs, so an error or a QUIT halfway
        // leaves no half-open block behind. A result from run_program means that a RETURN was
        // reached, as opposed to running off the end.
        const Program program = builder_.take();
        if (run_program(program)) script_returned_ = true;
      }
    } else if (is_block_part(statement.kind)) {
      const bool in_loop =
          statement.kind == StatementKind::exit_loop || statement.kind == StatementKind::loop_again;
      throw ScriptFailure(in_loop ? std::string(keyword_of(statement.kind)) + " outside a loop"
                                  : without_opener(statement.kind));
    } else if (statement.kind == StatementKind::return_from) {
      // The value has nowhere to go at script level, but it is still evaluated, because a call in
      // it may have effects or fail.
      if (!statement.expressions.empty()) evaluate(statement.expressions.front());
      script_returned_ = true;
    } else {
      execute(statement);
    }
  } catch (const QuitSignal&) {
    // QuitSignal is not derived from std::exception, so the handlers for script failures further
    // in do not stop it on its way here. An open block and a half-joined line are dropped with it.
    quit_ = true;
    discard_block();
  } catch (const LocatedScriptError& located) {
    // This error carries the file and line of the routine where it arose, so it is passed on
    // unchanged instead of being given the calling line.
    error = located.error();
  } catch (const ScriptFailure& failure) {
    // error_line_ is used rather than line_number because run_program moves it as it goes: an
    // error in the third line of a block is reported there, not at the closer that started the
    // run.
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
  // Output is flushed before the notes, so a note about a call follows what the statement printed.
  // This also runs after an error, and so explains calls made before it.
  flush_notes();
  return error;
}

namespace {

// A script line longer than this is an error rather than a read without end (a device
// such as /dev/zero has no line ends at all).
constexpr std::size_t kMaxLineBytes = 1024 * 1024;

// end means that nothing was read. A last line without a line end still counts as a line, and the
// call after it returns end.
enum class LineRead : std::uint8_t { line, end, too_long };

LineRead read_line(std::istream& in, std::string& line) {
  line.clear();
  // The second argument keeps the sentry from skipping leading blanks, which would swallow empty
  // lines and upset the line numbers. After that the bytes are taken straight from the buffer.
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
    // Tested after the line end, so a line of exactly kMaxLineBytes followed by a newline is still
    // accepted. The rest of a longer line stays unread, and the caller stops reading there.
    if (line.size() == kMaxLineBytes) return LineRead::too_long;
    line.push_back(static_cast<char>(c));
  }
}

// A statement that starts a routine: FUNCTION, PROCEDURE, STATIC FUNCTION, ... (func := 1
// and Func(1) do not). A line that does not parse starts one when its first words say
// so, and the routine's reading reports it.
bool starts_routine(std::string_view text) {
  try {
    // The parser decides when it can, which keeps func := 1 from looking like a routine. The words
    // are split by hand only when parsing fails, for example on a broken parameter list. Such a
    // line then still ends the main code and has its error reported while the routines are read.
    return parse_line(text).kind == StatementKind::function;
  } catch (const ScriptFailure&) {
  }
  std::vector<std::string> words;
  std::size_t i = 0;
  while (words.size() < 2) {
    i = text.find_first_not_of(" \t", i);
    if (i == std::string_view::npos) break;
    // A parenthesis ends a word as a blank does, so a keyword written directly against one is
    // still recognised. Two words are enough, since the longest start looked for is STATIC
    // followed by FUNCTION or PROCEDURE.
    const std::size_t end = std::min(text.find_first_of(" \t(", i), text.size());
    words.push_back(to_upper_ascii(text.substr(i, end - i)));
    i = end;
  }
  const auto routine = [](const std::string& word) {
    return spells_keyword(word, "FUNCTION") || spells_keyword(word, "PROCEDURE");
  };
  return !words.empty() &&
         (routine(words[0]) ||
          (words.size() == 2 && spells_keyword(words[0], "STATIC") && routine(words[1])));
}

}  // namespace

// Reads the whole file before running any of it, so that the main code can call routines written
// below it. A mistake in a routine is then reported before the first statement runs. A reading
// error such as an unclosed comment is held back, and the main statements read before it run
// first.
std::optional<ScriptError> Interpreter::run_stream(std::istream& in, std::string_view file) {
  if (quit_) return std::nullopt;  // a script after QUIT runs none of its lines
  const std::string file_name(file);
  // The statements of the file, each with the line it starts on.
  std::vector<std::string> texts;
  std::vector<int> lines;
  std::optional<ScriptError> read_error;
  LineJoiner joiner;
  std::string line;
  int line_number = 0;
  // A statement may span several lines, so texts and lines advance together, one entry per
  // finished statement, and lines[i] is the number where texts[i] begins.
  for (LineRead read; (read = read_line(in, line)) != LineRead::end;) {
    ++line_number;
    if (read == LineRead::too_long) {
      read_error = ScriptError{
          file_name, line_number,
          "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes (is this a script?)",
          1};
      break;
    }
    // The mark can only stand at the very start of the file. It and the carriage return of a CR LF
    // line end are removed before joining, because a semicolon has to be the last thing on a line
    // to continue it.
    if (line_number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // UTF-8 BOM
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (joiner.add(line, line_number)) {
      texts.push_back(joiner.statement());
      lines.push_back(joiner.first_line());
    }
  }
  if (!read_error && joiner.comment_line() > 0) {
    read_error = ScriptError{file_name, joiner.comment_line(),
                             "comment never closed (a /* needs its */)", 0};
  } else if (!read_error && joiner.pending()) {
    read_error = ScriptError{file_name, joiner.first_line(),
                             "the last line ends in ; but no line follows it", 0};
  }
  // The routines after the main code are known before it runs.
  const std::size_t main_end = static_cast<std::size_t>(
      std::find_if(texts.begin(), texts.end(), starts_routine) - texts.begin());
  // Routines are installed before stream_depth_ is raised and before any state is saved, so
  // returning early here has nothing to undo.
  if (main_end < texts.size()) {
    if (auto error = define_functions(texts, lines, main_end, file_name)) return error;
  }

  // While this is above zero, a RETURN outside a block is accepted as the end of the script. It is
  // a count rather than a flag because a script may run another.
  ++stream_depth_;
  // A script run by .run leaves the location of the line that ran it as it was.
  struct Leave {
    Interpreter& interpreter;
    std::string file;
    int line;
    int column;
    ~Leave() {
      --interpreter.stream_depth_;
      // Cleared on the way out, so a RETURN ends only the script it stands in; the script that ran
      // this one goes on with its next statement.
      interpreter.script_returned_ = false;
      interpreter.error_file_ = file;
      interpreter.error_line_ = line;
      interpreter.error_column_ = column;
    }
  } leave{*this, error_file_, error_line_, error_column_};
  // A script starts with an empty builder of its own, so its blocks cannot attach to one left open
  // outside. The outer builder comes back on every way out, exceptions included, through Restore,
  // which is destroyed before Leave.
  const ProgramBuilder outer = std::exchange(builder_, ProgramBuilder{});
  struct Restore {
    ProgramBuilder& builder;
    const ProgramBuilder& saved;
    ~Restore() { builder = saved; }
  } restore{builder_, outer};
  // Stops at the first error, QUIT or RETURN. Statements from main_end on belong to routines and
  // are not run here; they have already been handed to define_functions.
  for (std::size_t i = 0; i < main_end; ++i) {
    if (auto error = run_statement(texts[i], file_name, lines[i])) {
      builder_.clear();
      return error;
    }
    if (quit_ || script_returned_) {
      builder_.clear();
      return std::nullopt;
    }
  }
  if (read_error) {
    builder_.clear();
    return read_error;
  }
  if (builder_.open()) {
    ScriptError error = builder_.unfinished();
    builder_.clear();
    return error;
  }
  return std::nullopt;
}

// Reads the routines from texts[from] to the end: each runs from its FUNCTION or
// PROCEDURE line to the next one; then checks their calls, once all are known.
std::optional<ScriptError> Interpreter::define_functions(const std::vector<std::string>& texts,
                                                         const std::vector<int>& lines,
                                                         std::size_t from,
                                                         const std::string& file) {
  // New routines are gathered here first, so a file that fails while its routines are read leaves
  // the functions already known as they were. The map keeps its elements in place, which lets
  // current point into it while more are added.
  std::map<std::string, UserFunction> defined;
  UserFunction* current = nullptr;
  ProgramBuilder builder;
  const auto close = [&]() -> std::optional<ScriptError> {
    // Finishes the routine read so far, if there is one. It is called on meeting the next routine
    // and once more after the last line, so a block left open in one routine is reported there and
    // does not swallow the routine after it.
    if (current == nullptr) return std::nullopt;
    if (builder.open()) {
      ScriptError error = builder.unfinished();
      error.file = file;
      return error;
    }
    current->body = builder.take();
    current->body.file = file;
    return std::nullopt;
  };
  for (std::size_t i = from; i < texts.size(); ++i) {
    int column = 1;
    try {
      Statement statement = parse_line(texts[i]);
      column = statement.column;
      if (statement.kind == StatementKind::function) {
        if (auto error = close()) return error;
        if (defined.count(statement.name) != 0) {
          throw ScriptFailure((statement.procedure ? "PROCEDURE " : "FUNCTION ") + statement.name +
                              " is defined twice in this file");
        }
        // run_program walks the lines stored in the function itself. Replacing them while the
        // routine is active, as could happen when it runs a script that defines it again, would
        // pull those lines from under it, so the redefinition is refused.
        if (const auto it = functions_.find(statement.name);
            it != functions_.end() && it->second.running > 0) {
          throw ScriptFailure(statement.name + " cannot be defined again while it runs");
        }
        // Calls are matched to user routines before built-ins, so a routine with a built-in's name
        // would take over calls to it. Refusing the name here prevents that.
        if (find_builtin(statement.name) != nullptr || statement.name == "IIF") {
          throw ScriptFailure(statement.name + " is a built-in function; name it otherwise");
        }
        UserFunction& function = defined[statement.name];
        function.name = statement.name;
        function.procedure = statement.procedure;
        for (const Declarator& parameter : statement.declared) {
          function.parameters.push_back(parameter.name);
        }
        function.file = file;
        function.line = lines[i];
        current = &function;
        continue;
      }
      if (current == nullptr) continue;  // not reached: texts[from] starts a routine
      builder.add(std::move(statement), texts[i], lines[i]);
    } catch (const ScriptFailure& failure) {
      return ScriptError{file, lines[i], failure.what(),
                         failure.column() > 0 ? failure.column() : column};
    }
  }
  // The last routine has no routine line after it to close it, so that is done here, before
  // anything is installed.
  if (auto error = close()) return error;
  // Known now, so each can call any other; a redefinition replaces the earlier one.
  for (auto& [name, function] : defined) functions_[name] = std::move(function);
  // A second pass is needed because a routine may call one that comes after it. Resolution writes
  // into the stored lines, so it must work on the installed copies in functions_ and not on the
  // moved-from ones in defined. An existing entry is assigned over in place, so calls already
  // resolved to it reach the new body.
  for (const auto& [name, unused] : defined) {
    UserFunction& function = functions_[name];
    for (ProgramLine& line : function.body.lines) {
      try {
        check_line(line.statement, false);
      } catch (const ScriptFailure& failure) {
        return ScriptError{file, line.line, failure.what(),
                           failure.column() > 0 ? failure.column() : line.statement.column};
      }
    }
  }
  return std::nullopt;
}

// Before anything of a line runs: every function exists (and is looked up here, once)
// and a built-in has a fitting number of arguments; on a line that runs at once, every
// variable it reads exists (or is created by an @name before it).
void Interpreter::check_line(Statement& statement, bool variables_known) {
  // Works through the parts in the order they will be evaluated: the value, then the target's
  // indexes, then the declarations. Names created by a reference on the way are collected in
  // created, so f(@n) + n passes although n does not exist yet.
  if (statement.kind == StatementKind::dot_command && !has_dot_command(statement.name)) {
    throw ScriptFailure(unknown_dot_command(statement.name));
  }
  std::vector<std::string> created;
  for (Expr& expr : statement.expressions) check_expr(expr, variables_known, created);
  // A plain variable has no operands and is accepted even when new. For a[i] := 1 the operands are
  // a and i, so the array must exist as well as its index.
  for (Expr& expr : statement.target) {
    // The target's indexes are read; the variable itself may be new.
    for (Expr& operand : expr.operands) check_expr(operand, variables_known, created);
  }
  for (Declarator& declared : statement.declared) {
    for (Expr& expr : declared.init) check_expr(expr, variables_known, created);
    for (Expr& expr : declared.dimensions) check_expr(expr, variables_known, created);
    // Added after its own initial value has been checked, so LOCAL a := 1, b := a passes, while
    // LOCAL a := a is refused when there is no a yet.
    created.push_back(declared.name);
  }
}

// Either suggests one close name or, when none is close, lists the commands known. With no
// commands registered the message is left bare.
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

// Settles once what a call reaches and writes it into the expression, so a call in a loop is not
// searched for again. User routines come first, then built-ins, then host functions. The argument
// count is checked for built-ins only; a routine pads or drops arguments, and a host function
// judges its own.
void Interpreter::resolve_call(Expr& expr) {
  if (const auto it = functions_.find(expr.name); it != functions_.end()) {
    expr.target = CallTarget::user;
    expr.function = &it->second;
    return;
  }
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
    expr.target = CallTarget::builtin;
    expr.builtin = builtin;
    return;
  }
  std::string_view name = expr.name;
  const void* host = host_functions_.find(name);
  // The full name is tried first, and the 10-character one only if that fails. The name that
  // matched is stored as host_name, because the host must later be called by the name it was found
  // under: CFGETVERSION is called as CFGETVERSI.
  if (host == nullptr && name.size() > kSignificantNameLength) {
    name = name.substr(0, kSignificantNameLength);
    host = host_functions_.find(name);
  }
  if (host != nullptr) {
    expr.target = CallTarget::host;
    expr.host = host;
    expr.host_name = std::string(name);
    return;
  }
  // The suggestion draws on host functions, built-ins and the script's own routines together, so a
  // slip in any of the three kinds of name can be matched.
  std::string message = "unknown function " + expr.name;
  std::vector<std::string> names = host_functions_.names();
  for (const std::string& builtin : builtin_names()) names.push_back(builtin);
  for (const auto& [function_name, function] : functions_) names.push_back(function_name);
  if (const std::string near = nearest_name(expr.name, names); !near.empty()) {
    message += " (did you mean " + near + "?)";
  } else {
    message += " (fpdrv help lists the functions)";
  }
  throw ScriptFailure(message, expr.column);
}

void Interpreter::check_expr(Expr& expr, bool variables_known, std::vector<std::string>& created) {
  // A reference can't fail the check, since using it creates the variable. Its name is noted for
  // whatever is checked after it on the same line.
  if (expr.kind == ExprKind::reference) {
    created.push_back(expr.name);
    return;
  }
  if (expr.kind == ExprKind::variable) {
    if (variables_known && lookup(expr.name) == nullptr &&
        std::find(created.begin(), created.end(), expr.name) == created.end()) {
      std::string message = "variable " + expr.name + " does not exist";
      if (const std::string near = nearest_name(expr.name, variable_names()); !near.empty()) {
        message += " (did you mean " + near + "?)";
      } else {
        message += " (assign it first: " + to_lower_ascii(expr.name) + " := 0)";
      }
      throw ScriptFailure(message, expr.column);
    }
    return;
  }
  if (expr.kind == ExprKind::call) resolve_call(expr);
  // Operands are checked whether or not they will be evaluated. Both results of an IIF and the
  // right side of an .AND. must therefore name known functions, and existing variables on a line
  // that runs at once.
  for (Expr& operand : expr.operands) check_expr(operand, variables_known, created);
}

// The test is optional: with no callback set nothing can interrupt. It is polled at each loop
// turn, and the interruption then travels as an ordinary script failure, so frames and locations
// are restored on the way out.
void Interpreter::stop_if_interrupted() const {
  if (interrupted_ && interrupted_()) throw ScriptFailure("interrupted");
}

void Interpreter::count_turn(std::uint64_t& turns) {
  stop_if_interrupted();
  // Counts before comparing, so exactly kMaxLoopTurns turns are allowed and the one after them
  // stops the program. The counter belongs to one run of a program, so a routine called from a
  // loop starts with a count of its own.
  if (++turns > kMaxLoopTurns) {
    throw ScriptFailure("loop stopped after " + std::to_string(kMaxLoopTurns) +
                        " turns (does its condition ever end it?)");
  }
}

bool Interpreter::condition(const Statement& statement) {
  // The statement must carry a condition; run_program tests for an empty list before asking about
  // a branch. Numbers and texts are not taken as true or false, so IF n is an error even when n is
  // 1.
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

// A FOR's TO and STEP are evaluated again at every turn, as the host runtime does.
Value Interpreter::for_value(const Statement& loop, std::size_t which) {
  // The index has a double use: 0, 1 and 2 pick the start, the limit and the step from the
  // statement, and name the one at fault in the message. Only the step may be missing, and it then
  // counts as 1.
  if (which >= loop.expressions.size()) return Value::of_number(1);  // no STEP
  Value value = evaluate(loop.expressions[which]);
  if (!value.is_number()) {
    static constexpr const char* kRoles[] = {"start", "TO", "STEP"};
    throw ScriptFailure(std::string("FOR: its ") + kRoles[which] + " value must be a number, not " +
                            type_name(value.type),
                        loop.expressions[which].column);
  }
  return value;
}

bool Interpreter::for_continues(const Statement& loop, double counter, double step) {
  // The margin of 1e-9 absorbs rounding in fractional steps. In FOR x := 0 TO 0.3 STEP 0.1 the
  // fourth value is 0.30000000000000004, which a plain comparison would refuse; with the margin
  // the loop makes its four turns. A negative step turns the comparison round.
  const double end = for_value(loop, 1).number;
  return step >= 0 ? counter <= end + 1e-9 : counter >= end - 1e-9;
}

// Runs a program from its first line; each block line's jumps were set as it was built.
std::optional<Value> Interpreter::run_program(const Program& program) {
  const auto& lines = program.lines;
  const std::size_t count = lines.size();
  // One count for all the loops of the program, so nested loops cannot multiply it.
  std::uint64_t turns = 0;
  // The counter is looked up again at each NEXT, since the body may have assigned something else
  // to it. A text or NIL found there is an error rather than being counted from.
  const auto counter_of = [this](const Statement& loop) -> Value& {
    Value& counter = variable_to_assign(loop.name);
    if (!counter.is_number()) {
      throw ScriptFailure("NEXT: the FOR variable " + loop.name + " no longer holds a number");
    }
    return counter;
  };
  std::size_t pc = 0;
  while (pc < count) {
    const ProgramLine& here = lines[pc];
    const Statement& statement = here.statement;
    // Moved for each line before it runs, so failures and warnings raised anywhere below are
    // placed on it without being given a location.
    error_line_ = here.line;
    error_column_ = statement.column;
    switch (statement.kind) {
      case StatementKind::if_block:
      case StatementKind::do_case: {
        // Try each branch's condition in turn; ELSE, OTHERWISE or the end stops the search.
        std::size_t branch = statement.kind == StatementKind::do_case ? here.jump : pc;
        // Follows the chain of failed conditions built earlier. With IF false and an ELSE at index
        // 2, branch becomes 2, the ELSE has no condition, and pc goes to 3. Without an ELSE the
        // chain ends at the closer and pc lands after it. The error location moves along, so a bad
        // ELSEIF or CASE is reported on its own line.
        for (;;) {
          const Statement& at = lines[branch].statement;
          error_line_ = lines[branch].line;
          error_column_ = at.column;
          if (at.expressions.empty() || condition(at)) break;
          branch = lines[branch].jump;
        }
        pc = branch + 1;
        break;
      }
      case StatementKind::else_if:
      case StatementKind::else_branch:
      case StatementKind::case_branch:
      case StatementKind::otherwise:
        // Reached only by running off the bottom of the preceding branch, since a branch that is
        // chosen is entered at the line after it. The jump therefore passes over the remaining
        // branches without testing them.
        pc = here.end + 1;  // the branch before it ran
        break;
      case StatementKind::do_while:
        if (condition(statement)) {
          count_turn(turns);
          ++pc;
        } else {
          pc = here.jump + 1;
        }
        break;
      case StatementKind::end_do:
        // Goes back to the DO WHILE line itself, which tests its condition again and counts the
        // turn; nothing is tested here.
        pc = here.jump;
        break;
      case StatementKind::for_loop: {
        const Value start = for_value(statement, 0);
        const Value step = for_value(statement, 2);
        // A missing STEP gives 1, so a zero means that the third expression was written and its
        // column can be used. The test is made before the counter is touched.
        if (step.number == 0) {
          throw ScriptFailure("FOR: STEP 0 would never end", statement.expressions[2].column);
        }
        Value& counter = variable_to_assign(statement.name);
        counter = start;  // with its own decimals; each step adds the step's
        // The limit is evaluated after the counter has been set, so a TO that mentions the loop
        // variable sees its starting value. When the loop is not entered at all, the counter still
        // keeps that value.
        if (for_continues(statement, start.number, step.number)) {
          count_turn(turns);
          ++pc;
        } else {
          pc = here.jump + 1;
        }
        break;
      }
      case StatementKind::next: {
        const Statement& loop = lines[here.jump].statement;
        // The step is evaluated before the counter is looked up, because a call in it may change
        // variables, the counter among them.
        const Value step = for_value(loop, 2);
        Value& counter = counter_of(loop);
        counter = checked_number(counter.number + step.number,
                                 std::max(counter.decimals, step.decimals), statement.column);
        // The counter has already moved when the test fails, so after FOR i := 1 TO 3 it holds 4.
        // A further turn resumes at the line after the FOR, which keeps the start value from being
        // assigned again.
        if (for_continues(loop, counter.number, step.number)) {
          count_turn(turns);
          pc = here.jump + 1;
        } else {
          ++pc;
        }
        break;
      }
      case StatementKind::exit_loop:
        // Two steps: this line's jump gives the loop's opener, and the opener's jump gives its
        // closer. Execution goes on after that.
        pc = lines[here.jump].jump + 1;
        break;
      case StatementKind::loop_again: {
        const ProgramLine& loop = lines[here.jump];
        // A DO WHILE continues at its opener, where the condition is tested. A FOR continues at
        // its NEXT instead, because going to the opener would set the counter back to its start.
        pc = loop.statement.kind == StatementKind::do_while ? here.jump : loop.jump;
        break;
      }
      case StatementKind::end_if:
      case StatementKind::end_case:
        ++pc;
        break;
      case StatementKind::return_from:
        if (statement.expressions.empty()) return Value::nil();
        return evaluate(statement.expressions.front());
      default:
        // The remaining statements have no effect on the order of lines. Notes are written after
        // each of them, so in a long block they appear next to the call they explain and not at
        // the end.
        execute(statement);
        flush_notes();
        ++pc;
        break;
    }
  }
  return std::nullopt;
}

void Interpreter::flush_notes() {
  // The notes are cleared even when there is no stream for them, so none can show up later against
  // another statement.
  if (notes_out_ != nullptr) {
    for (const std::string& note : notes_) *notes_out_ << "note: " << note << '\n';
    notes_out_->flush();
  }
  notes_.clear();
}

void Interpreter::execute(const Statement& statement) {
  switch (statement.kind) {
    case StatementKind::print:
    case StatementKind::print_on: {
      // Everything is evaluated, left to right, before anything is printed.
      std::vector<std::string> shown;
      // A failure in any of the values leaves nothing of this statement printed. What a routine
      // called from here prints itself comes out before this line.
      for (const Expr& expr : statement.expressions) shown.push_back(format_value(evaluate(expr)));
      // ? ends a line ?? left open before its own.
      if (statement.kind == StatementKind::print && open_line_) out_ << '\n';
      for (std::size_t i = 0; i < shown.size(); ++i) out_ << (i == 0 ? "" : " ") << shown[i];
      open_line_ = statement.kind == StatementKind::print_on;
      if (!open_line_) out_ << '\n';
      return;
    }
    case StatementKind::assign:
      assign(statement);
      return;
    case StatementKind::declare:
      declare(statement);
      return;
    case StatementKind::quit:
      // Thrown rather than set as a flag, so it leaves nested routines, blocks and expressions at
      // once, with their cleanup running on the way.
      throw QuitSignal{};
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

namespace {

// An array of NILs of the sizes given (LOCAL a[3, 2]), the first size outermost.
Value dimensioned(const std::vector<Value>& sizes) {
  std::vector<std::size_t> counts;
  for (const Value& size : sizes) {
    // The range is checked while the size is still a floating-point number, because converting a
    // negative or huge one to an unsigned count would not give a usable value. A fraction is cut
    // off: 2.7 makes 2 elements, and 0 an empty array.
    if (!size.is_number() || size.number < 0 || size.number > kMaxArrayLength) {
      throw ScriptFailure("an array's size must be a number from 0 to " +
                          std::to_string(kMaxArrayLength) + ", not " + format_value(size));
    }
    counts.push_back(static_cast<std::size_t>(size.number));
  }
  return nested_array(counts);
}

}  // namespace

// Handles the names from left to right and stores each before the next is evaluated, so LOCAL a :=
// 1, b := a + 1 gives b the value 2. The frame reference is held while initial values run, which
// may call routines, so frames_ must keep its elements in place as it grows.
void Interpreter::declare(const Statement& statement) {
  Frame& frame = frames_.back();
  for (const Declarator& declared : statement.declared) {
    error_column_ = declared.column;
    // Skips the initial value's evaluation as well, so a call in it has its effects once and not
    // at each entry to the routine.
    if (statement.scope == Scope::stat && frame.statics->count(declared.name) != 0) {
      continue;  // a STATIC starts with its value once
    }
    // A PUBLIC without a value starts as .F.; the other scopes start as NIL. A written value or a
    // list of sizes then replaces this.
    Value value = statement.scope == Scope::pub ? Value::of_logical(false) : Value::nil();
    if (!declared.init.empty()) {
      value = evaluate(declared.init.front());
    } else if (!declared.dimensions.empty()) {
      std::vector<Value> sizes;
      for (const Expr& size : declared.dimensions) sizes.push_back(evaluate(size));
      value = dimensioned(sizes);
    }
    switch (statement.scope) {
      case Scope::local:
        frame.locals[declared.name] = std::move(value);
        break;
      case Scope::priv:
        frame.privates[declared.name] = std::move(value);
        break;
      case Scope::pub: {
        // A PUBLIC, or a PRIVATE in sight, of that name is kept, as the runtime does: the
        // declaration gives it only a value written in it.
        Value* existing = nullptr;
        for (auto caller = frames_.rbegin(); caller != frames_.rend() && !existing; ++caller) {
          if (const auto it = caller->privates.find(declared.name); it != caller->privates.end()) {
            existing = &it->second;
          }
        }
        if (const auto it = publics_.find(declared.name); !existing && it != publics_.end()) {
          existing = &it->second;
        }
        if (existing == nullptr) {
          publics_[declared.name] = std::move(value);
        } else if (!declared.init.empty() || !declared.dimensions.empty()) {
          *existing = std::move(value);
        }
        break;
      }
      case Scope::stat:
        (*frame.statics)[declared.name] = std::move(value);
        break;
    }
  }
}

void Interpreter::assign(const Statement& statement) {
  // Indexed by the assignment operator, so its order must match AssignOp. The first slot belongs
  // to plain assignment and is a filler, as that case does no arithmetic.
  static constexpr ExprKind kOperations[] = {ExprKind::literal, ExprKind::add, ExprKind::subtract,
                                             ExprKind::multiply, ExprKind::divide};
  const Expr& target = statement.target.front();
  // The value first: a call in it may change the array the target is in.
  Value value = evaluate(statement.expressions.front());
  // For n += 2 the current n is the left operand and 2 the right one, which matters for -= and /=.
  // The variable is read after the value was evaluated, so a change made by a call in the value is
  // seen. Unlike plain assignment, this needs the variable to exist.
  if (statement.op != AssignOp::assign) {
    const Value current = target.kind == ExprKind::variable
                              ? [&] {
                                  const Value* found = lookup(target.name);
                                  if (found == nullptr) {
                                    throw ScriptFailure(
                                        "variable " + target.name + " does not exist", target.column);
                                  }
                                  return *found;
                                }()
                              : index(target);
    value = arithmetic(kOperations[static_cast<std::size_t>(statement.op)], current, value,
                       statement.expressions.front().column);
  }
  if (target.kind == ExprKind::variable) {
    variable_to_assign(target.name) = std::move(value);
  } else {
    const auto [array, at] = locate(target);
    (*array)[at] = std::move(value);
  }
}

// Expects an expression that check_line has been through; a call left unresolved fails in call.
// Values are returned by copy, but the copy of an array shares its elements with the original.
Value Interpreter::evaluate(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::literal:
      return expr.literal;
    case ExprKind::variable: {
      // Looked up again although the line was checked, because lines inside blocks and routines
      // are checked without requiring their variables to exist.
      const Value* found = lookup(expr.name);
      if (found == nullptr) {
        throw ScriptFailure("variable " + expr.name + " does not exist", expr.column);
      }
      return *found;
    }
    case ExprKind::reference:
      // Outside a host call (a built-in's argument) a reference reads the variable.
      return variable_for_reference(expr.name);
    case ExprKind::call:
      return call(expr);
    case ExprKind::array: {
      std::vector<Value> elements;
      elements.reserve(expr.operands.size());
      for (const Expr& operand : expr.operands) elements.push_back(evaluate(operand));
      return Value::of_array(std::move(elements));
    }
    case ExprKind::index:
      return index(expr);
    case ExprKind::conditional: {
      // Only the chosen result is evaluated, so IIF(n = 0, 0, 10 / n) does not divide when n is 0.
      // Operand 1 is taken for .T. and operand 2 for .F..
      const Value chosen = evaluate(expr.operands[0]);
      if (!chosen.is_logical()) {
        throw ScriptFailure(
            std::string("IIF needs a logical condition, not ") + type_name(chosen.type),
            expr.operands[0].column);
      }
      return evaluate(expr.operands[chosen.logical ? 1 : 2]);
    }
    case ExprKind::negate: {
      const Value operand = evaluate(expr.operands[0]);
      if (!operand.is_number()) {
        throw ScriptFailure(std::string("type mismatch: - ") + type_name(operand.type),
                            expr.column);
      }
      // As any computed number: 10 places at least, and room for a sign it gains.
      return checked_number(-operand.number, operand.decimals, expr.column);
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
      // One test serves both operators. For .AND. a left .F. differs from is_and and is the
      // answer; for .OR. a left .T. does. The right side is then not evaluated, and its type goes
      // unchecked. Otherwise the right side alone decides, so it can be returned as it is.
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
    case ExprKind::contains:
      return compare(expr);
    case ExprKind::add:
    case ExprKind::subtract:
    case ExprKind::multiply:
    case ExprKind::divide:
    case ExprKind::modulo:
    case ExprKind::power: {
      const Value left = evaluate(expr.operands[0]);
      const Value right = evaluate(expr.operands[1]);
      return arithmetic(expr.kind, left, right, expr.column);
    }
  }
  return {};
}

// The arithmetic of the host runtime: a sum keeps the larger count of decimals, a
// product the sum of both; a quotient and a power have SET DECIMALS (2). Texts join
// with + (and with -, which moves the left text's trailing blanks to the end); a date
// and a number of days add and subtract, two dates subtract to days. A division by zero
// (0 to a negative power too) gives 0 with a warning, as the runtime's default error
// handler answers it.
Value Interpreter::arithmetic(ExprKind kind, const Value& left, const Value& right, int column) {
  static constexpr const char* kSymbols[] = {"+", "-", "*", "/", "%", "**"};
  // The symbol is found by distance from add, so the arithmetic kinds must follow one another in
  // ExprKind in the order of this table. A kind inserted between them would shift the symbols.
  const char* op =
      kSymbols[static_cast<std::size_t>(kind) - static_cast<std::size_t>(ExprKind::add)];
  const bool joins = kind == ExprKind::add || kind == ExprKind::subtract;
  if (joins && left.is_text() && right.is_text()) {
    if (left.text.size() + right.text.size() > kMaxTextLength) {
      throw ScriptFailure("text longer than " + std::to_string(kMaxTextLength) + " characters",
                          column);
    }
    if (kind == ExprKind::add) return Value::of_text(left.text + right.text);
    // When the left text is all blanks the search returns npos, and adding 1 wraps to 0, so
    // nothing is kept in front. "ab  " - "c" keeps 2 characters and gives "abc" followed by the
    // two blanks: the length stays the sum of both.
    const std::size_t kept = left.text.find_last_not_of(' ') + 1;  // 0 when all blanks
    return Value::of_text(left.text.substr(0, kept) + right.text +
                          std::string(left.text.size() - kept, ' '));
  }
  // Fractions of a day are cut off towards zero, so adding 1.9 moves a date by one day. A number
  // may stand before a date only with +; taking a date from a number, or adding two dates, is a
  // type mismatch.
  if (joins && (left.is_date() || right.is_date())) {
    if (left.is_date() && right.is_number()) {
      const double days = kind == ExprKind::add ? right.number : -right.number;
      return Value::of_date(left.day() + static_cast<std::int64_t>(std::trunc(days)));
    }
    if (kind == ExprKind::add && left.is_number() && right.is_date()) {
      return Value::of_date(right.day() + static_cast<std::int64_t>(std::trunc(left.number)));
    }
    if (kind == ExprKind::subtract && left.is_date() && right.is_date()) {
      return Value::of_number(static_cast<double>(left.day() - right.day()));
    }
    throw ScriptFailure(type_mismatch(left, op, right), column);
  }
  if (!left.is_number() || !right.is_number()) {
    throw ScriptFailure(type_mismatch(left, op, right), column);
  }
  const int decimals = std::max(left.decimals, right.decimals);
  switch (kind) {
    case ExprKind::add:
      return checked_number(left.number + right.number, decimals, column);
    case ExprKind::subtract:
      return checked_number(left.number - right.number, decimals, column);
    case ExprKind::multiply:
      // 1.5 * 2.25 has 1 + 2 = 3 decimals and shows as 3.375 in full. Sums, differences and
      // remainders use the larger count instead, computed above.
      return checked_number(left.number * right.number, left.decimals + right.decimals, column);
    case ExprKind::power:
      // A negative number to a power that is not whole has no real value to hold (the
      // runtime shows a row of asterisks); 0 to a negative power is 1 / 0 to its size,
      // answered as any division by zero.
      if (left.number < 0 && right.number != std::trunc(right.number)) {
        throw ScriptFailure("no real result: " + format_value(left) + " ** " + format_value(right) +
                                " (a negative number to a power that " + "is not whole)",
                            column);
      }
      // The usual powers end here, including 0 ** 0, which std::pow gives as 1. Only zero to a
      // negative power falls out of the switch, and the test below then treats it as a division by
      // zero.
      if (left.number != 0 || right.number >= 0) {
        return checked_number(std::pow(left.number, right.number), kSetDecimals, column);
      }
      break;
    default:
      break;
  }
  // Division and remainder share this answer. It is a warning and not an error, so the script goes
  // on with 0 as the value.
  if (right.number == 0 || kind == ExprKind::power) {
    warn(std::string("division by zero: ") + format_value(left) + " " + op + " " +
             format_value(right) + " gives 0",
         column);
    return Value::of_number(0);
  }
  if (kind == ExprKind::divide) {
    return checked_number(left.number / right.number, kSetDecimals, column);
  }
  // fmod keeps the sign of the left operand: -7 % 3 gives -1, not 2.
  return checked_number(std::fmod(left.number, right.number), decimals, column);
}

// = compares a text with as much of the left one as the right one holds (SET EXACT OFF:
// "Mleko 1l" = "Mleko" is .T.), and so do <, <=, >, >= ("abc" > "ab" is .F.); == compares
// whole texts; != <> # are "not =". Texts order by their code page 852 bytes, numbers
// by value, dates by day, .F. before .T.. NIL equals only NIL; an array == only itself.
// $ is .T. when the left text is in the right one.
Value Interpreter::compare(const Expr& expr) {
  static constexpr const char* kSymbols[] = {"=", "==", "!=", "<", "<=", ">", ">=", "$"};
  // As in arithmetic, the symbol comes from the distance to the first kind, so the comparison
  // kinds must stay together in this order in ExprKind.
  const auto index =
      static_cast<std::size_t>(expr.kind) - static_cast<std::size_t>(ExprKind::equal);
  const char* op = kSymbols[index];
  const Value left = evaluate(expr.operands[0]);
  const Value right = evaluate(expr.operands[1]);
  if (expr.kind == ExprKind::contains) {
    if (!left.is_text() || !right.is_text()) {
      throw ScriptFailure(type_mismatch(left, op, right), expr.column);
    }
    return Value::of_logical(right.text.find(left.text) != std::string::npos);
  }
  const bool ordering = expr.kind == ExprKind::less || expr.kind == ExprKind::less_equal ||
                        expr.kind == ExprKind::greater || expr.kind == ExprKind::greater_equal;
  // NIL is dealt with before the types are compared, so a variable of any type may be tested with
  // = NIL or != NIL without an error. Ordering against NIL has no meaning and is refused.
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
    case ValueType::date:
      // Dates share the numeric path because their day is held as a number. Equality is settled
      // first and forces the order to 0, so 0.1 + 0.2 > 0.3 is .F. in spite of the rounding.
      equal = numbers_equal(left.number, right.number);
      order = equal ? 0 : (left.number < right.number ? -1 : 1);
      break;
    case ValueType::text: {
      const bool exact = expr.kind == ExprKind::exactly_equal;
      order = text_order(left.text, right.text, exact);
      equal = exact ? left.text == right.text : order == 0;
      break;
    }
    case ValueType::logical:
      order = static_cast<int>(left.logical) - static_cast<int>(right.logical);
      equal = order == 0;
      break;
    case ValueType::array:
      if (expr.kind != ExprKind::exactly_equal) {
        throw ScriptFailure(type_mismatch(left, op, right) + " (arrays compare only with ==)",
                            expr.column);
      }
      // Compares the shared pointers and not the contents: after b := a, a == b is .T., while two
      // arrays built separately are different even when they hold the same values.
      equal = left.array == right.array;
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

// The array a[i] is in, and i counted from 0: a must be an array, i a number from 1 to
// its length. The array is held while the element is used, whatever its index did.
std::pair<std::shared_ptr<std::vector<Value>>, std::size_t> Interpreter::locate(
    const Expr& target) {
  // The container is a copy of the variable's value, yet writing through the result changes the
  // script's array, because both share one vector. The container is evaluated before the index.
  const Value container = evaluate(target.operands[0]);
  const Value position = evaluate(target.operands[1]);
  if (!container.is_array()) {
    throw ScriptFailure(std::string("bound error: array access on a ") + type_name(container.type) +
                            ", not an array",
                        target.operands[1].column);
  }
  if (!position.is_number()) {
    throw ScriptFailure(std::string("bound error: array access with a ") +
                            type_name(position.type) + " index, not a number",
                        target.operands[1].column);
  }
  // A fractional index is cut down, so a[2.9] is the second element, at position 1 from 0. The
  // range test is made on the number before it is converted, and an empty array refuses whatever
  // index is given.
  const double at = std::trunc(position.number);
  const std::size_t size = container.array->size();
  if (at < 1 || at > static_cast<double>(size)) {
    throw ScriptFailure(
        "bound error: array access: index " + format_value(position) +
            (size == 0 ? " of an empty array" : " outside 1 to " + std::to_string(size)),
        target.operands[1].column);
  }
  return {container.array, static_cast<std::size_t>(at) - 1};
}

Value Interpreter::index(const Expr& expr) {
  const auto [array, at] = locate(expr);
  return (*array)[at];
}

namespace {

// Edit distance between two names, for suggestions.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Keeps one row of the usual table. Before row[j] is overwritten it holds the value from above,
  // and diagonal holds the old row[j - 1]. For AB against B the row goes from 0 1 to 1 1 to 2 1,
  // giving a distance of 1.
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
  // Starting at 3 with a strict comparison accepts at most two edits, and the first of several
  // equally close names wins. An empty result means that nothing was close. Letters are compared
  // with case, so callers pass names written in the same case as the list.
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

// TYPE("expression"): the type letter of the expression written in the text, evaluated
// only when it calls no host function (which could act on the printer) nor a routine.
Value Interpreter::type_of(const Value& text) {
  if (!text.is_text()) {
    throw ScriptFailure(std::string("TYPE: argument 1 must be a text, not ") +
                        type_name(text.type));
  }
  Statement parsed;
  try {
    // The text is parsed as a print statement, the plain way to get an expression out of the line
    // parser. Script texts are held in code page 852, so it is converted to UTF-8 first. A text
    // such as 1, 2 parses but yields two expressions, and is answered with UE.
    parsed = parse_line("? " + codec::cp852_to_utf8(text.text));
  } catch (const ScriptFailure&) {
    return Value::of_text("UE");
  }
  if (parsed.expressions.size() != 1) return Value::of_text("UE");
  bool calls_other = false;
  bool unknown = false;
  // Walks the tree with a list of its own and looks before anything is evaluated. A call to
  // something other than a built-in outweighs a missing variable, so an expression with both
  // answers UI.
  std::vector<const Expr*> work = {&parsed.expressions.front()};
  while (!work.empty()) {
    const Expr* expr = work.back();
    work.pop_back();
    if (expr->kind == ExprKind::call && find_builtin(expr->name) == nullptr) calls_other = true;
    if (expr->kind == ExprKind::variable && lookup(expr->name) == nullptr) unknown = true;
    for (const Expr& operand : expr->operands) work.push_back(&operand);
  }
  if (calls_other) return Value::of_text("UI");
  if (unknown) return Value::of_text("U");
  try {
    // The check is still needed although the tree was walked: it resolves the built-in calls,
    // without which evaluating them would fail, and rejects wrong argument counts, which become UE
    // below.
    check_line(parsed, false);
    return Value::of_text(type_letter(evaluate(parsed.expressions.front())));
  } catch (const TypeNestedTooDeeply&) {
    throw;
  } catch (const ScriptFailure&) {
    return Value::of_text("UE");
  }
}

// Built-ins are handled here and the other two kinds passed on. The arguments are evaluated before
// the try block, so a failure inside one keeps its own column; only a failure of the built-in
// itself is given the column of the call.
Value Interpreter::call(const Expr& expr) {
  switch (expr.target) {
    case CallTarget::user:
      return call_user(expr);
    case CallTarget::host:
      return call_host(expr);
    case CallTarget::builtin:
      break;
    case CallTarget::unresolved:
      throw ScriptFailure("unknown function " + expr.name, expr.column);
  }
  const Builtin& builtin = *expr.builtin;
  std::vector<Value> args;
  args.reserve(expr.operands.size());
  for (const Expr& operand : expr.operands) args.push_back(evaluate(operand));
  try {
    switch (builtin.special) {
      case BuiltinSpecial::type: {
        // Tested before the depth is raised, so eight levels may be active and the ninth is
        // refused. Leave lowers the depth on every way out, including the throw that ends the
        // nesting.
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
      case BuiltinSpecial::date:
        return Value::of_date(clock_().day);
      case BuiltinSpecial::time: {
        // Taking the remainder twice brings any reading into one day, negative ones included: -1
        // becomes 86399 and shows as 23:59:59. 3725 shows as 01:02:05.
        const std::int64_t second = ((clock_().second_of_day % 86400) + 86400) % 86400;
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(second / 3600),
                      static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
        return Value::of_text(text);
      }
      case BuiltinSpecial::none:
        break;
    }
    return builtin.function(args);
  } catch (const TypeNestedTooDeeply& failure) {
    // Shown at the outermost TYPE, the one on the script's line.
    if (type_depth_ > 0) throw;
    throw TypeNestedTooDeeply(failure.what(), expr.column);
  } catch (const ScriptFailure& failure) {
    if (failure.column() > 0) throw;
    throw ScriptFailure(failure.what(), expr.column);
  }
}

// A call of the script's own FUNCTION or PROCEDURE: its parameters are LOCALs holding
// the arguments (NIL for those left out); an @name argument gets the parameter's last
// value back when the routine returns. Its errors name its own line.
Value Interpreter::call_user(const Expr& expr) {
  const UserFunction& function = *expr.function;
  // The stack includes the main code's frame, so a size of kMaxCallDepth + 1 means that
  // kMaxCallDepth calls are active, and the next is refused. This stops endless recursion before
  // it can use up the program's own stack.
  if (frames_.size() > kMaxCallDepth) {
    throw ScriptFailure("calls nested more than " + std::to_string(kMaxCallDepth) + " deep (does " +
                            function.name + " call itself without end?)",
                        expr.column);
  }
  std::vector<Value> values;
  std::vector<Value*> references;
  // Arguments are evaluated while the caller's frame is still on top, so their names mean the
  // caller's variables. values and references stay in step, with null for an argument that gets
  // nothing back. Surplus arguments are evaluated too, but no parameter receives them.
  for (const Expr& operand : expr.operands) {
    if (operand.kind == ExprKind::reference) {
      Value& variable = variable_for_reference(operand.name);
      values.push_back(variable);
      references.push_back(&variable);
    } else {
      values.push_back(evaluate(operand));
      references.push_back(nullptr);
    }
  }
  struct Leave {
    Interpreter& interpreter;
    const UserFunction& function;
    std::string file;
    int line;
    int column;
    ~Leave() {
      interpreter.frames_.pop_back();
      --function.running;
      interpreter.error_file_ = file;
      interpreter.error_line_ = line;
      interpreter.error_column_ = column;
    }
  };
  frames_.emplace_back();
  Frame& frame = frames_.back();
  frame.statics = &statics_[function.name];
  // Raised while the routine is active, and more than once under recursion; define_functions reads
  // it to refuse a redefinition. It goes up before Leave is made, because Leave lowers it again.
  ++function.running;
  // From here on every exit, a QUIT or an error included, removes the frame and puts the caller's
  // location back, so an error after the call in the same statement names the caller's line.
  const Leave leave{*this, function, error_file_, error_line_, error_column_};
  for (std::size_t i = 0; i < function.parameters.size(); ++i) {
    frame.locals[function.parameters[i]] = i < values.size() ? values[i] : Value::nil();
  }
  error_file_ = function.file;
  std::optional<Value> result;
  try {
    result = run_program(function.body);
  } catch (const ScriptFailure& failure) {
    // The message is built while Leave is still waiting, so error_line_ and error_column_ still
    // point into the routine. Once this leaves the function they are the caller's again.
    throw LocatedScriptError(ScriptError{
        function.file, error_line_, std::string(failure.what()) + " (in " + function.name + ")",
        failure.column() > 0 ? failure.column() : std::max(error_column_, 1)});
  }
  // Copied back only after a normal return, so a routine that fails leaves the caller's variables
  // as they were. It must happen before the frame is popped, since the parameters live there. When
  // one variable is passed twice by reference, the later parameter's value is the one that stays.
  for (std::size_t i = 0; i < references.size() && i < function.parameters.size(); ++i) {
    if (references[i] != nullptr) *references[i] = frame.locals[function.parameters[i]];
  }
  // A PROCEDURE answers NIL even when its RETURN has a value. A FUNCTION that runs off its end
  // without a RETURN answers NIL as well.
  return function.procedure ? Value::nil() : result.value_or(Value::nil());
}

Value Interpreter::call_host(const Expr& expr) {
  const std::string_view name = expr.host_name;
  std::vector<CallArgument> arguments;
  arguments.reserve(expr.operands.size());
  std::string unset_reference;  // the first variable passed by reference holding NIL
  for (const Expr& operand : expr.operands) {
    CallArgument argument;
    if (operand.kind == ExprKind::reference) {
      // The argument points at the script's variable itself and not at a copy, which is how the
      // host function can write its output there. Other arguments carry an evaluated value.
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
  // Asked before the call, as the call may change the arguments that the question is about. It is
  // asked only when notes are wanted, and it does not hold the call back: the function runs either
  // way and the text serves as an explanation.
  const std::string refusal = notes_out_ != nullptr ? host_functions_.refusal(name, args) : "";
  host_functions_.call_found(expr.host, name, args);
  const Value result = args.result();
  if (notes_out_ == nullptr) return result;
  if (!refusal.empty()) {
    // The extra hint depends on the words "holds NIL" in the refusal, so a change to that wording
    // in the host functions would silence it. Only the first unset variable is named.
    notes_.push_back(refusal);
    // The usual first stumble at the prompt: an output variable that holds nothing yet.
    if (!unset_reference.empty() && refusal.find("holds NIL") != std::string::npos) {
      notes_.push_back("@" + unset_reference + " holds NIL, and an output must already hold a " +
                       "value of its kind: " + unset_reference + " := 0 (a number) or " +
                       unset_reference + " := \"\" (a text) first");
    }
  } else if (result.is_number() && result.number < 0) {
    // Looked up only when the arguments were not refused, since a refusal already explains the
    // failure. The notes wait in notes_ until the statement is done and flush_notes writes them.
    const std::string meaning =
        host_functions_.failure_meaning(name, static_cast<std::int16_t>(result.number));
    if (!meaning.empty()) notes_.push_back(meaning);
  }
  return result;
}

}  // namespace fpdrv::console
