#include "console/interpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/host_call_args.h"

namespace fpdrv::console {
namespace {

// Host functions that show what the interpreter hands over.
class FakeHostFunctions final : public HostFunctions {
 public:
  bool has(std::string_view name) const override {
    return name == "CFGETTIME" || name == "CFECHO" || name == "CFMESSAGE" || name == "CFSILENT" ||
           name == "CFGETVERSI" || name == "CFFAIL";
  }

  void call(std::string_view name, fpdrv::HostArgs& args) override {
    calls.emplace_back(name);
    if (name == "CFGETTIME") {  // &N16 hour, &N16 minute
      args.return_number(0);
      args.store_int16(14, 1);
      args.store_int16(30, 2);
    } else if (name == "CFECHO") {  // shows every argument, returns the count
      std::string seen;
      for (std::int16_t n = 1; n <= args.arg_count(); ++n) {
        char kind[8];
        std::snprintf(kind, sizeof kind, "%02X", args.arg_kind(n));
        seen += std::string(n == 1 ? "" : " ") + kind + ":" + std::to_string(args.arg_int16(n)) +
                ":" + std::to_string(args.arg_int32(n)) + ":" + args.arg_text(n);
      }
      echoed.push_back(seen);
      args.return_number(args.arg_count());
    } else if (name == "CFMESSAGE") {  // &T: a Polish text in code page 852
      args.return_number(0);
      args.store_text(
          "B\x88\xA5"
          "d \"mi\xA9kki\"",
          1);
    } else if (name == "CFGETVERSI") {
      args.return_number(7);
    } else if (name == "CFFAIL") {
      args.return_number(-2);
    }
    // CFSILENT returns nothing.
  }

  std::vector<std::string> calls;
  std::vector<std::string> echoed;
};

struct ScriptRun {
  std::string output;
  std::string error;  // empty when the script ran to its end
};

class InterpreterTest : public ::testing::Test {
 protected:
  ScriptRun run(const std::string& script) {
    std::istringstream in(script);
    out.str("");
    const auto error = interpreter.run_stream(in, "t.prg");
    return {out.str(), error ? error->to_string() : std::string()};
  }

