// The console and the library are two hosts over one catalogue and one binding: the same
// calls give the same results, the same outputs and the same bytes on the line, at the
// same virtual times.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "codec/cp852.h"
#include "console/script/value.h"
#include "console/session.h"
#include "fpdrv/fpdrv.h"
#include "machine/virtual_machine.h"

namespace fpdrv::console {
namespace {

// An argument as both hosts take it: the console's spelling, the library's value.
struct Arg {
  std::string source;  // as written in a script
  // For a text, the pointer in here stays null until the test fills it in just before the call.
  fpdrv_value value;
  // Held as a string because an Arg is copied and moved while the scenarios are built, which could
  // leave a pointer taken earlier dangling.
  std::string text;  // the UTF-8 text a text value points to
};

// The console gets the literal as written and the library gets the same digits through stod, so
// 3290.7 reaches both hosts as one number.
Arg num(const char* literal) {
  return {literal, fpdrv_number(std::stod(literal)), {}};
}
Arg txt(const char* utf8) {
  // The text is put between quotes without any escaping, so it must not contain a double quote.
  return {std::string("\"") + utf8 + "\"", fpdrv_text(nullptr), utf8};
}
Arg logical(bool on) {
  return {on ? ".T." : ".F.", fpdrv_logical(on), {}};
}
Arg nil() {
  return {"NIL", fpdrv_nil(), {}};
}
// Takes its argument by value and marks the copy, so it can wrap any of the helpers above,
// including nil and a logical of the wrong kind for the call.
Arg ref(Arg arg) {
  arg.value.by_ref = 1;
  return arg;
}

// A call, or a printer fault given both ways.
struct Step {
  std::string name;
  std::vector<Arg> args;
  std::string dot_command;                          // a fault: the console's form
  // Being non-null is what marks a step as a fault. The test then ignores the name and arguments,
  // and for a call it ignores the dot-command.
  fpdrv_status (*fault)(fpdrv_session*) = nullptr;  // ... and the library's
};

Step call(std::string name, std::vector<Arg> args = {}) {
  return {std::move(name), std::move(args), {}, nullptr};
}
Step fault(std::string dot_command, fpdrv_status (*apply)(fpdrv_session*)) {
  return {{}, {}, std::move(dot_command), apply};
}

// The sixteen arguments CFSTART takes, shared so that the scenarios open the driver in the same
// way.
std::vector<Arg> start_args() {
  return {txt(""),  num("0"), num("1"), num("0"), num("0"), txt(""),  txt(""),  num("0"),
          num("0"), num("0"), num("0"), num("0"), num("0"), num("0"), num("0"), txt("")};
}

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// No expected results are written here: each host is the other's reference. A scenario may
// therefore include failing calls, such as a missing argument, a by-value argument where an output
// belongs, or numbers outside 16 bits like 65541, as long as both hosts fail alike.
std::vector<Scenario> scenarios() {
  return {
      {"receipt",
       {call("CFSTART", start_args()), call("CFDEFPOS", {num("1"), num("7"), txt("Żaneta")}),
        call("CFBEGINTIC", {num("0")}),
        call("CFLINETICK", {num("101"), txt("Mleko 3,2% 1l"), txt("B"), txt("szt"), num("349"),
                            num("2000"), num("-1")}),
        call("CFLINETICK", {num("102"), txt("Ser żółty"), txt("B"), txt("kg"), num("3290.7"),
                            num("455"), num("-1")}),
        call("CFSTORNOLI", {num("101"), txt("Mleko 3,2% 1l"), txt("B"), txt("szt"), num("349"),
                            num("1000"), num("-1")}),
        call("CFENDTICKE", {num("0"), num("0"), num("42"), num("3000")}),
        call("CFGETLASTT", {ref(num("0"))}), call("CFERROR")}},
      {"outputs",
       {call("CFSTART", start_args()), call("CFGETTIME", {ref(num("0")), ref(num("0"))}),
        call("CFGETDATE", {ref(num("0")), ref(num("0")), ref(num("0"))}),
        call("CFPARLIBVE", {ref(num("0")), ref(num("0")), ref(txt("stare"))}),
        call("CFPARMESSA", {num("784"), ref(txt("")), ref(txt(""))}),
        call("CFGETTAX", {ref(num("0")), ref(num("0")), ref(num("0")), ref(num("0"))}),
        call("CFRESN", {ref(num("65541"))}),
        call("CFDSPTEXT", {txt("Dzień dobry"), txt("Zapraszamy ąę")}), call("CFERROR")}},
      {"bad arguments",
       {call("CFSTART", start_args()), call("CFGETTIME", {ref(num("0"))}),
        call("CFGETTIME", {num("0"), num("0")}), call("CFGETTIME", {ref(txt("")), ref(num("0"))}),
        call("CFGETTIME", {ref(logical(true)), ref(nil())}), call("CFERROR"),
        call("CFDSPTEXT", {num("1"), txt("")}), call("CFDEFTIME", {num("-32769.9"), num("65541")}),
        call("CFBEGINTIC", {logical(false)}), call("CFBEGINTIC", {nil()}), call("CFERROR")}},
      {"faults",
       {fault(".printer paper out",
              [](fpdrv_session* s) { return fpdrv_printer_set_paper_out(s, 1); }),
        call("CFSTART", start_args()), call("CFERROR"),
        fault(".printer paper ok",
              [](fpdrv_session* s) { return fpdrv_printer_set_paper_out(s, 0); }),
        call("CFSTART", start_args()),
        fault(".printer nak '6'",
              [](fpdrv_session* s) { return fpdrv_printer_set_nak(s, '6', 1); }),
        call("CFDEFTIME", {num("14"), num("40")}), call("CFERROR"),
        fault(".printer silent on",
              [](fpdrv_session* s) { return fpdrv_printer_set_silent(s, 1); }),
        call("CFGETTIME", {ref(num("0")), ref(num("0"))}), call("CFERROR"),
        fault(".printer silent off",
              [](fpdrv_session* s) { return fpdrv_printer_set_silent(s, 0); }),
        fault(".printer garble 3",
              [](fpdrv_session* s) { return fpdrv_printer_garble_next(s, 3); }),
        call("CFGETTIME", {ref(num("0")), ref(num("0"))}), call("CFERROR")}},
  };
}

// The common form for bytes logged by either host. The defaulted comparison covers the time as
// well, so the same byte sent at another virtual time counts as a difference.
struct WireEvent {
  int direction;
  std::uint8_t byte;
  std::int64_t at;
  friend bool operator==(const WireEvent&, const WireEvent&) = default;
};

std::ostream& operator<<(std::ostream& os, const WireEvent& e) {
  // The braces turn the byte into an int, so it prints as a number and not as a character: byte 6
  // sent to the printer at 1000 shows as `>6@1000`.
  return os << (e.direction == FPDRV_TO_PRINTER ? '>' : '<') << int{e.byte} << '@' << e.at;
}

// A call's result and its by-reference outputs, as `?` prints them.
std::string library_line(int result, const std::vector<fpdrv_value>& values) {
  std::string line = format_value(Value::of_number(result));
  for (const fpdrv_value& v : values) {
    // The console line names just the by-reference variables after the call, so by-value arguments
    // are left out here too.
    if (v.by_ref == 0) continue;
    // Stays at its default when the kind is none of the three below, which is how a NIL is shown.
    Value shown;
    if (v.kind == FPDRV_NUMBER) shown = Value::of_number(v.number);
    if (v.kind == FPDRV_TEXT) {
      // The library hands text back in UTF-8, while the console's values hold CP852, so it is
      // converted before both go through the same formatting.
      shown = Value::of_text(codec::utf8_to_cp852(std::string_view(v.text, v.length)).cp852);
    }
    if (v.kind == FPDRV_LOGICAL) shown = Value::of_logical(v.logical != 0);
    line += " " + format_value(shown);
  }
  return line + "\n";
}

class SameAsLibrary : public ::testing::TestWithParam<Scenario> {};

TEST_P(SameAsLibrary, ResultsOutputsAndWireAreTheSame) {
  const Scenario& scenario = GetParam();

  SessionOptions options;
  // Both printers must start from the same date and time, or the calls that read the clock would
  // give different outputs.
  options.printer_clock = ClockSetting{2025, 1, 25, 14, 30};
  std::ostringstream console_out;
  Session console(options, console_out);

  fpdrv_options library_options;
  // Fills in the defaults, so it has to come before the fields set below.
  fpdrv_options_init(&library_options);
  library_options.set_printer_clock = 1;
  library_options.printer_clock = {2025, 1, 25, 14, 30};
  fpdrv_session* library = nullptr;
  ASSERT_EQ(fpdrv_open_virtual(&library, &library_options), FPDRV_OK);
  std::vector<WireEvent> library_wire;
  // Registered before the first step so that no byte of the scenario is missed. The library keeps
  // the address of the vector, which must stay in place until the session is closed at the end.
  ASSERT_EQ(fpdrv_set_wire_callback(
                library,
                [](void* into, int direction, std::uint8_t byte, std::int64_t at) {
                  static_cast<std::vector<WireEvent>*>(into)->push_back({direction, byte, at});
                },
                &library_wire),
            FPDRV_OK);

  int line_number = 0;
  for (const Step& step : scenario.steps) {
    if (step.fault != nullptr) {
      // run_line returns an error when a line fails, so false here means that the console took the
      // line.
      ASSERT_FALSE(console.run_line(step.dot_command, "t", ++line_number));
      ASSERT_EQ(step.fault(library), FPDRV_OK) << step.dot_command;
      continue;
    }
    // The console: each by-reference argument is a variable holding its start value.
    std::string arguments, shown;
    std::vector<fpdrv_value> values;
    for (std::size_t i = 0; i < step.args.size(); ++i) {
      const Arg& arg = step.args[i];
      fpdrv_value value = arg.value;
      if (value.kind == FPDRV_TEXT) {
        // The argument is a reference into the scenario, which outlives the call, so the pointer
        // stays valid. The value itself is a copy, and what the call writes into it does not alter
        // the scenario.
        value.text = arg.text.c_str();
        value.length = arg.text.size();
      }
      values.push_back(value);
      if (!arguments.empty()) arguments += ", ";
      if (value.by_ref != 0) {
        const std::string variable = "v" + std::to_string(i + 1);
        // Assigned anew for each call, so an output left by an earlier step is not carried over.
        // For CFPARMESSA the second and third arguments become v2 and v3, and the line reads `?
        // CFPARMESSA(784, @v2, @v3), v2, v3`.
        ASSERT_FALSE(console.run_line(variable + " := " + arg.source, "t", ++line_number));
        arguments += "@" + variable;
        shown += ", " + variable;
      } else {
        arguments += arg.source;
      }
    }
    const std::string line = "? " + step.name + "(" + arguments + ")" + shown;
    // Drops what earlier lines printed, so that the comparison below sees the output of this call
    // alone.
    console_out.str("");
    ASSERT_FALSE(console.run_line(line, "t", ++line_number)) << line;

    int result = 0;
    // A driver call that fails still has to return FPDRV_OK here; its failure shows in the result.
    // The call writes its outputs into the values, which are formatted just below.
    ASSERT_EQ(fpdrv_call(library, step.name.c_str(), values.data(), values.size(), &result),
              FPDRV_OK)
        << fpdrv_last_detail(library);
    EXPECT_EQ(library_line(result, values), console_out.str()) << scenario.name << ": " << line;
  }

  std::vector<WireEvent> console_wire;
  for (const machine::WireByte& b : console.machine().wire()) {
    console_wire.push_back(
        {b.direction == emu::LineDirection::to_peer ? FPDRV_TO_PRINTER : FPDRV_FROM_PRINTER, b.byte,
         b.at});
  }
  // Two empty logs would compare equal, so this makes sure that real traffic took place before the
  // logs are compared.
  EXPECT_GT(console_wire.size(), 100U);
  EXPECT_EQ(library_wire, console_wire) << scenario.name;
  EXPECT_EQ(fpdrv_close(library), FPDRV_OK);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SameAsLibrary, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // A test name may not contain spaces, so "bad arguments" becomes
                           // "bad_arguments".
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace fpdrv::console
