// Host functions reached through the catalogue, without a printer.
#include "driver/host/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/counting_platform.h"
#include "tests/support/fake_host.h"

namespace fpdrv {
namespace {

using testing::CountingPlatform;
using testing::FakeHost;
using testing::HostValue;

// Looks host functions up by name, runs them on scripted argument lists and checks three things:
// the result given to the host, the values stored back, and the error code left in the driver.
// GoogleTest builds a new fixture for each test, so no error code carries over from one test to
// the next. Within a test the driver is shared, and the tests that make several calls depend on
// the code an earlier call left. The tests that expect nothing to reach the machine compare
// platform.accesses with zero at the end.
class Catalogue : public ::testing::Test {
 protected:
  // An unknown name fails the test but does not stop it, so the null check is still needed before
  // the call. A host that was given no result yields -999, which differs from the results the
  // tests expect.
  std::int16_t call(const char* name, FakeHost& host) {
    const HostFunction* function = find_host_function(name);
    EXPECT_NE(function, nullptr) << name;
    if (function != nullptr) call_host_function(driver, *function, host);
    return host.result.value_or(-999);
  }
  // Must stay above driver, which is built from it: members are constructed in declaration order
  // and destroyed in reverse.
  CountingPlatform platform;
  Driver driver{platform};
};

TEST_F(Catalogue, NamesAreUniqueUpperCaseAndShort) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < host_function_count(); ++i) {
    const std::string name(host_function_name(host_function_at(i)));
    // insert reports false in second for a name already in the set, so a duplicate fails here
    // under its own name.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_LE(name.size(), 10U) << name;
    // With a start position of 0, rfind can match only at the front, which makes this a prefix
    // test.
    EXPECT_EQ(name.rfind("CF", 0), 0U) << name;
    for (char c : name) EXPECT_TRUE(c >= 'A' && c <= 'Z') << name;
  }
  // Adding or removing a row means changing this number.
  EXPECT_EQ(names.size(), 86U);
  // Lookup is case-sensitive, and a name that is not found gives null.
  EXPECT_EQ(find_host_function("cfgettime"), nullptr);
  EXPECT_EQ(find_host_function("CFNOSUCH"), nullptr);
}

// The documentation in each row matches the row: one described argument per argument,
// each starting with the kind its class checks for.
TEST_F(Catalogue, DocumentationMatchesEveryRowsArguments) {
  for (std::size_t i = 0; i < host_function_count(); ++i) {
    const HostFunction& function = host_function_at(i);
    const std::string name(host_function_name(function));
    const HostFunctionDoc& doc = host_function_doc(function);
    const ArgList& arguments = host_function_arguments(function);
    EXPECT_FALSE(doc.group.empty() || doc.summary.empty() || doc.returns.empty()) << name;
    // Holds in both directions: a row lists no error codes exactly when its function skips the
    // argument check.
    EXPECT_EQ(host_error_count(doc) == 0, !host_function_checks_arguments(function)) << name;
    for (std::size_t n = 0; n < doc.arguments.size(); ++n) {
      const HostArgumentDoc& argument = doc.arguments[n];
      // Slots past the row's argument count must stay unnamed. The messages count arguments from
      // 1, the loop from 0.
      if (n >= arguments.count) {
        EXPECT_TRUE(argument.name.empty()) << name << " documents argument " << n + 1;
        continue;
      }
      EXPECT_FALSE(argument.name.empty()) << name << " argument " << n + 1;
      // Stays in force for the classes that fall to default, which are the plain numbers passed by
      // value.
      std::string_view kind = "number";
      switch (arguments.classes[n]) {
        case ArgClass::text:
        case ArgClass::letter:
          kind = "text";
          break;
        case ArgClass::out_n16:
        case ArgClass::out_n32:
        case ArgClass::inout_n32:
          kind = "@number";
          break;
        case ArgClass::out_text:
          kind = "@text";
          break;
        default:
          break;
      }
      // The leading @ separates references from values: "@number" does not start with "number", so
      // a mix-up fails either way.
      EXPECT_TRUE(argument.meaning.starts_with(kind))
          << name << " argument " << n + 1 << ": \"" << argument.meaning << "\" is not " << kind;
    }
  }
}