  std::ostringstream out;
  FakeHostFunctions host;
  Interpreter interpreter{host, out};
};

struct GoodScript {
  const char* script;
  const char* output;
};

TEST_F(InterpreterTest, StatementsPrintWhatTheyShould) {
  const GoodScript cases[] = {
      {"? 1, -2, 12.5, 12.50, 0x1B, 0XfF, .5", "1 -2 12.5 12.50 27 255 0.5\n"},
      {"? \"żółć\", 'say \"hi\"', \"it's\"", "żółć say \"hi\" it's\n"},
      {"? NIL, .T., .F., .t., .f.", "NIL .T. .F. .T. .F.\n"},
      {"?", "\n"},
      {"? 1 + 2.25, 0.1 + 0.2, 5 - 7, -(2 + 3), - -4, +3", "3.25 0.3 -2 -5 4 3\n"},
      {"? 'ab' + \"cd\" + ''", "abcd\n"},
      {"a := 5\n? a, A\nA := a + 1\n? a", "5 5\n6\n"},
      {"x := 'x'\nx := 12\n? x", "12\n"},
      {"* a comment\n   * another\n\n? 1 // comment\n? 2 && comment\n? '//' + \"&&\"",
       "1\n2\n//&&\n"},
      {"? CHR(65), CHR(0xA5), CHR(66.9), LEN(CHR(0)), ASC('ą'), ASC('')", "A ą B 1 165 0\n"},
      {"? LEN('żółć'), LEN(''), REPLICATE('ab', 3), REPLICATE('', 65535), '[' + SPACE(2) + ']'",
       "4 0 ababab  [  ]\n"},
      {"? len(space(65535)), Len(Replicate('x', 0))", "65535 0\n"},
      {"? CFGETTIME(@h, @m), h, m", "0 14 30\n"},
      {"h := 1\n? h, CFGETTIME(@h, @m), h", "1 0 14\n"},
      {"? cfgettime(@H, @M), h, m", "0 14 30\n"},
      {"? CFMESSAGE(@t), t", "0 Błąd \"miękki\"\n"},
      {"? CFSILENT()", "NIL\n"},
      {"CFSILENT()\nCFECHO(1)", ""},
      {"? CFGETVERSION(), CFGETVERSIxyz()", "7 7\n"},  // names are significant to 10 characters
      {"? 'a'\r\n? 'b'\r\n", "a\nb\n"},
      {"\xEF\xBB\xBF? 1", "1\n"},
  };
  for (const GoodScript& good : cases) {
    const ScriptRun result = run(good.script);
    EXPECT_EQ(result.error, "") << good.script;
    EXPECT_EQ(result.output, good.output) << good.script;
  }
}

struct BadScript {
  const char* script;
  const char* error;
};

TEST_F(InterpreterTest, ScriptErrorsNameTheLineAndStopTheRun) {
  const BadScript cases[] = {
      {"? 1 +", "t.prg:1: syntax error: unexpected end of line"},
      {"? (1", "t.prg:1: syntax error: expected ')' before end of line"},
      {"? 1)", "t.prg:1: syntax error: unexpected ')'"},
      {"? 1 2", "t.prg:1: syntax error: unexpected '2'"},
      {"? CFECHO(1 2)", "t.prg:1: syntax error: expected ',' or ')', found '2'"},
      {"? CFECHO(1", "t.prg:1: syntax error: expected ',' or ')' before end of line"},
      {"? CFECHO(@1)", "t.prg:1: syntax error: expected a variable name after '@', found '1'"},
      {"? @a", "t.prg:1: syntax error: @name is allowed only as a call argument"},
      {"? 'abc", "t.prg:1: unterminated text"},
      {"? \"abc'", "t.prg:1: unterminated text"},
      {"? 'it''s'", "t.prg:1: syntax error: unexpected ''s''"},
      {"? 12abc", "t.prg:1: malformed number '12abc'"},
      {"? 1.2.3", "t.prg:1: malformed number '1.2.3'"},
      {"? 0x", "t.prg:1: malformed number '0x'"},
      {"? 0x12345678901234567", "t.prg:1: number too large '0x12345678901234567'"},
      {"? 1 # 2", "t.prg:1: unexpected character '#'"},
      {"? 'a' ; 'b'", "t.prg:1: unexpected character ';'"},
      {"? ł", "t.prg:1: unexpected character 'ł'"},
      {"? \xC5", "t.prg:1: unexpected character '\\xC5'"},
      {"? 'a\xC5'", "t.prg:1: malformed UTF-8"},
      {"a = 1", "t.prg:1: unexpected '=' (assign with :=)"},
      {"? .x.", "t.prg:1: unexpected '.'"},
      {"NIL := 1", "t.prg:1: cannot assign to NIL"},
      {"? '€'", "t.prg:1: character U+20AC '€' is not in code page 852"},
      {"? 1\n? nothing", "t.prg:2: variable NOTHING does not exist"},
      {"? NOSUCH(1)", "t.prg:1: unknown function NOSUCH"},
      {"? CFNOTHERE()", "t.prg:1: unknown function CFNOTHERE"},
      {"? CHR()", "t.prg:1: CHR expects 1 argument, got 0"},
      {"? CHR(1, 2)", "t.prg:1: CHR expects 1 argument, got 2"},
      {"? REPLICATE('a')", "t.prg:1: REPLICATE expects 2 arguments, got 1"},
      {"? CHR(256)", "t.prg:1: CHR: 256 is outside 0 to 255"},
      {"? CHR(-1)", "t.prg:1: CHR: -1 is outside 0 to 255"},
      {"? CHR('a')", "t.prg:1: CHR: argument 1 must be a number, not text"},
      {"? ASC(1)", "t.prg:1: ASC: argument 1 must be a text, not number"},
      {"? LEN(NIL)", "t.prg:1: LEN: argument 1 must be a text, not NIL"},
      {"? SPACE(65536)", "t.prg:1: SPACE: 65536 is outside 0 to 65535"},
      {"? SPACE(-1)", "t.prg:1: SPACE: -1 is outside 0 to 65535"},
      {"? REPLICATE('ab', 32768)", "t.prg:1: REPLICATE: text longer than 65535 characters"},
      {"? SPACE(65535) + 'x'", "t.prg:1: text longer than 65535 characters"},
      {"? 1 + 'a'", "t.prg:1: type mismatch: number + text"},
      {"? 'a' - 'b'", "t.prg:1: type mismatch: text - text"},
      {"? NIL + 1", "t.prg:1: type mismatch: NIL + number"},
      {"? .T. + .F.", "t.prg:1: type mismatch: logical + logical"},
      {"? -'a'", "t.prg:1: type mismatch: - text"},
      {".nosuch 1 2", "t.prg:1: unknown dot-command .nosuch"},
  };
  for (const BadScript& bad : cases) {
    const ScriptRun result = run(bad.script);
    EXPECT_EQ(result.error, bad.error) << bad.script;
  }
}

TEST_F(InterpreterTest, AnErrorStopsTheRunAndAFailedLinePrintsNothing) {
  const ScriptRun result = run("? 'before'\n? 'half', CHR(300)\n? 'after'");
  EXPECT_EQ(result.output, "before\n");
  EXPECT_EQ(result.error, "t.prg:2: CHR: 300 is outside 0 to 255");
}

TEST_F(InterpreterTest, NothingRunsOnALineThatDoesNotParse) {
  const ScriptRun result = run("? CFGETTIME(@h, @m) )");
  EXPECT_NE(result.error, "");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(interpreter.find_variable("h"), nullptr);
}

TEST_F(InterpreterTest, HostFunctionsSeeKindsAndConvertedNumbers) {
  ASSERT_EQ(run("n := 70000.9\nt := 'ż'\nl := .T.\n"
                "? CFECHO(-1.9, 'ab', n, @n, @t, @l, @fresh, NIL, l, , )")
                .error,
            "");
  ASSERT_EQ(host.echoed.size(), 1U);
  EXPECT_EQ(host.echoed[0],
            "02:-1:-1: 01:0:0:ab 02:4464:70000: 22:4464:70000: 21:0:0:\xBE 24:0:0: 20:0:0: "
            "00:0:0: 04:0:0: 00:0:0: 00:0:0:");
  // @fresh created the variable holding NIL.
  const Value* fresh = interpreter.find_variable("FRESH");
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->is_nil());
}

TEST_F(InterpreterTest, ArgumentCountsIncludeSkippedArguments) {
  EXPECT_EQ(run("? CFECHO(), CFECHO(,), CFECHO(1,,3)").output, "0 2 3\n");
}

TEST_F(InterpreterTest, EvaluationIsLeftToRight) {
  ASSERT_EQ(run("? CFECHO(CFGETTIME(@h, @m), h, m)").error, "");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"CFGETTIME", "CFECHO"}));
  EXPECT_EQ(host.echoed[0], "02:0:0: 02:14:14: 02:30:30:");
}

