// The script language against Clipper 5.2: what a Clipper programmer pastes runs and
// prints as the runtime would (with ? printing its values one space apart).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/script/interpreter.h"

namespace fpdrv::console {
namespace {

struct ScriptRun {
  std::string output;
  std::string error;  // empty when the script ran to its end
};

class ClipperLanguage : public ::testing::Test {
 protected:
  ClipperLanguage() {
    interpreter.set_warnings(&warnings);
    interpreter.set_clock([] { return ClockReading{day_number({2025, 1, 25}), 14 * 3600 + 5}; });
  }

  ScriptRun run(const std::string& script) {
    std::istringstream in(script);
    out.str("");
    const auto error = interpreter.run_stream(in, "t.prg");
    return {out.str(), error ? error->to_string() : std::string()};
  }

  std::ostringstream out;
  std::ostringstream warnings;
  NoHostFunctions host;
  Interpreter interpreter{host, out};
};

struct Case {
  const char* script;
  const char* expected;  // the output, or the error for a failing script
};

#define EXPECT_RUNS(cases)                            \
  for (const Case& c : cases) {                       \
    const ScriptRun result = run(c.script);           \
    EXPECT_EQ(result.error, "") << c.script;          \
    EXPECT_EQ(result.output, c.expected) << c.script; \
  }
#define EXPECT_FAILS(cases)                                 \
  for (const Case& c : cases) {                             \
    EXPECT_EQ(run(c.script).error, c.expected) << c.script; \
  }

TEST_F(ClipperLanguage, NumbersKeepTheirDecimalsAsTheRuntimeDoes) {
  const Case cases[] = {
      {"? 2.50 * 2, 1.5 + 1, 3 - 0.25, 10 / 4, 100 / 10, 2 ** 3, 2 ^ 0.5",
       "5.00 2.5 2.75 2.50 10.00 8.00 1.41\n"},
      {"? -2 ** 2, 2 ** 3 ** 2, 7 % 3, 1.5 * 1.5", "4.00 64.00 1 2.25\n"},
      // STR without a length: the whole part in 10 places (3 for VAL's), then decimals.
      {"? '[' + STR(15.00) + ']', '[' + STR(100 / 10) + ']', '[' + STR(VAL('150')) + ']'",
       "[        15.00] [        10.00] [150]\n"},
      {"? '[' + STR(15) + ']', '[' + STR(VAL('12345.5')) + ']', '[' + STR(LEN('ab')) + ']'",
       "[        15] [12345.5] [         2]\n"},
      {"? '[' + STR(12345678901) + ']', STR(3.14159, 6, 2)", "[12345678901]   3.14\n"},
      // A FOR counter starts with its start's decimals; each step adds the step's.
      {"FOR x := 1 TO 2 STEP 0.5\n?? x, ''\nNEXT", "1 1.5 2.0 "},
  };
  EXPECT_RUNS(cases);
}

TEST_F(ClipperLanguage, TextsCompareAsUnderSetExactOff) {
  const Case cases[] = {
      {"? 'abc' > 'ab', 'abc' >= 'ab', 'abc' = 'ab', 'abc' == 'ab', 'abc' != 'ab'",
       ".F. .T. .T. .F. .F.\n"},
      {"? 'ab' < 'abc', 'ab' = 'abc', 'abd' > 'abc', 'x' = '', '' = 'x', 'ab ' == 'ab'",
       ".T. .F. .T. .T. .F. .F.\n"},
      {"? 'bc' $ 'abcd', 'x' $ 'abc', '' $ 'abc', 'abc' $ 'ab'", ".T. .F. .T. .F.\n"},
      // - joins texts, the left one's trailing blanks moved to the end.
      {"? '[' + ('abc  ' - 'def') + ']', '[' + ('  ' - 'x') + ']'", "[abcdef  ] [x  ]\n"},
  };
  EXPECT_RUNS(cases);
}

TEST_F(ClipperLanguage, ArraysAreSharedAndIndexedFromOne) {
  const Case cases[] = {
      {"a := {1, 'b', {3, 4}}\n? LEN(a), a[2], a[3][2], a[3, 1], VALTYPE(a), LEN({})",
       "3 b 4 3 A 0\n"},
      {"a := {1, 2}\nb := a\nb[1] := 9\n? a[1], a == b, a == {9, 2}", "9 .T. .F.\n"},
      {"LOCAL m[2, 3]\nm[2, 3] := 'x'\n? LEN(m), LEN(m[1]), m[1, 1], m[2][3]", "2 3 NIL x\n"},
      {"m := ARRAY(2, 3)\nm[2, 3] := 'x'\n? LEN(m), LEN(m[2]), m[1, 1], m[2][3], LEN(ARRAY(0, 9))",
       "2 3 NIL x 0\n"},
      {"a := {}\n? AADD(a, 5), AADD(a, 'z'), LEN(a), ASCAN(a, 'z'), ASCAN(a, 6)", "5 z 2 2 0\n"},
      {"a := {'Mleko 1l', 'Ser'}\n? ASCAN(a, 'Mleko'), ASCAN(a, 'Ser', 2), ASCAN(a, 'Mleko', 2)",
       "1 2 0\n"},
      {"a := ASIZE({1, 2, 3}, 5)\n? LEN(a), a[5], LEN(ASIZE(a, 1))", "5 NIL 1\n"},
      {"t := ACOPY({1, 2, 3, 4}, ARRAY(3), 2, 2, 2)\n? t[1], t[2], t[3]", "NIL 2 3\n"},
      {"a := {1, 2}\na[1] += 10\na[2]++\n? a[1], a[2], EMPTY({}), EMPTY(a)", "11 3 .T. .F.\n"},
      {"? {1, 2}[2], {}", "2 {...}\n"},
  };
  EXPECT_RUNS(cases);
}

TEST_F(ClipperLanguage, StatementsOfClipper) {
  const Case cases[] = {
      {"n := 5\nn += 2\nn -= 1\nn *= 3\nn /= 4\n? n", "4.50\n"},
      {"n := 1\nn++\n++n\nn--\n? n", "2\n"},
      {"s := 'a'\ns += 'b'\n? s", "ab\n"},
      {"?? 'a'\n?? 'b', 'c'\n? 'd'\n? 'e'", "ab c\nd\ne\n"},
      {"x := 1 + ;\n  2 + ; // more\n  3\n? x", "6\n"},
      {"x := 2 ;\n  * 3\n? x", "6\n"},  // a continued statement, not a * comment
      {"/* one\n two */ ? 1 /* in */ + 1\n? 3 /* open\n*/", "2\n3\n"},
      {"? IIF(.T., 'y', CHR(999)), IIF(1 > 2, 1, 2), IF(.F., 1, 'b')", "y 2 b\n"},
      {"n := 7\nDO CASE\nCASE n < 5\n? 'small'\nCASE n < 10\n? 'mid'\nCASE n < 20\n? 'also'\n"
       "OTHERWISE\n? 'big'\nENDCASE",
       "mid\n"},
      {"DO CASE\n* only comments\nCASE .F.\n? 1\nENDCASE\n? 'none'", "none\n"},
      {"DO CASE\nCASE .F.\nOTHERWISE\n? 'other'\nENDCASE", "other\n"},
      // A FOR's limit is evaluated again at every turn.
      {"n := 3\nFOR i := 1 TO n\n? i\nn := 2\nNEXT", "1\n2\n"},
      {"? 1\nIF .T.\nRETURN\nENDIF\n? 2", "1\n"},
      // QUIT ends the session's run, not only its script: the next script runs nothing.
      {"? 1\nQUIT\n? 2", "1\n"},
      {"? 3", ""},
  };
  EXPECT_RUNS(cases);
}

TEST_F(ClipperLanguage, EndClosesTheBlockItStandsIn) {
  const Case runs[] = {
      {"IF .F.\n? 1\nELSE\n? 2\nEND", "2\n"},
      {"x := 0\nDO WHILE x < 2\nx++\nEND\n? x", "2\n"},
      {"DO CASE\nCASE .F.\n? 1\nOTHERWISE\n? 2\nEND", "2\n"},
      {"DO CASE\nEND\n? 'empty'", "empty\n"},
      // Inside a FOR, END closes the IF; as a loop's closer it turns back, and EXIT and
      // LOOP find their loop's end.
      {"FOR i := 1 TO 3\nIF i = 2\n? i\nEND\nNEXT", "2\n"},
      {"x := 0\nn := 0\nDO WHILE .T.\nx++\nIF x > 4\nEXIT\nEND\nIF x % 2 = 0\nLOOP\nEND\n"
       "n++\nEND\n? x, n",
       "5 2\n"},
      {"? F(1), F(2)\nFUNCTION F(n)\nIF n = 1\nRETURN 'one'\nEND\nRETURN 'other'", "one other\n"},
  };
  EXPECT_RUNS(runs);
  const Case mistakes[] = {
      {"END", "t.prg:1:1: END without IF, DO WHILE or DO CASE"},
      {"IF .T.\nEND\nEND", "t.prg:3:1: END without IF, DO WHILE or DO CASE"},
      {"FOR i := 1 TO 2\nEND\nNEXT",
       "t.prg:2:1: END without IF, DO WHILE or DO CASE (the innermost open block is FOR, "
       "closed by NEXT)"},
      {"IF .T.\nENDDO\nEND",
       "t.prg:2:1: ENDDO without DO WHILE (the innermost open block is IF, closed by ENDIF)"},
      {"WHILE .F.\nENDCASE\nEND",
       "t.prg:2:1: ENDCASE without DO CASE (the innermost open block is DO WHILE, closed by "
       "ENDDO)"},
  };
  EXPECT_FAILS(mistakes);
}

TEST_F(ClipperLanguage, WhileWithoutDoAndTheLogicalsYAndN) {
  const Case runs[] = {
      {"x := 0\nWHILE x < 3\nx++\nENDDO\n? x", "3\n"},
      {"while .n.\n? 1\nend\n? 2", "2\n"},
      {"? .Y., .N., .y., .n., .Y. .AND. .N., .N. .OR. .Y., !.y.", ".T. .F. .T. .F. .F. .T. .F.\n"},
      {"? .Y. == .T., .n. == .F., VALTYPE(.N.), IIF(.y., 'a', 'b')", ".T. .T. L a\n"},
      {"while := 2\n? while", "2\n"},  // a variable named WHILE is still assigned
  };
  EXPECT_RUNS(runs);
  const Case mistakes[] = {
      {"WHILE", "t.prg:1:6: syntax error: expected a condition before end of line"},
      {"WHILE 1\nENDDO",
       "t.prg:1:7: DO WHILE needs a logical condition, not number (compare it, as in x > 0)"},
  };
  EXPECT_FAILS(mistakes);
}

// The runtime's compiler reads a keyword from its first four letters; at the start of a
// statement an assignment or a call keeps the name its own.
TEST_F(ClipperLanguage, KeywordsShortenedToFourLettersOrMore) {
  // First, while no variable is near the names.
  const Case mistakes[] = {
      {"? 1\nRET", "t.prg:2:1: variable RET does not exist (assign it first: ret := 0)"},
      {"? 1\nRETURNS",
       "t.prg:2:1: variable RETURNS does not exist (assign it first: returns := 0)"},
      {"IF .T.\nENDX", "t.prg:1:1: IF without ENDIF (the block is never closed)"},
      {"LOCA", "t.prg:1:5: syntax error: expected a variable name after LOCAL before end of line"},
  };
  EXPECT_FAILS(mistakes);
  const Case runs[] = {
      {"IF .T.\n? 1\nENDI", "1\n"},
      {"if .f.\nelsei .t.\n? 'e'\nendif", "e\n"},
      {"x := 0\nDO WHIL x < 2\nx++\nENDD\n? x", "2\n"},
      {"x := 0\nWHIL x < 2\nx++\nENDDO\n? x", "2\n"},
      {"DO CASE\nCASE .F.\nOTHE\n? 'o'\nENDC", "o\n"},
      {"DO CASE\nCASE .F.\nOTHERW\n? 'o'\nENDCAS", "o\n"},
      {"? F(2), G()\nFUNC F(n)\nLOCA a := n\nPRIV b := 3\nRETU a * b\n"
       "FUNCTIO G\nSTAT s := 'g'\nRETUR s",
       "6 g\n"},
      {"P()\n? q\nPROC P\nPUBL q\nq := 5\nRETU", "5\n"},
      {"? H()\nSTAT FUNC H\nRETURN 'h'", "h\n"},
      {"? H()\nSTATI PROCE H", "NIL\n"},
      // Names, not keywords: assigned, or called as routines.
      {"retu := 1\nfunc = 2\nendi := 3\nfunction := 4\n? retu + func + endi + function", "10\n"},
      {"Func(7)\nStat(8)\nFUNCTION Func(n)\n? n\nFUNCTION Stat(n)\n? n", "7\n8\n"},
  };
  EXPECT_RUNS(runs);
}

TEST_F(ClipperLanguage, RoutinesAfterTheMainCode) {
  const Case cases[] = {
      {"? Twice(4), Twice()\nFUNCTION Twice(n)\nIF n == NIL\nRETURN 0\nENDIF\nRETURN n * 2",
       "8 0\n"},
      {"? Fact(10)\nFUNCTION Fact(n)\nRETURN IIF(n <= 1, 1, n * Fact(n - 1))", "3628800\n"},
      {"x := 1\nBump(@x)\nBump(x)\n? x\nPROCEDURE Bump(v)\nv++\nRETURN", "2\n"},
      {"? Say()\nPROCEDURE Say\n? 'in'", "in\nNIL\n"},
      // LOCAL only in its routine, PRIVATE in those it calls too, PUBLIC everywhere.
      {"LOCAL l := 1\nPRIVATE p := 2\nPUBLIC g\nShow()\n? p\n"
       "PROCEDURE Show\n? TYPE('l'), p, g\np := 3\nPRIVATE own := 1",
       "U 2 .F.\n3\n"},
      {"Count()\nCount()\n? Count()\nFUNCTION Count\nSTATIC n := 0\nn++\nRETURN n", "3\n"},
      {"? Make()[2]\nFUNCTION Make\nRETURN {1, 'two'}", "two\n"},
      // An assignment without a declaration makes a PRIVATE that ends with its routine.
      {"Set()\n? TYPE('made')\nPROCEDURE Set\nmade := 1", "U\n"},
      // TYPE of a call of the script's own routine answers UI without running it.
      {"? TYPE('Say()')\nPROCEDURE Say\n? 'ran'", "UI\n"},
  };
  EXPECT_RUNS(cases);
}

TEST_F(ClipperLanguage, BuiltinsOfClipper) {
  const Case cases[] = {
      {"? AT('b', 'abcb'), AT('x', 'abc'), AT('', 'abc'), RAT('b', 'abcb'), RAT('x', 'a')",
       "2 0 0 4 0\n"},
      {"? STRTRAN('a-b-c', '-', '+'), STRTRAN('a-b-c', '-'), STRTRAN('a-b-c-d', '-', '', 2, 1)",
       "a+b+c abc a-bc-d\n"},
      {"? STUFF('abcdef', 2, 3, 'X'), STUFF('abc', 4, 0, 'd'), STUFF('abc', 2, 9, '')",
       "aXef abcd a\n"},
      {"d := CTOD('01/25/25')\n? d, YEAR(d), MONTH(d), DAY(d), DOW(d), VALTYPE(d)",
       "01/25/25 1925 1 25 1 D\n"},
      {"d := CTOD('01/25/2025')\n? DTOC(d + 7), d - CTOD('12/25/2024'), DOW(d), d > d - 1",
       "02/01/25 31 7 .T.\n"},
      {"? CTOD(''), CTOD('02/30/25'), EMPTY(CTOD('x')), DOW(CTOD(''))",
       "  /  /     /  /   .T. 0\n"},
      {"? DATE(), TIME(), DOW(DATE())", "01/25/25 14:00:05 7\n"},
      {"? TRANSFORM(1234.5, '999,999.99'), TRANSFORM(-5, '9999'), TRANSFORM(0.5, '99.99')",
       "  1,234.50   -5  0.50\n"},
      {"? TRANSFORM(1234.5, '@E 999,999.99'), '[' + TRANSFORM(0, '@Z 999') + ']', "
       "TRANSFORM(123456, '9999'), TRANSFORM(42, '@B 9999') + '|'",
       "  1.234,50 [   ] **** 42  |\n"},
      {"? TRANSFORM(7, '***9'), TRANSFORM(1234, '$$,$$9')", "***7 $1,234\n"},
      {"? TRANSFORM('abc', '@!'), TRANSFORM('12345', '@R 99-999'), TRANSFORM('abcd', '!X-X')",
       "ABC 12-345 Ab-d\n"},
      {"? TRANSFORM(.T., 'Y'), TRANSFORM(.F., 'L'), TRANSFORM(CTOD('01/02/03'), '')",
       "Y F 01/02/03\n"},
  };
  EXPECT_RUNS(cases);
}

// Numbers of many digits, a sign gained by negation and a negative below 1 in a mask:
// where the rounding nudge, STR's width and TRANSFORM's places used to go wrong.
TEST_F(ClipperLanguage, NumbersAtTheEdgesOfTheirPlaces) {
  const Case cases[] = {
      // An EAN-13 code kept as a number, and amounts of eleven whole digits.
      {"? STR(5901234123457), ROUND(1234567890123, 0), TRANSFORM(1234567890123, '9999999999999')",
       "5901234123457 1234567890123 1234567890123\n"},
      {"? STR(12345678901.44, 15, 1), ROUND(99999999999.4, 0), STR(2.675, 4, 2), ROUND(-2.675, 2)",
       "  12345678901.4 99999999999 2.68 -2.68\n"},
      // Negation widens as any computed number: ten places at least, and room for the sign.
      {"? '[' + STR(-1234567890) + ']', '[' + STR(-VAL('10')) + ']', '[' + STR(-DAY(CTOD("
       "'01/25/25'))) + ']'",
       "[-1234567890] [       -10] [       -25]\n"},
      {"n := 1234567890\n? '[' + STR(-n) + ']', '[' + STR(-(-n)) + ']'",
       "[-1234567890] [1234567890]\n"},
      // A negative number below 1: the sign before its 0, or alone when the 0 has no room.
      {"? TRANSFORM(-0.5, '99.99'), TRANSFORM(-0.25, '*99.99'), TRANSFORM(-0.5, '9.99'), "
       "TRANSFORM(0.5, '.99'), TRANSFORM(0.5, '**.99')",
       "-0.50 *-0.25 -.50 .50 **.50\n"},
  };
  EXPECT_RUNS(cases);
}

// PUBLIC makes a variable only when none of the name is in sight: one that exists keeps
// its value, unless the declaration writes one.
TEST_F(ClipperLanguage, PublicKeepsAVariableThatExists) {
  const Case cases[] = {
      {"PUBLIC p := 1\nPUBLIC p\n? p\nAgain()\n? p\nPROCEDURE Again()\n  PUBLIC p\n  p++",
       "1\n2\n"},
      {"PRIVATE v := 'kept'\nPUBLIC v\n? v\nPUBLIC v := 'new'\n? v", "kept\nnew\n"},
      {"Make()\n? q\nPROCEDURE Make()\n  PUBLIC q\n  ? q", ".F.\n.F.\n"},
      {"PUBLIC a[2]\na[1] := 5\nPUBLIC a\n? a[1], LEN(a)", "5 2\n"},
  };
  EXPECT_RUNS(cases);
}

TEST_F(ClipperLanguage, DivisionByZeroGivesZeroAndAWarning) {
  const ScriptRun result = run("? 1 / 0\n? 7 % (2 - 2), 'on'");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output, "0\n0 on\n");
  EXPECT_EQ(warnings.str(),
            "t.prg:1:5: warning: division by zero: 1 / 0 gives 0\n"
            "t.prg:2:5: warning: division by zero: 7 % 0 gives 0\n");
}

// Clipper has no value for a power with no real result; 0 to a negative power is 1 / 0.
TEST_F(ClipperLanguage, PowersWithoutARealResult) {
  const Case runs[] = {
      {"? (-8) ** 2, (-2) ** 3, (-2) ** -1, 4 ** 0.5, 0 ** 0, 0 ** 2",
       "64.00 -8.00 -0.50 2.00 1.00 0.00\n"},
  };
  EXPECT_RUNS(runs);
  const Case mistakes[] = {
      {"? (-8) ** 0.5",
       "t.prg:1:8: no real result: -8 ** 0.5 (a negative number to a power that is not whole)"},
      {"? -8 ^ (1 / 3)",
       "t.prg:1:6: no real result: -8 ** 0.33 (a negative number to a power that is not "
       "whole)"},
      {"? 10 ** 400", "t.prg:1:6: number overflow"},
  };
  EXPECT_FAILS(mistakes);
  const ScriptRun by_zero = run("? 0 ** -1, 'on'");
  EXPECT_EQ(by_zero.error, "");
  EXPECT_EQ(by_zero.output, "0 on\n");
  EXPECT_EQ(warnings.str(), "t.prg:1:5: warning: division by zero: 0 ** -1 gives 0\n");
}

TEST_F(ClipperLanguage, MistakesNameTheirLineTheOperationAndTheKinds) {
  const Case cases[] = {
      {"a := {1}\n? a[2]", "t.prg:2:5: bound error: array access: index 2 outside 1 to 1"},
      {"a := {}\na[1] := 1", "t.prg:2:3: bound error: array access: index 1 of an empty array"},
      {"n := 1\n? n[1]", "t.prg:2:5: bound error: array access on a number, not an array"},
      {"a := {1}\n? a['x']",
       "t.prg:2:5: bound error: array access with a text index, not a number"},
      {"? {1} = {1}", "t.prg:1:7: type mismatch: array = array (arrays compare only with ==)"},
      {"? 1 $ 'a'", "t.prg:1:5: type mismatch: number $ text"},
      {"? CTOD('01/01/25') + CTOD('01/01/25')", "t.prg:1:20: type mismatch: date + date"},
      {"? F(1)\nFUNCTION F(n)\nLOCAL x := n + 'a'\nRETURN x",
       "t.prg:3:14: type mismatch: number + text (in F)"},
      {"? R()\nFUNCTION R\nRETURN R()",
       "t.prg:3:8: calls nested more than 64 deep (does R call itself without end?) (in R)"},
      {"? 1\nFUNCTION G\nIF .T.\nRETURN 1",
       "t.prg:3:1: IF without ENDIF (the block is never closed)"},
      {"? 1\nFUNCTION G\n? NOSUCH()",
       "t.prg:3:3: unknown function NOSUCH (fpdrv help lists the functions)"},
      {"? 1\nFUNCTION G\nFUNCTION G", "t.prg:3:1: FUNCTION G is defined twice in this file"},
      {"? 1\nFUNCTION Len", "t.prg:2:1: LEN is a built-in function; name it otherwise"},
      {"FUNCTION F(a, a)", "t.prg:1:15: parameter A named twice"},
      {"DO CASE\n? 1\nENDCASE",
       "t.prg:2:1: DO CASE: only CASE, OTHERWISE or ENDCASE may follow it"},
      {"DO CASE\nOTHERWISE\nCASE .T.\nENDCASE",
       "t.prg:3:1: CASE after OTHERWISE (OTHERWISE comes last)"},
      {"ENDCASE", "t.prg:1:1: ENDCASE without DO CASE"},
      {"DO CASE\nCASE 1\nENDCASE",
       "t.prg:2:6: CASE needs a logical condition, not number (compare it, as in x > 0)"},
      {"? IIF(.T., 1)",
       "t.prg:1:3: IIF expects 3 arguments, got 2 (IIF(condition, value if .T., value if .F.))"},
      {"? IIF(1, 2, 3)", "t.prg:1:7: IIF needs a logical condition, not number"},
      {"x := 1 +;", "t.prg:1: the last line ends in ; but no line follows it"},
      {"/* open\n? 1", "t.prg:1: comment never closed (a /* needs its */)"},
      {"LOCAL a[-1]", "t.prg:1:7: an array's size must be a number from 0 to 4096, not -1"},
      // Refused before any is made, rather than filling memory.
      {"LOCAL a[4096, 4096, 4096]",
       "t.prg:1:7: too many elements: an array holds at most 1048576 in all, those of the "
       "arrays in it included"},
      {"? ARRAY(4096, 256)",
       "t.prg:1:3: too many elements: an array holds at most 1048576 in all, those of the "
       "arrays in it included"},
      {"? ARRAY(2, -1)", "t.prg:1:3: ARRAY: -1 is outside 0 to 4096"},
      {"nothere += 1", "t.prg:1:1: variable NOTHERE does not exist"},
  };
  EXPECT_FAILS(cases);
}

TEST_F(ClipperLanguage, TheShellTakesStatementsLineByLine) {
  // A line ending in ; and an open comment wait for the next, as an open block does.
  EXPECT_FALSE(interpreter.run_line("x := 1 +;", "<shell>", 1));
  EXPECT_TRUE(interpreter.in_block());
  EXPECT_FALSE(interpreter.run_line("2", "<shell>", 2));
  EXPECT_FALSE(interpreter.in_block());
  EXPECT_FALSE(interpreter.run_line("/* a", "<shell>", 3));
  EXPECT_TRUE(interpreter.in_block());
  EXPECT_FALSE(interpreter.run_line("*/ ? x", "<shell>", 4));
  EXPECT_EQ(out.str(), "3\n");
  const auto routine = interpreter.run_line("FUNCTION F()", "<shell>", 5);
  ASSERT_TRUE(routine);
  EXPECT_EQ(routine->message, "FUNCTION comes in a script file, after its main code");
  EXPECT_FALSE(interpreter.run_line("QUIT", "<shell>", 6));
  EXPECT_TRUE(interpreter.quit_requested());
}

}  // namespace
}  // namespace fpdrv::console