TEST_F(Catalogue, DescribesErrorCodes) {
  FakeHost host({HostValue::num(771), HostValue::ref_txt(), HostValue::ref_txt()});
  EXPECT_EQ(call("CFPARMESSA", host), 0);
  // The literal is split because a hex escape takes in every hex digit after it: joined up, the d
  // would become part of \xA5.
  EXPECT_EQ(host.args[1].text,
            "B\x88\xA5"
            "d \"mi\xA9kki\"");
  EXPECT_EQ(host.args[2].text, "Przekroczenie zakresu");

  FakeHost by_reference({HostValue::ref_num(0), HostValue::ref_txt(), HostValue::ref_txt()});
  EXPECT_EQ(call("CFPARMESSA", by_reference), 0);
  EXPECT_EQ(by_reference.args[1].text, "Wykonanie poprawne");
  EXPECT_EQ(by_reference.args[2].text, "Wykonanie poprawne");
}

TEST_F(Catalogue, BadCallLeavesItsCodeForCferrorAndCfparmessa) {
  FakeHost bad({HostValue::num(771)});
  EXPECT_EQ(call("CFPARMESSA", bad), CFR_FAILED);
  EXPECT_TRUE(bad.calls("store").empty());

  // Logging just the return shows that the arguments were neither refused nor stored to.
  FakeHost error_with_args({HostValue::txt("anything"), HostValue::nil()});
  EXPECT_EQ(call("CFERROR", error_with_args), 771);
  EXPECT_EQ(error_with_args.log, (std::vector<std::string>{"return 771"}));
  FakeHost error({});
  EXPECT_EQ(call("CFERROR", error), 771);

  FakeHost describe({HostValue::num(771), HostValue::ref_txt(), HostValue::ref_txt()});
  call("CFPARMESSA", describe);
  FakeHost again({});
  EXPECT_EQ(call("CFERROR", again), 771);  // describing leaves last_error alone
}

TEST_F(Catalogue, FunctionWithoutArgumentsRefusesOne) {
  FakeHost host({HostValue::num(1)});
  EXPECT_EQ(call("CFPARTIME", host), CFR_FAILED);
  EXPECT_EQ(driver.state.last_error, CFE_OUT_OF_RANGE);
}

TEST_F(Catalogue, GetTimeWithOneArgumentSendsNothing) {
  FakeHost host({HostValue::ref_num()});
  EXPECT_EQ(call("CFGETTIME", host), CFR_FAILED);
  EXPECT_EQ(driver.state.last_error, CFE_OUT_OF_RANGE);
  EXPECT_EQ(platform.accesses, 0);
}

TEST_F(Catalogue, InOutNumberComesBackAsA32BitInteger) {
  FakeHost host({HostValue::ref_num(123456)});
  EXPECT_EQ(call("CFRESN", host), CFR_NOTHING_DONE);
  // 123456 does not fit in 16 bits, so a narrower store would change it. The value goes back
  // although the call reports nothing done.
  EXPECT_EQ(host.calls("store32"), (std::vector<std::string>{"store32 1 123456"}));
}

// Any argument list at all gives a defined result; without a session nothing that
// needs the printer reaches the machine.
TEST_F(Catalogue, ArbitraryArgumentListsNeverMisbehave) {
  const std::vector<std::vector<HostValue>> lists = {
      {},
      {HostValue::nil()},
      {HostValue::num(-1), HostValue::txt("x")},
      {HostValue::ref_num(), HostValue::ref_num(), HostValue::ref_num(), HostValue::ref_num()},
      {HostValue::txt(std::string(400, 'q')), HostValue::num(0), HostValue::num(5)},
  };
  const std::set<std::int16_t> results = {CFR_OK,     CFR_NOTHING_DONE, CFR_NO_SESSION,
                                          CFR_FAILED, CFR_UNSUPPORTED,  CFR_NOT_NOW};
  for (std::size_t i = 0; i < host_function_count(); ++i) {
    const HostFunction& function = host_function_at(i);
    const std::string name(host_function_name(function));
    // CFERROR returns the last error code, such as 771, which is not in the result set. CFSTART
    // would break the premise that no session is open.
    if (name == "CFSTART" || name == "CFERROR") continue;
    for (const auto& values : lists) {
      SCOPED_TRACE(name);
      FakeHost host(values);
      call_host_function(driver, function, host);
      // Must be an ASSERT, since the next line dereferences the optional.
      ASSERT_TRUE(host.result.has_value());
      EXPECT_TRUE(results.count(*host.result)) << *host.result;
    }
  }
  EXPECT_EQ(platform.accesses, 0);
}

}  // namespace
}  // namespace fpdrv
