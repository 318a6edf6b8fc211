// Clock, date, version, last transaction and tax rates read from the virtual printer;
// the position and clock definitions sent to it; the bytes on the line for each.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/fiscal/parameters.h"
#include "driver/link/transport.h"
#include "tests/support/machine_fixture.h"

namespace fpdrv {
namespace {

using testing::Bytes;
constexpr std::uint8_t ACK = 0x06;

class Parameters : public testing::MachineTest {
 protected:
  Parameters() { open_session_directly(); }

  void set_printer_clock(int hour, int minute, int year = 2025, int month = 3, int day = 14) {
    ASSERT_TRUE(printer().set_clock({year, month, day, hour, minute, 0}));
  }
  void expect_port_closed() { EXPECT_EQ(driver().serial.ring.is_open, 0); }
  // Arms one fault plan on the next clock read (ESC "5").
  void arm_clock_fault(printer::FaultPoint point, std::uint32_t reply_byte,
                       printer::FaultAction action, std::uint32_t amount,
                       std::vector<std::uint8_t> bytes) {
    printer::FaultPlan plan;
    plan.command = '5';
    plan.point = point;
    plan.reply_byte = reply_byte;
    plan.action = action;
    plan.amount = amount;
    plan.bytes = std::move(bytes);
    ASSERT_EQ(printer().arm_fault(plan), std::nullopt);
  }
};

// ---- Reads ----

TEST_F(Parameters, ClockReplyGivesDateAndTime) {
  set_printer_clock(14, 30, 2009, 1, 25);
  std::int16_t year = 0, month = 0, day = 0;
  EXPECT_EQ(cf_get_date(driver(), &year, &month, &day), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, '5'}));
  EXPECT_EQ(received(), (Bytes{ACK, 0, 9, 0, 1, 2, 5, 1, 4, 3, 0}));
  EXPECT_EQ(year, 9);
  EXPECT_EQ(month, 1);
  EXPECT_EQ(day, 25);

  clear_wire();
  std::int16_t hour = 0, minute = 0;
  EXPECT_EQ(cf_get_time(driver(), &hour, &minute), CFR_OK);
  EXPECT_EQ(received(), (Bytes{ACK, 0, 9, 0, 1, 2, 5, 1, 4, 3, 0}));
  EXPECT_EQ(hour, 14);
  EXPECT_EQ(minute, 30);
  EXPECT_EQ(state().last_error, CFE_NONE);
  expect_port_closed();
}

