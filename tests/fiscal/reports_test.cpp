// Shift end, reports, pay-in and pay-out slips and the drawers, against the virtual
// printer.
#include "driver/fiscal/reports.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/fiscal/session_start.h"
#include "driver/link/transport.h"
#include "tests/support/machine_fixture.h"

namespace fpdrv {
namespace {

using testing::Bytes;

// Opens a session before every test. The helpers search all the traffic since the wire was last
// cleared, so a command is found whatever status reads surround it.
class Reports : public testing::MachineTest {
 protected:
  void SetUp() override { start_session(); }
  // The bytes of the last command that starts with ESC and letter.
  Bytes last_command(std::uint8_t letter, std::size_t length) const {
    const Bytes bytes = sent();
    // Searches backwards for the latest match. The length counts the ESC and the letter, and a
    // command cut short at the end of the wire is passed over.
    for (std::size_t i = bytes.size(); i-- > 1;) {
      if (bytes[i - 1] == ESC && bytes[i] == letter && i - 1 + length <= bytes.size()) {
        return Bytes(bytes.begin() + static_cast<long>(i - 1),
                     bytes.begin() + static_cast<long>(i - 1 + length));
      }
    }
    ADD_FAILURE() << "command not sent: " << letter;
    return {};
  }
  bool sent_command(std::uint8_t letter) const {
    const Bytes bytes = sent();
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (bytes[i] == ESC && bytes[i + 1] == letter) return true;
    }
    return false;
  }
};

// Each date is sent as two digits each of year, month and day, one byte per digit holding the
// digit's value, not its character: 1997-01-05 becomes 9 7 0 1 0 5. Two dates and the two command
// bytes make 14. The year 2005 is sent as 0 5.
TEST_F(Reports, DateRangeReportSendsTwelveDigitBytes) {
  ASSERT_EQ(cf_print_detail(driver(), {1997, 1, 5}, {1997, 12, 31}), CFR_OK);
  EXPECT_EQ(last_command('(', 14), (Bytes{0x1B, 0x28, 0x09, 0x07, 0x00, 0x01, 0x00, 0x05, 0x09,
                                          0x07, 0x01, 0x02, 0x03, 0x01}));
  ASSERT_EQ(cf_print_global(driver(), {2005, 2, 28}, {2005, 3, 1}), CFR_OK);
  EXPECT_EQ(last_command(')', 14), (Bytes{0x1B, ')', 0, 5, 0, 2, 2, 8, 0, 5, 0, 3, 0, 1}));
}

TEST_F(Reports, DateRangesAreCheckedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    ReportDate from, to;
    bool accepted;
  };
  // The month-end and year-end rows catch a comparison that looks at the fields in the wrong
  // order: from 1 February back to 31 January the day number rises although the date falls. 1999
  // is no leap year, so its 29 February is refused although the range runs forward.
  const Case cases[] = {
      {"same day", {1997, 3, 3}, {1997, 3, 3}, true},
      {"one day back", {1997, 3, 3}, {1997, 3, 2}, false},
      {"across a month end", {1997, 1, 31}, {1997, 2, 1}, true},
      {"month end backwards", {1997, 2, 1}, {1997, 1, 31}, false},
      {"across a year end", {1997, 12, 31}, {1998, 1, 1}, true},
      {"year 1989", {1989, 12, 31}, {1997, 1, 1}, false},
      {"year 2090", {1997, 1, 1}, {2090, 1, 1}, false},
      {"no such day", {1999, 2, 29}, {1999, 3, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_wire();
    EXPECT_EQ(cf_print_detail(driver(), c.from, c.to), c.accepted ? CFR_OK : CFR_FAILED);
    if (!c.accepted) {
      EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
      EXPECT_TRUE(sent().empty());
    }
  }
}

// The call returns only when the printer has finished its 20 seconds of printing, measured on the
// emulated clock, so a caller may send the next command straight away.
TEST_F(Reports, ReportsWaitForThePrinterToFinish) {
  printer().set_print_time(printer::PrintJob::report, 20 * emu::kSecond);
  const emu::Nanos begin = now();
  ASSERT_EQ(cf_print_state(driver()), CFR_OK);
  EXPECT_GE(now() - begin, 20 * emu::kSecond);
  EXPECT_FALSE(printer().busy());
  EXPECT_TRUE(sent_command('&'));
}

// A NAK of the shift end is reported as CFE_SHIFT_CLOSED, and the next successful call sets the
// error back to 0.
TEST_F(Reports, ShiftEndTranslatesItsFailures) {
  printer().set_nak('%', true);
  EXPECT_EQ(cf_shift_end(driver()), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_SHIFT_CLOSED);
  printer().set_nak('%', false);
  EXPECT_EQ(cf_shift_end(driver()), CFR_OK);
  EXPECT_EQ(state().last_error, 0);
}

// The flags are set by hand, so the printer knows nothing of an open receipt or document. The
// refusal comes from the driver's state alone, before any status read, and the two states give
// different errors.
TEST_F(Reports, IdleGuardComesFirst) {
  state().receipt_open = 1;
  EXPECT_EQ(cf_shift_end(driver()), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_RECEIPT_OPEN);
  state().receipt_open = 0;
  state().document_open = 1;
  EXPECT_EQ(cf_print_report(driver()), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_BAD_NESTING);
  EXPECT_TRUE(sent().empty());
}

// These queries say whether a report could be printed now. An open receipt or document gives
// CFR_NOT_NOW where the report itself gives CFR_FAILED, and an open document is reported as
// CFE_OTHER, not CFE_BAD_NESTING.
TEST_F(Reports, ReportQueriesAnswerByMode) {
  struct Case {
    std::uint8_t session, receipt, document;
    CfResult result;
    ErrorCode error;
  };
  const Case cases[] = {
      {0, 0, 0, CFR_NO_SESSION, 0},
      {1, 0, 0, CFR_OK, 0},
      {1, 1, 0, CFR_NOT_NOW, CFE_RECEIPT_OPEN},
      {1, 0, 1, CFR_NOT_NOW, CFE_OTHER},
  };
  for (const Case& c : cases) {
    state().session_open = c.session;
    state().receipt_open = c.receipt;
    state().document_open = c.document;
    EXPECT_EQ(cf_par_print_state(driver()), c.result);
    EXPECT_EQ(state().last_error, c.error);
    EXPECT_EQ(cf_par_print_report(driver()), c.result);
  }
}

TEST_F(Reports, PayInSlipCarriesFourRightAlignedFields) {
  ASSERT_EQ(cf_print_pay_in(driver(), "abc", "Jan Kowalski", "x\\y", "1234567890123456789012345"),
            CFR_OK);
  // The escape \x1B ends at the 's' because that is no hex digit. A letter from A to F there would
  // be read as part of the number, so such a string would have to be split.
  std::string expected = "\x1Bs20";
  expected += "10" + std::string(17, ' ') + "abc\n";
  expected += "20" + std::string(8, ' ') + "Jan Kowalski\n";
  expected += "30" + std::string(17, ' ') + "x y\n";
  expected += "4012345678901234567890\n";
  expected += "\x1BQ";
  // 4 opening bytes, four lines of 23 (a two-character tag, 20 columns, a newline) and the closing
  // ESC 'Q' make 98. Short fields are padded on the left, the 25-character one keeps its first 20,
  // and a backslash becomes a space.
  const Bytes slip = last_command('s', 98);
  EXPECT_EQ(std::string(slip.begin(), slip.end()), expected);
  ASSERT_EQ(printer().documents().size(), 1U);
  EXPECT_EQ(printer().documents()[0].code, "20");
}

// Pay-out differs in the form code, 30 instead of 20, and empty fields are accepted.
TEST_F(Reports, PayOutUsesItsOwnForm) {
  ASSERT_EQ(cf_print_pay_out(driver(), "", "", "", ""), CFR_OK);
  EXPECT_EQ(last_command('s', 4), (Bytes{ESC, 's', '3', '0'}));
}

TEST_F(Reports, PayInAvailabilityFollowsTheSession) {
  EXPECT_EQ(cf_par_pay_in(driver()), CFR_OK);
  state().session_open = 0;
  EXPECT_EQ(cf_par_pay_out(driver()), CFR_NO_SESSION);
}

TEST_F(Reports, DrawerDeviceDescriptions) {
  // The old contents show that the outputs are really written: device 0 must clear the name and
  // the count, not leave them alone.
  char name[256] = "old";
  std::int16_t count = 9;
  EXPECT_EQ(cf_par_drawer(driver(), 1, name, &count), CFR_OK);
  EXPECT_STREQ(name, "FP600");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(cf_par_drawer(driver(), 0, name, &count), CFR_OK);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(cf_par_drawer(driver(), 2, name, &count), CFR_NOTHING_DONE);
}

// With no device selected, opening a drawer reports success but sends nothing, and the sensor
// query answers CFR_NOTHING_DONE. Once device 1 is chosen, the drawer number is checked first, and
// drawer 1 is opened with ESC 'W'.
TEST_F(Reports, DrawersNeedTheDeviceSelected) {
  std::int16_t open = 7;
  EXPECT_EQ(cf_drawer_open(driver(), 1), CFR_OK);
  EXPECT_EQ(cf_drawer_is_open(driver(), 1, &open), CFR_NOTHING_DONE);
  EXPECT_TRUE(sent().empty());

  EXPECT_EQ(cf_def_drawer(driver(), 2, 0), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
  EXPECT_EQ(cf_def_drawer(driver(), 1, 12345), CFR_OK);
  EXPECT_EQ(state().drawer_device, 1);

  EXPECT_EQ(cf_drawer_open(driver(), 4), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(cf_drawer_open(driver(), 1), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, 'W'}));
  EXPECT_FALSE(printer().drawer_closed(1));
}

TEST_F(Reports, DrawerSensorsReadStatusByteThree) {
  ASSERT_EQ(cf_def_drawer(driver(), 1, 0), CFR_OK);
  printer().set_drawer_closed(2, false);
  // The result is 1 for an open drawer and 0 for a closed one. Opening only drawer 2 shows that
  // each number reads its own sensor.
  for (std::int16_t drawer = 1; drawer <= 3; ++drawer) {
    std::int16_t open = -1;
    EXPECT_EQ(cf_drawer_is_open(driver(), drawer, &open), CFR_OK);
    EXPECT_EQ(open, drawer == 2 ? 1 : 0) << drawer;
  }
  state().receipt_open = 1;  // a drawer may be used while a receipt is open
  std::int16_t open = -1;
  EXPECT_EQ(cf_drawer_is_open(driver(), 2, &open), CFR_OK);
  // The same silence gives two errors: CFE_PRINTER_LINK when the sensor is read, CFE_OTHER when a
  // drawer is opened.
  printer().set_silent(true);
  EXPECT_EQ(cf_drawer_is_open(driver(), 2, &open), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  EXPECT_EQ(cf_drawer_open(driver(), 3), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OTHER);
}

// The session matters to only one of these answers: nothing_done is returned even without a
// session, and neither kind sends anything.
TEST_F(Reports, ReservedEntryPoints) {
  EXPECT_EQ(cf_reserved(driver(), ReservedAnswer::unsupported_in_session), CFR_UNSUPPORTED);
  state().session_open = 0;
  EXPECT_EQ(cf_reserved(driver(), ReservedAnswer::unsupported_in_session), CFR_NO_SESSION);
  EXPECT_EQ(cf_reserved(driver(), ReservedAnswer::nothing_done), CFR_NOTHING_DONE);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace fpdrv
