// Everything the parameter, display and status operations answer without the
// printer: capability answers, entry points that do nothing, guards and argument
// checks. None of them may reach the machine.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/fiscal/display.h"
#include "driver/fiscal/parameters.h"
#include "tests/fiscal/offline_driver.h"

namespace fpdrv::fiscal_test {
namespace {

// Drives the fiscal operations on a driver whose platform counts every access, mostly from tables
// whose rows hold a call as a lambda and the answers expected of it. The loops build a new
// OfflineDriver for each row, bring it into a mode with enter, make the call with its outputs
// pointing into an Outputs, and then compare the result, last_error and the outputs. Outputs and
// last_error are usually preset to values the call should not produce, so both a missing write and
// an unwanted one show. The access count must still be zero at the end, which separates an answer
// given locally from one that tried the port.
constexpr std::int16_t kUntouched16 = -7;
constexpr std::int32_t kUntouched32 = -7;
constexpr const char* kUntouchedText = "untouched";

// Output variables of one call, preset so that a write shows.
struct Outputs {
  // Four elements, because cf_get_tax has four 16-bit outputs, the most of the calls here.
  std::array<std::int16_t, 4> n16{kUntouched16, kUntouched16, kUntouched16, kUntouched16};
  std::int32_t n32 = kUntouched32;
  std::array<char, 256> text{};
  // The text starts non-empty on purpose: cf_par_header answers with an empty string, and in a
  // zeroed buffer that write could not be told from no write.
  Outputs() { std::strcpy(text.data(), kUntouchedText); }
};

// The driver states the guards tell apart. Receipt and document each mean an open session with
// that one flag set on top.
enum class Mode { no_session, idle, receipt, document };

// Sets the state flags directly instead of starting a session or a receipt through the driver, so
// the access count is still zero when the tested call begins. With no_session the driver stays as
// constructed, and its allowed character set is not filled in.
void enter(OfflineDriver& offline, Mode mode) {
  if (mode == Mode::no_session) return;
  offline.open_session();
  if (mode == Mode::receipt) offline.driver.state.receipt_open = 1;
  if (mode == Mode::document) offline.driver.state.document_open = 1;
}

using Call = std::function<CfResult(Driver&, Outputs&)>;

// ---- Capability answers ----

struct CapabilityCase {
  // More than a label for failures: numbers_of compares it with "CFPARPLU" to find where that call
  // put its numbers.
  const char* name;
  Call call;
  // Its length also tells numbers_of how many outputs to collect, so a row has to list each
  // numeric output its lambda passes on.
  std::vector<std::int32_t> numbers;  // the numeric outputs in argument order
  const char* text;                   // the text output, or null
};

// Collects what a call wrote, widened to 32 bits and in the order of c.numbers. For CFPARPLU that
// is n32 and then n16[0], giving {999999, 28}, since 999999 does not fit in 16 bits. For the
// others it is the front of n16: CFPARLIBVE lists two numbers, so n16[0] and n16[1] are returned.
std::vector<std::int32_t> numbers_of(const Outputs& out, const CapabilityCase& c) {
  // cf_par_plu's first output is the one 32-bit number.
  if (std::string(c.name) == "CFPARPLU") return {out.n32, out.n16[0]};
  return {out.n16.begin(), out.n16.begin() + static_cast<std::ptrdiff_t>(c.numbers.size())};
}

// The table is built once and shared by the tests that run it without a session and within one, so
// both cover the same calls.
const std::vector<CapabilityCase>& capability_cases() {
  static const std::vector<CapabilityCase> cases = {
      {"CFPARMAXSH",
       [](Driver& d, Outputs& o) { return cf_par_max_shift(d, &o.n16[0]); },
       {0},
       nullptr},
      {"CFPARFISCA",
       [](Driver& d, Outputs& o) { return cf_par_fiscal(d, &o.n16[0]); },
       {1},
       nullptr},
      {"CFPARLIBVE",
       [](Driver& d, Outputs& o) {
         return cf_par_lib_version(d, &o.n16[0], &o.n16[1], o.text.data());
       },
       {2, 21},
       "FP6"},
      {"CFPARPLU",
       [](Driver& d, Outputs& o) { return cf_par_plu(d, &o.n32, &o.n16[0], o.text.data()); },
       {999999, 28},
       kDefaultAllowedChars},
      {"CFPARHEADE",
       [](Driver& d, Outputs& o) {
         return cf_par_header(d, &o.n16[0], &o.n16[1], &o.n16[2], o.text.data());
       },
       {0, 1, 10},
       ""},
      {"CFPARTICKE",
       [](Driver& d, Outputs& o) { return cf_par_ticket(d, &o.n16[0], &o.n16[1]); },
       {0, 1},
       nullptr},
      {"CFPARPOS",
       [](Driver& d, Outputs& o) {
         return cf_par_pos(d, &o.n16[0], &o.n16[1], &o.n16[2], o.text.data());
       },
       {99, 99, 23},
       kDefaultAllowedChars},
  };
  return cases;
}

TEST(CapabilityAnswers, WithoutSessionNothingIsWritten) {
  for (const CapabilityCase& c : capability_cases()) {
    OfflineDriver offline;
    // A leftover error from an earlier operation: the call has to clear it even though it is
    // refused for lack of a session.
    offline.driver.state.last_error = CFE_PRINTER_LINK;
    Outputs out;
    EXPECT_EQ(c.call(offline.driver, out), CFR_NO_SESSION) << c.name;
    EXPECT_EQ(offline.driver.state.last_error, CFE_NONE) << c.name;
    // Both untouched markers are -7, so one expected value serves the 16-bit and the 32-bit
    // outputs alike.
    EXPECT_EQ(numbers_of(out, c), std::vector<std::int32_t>(c.numbers.size(), -7)) << c.name;
    EXPECT_STREQ(out.text.data(), kUntouchedText) << c.name;
    EXPECT_TRUE(offline.machine_untouched()) << c.name;
  }
}

// Only the session counts: an open receipt or document does not change the answers.
TEST(CapabilityAnswers, AnsweredInEveryModeOfASession) {
  for (Mode mode : {Mode::idle, Mode::receipt, Mode::document}) {
    for (const CapabilityCase& c : capability_cases()) {
      OfflineDriver offline;
      enter(offline, mode);
      offline.driver.state.last_error = CFE_PRINTER_LINK;
      Outputs out;
      EXPECT_EQ(c.call(offline.driver, out), CFR_OK) << c.name;
      EXPECT_EQ(offline.driver.state.last_error, CFE_NONE) << c.name;
      EXPECT_EQ(numbers_of(out, c), c.numbers) << c.name;
      // A null c.text means the call has no text output, so the preset must survive; an empty
      // c.text means an empty string must have been written over it.
      EXPECT_STREQ(out.text.data(), c.text != nullptr ? c.text : kUntouchedText) << c.name;
      EXPECT_TRUE(offline.machine_untouched()) << c.name;
    }
  }
}

// The text comes back from the set that open_session copied into the driver state. Its 112
// characters and the terminator fit the 256 bytes of Outputs::text.
TEST(CapabilityAnswers, AllowedCharactersAreTheSessionsSet) {
  OfflineDriver offline;
  offline.open_session();
  Outputs out;
  ASSERT_EQ(cf_par_pos(offline.driver, &out.n16[0], &out.n16[1], &out.n16[2], out.text.data()),
            CFR_OK);
  EXPECT_EQ(std::strlen(out.text.data()), 112U);
  EXPECT_EQ(std::strchr(out.text.data(), '\\'), nullptr);
  // The byte is above 0x7F and may be negative as a char; strchr converts its argument back to
  // char, so the search finds it either way.
  EXPECT_NE(std::strchr(out.text.data(), '\xBD'), nullptr);  // capital Z-dot, code page 852
}

// ---- Entry points that do nothing ----

struct NothingCase {
  const char* name;
  Call call;
  CfResult without_session;
  CfResult with_session;
};

TEST(EntryPointsThatDoNothing, FixedResultNoOutputNoTraffic) {
  // The first number is the result without a session, the second the one with it. They differ only
  // for CFRESM, which gives -1 and then -3, so that call does look at the session although it does
  // nothing else.
  const NothingCase cases[] = {
      {"CFGETCOEFF", [](Driver& d, Outputs& o) { return cf_get_coeff(d, &o.n16[0], &o.n16[1]); }, 1,
       1},
      {"CFPARFOOTE",
       [](Driver& d, Outputs& o) { return cf_par_footer(d, &o.n16[0], &o.n16[1], o.text.data()); },
       -3, -3},
      {"CFDEFFOOTE", [](Driver& d, Outputs&) { return cf_def_footer(d, "STOPKA"); }, 1, 1},
      {"CFPARTIME", [](Driver& d, Outputs&) { return cf_par_time(d); }, 0, 0},
      {"CFBEGINSHI", [](Driver& d, Outputs&) { return cf_begin_shift(d, "ZMIANA"); }, 1, 1},
      {"CFRESM", [](Driver& d, Outputs&) { return cf_reserved_m(d); }, -1, -3},
      {"CFRESO", [](Driver& d, Outputs&) { return cf_reserved_o(d); }, -3, -3},
      {"CFRESP", [](Driver& d, Outputs&) { return cf_reserved_p(d); }, -3, -3},
      {"CFRESQ", [](Driver& d, Outputs&) { return cf_reserved_q(d); }, 1, 1},
      {"CFRESR", [](Driver& d, Outputs&) { return cf_reserved_r(d); }, 1, 1},
      {"CFRESS", [](Driver& d, Outputs&) { return cf_reserved_s(d, 5, "T", 'A'); }, 1, 1},
      {"CFREST", [](Driver& d, Outputs&) { return cf_reserved_t(d); }, 1, 1},
      {"CFDEFDISPL", [](Driver& d, Outputs&) { return cf_def_display(d, 1, 0); }, 1, 1},
      {"CFRESL", [](Driver& d, Outputs&) { return cf_reserved_l(d); }, 1, 1},
  };
  for (Mode mode : {Mode::no_session, Mode::idle, Mode::receipt}) {
    for (const NothingCase& c : cases) {
      OfflineDriver offline;
      enter(offline, mode);
      // Doing nothing still counts as an operation: the old error has to be gone afterwards, even
      // where the fixed result is negative.
      offline.driver.state.last_error = CFE_PRINTER_LINK;
      Outputs out;
      EXPECT_EQ(c.call(offline.driver, out),
                mode == Mode::no_session ? c.without_session : c.with_session)
          << c.name;
      EXPECT_EQ(offline.driver.state.last_error, CFE_NONE) << c.name;
      EXPECT_EQ(out.n16[0], kUntouched16) << c.name;
      EXPECT_EQ(out.n16[1], kUntouched16) << c.name;
      EXPECT_STREQ(out.text.data(), kUntouchedText) << c.name;
      EXPECT_TRUE(offline.machine_untouched()) << c.name;
    }
  }
}

// The number goes in and out through the same pointer, so it needs a recognisable value of its own
// instead of the -7 marker.
TEST(EntryPointsThatDoNothing, ReservedNumberIsHandedBackUnchanged) {
  OfflineDriver offline;
  offline.open_session();
  std::int32_t number = 123456789;
  EXPECT_EQ(cf_reserved_n(offline.driver, &number), CFR_NOTHING_DONE);
  EXPECT_EQ(number, 123456789);
  EXPECT_TRUE(offline.machine_untouched());
}

TEST(StatusFlags, UnavailableFlagDIsZero) {
  for (Mode mode : {Mode::no_session, Mode::idle, Mode::receipt}) {
    OfflineDriver offline;
    enter(offline, mode);
    // Neither 0 nor 1, so the zero expected below proves that the call wrote the flag, also when
    // there is no session.
    std::int16_t flag = 5;
    EXPECT_EQ(cf_status_d(offline.driver, &flag), CFR_NOTHING_DONE);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(offline.machine_untouched());
  }
}

// The flag is written in all four modes, refusals included: 5 becomes 1 only in the idle session
// and 0 in the others. Even the successful answer is given without asking the printer.
TEST(StatusFlags, FlagBIsAlwaysOneInAnIdleSession) {
  const struct {
    Mode mode;
    CfResult result;
    ErrorCode error;
    std::int16_t flag;
  } cases[] = {
      {Mode::no_session, CFR_NO_SESSION, CFE_NONE, 0},
      {Mode::idle, CFR_OK, CFE_NONE, 1},
      {Mode::receipt, CFR_FAILED, CFE_RECEIPT_OPEN, 0},
      {Mode::document, CFR_FAILED, CFE_BAD_NESTING, 0},
  };
  for (const auto& c : cases) {
    OfflineDriver offline;
    enter(offline, c.mode);
    std::int16_t flag = 5;
    EXPECT_EQ(cf_status_b(offline.driver, &flag), c.result);
    EXPECT_EQ(offline.driver.state.last_error, c.error);
    EXPECT_EQ(flag, c.flag);
    EXPECT_TRUE(offline.machine_untouched());
  }
}

// ---- Guards of the operations that talk to the printer ----

struct GuardedCase {
  const char* name;
  Call call;
  // Refused calls differ here: the status flags are set to 0, the tax rates to -1, and the
  // remaining calls leave the marker alone. A caller that reads outputs without checking the
  // result sees these values.
  std::int16_t output_after_refusal;  // what the first numeric output holds then
};

TEST(GuardedOperations, RefusedBeforeAnyTraffic) {
  // The row with hour 24 shows the order of checks in cf_def_time: without a session or in a
  // receipt it reports the guard's error, not CFE_OUT_OF_RANGE. The range error appears only once
  // the guard has let the call pass, as the DefineTime test shows.
  const GuardedCase cases[] = {
      {"CFGETTIME", [](Driver& d, Outputs& o) { return cf_get_time(d, &o.n16[0], &o.n16[1]); },
       kUntouched16},
      {"CFGETDATE",
       [](Driver& d, Outputs& o) { return cf_get_date(d, &o.n16[0], &o.n16[1], &o.n16[2]); },
       kUntouched16},
      {"CFGETVERSI", [](Driver& d, Outputs& o) { return cf_get_version(d, &o.n16[0], &o.n16[1]); },
       kUntouched16},
      {"CFGETLASTT",
       [](Driver& d, Outputs& o) {
         const CfResult r = cf_get_last_transaction(d, &o.n32);
         // The loop below looks only at n16[0], so the 32-bit output is copied there. An unwritten
         // n32 is -7, which survives the narrowing and equals kUntouched16.
         o.n16[0] = static_cast<std::int16_t>(o.n32);
         return r;
       },
       kUntouched16},
      // The tax rates are -1 however the operation ends.
      {"CFGETTAX",
       [](Driver& d, Outputs& o) {
         const CfResult r = cf_get_tax(d, &o.n16[0], &o.n16[1], &o.n16[2], &o.n16[3]);
         // All four rates are checked here, inside the call, because the loop below compares only
         // the first output.
         for (std::int16_t rate : o.n16) EXPECT_EQ(rate, -1);
         return r;
       },
       -1},
      {"CFDEFTIME", [](Driver& d, Outputs&) { return cf_def_time(d, 10, 0); }, kUntouched16},
      {"CFDEFTIME out of range", [](Driver& d, Outputs&) { return cf_def_time(d, 24, 0); },
       kUntouched16},
      {"CFDEFPOS", [](Driver& d, Outputs&) { return cf_def_pos(d, 1, 1, "A"); }, kUntouched16},
      {"CFSTATUSA", [](Driver& d, Outputs& o) { return cf_status_a(d, &o.n16[0]); }, 0},
      {"CFSTATUSC", [](Driver& d, Outputs& o) { return cf_status_c(d, &o.n16[0]); }, 0},
      {"CFSTATUSE", [](Driver& d, Outputs& o) { return cf_status_e(d, &o.n16[0]); }, 0},
      {"CFSTATUSF", [](Driver& d, Outputs& o) { return cf_status_f(d, &o.n16[0]); }, 0},
  };
  // Idle is left out, since there the guard lets these operations go on to the printer. An open
  // receipt and an open document are refused with the same result but different errors.
  const struct {
    Mode mode;
    CfResult result;
    ErrorCode error;
  } refusals[] = {
      {Mode::no_session, CFR_NO_SESSION, CFE_NONE},
      {Mode::receipt, CFR_FAILED, CFE_RECEIPT_OPEN},
      {Mode::document, CFR_FAILED, CFE_BAD_NESTING},
  };
  for (const auto& refusal : refusals) {
    for (const GuardedCase& c : cases) {
      OfflineDriver offline;
      enter(offline, refusal.mode);
      offline.driver.state.last_error = CFE_PRINTER_LINK;
      Outputs out;
      EXPECT_EQ(c.call(offline.driver, out), refusal.result) << c.name;
      EXPECT_EQ(offline.driver.state.last_error, refusal.error) << c.name;
      EXPECT_EQ(out.n16[0], c.output_after_refusal) << c.name;
      EXPECT_TRUE(offline.machine_untouched()) << c.name;
    }
  }
}

// ---- Argument checks ----

TEST(DefineTime, OutOfRangeAfterTheGuardBeforeTheClockRead) {
  // Hours 24 and -1 and minutes 60 and -1 lie just outside the clock's range; 32767 is the largest
  // 16-bit value, so the check must hold for extreme input too.
  const std::array<std::array<std::int16_t, 2>, 5> bad{
      {{24, 0}, {-1, 0}, {0, 60}, {0, -1}, {32767, 0}}};
  for (const auto& [hour, minute] : bad) {
    OfflineDriver offline;
    // An idle session passes the guard, which leaves the range check as the only reason for a
    // refusal.
    offline.open_session();
    EXPECT_EQ(cf_def_time(offline.driver, hour, minute), CFR_FAILED) << hour << ":" << minute;
    EXPECT_EQ(offline.driver.state.last_error, CFE_OUT_OF_RANGE);
    EXPECT_TRUE(offline.machine_untouched());
  }
}

TEST(DefinePosition, OutOfRangeBeforeTheGuardRecordsNothing) {
  // Each pair has one bad half. Position 0 is refused while operator 0 is legal, so the two ranges
  // do not start at the same number; 100 is too large for both.
  const std::array<std::array<std::int16_t, 2>, 6> bad{
      {{0, 5}, {1, 100}, {100, 0}, {1, -1}, {-5, 5}, {99, 32767}}};
  // CFE_OUT_OF_RANGE is expected in all three modes, even without a session. This is the reverse
  // of cf_def_time, where the guard answers first.
  for (Mode mode : {Mode::no_session, Mode::idle, Mode::receipt}) {
    for (const auto& [position, operator_number] : bad) {
      OfflineDriver offline;
      enter(offline, mode);
      // Known old values, so that a refused call which had already recorded its number or name
      // would show.
      offline.driver.state.operator_number = 42;
      std::strcpy(offline.driver.state.operator_name.data(), "OLD");
      EXPECT_EQ(cf_def_pos(offline.driver, position, operator_number, "A"), CFR_FAILED)
          << position << "/" << operator_number;
      EXPECT_EQ(offline.driver.state.last_error, CFE_OUT_OF_RANGE);
      EXPECT_EQ(offline.driver.state.operator_number, 42);
      EXPECT_STREQ(offline.driver.state.operator_name.data(), "OLD");
      EXPECT_TRUE(offline.machine_untouched());
    }
  }
}

// The operator is recorded before the guard: the receipt closing prints the operator
// even when the printer was not told. Before any session the printer's character set is
// not loaded, so the whole name is blanked.
TEST(DefinePosition, RecordsTheOperatorWhateverTheGuardAnswers) {
  struct Case {
    const char* what;
    Mode mode;
    const char* name;
    CfResult result;
    ErrorCode error;
    // Blanking replaces characters one for one: "AB" becomes two blanks, not an empty string. A
    // null name is recorded as an empty one.
    const char* recorded_name;
  };
  const std::array<Case, 3> cases{{
      {"in a receipt", Mode::receipt, "AB", CFR_FAILED, CFE_RECEIPT_OPEN, "AB"},
      {"without a session", Mode::no_session, "AB", CFR_NO_SESSION, CFE_NONE, "  "},
      {"a null name", Mode::receipt, nullptr, CFR_FAILED, CFE_RECEIPT_OPEN, ""},
  }};
  for (const Case& c : cases) {
    OfflineDriver offline;
    enter(offline, c.mode);
    // An old name longer than the new ones, so a copy without its terminator would leave the L or
    // the D visible.
    std::strcpy(offline.driver.state.operator_name.data(), "OLD");
    EXPECT_EQ(cf_def_pos(offline.driver, 5, 7, c.name), c.result) << c.what;
    EXPECT_EQ(offline.driver.state.last_error, c.error) << c.what;
    EXPECT_EQ(offline.driver.state.operator_number, 7) << c.what;
    EXPECT_STREQ(offline.driver.state.operator_name.data(), c.recorded_name) << c.what;
    EXPECT_TRUE(offline.machine_untouched()) << c.what;
  }
}

TEST(DefinePosition, NameIsCutTo23AndFiltered) {
  OfflineDriver offline;
  // The open receipt makes the guard refuse the call, which keeps the printer out of it while the
  // name is still recorded. The result is therefore not checked below.
  enter(offline, Mode::receipt);
  // 30 characters; the backslash at 3 and the line feed at 10 are not allowed.
  const char* name = "AB\\DEFGHIJ\nLMNOPQRSTUVWXYZ0123";
  ASSERT_EQ(std::strlen(name), 30U);
  cf_def_pos(offline.driver, 99, 0, name);
  // The first 23 characters end at W, and the backslash and the line feed each turn into one
  // blank. Had they been removed before the cut, X and Y would have moved in at the end.
  EXPECT_STREQ(offline.driver.state.operator_name.data(), "AB DEFGHIJ LMNOPQRSTUVW");
  EXPECT_EQ(offline.driver.state.operator_number, 0);
}

}  // namespace
}  // namespace fpdrv::fiscal_test