// A clock digit that is no digit 0 to 9 cannot be what the printer said: the reply was
// damaged on the line, and the read is a link failure that stores nothing.
TEST_F(Parameters, ClockDigitsThatAreNoDigitsAreALinkFailure) {
  set_printer_clock(12, 0);
  printer().garble_next(11);  // the acknowledgement and every digit arrive XORed with 0xFF
  std::int16_t hour = 0, minute = 0;
  EXPECT_EQ(cf_get_time(driver(), &hour, &minute), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  EXPECT_EQ(hour, -1);
  EXPECT_EQ(minute, -1);

  printer().garble_next(11);
  std::int16_t year = 0, month = 0, day = 0;
  EXPECT_EQ(cf_get_date(driver(), &year, &month, &day), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  EXPECT_EQ(year, -1);

  // A clock change is judged against the clock read: a damaged reading sends no change.
  clear_wire();
  printer().garble_next(11);
  EXPECT_EQ(cf_def_time(driver(), 12, 0), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  EXPECT_EQ(sent(), (Bytes{ESC, '5'}));

  // The next reading, undamaged, is a time again.
  EXPECT_EQ(cf_get_time(driver(), &hour, &minute), CFR_OK);
  EXPECT_EQ(hour, 12);
}

// An answer that goes wrong part-way leaves the printer's last bytes on the line: a byte
// more than the reply's length, or the rest of a reply after a pause longer than the
// time-out. The read fails, and those bytes must not be taken for the next command's
// acknowledgement and reply: the next read, straight after, is the printer's time again.
// A reply out of step shows as a time no clock has, which is a link failure too.
TEST_F(Parameters, AnAnswerThatWentWrongLeavesNothingForTheNextCommand) {
  using printer::FaultAction;
  using printer::FaultPoint;
  struct Case {
    const char* name;
    FaultPoint point;
    std::uint32_t reply_byte;
    FaultAction action;
    std::uint32_t amount;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"a byte too many", FaultPoint::after_reply_byte, 3, FaultAction::send, 0, {0x15}},
      {"a digit too many", FaultPoint::after_reply_byte, 3, FaultAction::send, 0, {4}},
      {"a pause past the time-out", FaultPoint::after_reply_byte, 5, FaultAction::delay, 5100, {}},
      {"a damaged byte", FaultPoint::after_reply_byte, 2, FaultAction::parity_error, 1, {}},
      {"an hour out of range", FaultPoint::after_reply_byte, 6, FaultAction::replace, 0, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_printer_clock(14, 30);
    arm_clock_fault(c.point, c.reply_byte, c.action, c.amount, c.bytes);
    std::int16_t hour = 0, minute = 0;
    const emu::Nanos before = now();
    EXPECT_EQ(cf_get_time(driver(), &hour, &minute), CFR_FAILED);
    EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
    EXPECT_EQ(hour, -1);
    // The time-out, and at most about a second of dropping what the line still carries.
    EXPECT_LE(now() - before, 6'300 * emu::kMillisecond);
    expect_port_closed();
    for (int call = 0; call < 3; ++call) {
      EXPECT_EQ(cf_get_time(driver(), &hour, &minute), CFR_OK) << "call " << call;
      EXPECT_EQ(hour, 14);
      EXPECT_EQ(minute, 30);
    }
    printer().clear_faults();
  }
}

// Bytes that come after an answer is complete (a stray ACK or NAK, the tail of an answer
// one byte too long) arrive while the next command goes out. The printer cannot have
// answered that command yet, so they are not its acknowledgement: the next command is
// neither refused nor shifted, and the one after it is right as well.
TEST_F(Parameters, BytesAfterAnAnswerAreNotTheNextAcknowledgement) {
  using printer::FaultAction;
  using printer::FaultPoint;
  struct Case {
    const char* name;
    FaultPoint point;
    std::uint32_t reply_byte;
    std::uint8_t stray;
  };
  const Case cases[] = {
      {"a NAK after the clock was read", FaultPoint::carried_out, 0, 0x15},
      {"an ACK after the clock was read", FaultPoint::carried_out, 0, 0x06},
      {"a digit after the clock reply", FaultPoint::after_reply_byte, 10, 0x03},
  };
  printer().set_last_transaction(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    arm_clock_fault(c.point, c.reply_byte, FaultAction::send, 0, {c.stray});
    std::int16_t hour = 0, minute = 0;
    EXPECT_EQ(cf_get_time(driver(), &hour, &minute), CFR_OK);
    for (int call = 0; call < 2; ++call) {
      std::int32_t number = 0;
      EXPECT_EQ(cf_get_last_transaction(driver(), &number), CFR_OK) << "call " << call;
      EXPECT_EQ(number, 17) << "call " << call;
    }
    printer().clear_faults();
  }
}

TEST_F(Parameters, VersionIsTheHighNibbleOfStatusByteZero) {
  ASSERT_TRUE(printer().set_version(11));
  std::int16_t version = 0, subversion = 5;
  EXPECT_EQ(cf_get_version(driver(), &version, &subversion), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, '['}));
  EXPECT_EQ(version, 11);
  EXPECT_EQ(subversion, 0);
  EXPECT_EQ(state().status.bytes[0] >> 4, 11);
}

TEST_F(Parameters, LastTransactionIsLowByteFirst) {
  printer().set_last_transaction(0x1234);
  std::int32_t number = 0;
  EXPECT_EQ(cf_get_last_transaction(driver(), &number), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, 'f'}));
  EXPECT_EQ(received(), (Bytes{ACK, 0x34, 0x12}));
  EXPECT_EQ(number, 4660);

  printer().set_last_transaction(0xFFFF);
  EXPECT_EQ(cf_get_last_transaction(driver(), &number), CFR_OK);
  EXPECT_EQ(number, 65535);
}

struct TaxCase {
  printer::TaxRates reply;
  std::array<std::int16_t, 4> rates;
  CfResult result;
  ErrorCode error;
};

