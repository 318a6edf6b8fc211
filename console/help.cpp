#include "console/help.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <vector>

#include "codec/cp852.h"
#include "console/script/builtins.h"
#include "console/script/host_call_args.h"
#include "console/script/interpreter.h"
#include "console/script/parser.h"
#include "driver/common/messages.h"
#include "driver/host/refusal.h"

namespace fpdrv::console {
namespace {

// The groups in the order a newcomer meets them.
constexpr std::string_view kGroupOrder[] = {
    "Session and errors",
    "Receipt",
    "Customer display",
    "Shift and reports",
    "Clock and printer facts",
    "Printer parameters",
    "Goods names",
    "Order and return slips",
    "Drawer",
    "Status",
    "Reserved",
};

std::vector<std::string_view> groups() {
  std::vector<std::string_view> result(std::begin(kGroupOrder), std::end(kGroupOrder));
  for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
    const std::string_view group = fpdrv::host_function_doc(fpdrv::host_function_at(i)).group;
    if (std::find(result.begin(), result.end(), group) == result.end()) result.push_back(group);
  }
  return result;
}

using fpdrv::short_kind;

std::string_view long_kind(fpdrv::ArgClass cls) {
  switch (cls) {
    case fpdrv::ArgClass::n16:
      return "number, 16-bit";
    case fpdrv::ArgClass::n32:
      return "number, 32-bit";
    case fpdrv::ArgClass::text:
      return "text, up to 255 characters";
    case fpdrv::ArgClass::letter:
      return "text, its first character";
    case fpdrv::ArgClass::out_n16:
      return "@number, output (16-bit)";
    case fpdrv::ArgClass::out_n32:
      return "@number, output (32-bit)";
    case fpdrv::ArgClass::inout_n32:
      return "@number, in and out (32-bit)";
    case fpdrv::ArgClass::out_text:
      return "@text, output";
  }
  return "?";
}

bool has_outputs(const fpdrv::HostFunction& function) {
  const fpdrv::ArgList& arguments = fpdrv::host_function_arguments(function);
  for (std::size_t n = 0; n < arguments.count; ++n) {
    if (short_kind(arguments.classes[n]).starts_with('@')) return true;
  }
  return false;
}

// The meaning without its leading kind word ("number, 0 to 99" gives "0 to 99").
std::string_view detail_of(std::string_view meaning) {
  for (std::string_view kind : {"@number", "@text", "number", "text"}) {
    if (meaning == kind) return {};
    if (meaning.starts_with(kind) && meaning.substr(kind.size()).starts_with(", ")) {
      return meaning.substr(kind.size() + 2);
    }
  }
  return meaning;
}

std::string_view first_sentence(std::string_view text) {
  const auto end = text.find(". ");
  return end == std::string_view::npos ? text : text.substr(0, end + 1);
}

std::string padded(std::string_view text, std::size_t width) {
  std::string result(text);
  if (result.size() < width) result.append(width - result.size(), ' ');
  return result;
}

std::string error_list_text(const fpdrv::HostFunctionDoc& doc) {
  std::array<char, fpdrv::kHostErrorsTextSize> text{};
  return std::string(text.data(), fpdrv::format_host_errors(doc, text));
}

const fpdrv::HostFunction* find_function(std::string_view upper) {
  if (const auto* function = fpdrv::find_host_function(upper)) return function;
  // Names are significant to 10 characters, as in calls.
  return upper.size() > 10 ? fpdrv::find_host_function(upper.substr(0, 10)) : nullptr;
}

constexpr std::string_view kOutputsNote =
    "An @ argument is a variable passed by reference, which the function sets; it must\n"
    "already hold a value of its kind: h := 0 (or t := \"\" for a text), then @h.\n";

constexpr std::string_view kLanguage =
    R"(The script language (a small xBase: a subset of Clipper 5.2's)

One statement a line; a line ending in ; goes on on the next. Keywords and names
ignore case; a keyword starting a statement may be shortened to its first four letters
(ENDI, RETU, FUNC, OTHE) unless the statement assigns to or calls that name. A line
starting with * and anything after // or && is a comment, and so is everything
between /* and */ (across lines too).

Statements
  ? expr, expr, ...          print the values, one space apart, and end the line
  ?? expr, ...               print them on the current line (the next ? ends it)
  name := expr               assign (creates the variable); name = expr also assigns
                             when it starts the statement; a[i] := expr sets an element
  name += expr  -=  *=  /=   as name := name + expr ...; name++ name-- ++name --name
  expr                       evaluate (a call) and drop the value
  LOCAL a, b := 1, c[3]      declare: LOCAL (this routine only), PRIVATE (this routine
  PRIVATE / PUBLIC / STATIC  and those it calls), PUBLIC (everywhere, starts as .F.;
                             one in sight keeps its value), STATIC (this routine's,
                             kept between calls, set once)
  IF cond / ELSEIF cond / ELSE / ENDIF
  DO CASE / CASE cond / OTHERWISE / ENDCASE     the first CASE that holds runs
  [DO] WHILE cond / ENDDO    EXIT leaves the loop, LOOP starts its next turn
  END                        closes an IF, DO CASE or DO WHILE as its own closer does
  FOR i := 1 TO n [STEP s] / NEXT [i]      TO and STEP are evaluated at every turn
  RETURN [expr]              leave a routine (in the main code: end the script)
  QUIT                       end the run (and the shell)
  .command words             a dot-command (below)
  A block runs once it is closed; in the shell the prompt shows ... until then.
  A block's loops stop with an error after 1000000 turns in all (Ctrl-C sooner).

Routines
  After its main code a script may define FUNCTIONs and PROCEDUREs, each up to the
  next; the main code calls them before or after where they are written:
    ? Line("Bułka", 3)
    FUNCTION Line(name, count)
      LOCAL text := PADR(name, 10) + STR(count, 3)
      RETURN text
  Parameters are LOCALs (NIL when an argument is left out); @name passes a variable
  whose parameter's last value it gets back when the routine returns. Arrays are
  shared, not copied. Calls nest at most 64 deep. A variable assigned without a
  declaration is a PRIVATE of the routine that assigns it.

Values
  numbers 12, -5, 12.50, 0x1B; texts "..." or '...'; .T. .F. (or .Y. .N.); NIL;
  arrays {1, "a", {2, 3}}, a[1], a[3][2] or a[3, 2]; dates from DATE() or CTOD()

Operators, weakest first
  .OR.   .AND.   .NOT. (or !)
  =  ==  !=  <>  #  <  <=  >  >=  $
  +  -   (+ joins texts; - joins them too, the left one's trailing blanks moved to
          the end: "ab  " - "c" is "abc  "; a date +/- days, date - date is days)
  *  /  %
  **  ^  (power)
  unary -  (-2 ** 2 is 4, as in Clipper)
  Texts compare as under SET EXACT OFF: = and the orderings compare as much of the
  left text as the right one holds ("Mleko 1l" = "Mleko" is .T., "abc" > "ab" is .F.);
  == compares whole texts; != <> # mean "not =". Texts order by code page 852 codes.
  a $ b is .T. when the text a is in b. Numbers compare to within rounding
  (0.1 + 0.2 = 0.3). NIL equals only NIL; an array == only itself.
  A condition must be a logical: IF n > 0, not IF n.

Numbers, as Clipper 5.2 keeps them
  A number carries its decimals: as written (12.50 has 2), the larger of a sum's or
  difference's, the sum of a product's (2.50 * 2 is 5.00); a quotient or a power has 2
  (SET DECIMALS 2). ? and STR show a number with them. STR without a length gives the
  whole part 10 places (3 for a number from VAL, whose own digits may be more) and then
  the decimals: STR(15.00) is "        15.00", STR(VAL("150")) is "150". Division by
  zero (and 0 ** -1) gives 0 and a warning on standard error, as the runtime's default
  error handler answers it; the run goes on. A negative number to a power that is not
  whole, (-8) ** 0.5, has no real result and stops the run, as a number too large does.

Dates
  SET DATE AMERICAN, SET CENTURY OFF, SET EPOCH 1900: DTOC gives mm/dd/yy, CTOD reads
  mm/dd/yy (19yy) or mm/dd/yyyy; a text that is no date gives the empty date, shown as
  "  /  /  ". DATE() is the computer's date, TIME() the emulated PC's time of day.

TRANSFORM pictures
  numbers: 9 or # a digit, . the point, , a thousands separator, * or $ fill the places
  left of the number; @Z blank for zero, @E swaps . and ,, @B left-aligns.
  texts: 9 # X A N L ! take a character (! in capitals), others are written in its
  place, or inserted with @R ("@R 99-999"); @! capitals throughout.
  logicals: "Y" gives Y or N, otherwise T or F. Dates: as DTOC.

Where it differs from Clipper 5.2 on purpose
  ? prints its values one space apart, without Clipper's column padding (10 places for
  a number), and ends its own line rather than starting a new one first.
  Assignments (:=, +=, ++) are statements, not expressions. [text] is no text literal.
  No macros (&), code blocks, SET commands, databases or screen I/O.