TEST_F(InterpreterTest, KeywordsAndNamesIgnoreCase) {
  EXPECT_EQ(run("Total := 1\n? TOTAL + total, nil, Chr(65), cfGetTime(@H, @M), h").output,
            "2 NIL A 0 14\n");
}

TEST_F(InterpreterTest, CallsTakeAtMost255Arguments) {
  std::string many = "? CFECHO(";
  for (int i = 0; i < 255; ++i) many += i == 0 ? "1" : ",1";
  EXPECT_EQ(run(many + ")").output, "255\n");
  EXPECT_EQ(run(many + ",1)").error, "t.prg:1: too many arguments (at most 255)");
}

TEST_F(InterpreterTest, PromptHintsAtAnOutputThatHoldsNothing) {
  const std::string hint = "hint: @hour holds NIL";
  EXPECT_EQ(run("? CFFAIL(@hour)").output, "-2\n");  // scripts print only what they ask for
  interpreter.set_echo_results(true);
  EXPECT_EQ(run("? CFFAIL(@hour)").output.rfind(hint, 0), 0U);
  EXPECT_EQ(run("hour := 0\n? CFFAIL(@hour)").output, "-2\n");
  EXPECT_EQ(run("? CFGETTIME(@a, @b)").output, "0\n");  // no failure, no hint
}

