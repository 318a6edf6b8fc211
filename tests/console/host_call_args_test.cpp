/*
 * Tests the object through which a host function sees a script's call: it reads arguments by
 * number, stores into variables passed by reference and leaves a return value. Arguments count
 * from 1, and a wrong number or kind gives 0, an empty text or no store instead of an error. A
 * by-reference argument works on the caller's variable itself, so a store shows at once in the
 * variable and in the argument's kind.
 */
#include "console/script/host_call_args.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fpdrv::console {
namespace {

class HostCallArgsTest : public ::testing::Test {
 protected:
  CallArgument by_value(Value value) { return {std::move(value), nullptr}; }
  // The argument holds the variable's address, so the variable has to outlive the HostCallArgs.
  CallArgument by_reference(Value& variable) { return {Value::nil(), &variable}; }

  Value number_var = Value::of_number(7);
  Value text_var = Value::of_text("abc");
  // Left at its default, NIL; a store gives it its first kind.
  Value nil_var;
};

TEST_F(HostCallArgsTest, KindsFollowTheValueAndTheWayItWasPassed) {
  HostCallArgs args({
      by_value(Value::of_text("x")),
      by_value(Value::of_number(1)),
      by_value(Value::nil()),
      by_value(Value::of_logical(true)),
      by_reference(text_var),
      by_reference(number_var),
      by_reference(nil_var),
  });
  EXPECT_EQ(args.arg_count(), 7);
  // NIL has no kind bit of its own, so a NIL variable shows just the by-reference bit.
  const std::uint16_t expected[] = {KIND_TEXT,
                                    KIND_NUMBER,
                                    0,
                                    fpdrv::KIND_LOGICAL,
                                    KIND_TEXT | KIND_BY_REF,
                                    KIND_NUMBER | KIND_BY_REF,
                                    KIND_BY_REF};
  for (std::int16_t n = 1; n <= 7; ++n) EXPECT_EQ(args.arg_kind(n), expected[n - 1]) << n;
  // Outside the arguments there is nothing.
  EXPECT_EQ(args.arg_kind(0), 0);
  EXPECT_EQ(args.arg_kind(8), 0);
  EXPECT_EQ(args.arg_kind(-1), 0);
}

TEST_F(HostCallArgsTest, FetchesTextsAndNumbers) {
  // The explicit length keeps the NUL inside the text; without it the string would end at ab.
  HostCallArgs args({
      by_value(Value::of_text(std::string("ab\0cd", 5))),
      by_value(Value::of_number(-70000.75, 2)),
      by_reference(number_var),
      by_reference(text_var),
  });
  EXPECT_STREQ(args.arg_text(1), "ab");  // seen up to the NUL
  // The fraction is dropped first, then the low 16 bits are kept: -70000 + 65536 = -4464.
  EXPECT_EQ(args.arg_int16(2), -4464);   // -70000 in 16 bits
  EXPECT_EQ(args.arg_int32(2), -70000);
  EXPECT_EQ(args.arg_int16(3), 7);
  EXPECT_STREQ(args.arg_text(4), "abc");
  // The wrong kind, or no such argument, gives the empty text or 0.
  EXPECT_STREQ(args.arg_text(2), "");
  EXPECT_EQ(args.arg_int16(1), 0);
  EXPECT_EQ(args.arg_int32(4), 0);
  EXPECT_STREQ(args.arg_text(9), "");
  EXPECT_EQ(args.arg_int32(0), 0);
}

TEST_F(HostCallArgsTest, AText255CharactersLongArrivesWhole) {
  const std::string text(255, 'x');
  HostCallArgs args({by_value(Value::of_text(text))});
  EXPECT_EQ(std::strlen(args.arg_text(1)), 255U);
}

TEST_F(HostCallArgsTest, StoresReachOnlyByReferenceVariables) {
  Value untouched = Value::of_text("keep");
  HostCallArgs args({by_reference(number_var), by_reference(text_var), by_value(untouched),
                     by_reference(nil_var)});
  args.store_int16(-5, 1);
  // The literal is split because d is a hexadecimal digit and would be read as part of the escape
  // before it.
  args.store_text(
      "B\x88\xA5"
      "d",
      2);
  args.store_int32(99, 3);  // passed by value: ignored
  args.store_int32(70000, 4);
  args.store_int16(1, 0);  // no such arguments: ignored
  args.store_text("x", 5);
  args.store_text(nullptr, 5);
  EXPECT_TRUE(number_var.is_number());
  EXPECT_EQ(number_var.number, -5);
  EXPECT_EQ(text_var.text,
            "B\x88\xA5"
            "d");
  EXPECT_EQ(nil_var.number, 70000);
  EXPECT_EQ(args.arg_kind(4), KIND_NUMBER | KIND_BY_REF);  // the store changed the kind
}

TEST_F(HostCallArgsTest, StoringANullTextStoresTheEmptyText) {
  HostCallArgs args({by_reference(text_var)});
  args.store_text(nullptr, 1);
  EXPECT_TRUE(text_var.is_text());
  EXPECT_EQ(text_var.text, "");
}

TEST_F(HostCallArgsTest, ResultIsTheReturnedNumberOrNil) {
  // Without a return_number call the result is NIL, which keeps it apart from a returned 0.
  HostCallArgs silent({});
  EXPECT_TRUE(silent.result().is_nil());
  HostCallArgs returning({});
  returning.return_number(1);
  returning.return_number(-2);  // the last one counts
  EXPECT_TRUE(returning.result().is_number());
  EXPECT_EQ(returning.result().number, -2);
}

}  // namespace
}  // namespace fpdrv::console