Host functions
  CFxxx(arg, ...) calls the driver; @name passes a variable by reference for an
  output. Every call returns a number: 0 done, -1 no session, -2 failed (then
  CFERROR() gives the error code and CFPARMESSA(code, @class, @detail) its texts).
  Amounts are in grosze (349 is 3,49), quantities in thousandths (1500 is 1,5).
  The variable port holds the COM port given with --port (1 by default).

Example: a receipt with a loop and a condition
  ? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
  ? CFBEGINTIC(0)
  FOR i := 1 TO 3
    IF CFLINETICK(i, "Bułka " + STR(i, 1), "B", "szt", 50 * i, 1000, -1) != 0
      ? "line", i, "refused:", CFERROR()
    ENDIF
  NEXT
  ? CFENDTICKE(0, 0, 1, 1000)
  .roll

Dot-commands
  .help [NAME]          this help, or one function or built-in
  .run FILE             run a script file in this session
  .trace on [FILE]|off  show the bytes on the serial line (to FILE when given)
  .trace times|plain    the timed trace (milliseconds, text, decoded fields), or the plain one
  .roll                 what the printer printed since the last .roll
  .roll svg|html FILE   the whole roll kept, as it looks, into FILE
  .journal              the commands the printer decoded since the last .journal
  .display              the customer display's two lines
  .display svg FILE     the customer display as it looks, into FILE
  .state                the driver's state record
  .wait MS  .time HH:MM:SS  .now     virtual time
  .printer ...          make the virtual printer misbehave (a bare .printer lists how)