TEST_F(InterpreterTest, DeepNestingIsAnErrorNotACrash) {
  EXPECT_EQ(run("? " + std::string(100, '(') + "1" + std::string(100, ')')).output, "1\n");
  EXPECT_EQ(run("? " + std::string(100000, '(') + "1").error,
            "t.prg:1: expression nested too deeply");
  EXPECT_EQ(run("? " + std::string(100000, '-') + "1").error,
            "t.prg:1: expression nested too deeply");
  // A long chain of sums nests as deeply as it is long.
  std::string sum = "1";
  for (int i = 0; i < 100; ++i) sum += "+1";
  EXPECT_EQ(run("? " + sum).output, "101\n");
  for (int i = 0; i < 100000; ++i) sum += "+1";
  EXPECT_EQ(run("? " + sum).error, "t.prg:1: expression nested too deeply");
  EXPECT_EQ(run("x := " + sum + "+)").error, "t.prg:1: expression nested too deeply");
}

TEST_F(InterpreterTest, HugeNumbersAreErrors) {
  EXPECT_EQ(run("? 1" + std::string(400, '0')).error,
            "t.prg:1: number too large '1" + std::string(400, '0') + "'");
  const std::string big = "1" + std::string(308, '0');
  EXPECT_EQ(run("? " + big + " + " + big).error, "t.prg:1: number overflow");
}

TEST_F(InterpreterTest, DotCommandsGetTheirWords) {
  std::vector<std::string> seen;
  interpreter.add_dot_command("Printer", [&seen](DotArgs args, std::ostream& os) {
    seen.assign(args.begin(), args.end());
    os << "ok\n";
  });
  EXPECT_TRUE(interpreter.has_dot_command("printer"));
  const ScriptRun result = run("  .PRINTER nak '*'  \"a b\" 0x2A // comment");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output, "ok\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"nak", "'*'", "\"a b\"", "0x2A"}));
}

TEST_F(InterpreterTest, ADotCommandsFailureIsAScriptError) {
  interpreter.add_dot_command("wait", [](DotArgs args, std::ostream&) {
    expect_words("wait", args, 1, "MS");
    dot_number("wait", args[0], 0, 1000);
  });
  EXPECT_EQ(run(".wait").error, "t.prg:1: usage: .wait MS");
  EXPECT_EQ(run(".wait 5000").error, "t.prg:1: .wait: bad argument '5000' (expected 0 to 1000)");
  EXPECT_EQ(run(".wait 'x").error, "t.prg:1: unterminated text");
}

TEST_F(InterpreterTest, EchoShowsTheValueOfAnExpressionStatement) {
  interpreter.set_echo_results(true);
  EXPECT_EQ(run("CFGETTIME(@h, @m)\nCFSILENT()\nx := 1").output, "= 0\n= NIL\n");
}

TEST_F(InterpreterTest, RunLineKeepsTheVariablesOfEarlierLines) {
  EXPECT_FALSE(interpreter.run_line("a := 'x'", "<shell>", 1));
  const auto error = interpreter.run_line("? b", "<shell>", 2);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->to_string(), "<shell>:2: variable B does not exist");
  EXPECT_FALSE(interpreter.run_line("? a", "<shell>", 3));
  EXPECT_EQ(out.str(), "x\n");
}

}  // namespace
}  // namespace fpdrv::console

namespace fpdrv::console {
namespace {

TEST(NearestName, SuggestsOnlyWhatIsClose) {
  const std::vector<std::string> names = {"CFGETTIME", "CFGETDATE", "CFSTART", "CFERROR"};
  struct Case {
    const char* typed;
    const char* suggested;
  };
  const Case cases[] = {{"CFGETTIM", "CFGETTIME"}, {"CFSTRAT", "CFSTART"}, {"CFEROR", "CFERROR"},
                        {"CFGETDAT", "CFGETDATE"}, {"CFXYZABC", ""},       {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(nearest_name(c.typed, names), c.suggested) << c.typed;
  EXPECT_EQ(nearest_name("CFSTART", {}), "");
}

}  // namespace
}  // namespace fpdrv::console
