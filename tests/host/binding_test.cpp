// The fixed sequence of a host call: counts, kinds, fetches, one operation, the
// result and the outputs.
#include "driver/host/binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/counting_platform.h"
#include "tests/support/fake_host.h"

namespace fpdrv {
namespace {

using testing::CountingPlatform;
using testing::FakeHost;
using testing::HostValue;
using enum ArgClass;

// What the operation under test saw of its call.
struct Seen {
  int calls = 0;
  std::vector<std::string> texts;
  std::vector<int> letters;
  std::int32_t inout = 0;
};
// The operations below are a free function and captureless lambdas, so what they see of a call can
// only reach the test through this global.
Seen seen;
CfResult next_result = CFR_OK;

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = {};
    next_result = CFR_OK;
  }
  CountingPlatform platform;
  Driver driver{platform};
};

// Needs a list with texts at positions 1 and 2; positions in the frame count from one.
CfResult record_texts(Driver&, CallFrame& f) {
  ++seen.calls;
  seen.texts = {f.text(1), f.text(2)};
  return next_result;
}

TEST_F(Binding, BadCallsChangeNothingButLastErrorAndResult) {
  struct Case {
    const char* what;
    std::vector<HostValue> values;
    std::vector<std::string> checks;  // the HostArgs calls made, in order
  };
  // Checks run left to right and stop at the first mismatch: with the first output passed by
  // value, the log ends after kind 1 and kind 2 is not asked for. No row lists a fetch or a store.
  const std::vector<Case> cases = {
      {"too few", {HostValue::ref_num()}, {"count", "return -2"}},
      {"too many",
       {HostValue::ref_num(), HostValue::ref_num(), HostValue::ref_num()},
       {"count", "return -2"}},
      {"output passed by value",
       {HostValue::num(0), HostValue::ref_num()},
       {"count", "kind 1", "return -2"}},
      {"second output holds a text",
       {HostValue::ref_num(), HostValue::ref_txt()},
       {"count", "kind 1", "kind 2", "return -2"}},
      {"nil by reference",
       {HostValue::ref_num(), {KIND_BY_REF, 0, {}}},
       {"count", "kind 1", "kind 2", "return -2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.values);
    // Cleared for each row, so the error code found afterwards was set by this row's call and is
    // not left over from the one before.
    driver.state.last_error = 0;
    run_host_call(driver, args(out_n16, out_n16), record_texts, host);
    EXPECT_EQ(host.log, c.checks);
    EXPECT_EQ(driver.state.last_error, CFE_OUT_OF_RANGE);
    EXPECT_EQ(seen.calls, 0);
  }
  EXPECT_EQ(platform.accesses, 0);
}

TEST_F(Binding, KindTestsFollowTheArgumentClass) {
  struct Case {
    ArgClass cls;
    std::uint16_t kind;
    bool accepted;
  };
  // Inputs pass by value or by reference, while outputs and in-out numbers need the by-reference
  // bit as well as the right type. A letter is checked as a text. The extra bit 0x80 in the last
  // row does not spoil the match.
  const Case cases[] = {
      {n16, KIND_NUMBER, true},
      {n16, KIND_NUMBER | KIND_BY_REF, true},
      {n16, KIND_TEXT, false},
      {n32, 0, false},
      {text, KIND_TEXT, true},
      {text, KIND_TEXT | KIND_BY_REF, true},
      {text, KIND_NUMBER, false},
      {letter, KIND_TEXT, true},
      {out_n16, KIND_NUMBER, false},
      {out_n16, KIND_NUMBER | KIND_BY_REF, true},
      {out_n32, KIND_TEXT | KIND_BY_REF, false},
      {out_text, KIND_TEXT | KIND_BY_REF, true},
      {out_text, KIND_TEXT, false},
      {inout_n32, KIND_NUMBER | KIND_BY_REF, true},
      {inout_n32, KIND_NUMBER, false},
      {text, KIND_TEXT | 0x80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cls));
    FakeHost host({{c.kind, 0, "x"}});
    ArgList list{1, {c.cls}};
    // The operation itself returns CFR_OK, so CFR_FAILED in the host's result can only come from
    // the kind check.
    run_host_call(
        driver, list, [](Driver&, CallFrame&) -> CfResult { return ++seen.calls, CFR_OK; }, host);
    EXPECT_EQ(host.result, c.accepted ? CFR_OK : CFR_FAILED);
  }
}

TEST_F(Binding, InputsAreFetchedInOrderAndOutputsStoredAfterTheResult) {
  FakeHost host({HostValue::num(7), HostValue::ref_num(99), HostValue::txt("ab"),
                 HostValue::ref_txt("old"), HostValue::ref_num(5)});
  run_host_call(
      driver, args(n32, out_n16, text, out_text, inout_n32),
      [](Driver&, CallFrame& f) -> CfResult {
        // An in-out number is already in its slot when the operation starts: the host's 5 is read
        // here, left unchanged and stored back as "store32 5 5".
        seen.inout = *f.out32(5);
        *f.out16(2) = static_cast<std::int16_t>(f.n32(1) * 2);
        return CFR_FAILED;  // outputs are stored whatever the result
      },
      host);
  // All kinds are checked before the first fetch. Arguments 2 and 4 are pure outputs and are not
  // fetched, so the host's 99 and "old" play no part; argument 2 goes back as 7 * 2 = 14.
  const std::vector<std::string> expected = {
      "count",  "kind 1",  "kind 2",    "kind 3",       "kind 4",      "kind 5",     "int32 1",
      "text 3", "int32 5", "return -2", "store16 2 14", "storetext 4", "store32 5 5"};
  EXPECT_EQ(host.log, expected);
  EXPECT_EQ(seen.inout, 5);
  EXPECT_EQ(host.args[3].text, "");  // an output the operation did not set is empty
}

TEST_F(Binding, TextsAreCopiedAsSoonAsTheyAreFetched) {
  // A host that hands every text out of one shared buffer.
  struct SharedBufferHost : FakeHost {
    using FakeHost::FakeHost;
    const char* arg_text(std::int16_t n) override {
      // Overwrites the text handed out before. If the binding kept only pointers until both were
      // fetched, the operation could no longer see "first".
      buffer = FakeHost::arg_text(n);
      return buffer.c_str();
    }
    std::string buffer;
  } host({HostValue::txt("first"), HostValue::txt("second")});
  run_host_call(driver, args(text, text), record_texts, host);
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Binding, TextLengthsAreBoundedByTheBuffers) {
  const std::string t255(255, 'x');
  const std::string t300(300, 'y');
  struct Case {
    std::string given;
    std::string arrives;
  };
  // 255 characters is the longest text that arrives whole; of the 300 given, the last 45 are
  // dropped and the operation still runs.
  const Case cases[] = {{"", ""}, {t255, t255}, {t300, std::string(255, 'y')}};
  for (const Case& c : cases) {
    FakeHost host({HostValue::txt(c.given), HostValue::txt("")});
    run_host_call(driver, args(text, text), record_texts, host);
    EXPECT_EQ(seen.texts.at(0), c.arrives);
  }
}

TEST_F(Binding, OneCharacterArgumentsHandOverTheFirstCharacterOrZero) {
  struct Case {
    std::string given;
    int letter;
  };
  const Case cases[] = {{"A", 'A'}, {"", 0}, {"BCD", 'B'}, {"\xA5", 0xA5}};
  for (const Case& c : cases) {
    FakeHost host({HostValue::txt(c.given)});
    run_host_call(
        driver, args(letter),
        [](Driver&, CallFrame& f) -> CfResult {
          // Where char is signed, 0xA5 would turn into -91 as an int; the cast keeps it at 165.
          seen.letters.push_back(static_cast<unsigned char>(f.letter(1)));
          return CFR_OK;
        },
        host);
  }
  EXPECT_EQ(seen.letters, (std::vector<int>{'A', 0, 'B', 0xA5}));
}

TEST_F(Binding, OutputTextsAreTerminatedWhateverTheOperationLeft) {
  FakeHost host({HostValue::ref_txt()});
  run_host_call(
      driver, args(out_text),
      [](Driver&, CallFrame& f) -> CfResult {
        std::fill_n(f.out_text(1), kHostTextCapacity, 'z');  // no terminator at all
        return CFR_OK;
      },
      host);
  // The operation filled the whole buffer, yet a text of 255 characters comes back, so the
  // terminator is put in after the operation returns and before the store.
  EXPECT_EQ(host.args[0].text, std::string(255, 'z'));
}

}  // namespace
}  // namespace fpdrv
