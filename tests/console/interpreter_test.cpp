/*
 * Tests the script interpreter from the outside: scripts go in as text, and the printed output and
 * the error that stopped them are compared with what is expected. A fake set of host functions
 * records what the interpreter passes to it, so the tests can also show what was not called. A
 * single line is checked as a whole before it runs, and a block once its closing line has come;
 * several tests depend on that order. Variables live as long as the interpreter, across the runs
 * of one test. The last test covers the suggestion of similar names.
 */
#include "console/script/interpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/script/host_call_args.h"

namespace fpdrv::console {
namespace {

// Host functions that show what the interpreter hands over.
class FakeHostFunctions final : public HostFunctions {
 public:
  // Names come here in upper case and cut to 10 characters, so CFGETVERSION is asked for as
  // CFGETVERSI, and a longer name added to this list must be cut the same way.
  bool has(std::string_view name) const override {
    return name == "CFGETTIME" || name == "CFECHO" || name == "CFMESSAGE" || name == "CFSILENT" ||
           name == "CFGETVERSI" || name == "CFFAIL";
  }

  void call(std::string_view name, fpdrv::HostArgs& args) override {
    // Noted before anything else, so an empty list proves that no host function ran.
    calls.emplace_back(name);
    if (name == "CFGETTIME") {  // &N16 hour, &N16 minute
      args.return_number(0);
      args.store_int16(14, 1);
      args.store_int16(30, 2);
    } else if (name == "CFECHO") {  // shows every argument, returns the count
      std::string seen;
      // Each argument becomes kind:int16:int32:text, whatever its kind, so the fallback values
      // show as well as the real one. The number -1.9 gives "02:-1:-1:" with an empty text.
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

  // An empty text means no objection. CFFAIL objects when its first argument lacks the number bit:
  // a variable holding NIL has kind 20 and is refused, one holding 0 has kind 22 and is not. The
  // text explains a call and does not prevent it, as the script still gets -2.
  std::string refusal(std::string_view name, fpdrv::HostArgs& args) override {
    if (name == "CFFAIL" && (args.arg_kind(1) & fpdrv::KIND_NUMBER) == 0) {
      return "CFFAIL(@number): argument 1 holds NIL";
    }
    return {};
  }
  std::string failure_meaning(std::string_view name, std::int16_t result) override {
    return std::string(name) + " returned " + std::to_string(result);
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
  // Runs a script under the name t.prg, with which the expected errors begin. The output is
  // emptied first, but variables, dot-commands and settings stay, so the rows of a table are not
  // independent: a variable made in one row can change a did-you-mean hint in a later one.
  ScriptRun run(const std::string& script) {
    std::istringstream in(script);
    out.str("");
    const auto error = interpreter.run_stream(in, "t.prg");
    return {out.str(), error ? error->to_string() : std::string()};
  }

  std::ostringstream out;
  FakeHostFunctions host;
  // Declared after host and out because it is built from them.
  Interpreter interpreter{host, out};
};

struct GoodScript {
  const char* script;
  const char* output;
};

TEST_F(InterpreterTest, StatementsPrintWhatTheyShould) {
  // Numbers keep the decimals they were written with: 12.50 prints as 12.50, and 1 + 2.25 takes
  // the two decimals of 2.25. In the row that prints h before and after CFGETTIME, the first h is
  // still 1, as values are taken from left to right. The row starting with three escaped bytes has
  // a UTF-8 byte order mark, which is skipped.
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
  // Columns count from 1. A missing piece is reported just behind the line, so the five characters
  // of "? 1 +" give column 6; a type mismatch points at the operator and a bad argument at the
  // function's name. SPACE(65535) just meets the length limit, and adding 'x' passes it by one, as
  // does REPLICATE('ab', 32768) with 65536 characters.
  const BadScript cases[] = {
      {"? 1 +", "t.prg:1:6: syntax error: unexpected end of line"},
      {"? (1", "t.prg:1:5: syntax error: expected ')' before end of line"},
      {"? 1)", "t.prg:1:4: syntax error: unexpected ')'"},
      {"? 1 2", "t.prg:1:5: syntax error: unexpected '2'"},
      {"? CFECHO(1 2)", "t.prg:1:12: syntax error: expected ',' or ')', found '2'"},
      {"? CFECHO(1", "t.prg:1:11: syntax error: expected ',' or ')' before end of line"},
      {"? CFECHO(@1)", "t.prg:1:11: syntax error: expected a variable name after '@', found '1'"},
      {"? @a", "t.prg:1:3: syntax error: @name is allowed only as a call argument"},
      {"? 'abc", "t.prg:1:3: unterminated text (close it with ')"},
      {"? \"abc'", "t.prg:1:3: unterminated text (close it with \")"},
      {"? 'it''s'", "t.prg:1:7: syntax error: unexpected ''s''"},
      {"? 12abc", "t.prg:1:3: malformed number '12abc'"},
      {"? 1.2.3", "t.prg:1:3: malformed number '1.2.3'"},
      {"? 0x", "t.prg:1:3: malformed number '0x'"},
      {"? 0x12345678901234567", "t.prg:1:3: number too large '0x12345678901234567'"},
      {"? 1 ~ 2", "t.prg:1:5: unexpected character '~'"},
      {"? 'a' ; 'b'",
       "t.prg:1:7: unexpected character ';' (a ; only at the end of a line, to go on on the "
       "next)"},
      {"? ł", "t.prg:1:3: unexpected character 'ł'"},
      {"? 'ż' + ł", "t.prg:1:9: unexpected character 'ł'"},  // columns count characters
      {"? \xC5", "t.prg:1:3: unexpected character '\\xC5'"},
      {"? 1 \x1B", "t.prg:1:5: unexpected character '\\x1B'"},
      {"? \x7F", "t.prg:1:3: unexpected character '\\x7F'"},
      {"? 'a\xC5'",
       "t.prg:1:3: malformed UTF-8 (a script is UTF-8 text; convert one saved in "
       "code page 852 with iconv -f CP852 -t UTF-8)"},
      {"a == 1", "t.prg:1:1: variable A does not exist (assign it first: a := 0)"},
      {"? .x.", "t.prg:1:3: unexpected '.' (known: .T. .F. .Y. .N. .AND. .OR. .NOT.)"},
      {"NIL := 1", "t.prg:1:1: cannot assign to NIL"},
      {"? '€'", "t.prg:1:3: character U+20AC '€' is not in code page 852"},
      {"? 1\n? nothing",
       "t.prg:2:3: variable NOTHING does not exist (assign it first: nothing := 0)"},
      {"total := 1\n? totl", "t.prg:2:3: variable TOTL does not exist (did you mean TOTAL?)"},
      {"? NOSUCH(1)", "t.prg:1:3: unknown function NOSUCH (fpdrv help lists the functions)"},
      {"? CFNOTHERE()", "t.prg:1:3: unknown function CFNOTHERE (fpdrv help lists the functions)"},
      {"? SUBTSR('a', 1)", "t.prg:1:3: unknown function SUBTSR (did you mean SUBSTR?)"},
      {"? CHR()", "t.prg:1:3: CHR expects 1 argument, got 0 (CHR(code))"},
      {"? CHR(1, 2)", "t.prg:1:3: CHR expects 1 argument, got 2 (CHR(code))"},
      {"? REPLICATE('a')", "t.prg:1:3: REPLICATE expects 2 arguments, got 1 (REPLICATE(text, n))"},
      {"? STR()",
       "t.prg:1:3: STR expects 1 to 3 arguments, got 0 (STR(number [, length [, decimals]]))"},
      {"? CHR(256)", "t.prg:1:3: CHR: 256 is outside 0 to 255"},
      {"? CHR(-1)", "t.prg:1:3: CHR: -1 is outside 0 to 255"},
      {"? CHR('a')", "t.prg:1:3: CHR: argument 1 must be a number, not text"},
      {"? ASC(1)", "t.prg:1:3: ASC: argument 1 must be a text, not number"},
      {"? LEN(NIL)", "t.prg:1:3: LEN: argument 1 must be a text, not NIL"},
      {"? SPACE(65536)", "t.prg:1:3: SPACE: 65536 is outside 0 to 65535"},
      {"? SPACE(-1)", "t.prg:1:3: SPACE: -1 is outside 0 to 65535"},
      {"? REPLICATE('ab', 32768)", "t.prg:1:3: REPLICATE: text longer than 65535 characters"},
      {"? SPACE(65535) + 'x'", "t.prg:1:16: text longer than 65535 characters"},
      {"? 1 + 'a'", "t.prg:1:5: type mismatch: number + text"},
      {"? 'a' - 1", "t.prg:1:7: type mismatch: text - number"},
      {"? NIL + 1", "t.prg:1:7: type mismatch: NIL + number"},
      {"? .T. + .F.", "t.prg:1:7: type mismatch: logical + logical"},
      {"? 'a' * 2", "t.prg:1:7: type mismatch: text * number"},
      {"? -'a'", "t.prg:1:3: type mismatch: - text"},
      {"? 1 = 'a'", "t.prg:1:5: type mismatch: number = text"},
      {"? 'a' < NIL", "t.prg:1:7: type mismatch: text < NIL"},
      {"? .NOT. 1", "t.prg:1:3: type mismatch: .NOT. number"},
      {"? 1 .AND. .T.", "t.prg:1:5: type mismatch: number .AND."},
      {"? .F. .OR. 'x'", "t.prg:1:7: type mismatch: logical .OR. text"},
      {".nosuch 1 2", "t.prg:1:1: unknown dot-command .nosuch"},
  };
  for (const BadScript& bad : cases) {
    const ScriptRun result = run(bad.script);
    EXPECT_EQ(result.error, bad.error) << bad.script;
  }
}

TEST_F(InterpreterTest, OperatorsFollowXbaseRules) {
  // The sign of a remainder follows the left operand, so -7 % 3 is -1. != is the opposite of the
  // prefix test of =, which makes 'abc' != 'ab' false. Comparisons bind tighter than .NOT.: in
  // .not. 1 > 2 it negates the result of 1 > 2, where .NOT. 1 alone would be a type mismatch.
  const GoodScript cases[] = {
      // A product has the sum of its operands' decimals; a quotient SET DECIMALS (2).
      {"? 2 + 3 * 4, (2 + 3) * 4, 7 % 3, -7 % 3, 2 * 3.5, 1.5 * 1.5", "14 20 1 -1 7.0 2.25\n"},
      {"? 10 / 4, 10 / 2, 1 / 3, 12.500 / 2, 2.50 * 2", "2.50 5.00 0.33 6.25 5.00\n"},
      {"? 1 < 2, 2 <= 2, 3 > 4, 4 >= 5, 1 = 1, 1 == 1.0, 1 != 2, 1 <> 1, 1 # 2",
       ".T. .T. .F. .F. .T. .T. .T. .F. .T.\n"},
      {"? 0.1 + 0.2 = 0.3, 0.1 + 0.2 == 0.3", ".T. .T.\n"},
      // = on texts: the right-hand text is a prefix; == compares whole texts.
      {"? 'Mleko 1l' = 'Mleko', 'Mleko' = 'Mleko 1l', 'abc' = '', 'abc' == 'ab', 'ab' == 'ab'",
       ".T. .F. .T. .F. .T.\n"},
      {"? 'abc' != 'ab', 'abc' < 'abd', 'b' > 'abc', 'Z' < 'a', .F. < .T.",
       ".F. .T. .T. .T. .T.\n"},
      {"? NIL = NIL, NIL == 1, 'x' != NIL", ".T. .F. .T.\n"},
      {"? .T. .AND. .F., .T. .OR. .F., .NOT. .T., !.F., .not. 1 > 2 .and. 2 > 1",
       ".F. .T. .F. .T. .T.\n"},
      // The right side of .AND. / .OR. runs only when it decides.
      {"? .F. .AND. CFECHO(1) > 0, .T. .OR. CHR(999) = 'x'", ".F. .T.\n"},
      {"? 1 + 2 = 3 .AND. 'a' + 'b' == 'ab'", ".T.\n"},
      {"x = 5\n? x, x = 5, x == 6", "5 .T. .F.\n"},  // = assigns only at the start of a statement
  };
  for (const GoodScript& good : cases) {
    const ScriptRun result = run(good.script);
    EXPECT_EQ(result.error, "") << good.script;
    EXPECT_EQ(result.output, good.output) << good.script;
  }
}

TEST_F(InterpreterTest, BuiltinsBehaveAsInXbase) {
  // STR without a length is 10 wide, plus the point and decimals if there are any: -3.25 takes 10
  // + 1 + 2 = 13. A number that does not fit becomes asterisks, as 12345 in 3. Halves round away
  // from zero, so 2.675 gives 2.68 and -2.5 gives -3, and a result of zero loses its minus sign.
  // TYPE answers U for an unknown name, UE for text that does not parse and UI for a host
  // function.
  const GoodScript cases[] = {
      {"? '[' + STR(5) + ']', '[' + STR(-3.25) + ']', STR(3.14159, 6, 2), STR(12345, 3)",
       "[         5] [        -3.25]   3.14 ***\n"},
      {"? STR(2.675, 5, 2), STR(-0.001, 5, 2), STR(7, 1)", " 2.68  0.00 7\n"},
      {"? VAL('12.50'), VAL('  -7abc'), VAL('abc'), VAL(''), VAL('.5') + 1", "12.50 -7 0 0 1.5\n"},
      {"? UPPER('Zażółć gęślą jaźń'), LOWER('ŻÓŁW ABC')", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ żółw abc\n"},
      {"? SUBSTR('abcdef', 2, 3), SUBSTR('abcdef', 4), SUBSTR('abcdef', -2), "
       "'[' + SUBSTR('abc', 5) + ']', '[' + SUBSTR('abc', 1, -1) + ']'",
       "bcd def ef [] []\n"},
      {"? LEFT('abcdef', 2), RIGHT('abcdef', 2), LEFT('ab', 5), RIGHT('ab', 5), "
       "'[' + LEFT('ab', -1) + ']'",
       "ab ef ab ab []\n"},
      {"? '[' + TRIM(' a  ') + ']', '[' + RTRIM(' a  ') + ']', '[' + LTRIM(' a  ') + ']', "
       "'[' + ALLTRIM('  a b  ') + ']'",
       "[ a] [ a] [a  ] [a b]\n"},
      {"? '[' + PADR('ab', 4) + ']', '[' + PADL('ab', 4, '*') + ']', PADR('abcdef', 3), "
       "'[' + PADL(7, 3) + ']', PADL(12.5, 6, '0'), '[' + PADR(CTOD('01/25/25'), 10) + ']'",
       "[ab  ] [**ab] abc [  7] 0012.5 [01/25/25  ]\n"},
      {"? INT(7.9), INT(-7.9), ROUND(2.345, 2), ROUND(-2.5, 0), ROUND(1234, -2), ABS(-3.5)",
       "7 -7 2.35 -3 1200 3.5\n"},
      // Rounding to tens and hundreds is exact whatever the C library's pow gives.
      {"? ROUND(2843, -2) == 2800, INT(ROUND(2843, -2)), INT(ROUND(-1995, -1))",
       ".T. 2800 -2000\n"},
      {"? EMPTY(0), EMPTY(''), EMPTY('  '), EMPTY(NIL), EMPTY(.F.), EMPTY(1), EMPTY('a')",
       ".T. .T. .T. .T. .T. .F. .F.\n"},
      {"n := 1\n? VALTYPE(1), VALTYPE('a'), VALTYPE(.T.), VALTYPE(NIL)", "N C L U\n"},
      {"n := 1\n? TYPE('n'), TYPE('n + 1'), TYPE('nothing'), TYPE('1 +'), TYPE('CFECHO(1)')",
       "N N U UE UI\n"},
  };
  for (const GoodScript& good : cases) {
    const ScriptRun result = run(good.script);
    EXPECT_EQ(result.error, "") << good.script;
    EXPECT_EQ(result.output, good.output) << good.script;
  }
  EXPECT_TRUE(host.calls.empty());  // TYPE never runs a host function
}

TEST_F(InterpreterTest, BlocksRunAcrossLines) {
  // FOR tests before each turn and steps after it, so 1 TO 3 leaves i at 4 and 1 TO 0 runs no
  // turn. STEP 0.5 gives i a decimal, which is why the last turn prints 1.0. In the DO WHILE with
  // LOOP and EXIT, n = 2 skips the print and n = 4 leaves, so 1 and 3 appear. EXIT leaves just the
  // innermost loop: the outer i still goes on to 3.
  const GoodScript cases[] = {
      {"x := 2\nIF x > 1\n? 'big'\nELSE\n? 'small'\nENDIF", "big\n"},
      {"x := 0\nif x > 1\n  ? 'big'\nelseif x = 0\n  ? 'zero'\nelse\n  ? 'small'\nendif\n? 'end'",
       "zero\nend\n"},
      {"x := -1\nIF x > 1\n? 'big'\nELSEIF x = 0\n? 'zero'\nENDIF\n? 'end'", "end\n"},
      {"FOR i := 1 TO 3\n? i\nNEXT\n? i", "1\n2\n3\n4\n"},
      {"FOR i = 10 TO 1 STEP -4\n? i\nNEXT i", "10\n6\n2\n"},
      {"FOR i := 1 TO 0\n? i\nNEXT", ""},
      {"FOR i := 0 TO 1 STEP 0.5\n? i\nNEXT", "0\n0.5\n1.0\n"},
      {"n := 0\nDO WHILE n < 3\nn := n + 1\n? n\nENDDO", "1\n2\n3\n"},
      {"n := 0\nDO WHILE .T.\nn := n + 1\nIF n = 2\nLOOP\nENDIF\nIF n > 3\nEXIT\nENDIF\n? n\nENDDO"
       "\n? 'after', n",
       "1\n3\nafter 4\n"},
      {"FOR i := 1 TO 3\nFOR j := 1 TO 2\nIF j = 2\nEXIT\nENDIF\n? i, j\nNEXT\nNEXT",
       "1 1\n2 1\n3 1\n"},
      {"FOR i := 1 TO 4\nIF i % 2 = 0\nLOOP\nENDIF\n? i\nNEXT", "1\n3\n"},
      // A variable made in the block is known to the lines after it.
      {"IF .T.\nfresh := 'made'\n? fresh\nENDIF", "made\n"},
  };
  for (const GoodScript& good : cases) {
    const ScriptRun result = run(good.script);
    EXPECT_EQ(result.error, "") << good.script;
    EXPECT_EQ(result.output, good.output) << good.script;
  }
}

TEST_F(InterpreterTest, BlockMistakesAreScriptErrors) {
  const BadScript cases[] = {
      {"? 1\nENDIF", "t.prg:2:1: ENDIF without IF"},
      {"NEXT", "t.prg:1:1: NEXT without FOR"},
      {"EXIT", "t.prg:1:1: EXIT outside a loop"},
      {"IF .T.\nLOOP\nENDIF", "t.prg:2:1: LOOP outside a loop"},
      {"IF .T.\n? 1\n", "t.prg:1:1: IF without ENDIF (the block is never closed)"},
      {"FOR i := 1 TO 2\n  DO WHILE .F.\nNEXT",
       "t.prg:3:1: NEXT without FOR (the innermost open block is DO WHILE, closed by ENDDO)"},
      {"IF .T.\nELSE\nELSE\nENDIF", "t.prg:3:1: ELSE after ELSE (ELSE comes last)"},
      {"FOR i := 1 TO 2\nNEXT j", "t.prg:2:1: NEXT J does not match FOR I"},
      {"IF 1\n? 'x'\nENDIF",
       "t.prg:1:4: IF needs a logical condition, not number (compare it, as in x > 0)"},
      {"x := 1\nIF x = 2\nELSEIF 'a'\nENDIF",
       "t.prg:3:8: ELSEIF needs a logical condition, not text (compare it, as in x > 0)"},
      {"DO WHILE .T.\nENDDO",
       "t.prg:1:1: loop stopped after 1000000 turns (does its condition ever end it?)"},
      // Nested loops share one count, so they cannot multiply it.
      {"FOR i := 1 TO 2000\nFOR j := 1 TO 1000\nNEXT\nNEXT",
       "t.prg:2:1: loop stopped after 1000000 turns (does its condition ever end it?)"},
      {"FOR i := 1 TO 2 STEP 0\nNEXT", "t.prg:1:22: FOR: STEP 0 would never end"},
      {"FOR i := 'a' TO 2\nNEXT", "t.prg:1:10: FOR: its start value must be a number, not text"},
      {"FOR i := 1 TO 3\ni := 'x'\nNEXT",
       "t.prg:3:1: NEXT: the FOR variable I no longer holds a number"},
      {"DO x", "t.prg:1:4: syntax error: expected WHILE or CASE after DO, found 'x'"},
      {"IF", "t.prg:1:3: syntax error: expected a condition before end of line"},
      {"FOR i := 1 2", "t.prg:1:12: syntax error: expected TO, found '2'"},
      {"ENDIF x", "t.prg:1:7: syntax error: unexpected 'x'"},
  };
  for (const BadScript& bad : cases) {
    const ScriptRun result = run(bad.script);
    EXPECT_EQ(result.error, bad.error) << bad.script;
  }
}

TEST_F(InterpreterTest, ABlockRunsOnlyOnceItIsWholeAndChecked) {
  // A typo on the last line stops the block before its first line has run.
  EXPECT_EQ(run("IF .T.\nCFECHO(1)\n? NOSUCH()\nENDIF").error,
            "t.prg:3:3: unknown function NOSUCH (fpdrv help lists the functions)");
  EXPECT_TRUE(host.calls.empty());
  // So does a misspelt dot-command.
  interpreter.add_dot_command("roll", [](DotArgs, std::ostream&) {});
  // The command roll has to be registered for the hint to have something near .rol to offer.
  EXPECT_EQ(run("FOR i := 1 TO 2\nCFECHO(i)\n  .rol\nNEXT").error,
            "t.prg:3:3: unknown dot-command .rol (did you mean .roll?)");
  EXPECT_TRUE(host.calls.empty());
  // Line by line (the shell): a bad line is left out and the block stays open.
  EXPECT_FALSE(interpreter.run_line("FOR i := 1 TO 2", "<shell>", 1));
  EXPECT_TRUE(interpreter.in_block());
  EXPECT_TRUE(interpreter.run_line("? i +", "<shell>", 2));
  EXPECT_FALSE(interpreter.run_line("? i * 10", "<shell>", 3));
  // Looked at before NEXT, to show that the good line was stored and not run.
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(interpreter.run_line("NEXT", "<shell>", 4));
  EXPECT_FALSE(interpreter.in_block());
  EXPECT_EQ(out.str(), "10\n20\n");
  EXPECT_FALSE(interpreter.run_line("IF .T.", "<shell>", 5));
  interpreter.discard_block();
  EXPECT_FALSE(interpreter.in_block());
  EXPECT_FALSE(interpreter.run_line("? 'fresh'", "<shell>", 6));
}

TEST_F(InterpreterTest, NothingOnALineRunsBeforeAllOfItIsChecked) {
  // Each of these lines has a CFECHO call that is fine by itself, left of the mistake. Running
  // from the left without a check would call it before the mistake was found.
  EXPECT_EQ(run("? CFECHO(1), NOSUCH()").error,
            "t.prg:1:14: unknown function NOSUCH (fpdrv help lists the functions)");
  EXPECT_EQ(run("x := CFECHO(1) + missing").error,
            "t.prg:1:18: variable MISSING does not exist (assign it first: missing := 0)");
  EXPECT_EQ(run("? CFECHO(1), CHR(1, 2)").error,
            "t.prg:1:14: CHR expects 1 argument, got 2 (CHR(code))");
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(InterpreterTest, AnInterruptStopsALoop) {
  int asked = 0;
  // Asked once before each turn: the first three answers let a turn run and the fourth stops the
  // loop, so n ends at 3 and the error names the DO WHILE line.
  interpreter.set_interrupt_check([&asked] { return ++asked > 3; });
  EXPECT_EQ(run("n := 0\nDO WHILE .T.\nn := n + 1\nENDDO").error, "t.prg:2:1: interrupted");
  EXPECT_EQ(interpreter.find_variable("n")->number, 3);
}

TEST_F(InterpreterTest, EchoShowsEachStatementBeforeItsOutput) {
  // Comments and empty lines are not echoed, and the spaces around a statement are dropped. The
  // block's three lines are echoed as they are read, and y follows ENDIF because the block runs
  // then.
  interpreter.set_echo_statements(true);
  EXPECT_EQ(run("* comment\n  ? 1 + 1  \n\nIF .T.\n? 'y'\nENDIF").output,
            "fpdrv> ? 1 + 1\n2\nfpdrv> IF .T.\nfpdrv> ? 'y'\nfpdrv> ENDIF\ny\n");
}

TEST_F(InterpreterTest, AnErrorStopsTheRunAndAFailedLinePrintsNothing) {
  const ScriptRun result = run("? 'before'\n? 'half', CHR(300)\n? 'after'");
  EXPECT_EQ(result.output, "before\n");
  EXPECT_EQ(result.error, "t.prg:2:11: CHR: 300 is outside 0 to 255");
}

TEST_F(InterpreterTest, NothingRunsOnALineThatDoesNotParse) {
  const ScriptRun result = run("? CFGETTIME(@h, @m) )");
  EXPECT_NE(result.error, "");
  EXPECT_TRUE(host.calls.empty());
  // Running the call would have created h through @h, so its absence shows that the line had no
  // effect.
  EXPECT_EQ(interpreter.find_variable("h"), nullptr);
}

TEST_F(InterpreterTest, HostFunctionsSeeKindsAndConvertedNumbers) {
  // The kinds are sums of bits: 01 text, 02 number, 04 logical, 20 by reference, so @n is 22.
  // Fractions are cut off, -1.9 to -1 and 70000.9 to 70000, whose low 16 bits are 70000 - 65536 =
  // 4464. The letter ż arrives as its one byte BE in code page 852. The two gaps before the
  // closing bracket are arguments without a value and give 00, as NIL does.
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
  // One comma parts two arguments even if both are left out; empty brackets hold none.
  EXPECT_EQ(run("? CFECHO(), CFECHO(,), CFECHO(1,,3)").output, "0 2 3\n");
}

TEST_F(InterpreterTest, EvaluationIsLeftToRight) {
  // No earlier line makes h and m. The check accepts them because @h and @m stand further left,
  // and by the time they are read the inner call has stored 14 and 30.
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
  // The 9 characters before the list, 255 ones and 254 commas end at column 518. The next comma is
  // at 519 and the argument too many at 520, where the error points.
  for (int i = 0; i < 255; ++i) many += i == 0 ? "1" : ",1";
  EXPECT_EQ(run(many + ")").output, "255\n");
  EXPECT_EQ(run(many + ",1)").error, "t.prg:1:520: too many arguments (at most 255)");
}

TEST_F(InterpreterTest, NotesExplainRefusedCallsAndFailuresOnlyWhenAskedFor) {
  EXPECT_EQ(run("? CFFAIL(@hour)").output, "-2\n");  // scripts print only what they ask for
  std::ostringstream notes;
  interpreter.set_explain(&notes);
  EXPECT_EQ(run("? CFFAIL(@hour)").output, "-2\n");
  EXPECT_EQ(notes.str(),
            "note: CFFAIL(@number): argument 1 holds NIL\n"
            "note: @hour holds NIL, and an output must already hold a value of its kind: "
            "hour := 0 (a number) or hour := \"\" (a text) first\n");
  notes.str("");
  // With a number in hour, refusal() has no objection, so the note now comes from
  // failure_meaning().
  EXPECT_EQ(run("hour := 0\n? CFFAIL(@hour)").output, "-2\n");
  EXPECT_EQ(notes.str(), "note: CFFAIL returned -2\n");
  notes.str("");
  EXPECT_EQ(run("? CFGETTIME(@a, @b)").output, "0\n");  // no failure, no note
  EXPECT_EQ(notes.str(), "");
  // Inside a loop, each call's note follows its own statement's output.
  EXPECT_EQ(run("FOR i := 1 TO 2\n? i, CFFAIL(@hour)\nNEXT").output, "1 -2\n2 -2\n");
  EXPECT_EQ(notes.str(), "note: CFFAIL returned -2\nnote: CFFAIL returned -2\n");
}

TEST_F(InterpreterTest, DeepNestingIsAnErrorNotACrash) {
  // A hundred levels are within the limit. With 100000 the error comes at column 204, the 202nd
  // bracket behind the question mark and its space, long before the missing closing brackets could
  // matter.
  EXPECT_EQ(run("? " + std::string(100, '(') + "1" + std::string(100, ')')).output, "1\n");
  EXPECT_EQ(run("? " + std::string(100000, '(') + "1").error,
            "t.prg:1:204: expression nested too deeply");
  EXPECT_EQ(run("? " + std::string(100000, '-') + "1").error,
            "t.prg:1:204: expression nested too deeply");
  // A long chain of sums nests as deeply as it is long.
  std::string sum = "1";
  for (int i = 0; i < 100; ++i) sum += "+1";
  EXPECT_EQ(run("? " + sum).output, "101\n");
  for (int i = 0; i < 100000; ++i) sum += "+1";
  // The first + stands at column 4 and each further one two columns on, so column 404 is the
  // 201st.
  EXPECT_EQ(run("? " + sum).error, "t.prg:1:404: expression nested too deeply");
  // The bad ending is not what gets reported, because the depth stops the parser first. The +
  // signs start at column 7 here, which puts the 201st at 407.
  EXPECT_EQ(run("x := " + sum + "+)").error, "t.prg:1:407: expression nested too deeply");
}

TEST_F(InterpreterTest, TypeOfATextThatCallsTypeAgainEnds) {
  // TYPE evaluates its text, which may call TYPE again: a few levels answer, a text that
  // calls TYPE on itself is a script error rather than a recursion without end.
  EXPECT_EQ(run("t := 'TYPE(\"1\")'\n? TYPE(t), TYPE('TYPE(t)')").output, "C C\n");
  // Both texts come back to TYPE(t), the second inside a larger expression, so the depth has to be
  // counted across evaluations and not within one text.
  const BadScript cases[] = {
      {"t := 'TYPE(t)'\n? TYPE(t)",
       "t.prg:2:3: TYPE nested more than 8 deep (does its text call TYPE on itself?)"},
      {"t := 'LEN(TYPE(t)) > 0'\nIF TYPE(t) = 'L'\nENDIF",
       "t.prg:2:4: TYPE nested more than 8 deep (does its text call TYPE on itself?)"},
  };
  for (const BadScript& bad : cases) {
    const ScriptRun result = run(bad.script);
    EXPECT_EQ(result.error, bad.error) << bad.script;
  }
  EXPECT_EQ(run("? TYPE('1')").output, "N\n");  // the count starts again after an error
}

TEST_F(InterpreterTest, HugeNumbersAreErrors) {
  // A 1 with 400 zeros is too large for a double, so the number itself is refused, without any
  // arithmetic.
  EXPECT_EQ(run("? 1" + std::string(400, '0')).error,
            "t.prg:1:3: number too large '1" + std::string(400, '0') + "'");
  // 1e308 still fits a double, whose limit is about 1.8e308, but the sum 2e308 does not. The error
  // points at the +, behind 2 + 309 + 1 characters.
  const std::string big = "1" + std::string(308, '0');
  EXPECT_EQ(run("? " + big + " + " + big).error, "t.prg:1:313: number overflow");
}

TEST_F(InterpreterTest, DotCommandsGetTheirWords) {
  std::vector<std::string> seen;
  interpreter.add_dot_command("Printer", [&seen](DotArgs args, std::ostream& os) {
    seen.assign(args.begin(), args.end());
    os << "ok\n";
  });
  EXPECT_TRUE(interpreter.has_dot_command("printer"));
  // Registered as Printer and called as .PRINTER: case does not matter. Words keep their quotes
  // and 0x2A stays text, so reading them is left to the handler; a space inside quotes does not
  // part a word.
  const ScriptRun result = run("  .PRINTER nak '*'  \"a b\" 0x2A // comment");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output, "ok\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"nak", "'*'", "\"a b\"", "0x2A"}));
}

TEST_F(InterpreterTest, ADotCommandsFailureIsAScriptError) {
  // The word count has to be tested first: expect_words throws when the word is missing, before
  // args[0] is read.
  interpreter.add_dot_command("wait", [](DotArgs args, std::ostream&) {
    expect_words("wait", args, 1, "MS");
    dot_number("wait", args[0], 0, 1000);
  });
  // The handler gets no line or column; the interpreter puts the place of the dot in front of its
  // message.
  EXPECT_EQ(run(".wait").error, "t.prg:1:1: usage: .wait MS");
  EXPECT_EQ(run("  .wait 5000").error,
            "t.prg:1:3: .wait: bad argument '5000' (expected 0 to 1000)");
  // Splitting the line into words fails at the quote in column 7, before the handler is called.
  EXPECT_EQ(run(".wait 'x").error, "t.prg:1:7: unterminated text (close it with ')");
}

TEST_F(InterpreterTest, EchoShowsTheValueOfAnExpressionStatement) {
  // Calls that stand as statements show their value, NIL included; the assignment on the last line
  // shows nothing.
  interpreter.set_echo_results(true);
  EXPECT_EQ(run("CFGETTIME(@h, @m)\nCFSILENT()\nx := 1").output, "= 0\n= NIL\n");
}

TEST_F(InterpreterTest, RunLineKeepsTheVariablesOfEarlierLines) {
  EXPECT_FALSE(interpreter.run_line("a := 'x'", "<shell>", 1));
  // A failed line leaves the variables as they were: a still holds x on the next line.
  const auto error = interpreter.run_line("? b", "<shell>", 2);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->to_string(), "<shell>:2:3: variable B does not exist (did you mean A?)");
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
  // The names with a suggestion lack a letter or have two swapped. CFGETDAT must lead to CFGETDATE
  // and not to CFGETTIME, which stands first in the list but is further off. CFXYZABC shares just
  // its first two letters with the list and gets no suggestion, and neither does an empty word.
  const Case cases[] = {{"CFGETTIM", "CFGETTIME"}, {"CFSTRAT", "CFSTART"}, {"CFEROR", "CFERROR"},
                        {"CFGETDAT", "CFGETDATE"}, {"CFXYZABC", ""},       {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(nearest_name(c.typed, names), c.suggested) << c.typed;
  EXPECT_EQ(nearest_name("CFSTART", {}), "");
}

}  // namespace
}  // namespace fpdrv::console