fpdrv help lists the host functions and built-ins; fpdrv help NAME shows one.
)";

}  // namespace

std::string named_signature(const fpdrv::HostFunction& function) {
  const fpdrv::HostFunctionDoc& doc = fpdrv::host_function_doc(function);
  const fpdrv::ArgList& arguments = fpdrv::host_function_arguments(function);
  std::string result(fpdrv::host_function_name(function));
  result += '(';
  for (std::size_t n = 0; n < arguments.count; ++n) {
    if (n > 0) result += ", ";
    if (short_kind(arguments.classes[n]).starts_with('@')) result += '@';
    result += doc.arguments[n].name;
  }
  return result + ')';
}

std::string kind_signature(const fpdrv::HostFunction& function) {
  const fpdrv::ArgList& arguments = fpdrv::host_function_arguments(function);
  std::string result(fpdrv::host_function_name(function));
  result += '(';
  for (std::size_t n = 0; n < arguments.count; ++n) {
    if (n > 0) result += ", ";
    result += short_kind(arguments.classes[n]);
  }
  return result + ')';
}

void print_help_overview(std::ostream& out, std::string_view command) {
  out << "fpdrv runs scripts of host function calls against the virtual printer.\n"
      << command << " language: statements, operators, a receipt example, dot-commands.\n"
      << command << " NAME: one host function (" << command << " CFENDTICKE) or built-in.\n\n"
      << "Host functions (" << fpdrv::host_function_count() << "), by group:\n";
  for (std::string_view group : groups()) {
    out << '\n' << group << '\n';
    for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
      const fpdrv::HostFunction& function = fpdrv::host_function_at(i);
      const fpdrv::HostFunctionDoc& doc = fpdrv::host_function_doc(function);
      if (doc.group != group) continue;
      out << "  " << padded(fpdrv::host_function_name(function), 12) << first_sentence(doc.summary)
          << '\n';
    }
  }
  out << "\nBuilt-in functions:\n";
  for (const Builtin& builtin : builtins()) {
    // A usage as wide as the column still keeps a blank before its summary.
    out << "  " << padded(builtin.usage, 35) << ' ' << builtin.summary << '\n';
  }
}