TEST_F(Parameters, TaxRatesInHundredthsOfAPercent) {
  const TaxCase cases[] = {
      {{22, 7, 0, 0xFF}, {2200, 700, 0, -1}, CFR_OK, CFE_NONE},
      {{0xFF, 0xFF, 0xFF, 0xFF}, {-1, -1, -1, -1}, CFR_OK, CFE_NONE},
      {{99, 0, 0, 0}, {9900, 0, 0, 0}, CFR_OK, CFE_NONE},
      // 100 percent and more cannot be a rate; the converted values stay.
      {{22, 100, 7, 0}, {2200, 10000, 700, 0}, CFR_FAILED, CFE_NONFISCAL_HARDWARE},
      {{254, 0, 0, 0}, {25400, 0, 0, 0}, CFR_FAILED, CFE_NONFISCAL_HARDWARE},
  };
  for (const TaxCase& c : cases) {
    printer().set_tax_rates(c.reply);
    clear_wire();
    std::array<std::int16_t, 4> rates{};
    EXPECT_EQ(cf_get_tax(driver(), &rates[0], &rates[1], &rates[2], &rates[3]), c.result);
    EXPECT_EQ(sent(), (Bytes{ESC, 'p'}));
    EXPECT_EQ(rates, c.rates);
    EXPECT_EQ(state().last_error, c.error);
  }
}

// Every read sets its outputs to -1 before it asks, so a failed command leaves -1.
struct ReadCase {
  const char* name;
  std::function<CfResult(Driver&, std::array<std::int32_t, 4>&)> call;
  int outputs;
};

TEST(ParameterReads, FailedReadsLeaveMinusOne) {
  const ReadCase reads[] = {
      {"CFGETTIME",
       [](Driver& d, std::array<std::int32_t, 4>& out) {
         std::int16_t h = 0, m = 0;
         const CfResult r = cf_get_time(d, &h, &m);
         out = {h, m};
         return r;
       },
       2},
      {"CFGETDATE",
       [](Driver& d, std::array<std::int32_t, 4>& out) {
         std::int16_t y = 0, m = 0, day = 0;
         const CfResult r = cf_get_date(d, &y, &m, &day);
         out = {y, m, day};
         return r;
       },
       3},
      {"CFGETVERSI",
       [](Driver& d, std::array<std::int32_t, 4>& out) {
         std::int16_t v = 0, s = 0;
         const CfResult r = cf_get_version(d, &v, &s);
         out = {v, s};
         return r;
       },
       2},
      {"CFGETLASTT",
       [](Driver& d, std::array<std::int32_t, 4>& out) {
         std::int32_t n = 0;
         const CfResult r = cf_get_last_transaction(d, &n);
         out = {n};
         return r;
       },
       1},
      {"CFGETTAX",
       [](Driver& d, std::array<std::int32_t, 4>& out) {
         std::array<std::int16_t, 4> t{};
         const CfResult r = cf_get_tax(d, &t[0], &t[1], &t[2], &t[3]);
         out = {t[0], t[1], t[2], t[3]};
         return r;
       },
       4},
  };
  const struct {
    const char* name;
    std::function<void(printer::VirtualPrinter&)> fault;
    ErrorCode error;
  } faults[] = {
      {"silent", [](printer::VirtualPrinter& p) { p.set_silent(true); }, CFE_PRINTER_LINK},
      {"nak",
       [](printer::VirtualPrinter& p) {
         for (std::uint8_t c : {'5', '[', 'f', 'p'}) p.set_nak(c, true);
       },
       CFE_OTHER},
  };
  for (const auto& fault : faults) {
    for (const ReadCase& read : reads) {
      machine::VirtualMachine fresh;
      fresh.driver.state.port_number = 1;
      fresh.driver.state.session_open = 1;
      fault.fault(fresh.printer);
      std::array<std::int32_t, 4> out{};
      EXPECT_EQ(read.call(fresh.driver, out), CFR_FAILED) << read.name << " " << fault.name;
      EXPECT_EQ(fresh.driver.state.last_error, fault.error) << read.name << " " << fault.name;
      for (int i = 0; i < read.outputs; ++i) EXPECT_EQ(out[i], -1) << read.name << " " << i;
      EXPECT_EQ(fresh.driver.serial.ring.is_open, 0);
    }
  }
}

// ---- Position and operator ----

