/*
 * Checks the text that format_value gives for each kind of value in one table, from numbers and
 * dates to NIL.
 */
#include "console/script/value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fpdrv::console {
namespace {

struct Shown {
  Value value;
  const char* text;
};

TEST(FormatValue, ShowsEachKindAsTheHostRuntimeDoes) {
  // The second argument of of_number is the count of decimals to show: 12.5 gives 12.5 with one
  // and 12.50 with two. The Polish word is split into two literals because a hex escape takes in
  // every hex digit after it and would swallow the d.
  const Shown cases[] = {
      {Value::of_number(-2), "-2"},
      {Value::of_number(771), "771"},
      {Value::of_number(12.5, 1), "12.5"},
      {Value::of_number(12.5, 2), "12.50"},
      {Value::of_number(3.0, 1), "3.0"},  // a number keeps its decimals, as in Clipper
      {Value::of_number(1.9999999999, 2), "2.00"},
      {Value::of_number(-0.0, 1), "0.0"},
      {Value::of_number(-0.001, 2), "0.00"},  // no sign when it rounds to zero
      {Value::of_array({}), "{...}"},
      {Value::of_date(0), "  /  /  "},
      {Value::of_date(day_number({2025, 1, 25})), "01/25/25"},
      {Value::of_number(-0.25, 2), "-0.25"},
      {Value::of_number(2147483648.0), "2147483648"},
      {Value::of_number(1e20), "100000000000000000000"},
      {Value::of_number(NAN), "***"},
      {Value::of_text("B\x88\xA5"
                      "d"),
       "Błąd"},
      {Value::of_text(""), ""},
      {Value::nil(), "NIL"},
      {Value::of_logical(true), ".T."},
      {Value::of_logical(false), ".F."},
  };
  for (const Shown& shown : cases) EXPECT_EQ(format_value(shown.value), shown.text);
}

}  // namespace
}  // namespace fpdrv::console