namespace {

std::vector<std::string> topic_names() {
  std::vector<std::string> names = builtin_names();
  for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
    names.emplace_back(fpdrv::host_function_name(fpdrv::host_function_at(i)));
  }
  return names;
}

// The names a topic typed in part starts (CFBEGIN: CFBEGINTIC, CFBEGINSHI, ...).
std::vector<std::string> names_started(const std::string& upper) {
  std::vector<std::string> started;
  if (upper.empty()) return started;
  for (std::string& name : topic_names()) {
    if (name.starts_with(upper)) started.push_back(std::move(name));
  }
  return started;
}

}  // namespace

std::string nearest_help_topic(std::string_view topic) {
  const std::string upper = to_upper_ascii(topic);
  if (nearest_name(upper, {"LANGUAGE"}) == "LANGUAGE") return "language";
  if (std::string near = nearest_name(upper, topic_names()); !near.empty()) return near;
  const std::vector<std::string> started = names_started(upper);
  return started.size() == 1 ? started.front() : std::string();
}

std::string unknown_help_topic(std::string_view topic) {
  std::string near = nearest_help_topic(topic);
  if (near.empty()) {
    const std::vector<std::string> started = names_started(to_upper_ascii(topic));
    for (std::size_t i = 0; i < started.size(); ++i) {
      near += (i == 0 ? "" : i + 1 == started.size() ? " or " : ", ") + started[i];
    }
  }
  return "no function or topic " + std::string(topic) +
         (near.empty() ? "" : " (did you mean " + near + "?)");
}

namespace {

// The language text, naming the help command as the reader types it.
void print_language(std::ostream& out, std::string_view command) {
  constexpr std::string_view kCommand = "fpdrv help";
  std::string_view text = kLanguage;
  for (auto at = text.find(kCommand); at != std::string_view::npos; at = text.find(kCommand)) {
    out << text.substr(0, at) << command;
    text.remove_prefix(at + kCommand.size());
  }
  out << text;
}

}  // namespace

bool print_help_topic(std::ostream& out, std::string_view topic, std::string_view command) {
  const std::string upper = to_upper_ascii(topic);
  if (upper == "LANGUAGE" || upper == "DOT" || upper == "DOT-COMMANDS") {
    print_language(out, command);
    return true;
  }
  for (std::string_view keyword : statement_keywords()) {
    if (keyword == upper) {
      print_language(out, command);
      return true;
    }
  }
  if (const Builtin* builtin = find_builtin(upper)) {
    out << builtin->usage << "   (built-in)\n" << builtin->summary << '\n';
    return true;
  }
  const fpdrv::HostFunction* function = find_function(upper);
  if (function == nullptr) return false;
  const fpdrv::HostFunctionDoc& doc = fpdrv::host_function_doc(*function);
  const fpdrv::ArgList& arguments = fpdrv::host_function_arguments(*function);
  out << named_signature(*function) << "   [" << doc.group << "]\n" << doc.summary << '\n';
  if (arguments.count > 0) {
    out << "\nArguments:\n";
    std::size_t width = 0;
    for (std::size_t n = 0; n < arguments.count; ++n) {
      width = std::max(width, doc.arguments[n].name.size());
    }
    for (std::size_t n = 0; n < arguments.count; ++n) {
      const std::string_view detail = detail_of(doc.arguments[n].meaning);
      out << "  " << padded(std::to_string(n + 1), 3) << padded(doc.arguments[n].name, width + 2)
          << padded(long_kind(arguments.classes[n]), detail.empty() ? 0 : 30) << detail << '\n';
    }
  } else if (!fpdrv::host_function_checks_arguments(*function)) {
    out << "\nArguments: any, all ignored\n";
  } else {
    out << "\nArguments: none\n";
  }
  out << "\nReturns: " << doc.returns << "\nErrors (CFERROR): " << error_list_text(doc) << '\n';
  if (has_outputs(*function)) out << '\n' << kOutputsNote;
  return true;
}