TEST_F(Parameters, PositionAndOperatorGoAsFourAsciiDigits) {
  const char* name = "KASJERKA ANNA NOWAK\\ 123456789";  // 30 characters, a backslash
  ASSERT_EQ(std::strlen(name), 30U);
  EXPECT_EQ(cf_def_pos(driver(), 99, 0, name), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, 'C', '9', '9', '0', '0'}));
  EXPECT_EQ(printer().position_number(), 99);
  EXPECT_EQ(printer().operator_number(), 0);
  EXPECT_EQ(state().operator_number, 0);
  EXPECT_STREQ(state().operator_name.data(), "KASJERKA ANNA NOWAK  12");
  EXPECT_EQ(state().last_error, CFE_NONE);

  clear_wire();
  EXPECT_EQ(cf_def_pos(driver(), 2, 3, ""), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, 'C', '0', '2', '0', '3'}));
  EXPECT_STREQ(state().operator_name.data(), "");
  expect_port_closed();
}

TEST_F(Parameters, RefusedPositionIsStillRecorded) {
  printer().set_nak('C', true);
  EXPECT_EQ(cf_def_pos(driver(), 5, 7, "AB"), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OTHER);
  EXPECT_EQ(sent(), (Bytes{ESC, 'C'}));
  EXPECT_EQ(state().operator_number, 7);
  EXPECT_STREQ(state().operator_name.data(), "AB");
}

// ---- Clock change ----

struct ClockChangeCase {
  int printer_hour, printer_minute;
  std::int16_t hour, minute;
  Bytes change;  // what follows the clock read; empty when nothing is sent
  CfResult result;
  ErrorCode error;
};

TEST_F(Parameters, ClockChangeOfAtMost58Minutes) {
  const ClockChangeCase cases[] = {
      {10, 0, 10, 58, {ESC, '6', 1, 5, 8}, CFR_OK, CFE_NONE},
      {10, 0, 9, 53, {ESC, '6', 0, 0, 7}, CFR_OK, CFE_NONE},
      {10, 0, 9, 2, {ESC, '6', 0, 5, 8}, CFR_OK, CFE_NONE},
      {10, 0, 10, 1, {ESC, '6', 1, 0, 1}, CFR_OK, CFE_NONE},
      {10, 0, 10, 0, {}, CFR_OK, CFE_NONE},
      {10, 0, 10, 59, {}, CFR_FAILED, CFE_OUT_OF_RANGE},
      {10, 0, 9, 1, {}, CFR_FAILED, CFE_OUT_OF_RANGE},
      {10, 0, 11, 0, {}, CFR_FAILED, CFE_OUT_OF_RANGE},
      // Both times count from midnight: a change across it is far too large.
      {23, 50, 0, 10, {}, CFR_FAILED, CFE_OUT_OF_RANGE},
      {0, 5, 23, 59, {}, CFR_FAILED, CFE_OUT_OF_RANGE},
      {23, 2, 23, 59, {ESC, '6', 1, 5, 7}, CFR_OK, CFE_NONE},
  };
  for (const ClockChangeCase& c : cases) {
    set_printer_clock(c.printer_hour, c.printer_minute);
    clear_wire();
    EXPECT_EQ(cf_def_time(driver(), c.hour, c.minute), c.result) << c.hour << ":" << c.minute;
    EXPECT_EQ(state().last_error, c.error) << c.hour << ":" << c.minute;
    Bytes expected{ESC, '5'};
    expected.insert(expected.end(), c.change.begin(), c.change.end());
    EXPECT_EQ(sent(), expected) << c.hour << ":" << c.minute;
    if (c.result == CFR_OK) {
      EXPECT_EQ(printer().clock_time().hour, c.hour);
      EXPECT_EQ(printer().clock_time().minute, c.minute);
    }
    expect_port_closed();
  }
}

TEST_F(Parameters, RefusedClockChangeIsAClockChangeError) {
  set_printer_clock(10, 0);
  printer().set_nak('6', true);
  EXPECT_EQ(cf_def_time(driver(), 10, 30), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_CLOCK_CHANGE);
  EXPECT_EQ(sent(), (Bytes{ESC, '5', ESC, '6'}));
  EXPECT_EQ(printer().clock_time().minute, 0);
}

// Only a refused change becomes 0x307; a refused or silent clock read keeps its error.
TEST_F(Parameters, FailedClockReadKeepsItsError) {
  printer().set_nak('5', true);
  EXPECT_EQ(cf_def_time(driver(), 10, 30), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OTHER);
  EXPECT_EQ(sent(), (Bytes{ESC, '5'}));

  printer().set_nak('5', false);
  printer().set_silent(true);
  EXPECT_EQ(cf_def_time(driver(), 10, 30), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  expect_port_closed();
}

}  // namespace
}  // namespace fpdrv