void print_host_functions_markdown(std::ostream& out) {
  out << "# Host functions\n\n"
         "<!-- Generated by `fpdrv help --markdown` from the driver's catalogue; "
         "`make docs` regenerates it. Do not edit by hand. -->\n\n"
         "The "
      << fpdrv::host_function_count()
      << " functions a script calls by name, by group. Every call returns a number: 0 done, "
         "-1 no session is open, -2 failed (then `CFERROR()` gives the error code and "
         "`CFPARMESSA(code, @class, @detail)` its texts). Amounts are in grosze "
         "(hundredths: 349 is 3,49), quantities in thousandths (1500 is 1,5). A call with "
         "the wrong number or kinds of arguments does nothing and returns -2 with error "
         "771 (0x303).\n\n"
         "An argument marked `@` is a variable passed by reference, which the function "
         "sets; it must already hold a value of its kind (`h := 0`, or `t := \"\"` for a "
         "text) before it is passed as `@h`.\n";
  for (std::string_view group : groups()) {
    out << "\n## " << group << '\n';
    for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
      const fpdrv::HostFunction& function = fpdrv::host_function_at(i);
      const fpdrv::HostFunctionDoc& doc = fpdrv::host_function_doc(function);
      if (doc.group != group) continue;
      const fpdrv::ArgList& arguments = fpdrv::host_function_arguments(function);
      out << "\n### " << fpdrv::host_function_name(function) << "\n\n`" << named_signature(function)
          << "`\n\n"
          << doc.summary << "\n\n";
      if (arguments.count > 0) {
        out << "| # | argument | kind | meaning |\n|---|---|---|---|\n";
        for (std::size_t n = 0; n < arguments.count; ++n) {
          out << "| " << n + 1 << " | " << doc.arguments[n].name << " | "
              << long_kind(arguments.classes[n]) << " | " << detail_of(doc.arguments[n].meaning)
              << " |\n";
        }
        out << '\n';
      }
      if (arguments.count == 0 && !fpdrv::host_function_checks_arguments(function)) {
        out << "Arguments: any, all ignored.\n\n";
      }
      out << "Returns: " << doc.returns << ".\n\nErrors (`CFERROR`): " << error_list_text(doc)
          << ".\n";
    }
  }
}

std::string refusal_reason(const fpdrv::HostFunction& function, fpdrv::HostArgs& args) {
  const fpdrv::CallRefusal refusal = fpdrv::check_host_call(function, args);
  std::array<char, fpdrv::kRefusalTextSize> text{};
  fpdrv::describe_refusal(function, refusal, text);
  std::string reason(text.data());
  // The console's way to pass one: @name.
  if (refusal.reason == fpdrv::RefusalReason::not_by_reference) reason += " (pass @name)";
  return reason;
}

std::string failure_meaning(std::string_view name, std::int16_t result, std::int16_t last_error) {
  std::string meaning = std::string(name) + " returned " + std::to_string(result) + ": ";
  const auto with_error = [&](std::string text) {
    if (last_error == 0) return text;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X",
                  static_cast<unsigned>(static_cast<std::uint16_t>(last_error)));
    char class_text[fpdrv::kMessageSlotSize] = {};
    char detail_text[fpdrv::kMessageSlotSize] = {};
    fpdrv::cf_describe_error(last_error, class_text, detail_text);
    return text + ", error " + std::to_string(last_error) + " (" + hex + ") " +
           codec::cp852_to_utf8(detail_text) + " [" + codec::cp852_to_utf8(class_text) + "]";
  };
  switch (result) {
    case fpdrv::CFR_NO_SESSION:
      return meaning + (name == "CFSTART" ? "a session is open already"
                                          : "no session is open (call CFSTART first)");
    case fpdrv::CFR_FAILED:
      return meaning + with_error("failed");
    case fpdrv::CFR_UNSUPPORTED:
      return meaning + "not available with this printer";
    case fpdrv::CFR_NOT_NOW:
      return meaning + with_error("not now");
    default:
      return meaning + with_error("failed");
  }
}

}  // namespace fpdrv::console
