// Opening the session and the recovery sequence, against the virtual printer.
#include "driver/fiscal/session_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/link/recovery.h"
#include "driver/link/transport.h"
#include "tests/support/machine_fixture.h"

namespace fpdrv {
namespace {

using emu::kSecond;
using testing::Bytes;

// Unlike the other fiscal fixtures, this one opens no session beforehand, since cf_start is what
// the tests examine.
class SessionStart : public testing::MachineTest {
 protected:
  CfResult start(std::int16_t port = 1) {
    CfStartArguments arguments;
    arguments.port = port;
    return cf_start(driver(), arguments);
  }
  // Pins all four status bytes, so the printer keeps reporting them whatever commands it gets.
  // {0x23, 0x00, 0x00, 0x3A} is a set that passes every test.
  void force(std::array<std::uint8_t, 4> bytes) {
    for (int n = 0; n < 4; ++n) printer().force_status(n, bytes[static_cast<std::size_t>(n)]);
  }
  // The command bytes the computer sent, each taken as the byte after an ESC (the
  // display frame ends, ESC "S", left out).
  std::string commands() const {
    std::string letters;
    const Bytes bytes = machine.sent_by_pc();
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      // The extra step of i passes over the command byte, so it is not taken for the start of
      // another pair.
      if (bytes[i] == ESC && bytes[i + 1] != 'S') letters += static_cast<char>(bytes[++i]);
    }
    return letters;
  }
};

TEST_F(SessionStart, HealthyPrinterOpensTheSessionAndGreets) {
  EXPECT_EQ(start(), CFR_OK);
  EXPECT_EQ(state().last_error, 0);
  EXPECT_EQ(state().session_open, 1);
  EXPECT_EQ(state().display_type, 3);
  EXPECT_EQ(std::string(state().allowed_chars.data()), kDefaultAllowedChars);
  EXPECT_EQ(state().operator_number, 3);
  EXPECT_EQ(printer().position_number(), 2);
  EXPECT_EQ(printer().display_lines()[0], "Fiskalniczek        ");
  EXPECT_EQ(printer().display_lines()[1], "FP-600              ");

  // Status, reset sequence, status again, rates, position, option, greeting; the
  // printer's reset keeps it busy for a while, so the wait may read status 2 again.
  const std::string sent = commands();
  const std::string head = "[TUV\x07Q#*F";
  const std::string tail = "[TUVpCtRR";
  // Without this check a short trace would make the unsigned length below wrap around. Head and
  // tail are compared exactly, and only 'U' may stand between them.
  ASSERT_GE(sent.size(), head.size() + tail.size());
  EXPECT_EQ(sent.substr(0, head.size()), head);
  EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail);
  for (char c : sent.substr(head.size(), sent.size() - head.size() - tail.size())) {
    EXPECT_EQ(c, 'U');
  }
}

// A second start returns CFR_NO_SESSION although a session is open, and it still clears the error.
// CFE_OTHER is planted first to make that visible.
TEST_F(SessionStart, SecondStartSendsNothing) {
  ASSERT_EQ(start(), CFR_OK);
  clear_wire();
  state().last_error = CFE_OTHER;
  EXPECT_EQ(start(), CFR_NO_SESSION);
  EXPECT_EQ(state().last_error, 0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(SessionStart, BadPortFailsWithoutTouchingTheMachine) {
  // Only the low byte is judged: -1 gives 0xFF and 0x105 gives 5, both refused, while 0x101 gives
  // port 1. An unchanged count of platform calls shows that the check precedes all access to the
  // machine.
  for (std::int16_t port : {0, 5, -1, 0x105 /* low byte 5 */}) {
    const auto calls = pc().platform_calls();
    EXPECT_EQ(start(port), CFR_FAILED);
    EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
    EXPECT_EQ(pc().platform_calls(), calls) << port;
  }
  EXPECT_EQ(start(0x101), CFR_OK);  // only the low byte counts
}

// The silent printer costs about five seconds, 100 ms either way. As session_open stays 0, the
// next start runs the whole sequence again and is not turned away as a second one.
TEST_F(SessionStart, SilentPrinterFailsAfterFiveSecondsAndCanBeRetried) {
  printer().set_silent(true);
  const emu::Nanos begin = now();
  EXPECT_EQ(start(), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  EXPECT_EQ(state().session_open, 0);
  EXPECT_GE(now() - begin, 4900 * emu::kMillisecond);
  EXPECT_LE(now() - begin, 5100 * emu::kMillisecond);

  printer().set_silent(false);
  EXPECT_EQ(start(), CFR_OK);
}

TEST_F(SessionStart, StatusJudgementTakesTheFirstTestThatHolds) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 4> status;
    ErrorCode error;
    std::uint8_t display_type;
  };
  // Rows with two faults fix the order of the tests: 0x0A in byte 2 is low battery (0x08) with
  // paper out (0x02), and paper wins. In byte 3 the bits 0x01, 0x04 and 0x02 give display types 1,
  // 2 and 3. Exactly one must be set, so 0x3B and 0x38 both fail. A display_type of 0 in a row
  // means it is not compared.
  const Case cases[] = {
      {"paper out beats low battery", {0x23, 0x00, 0x0A, 0x3A}, CFE_NO_PAPER, 0},
      {"second paper sensor", {0x23, 0x00, 0x40, 0x3A}, CFE_NO_PAPER, 0},
      {"paper beats printer fault", {0x23, 0x80, 0x02, 0x3A}, CFE_NO_PAPER, 0},
      {"printer fault", {0x23, 0x80, 0x00, 0x3A}, CFE_PRINTER_LINK, 0},
      {"hardware fault", {0x23, 0x00, 0x04, 0x3A}, CFE_PRINTER_LINK, 0},
      {"service block a", {0x27, 0x40, 0x00, 0x3A}, CFE_NOT_SERVICED, 0},
      {"display fault", {0x23, 0x40, 0x00, 0x3A}, CFE_DISPLAY_LINK, 0},
      {"service block c", {0x23, 0x10, 0x00, 0x3A}, CFE_NOT_SERVICED, 0},
      {"not initialised beats low battery", {0x22, 0x00, 0x08, 0x3A}, CFE_NOT_INITIALISED, 0},
      {"not serviced", {0x21, 0x00, 0x00, 0x3A}, CFE_NOT_SERVICED, 0},
      {"low battery", {0x23, 0x00, 0x08, 0x3A}, CFE_LOW_BATTERY, 0},
      {"two display kinds", {0x23, 0x00, 0x00, 0x3B}, CFE_DISPLAY_LINK, 0},
      {"no display kind", {0x23, 0x00, 0x00, 0x38}, CFE_DISPLAY_LINK, 0},
      {"low battery beats the display kind", {0x23, 0x00, 0x08, 0x00}, CFE_LOW_BATTERY, 0},
      {"service block b is not judged here", {0x23, 0x01, 0x00, 0x3A}, 0, 3},
      {"display 9", {0x23, 0x00, 0x00, 0x01}, 0, 1},
      {"display 9+", {0x23, 0x00, 0x00, 0x04}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs its own machine, because an accepted start leaves a session open and the
    // next start would return early without judging the status.
    machine::VirtualMachine fresh;
    fresh.driver.state.port_number = 1;
    for (int n = 0; n < 4; ++n)
      fresh.printer.force_status(n, c.status[static_cast<std::size_t>(n)]);
    CfStartArguments arguments;
    arguments.port = 1;
    const CfResult result = cf_start(fresh.driver, arguments);
    EXPECT_EQ(result, c.error == 0 ? CFR_OK : CFR_FAILED);
    EXPECT_EQ(fresh.driver.state.last_error, c.error);
    EXPECT_EQ(fresh.driver.state.session_open, c.error == 0 ? 1 : 0);
    if (c.display_type != 0) {
      EXPECT_EQ(fresh.driver.state.display_type, c.display_type);
    }
  }
}

// 0xFF marks a rate as not in use, while 0 is a real rate of 0 %. The test is therefore for 0xFF
// and not for zero, and one such rate lets the session open.
TEST_F(SessionStart, NeedsAtLeastOneTaxRateInUse) {
  printer().set_tax_rates({0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(start(), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_BAD_TAX_RATE);
  EXPECT_EQ(state().session_open, 0);

  printer().set_tax_rates({0xFF, 0xFF, 0, 0xFF});  // one rate, even 0 %, is enough
  EXPECT_EQ(start(), CFR_OK);
}

// A NAK of the 'p' query gives the same error as four unused rates, so callers cannot tell the two
// apart.
TEST_F(SessionStart, RefusedRateQueryCountsAsNoRates) {
  printer().set_nak('p', true);
  EXPECT_EQ(start(), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_BAD_TAX_RATE);
}

TEST_F(SessionStart, EndsATransactionLeftOpenInThePrinter) {
  printer().set_pending_at_startup(printer::Pending::transaction);
  EXPECT_EQ(start(), CFR_OK);
  EXPECT_FALSE(printer().transaction_pending());
  const std::string sent = commands();
  // 'Q' and '#' straight after the status letters are the extra ending of the transaction. In a
  // normal start the reset sequence comes there, with 0x07 ahead of its own 'Q'.
  EXPECT_NE(sent.find("[TUVQ#"), std::string::npos) << sent;
}

TEST_F(SessionStart, TransactionThatWillNotEndFailsTheStart) {
  // Bit 0x02 of byte 1 is pinned, so the transaction still looks open after the driver has tried
  // to end it, and the start gives up with CFE_OTHER.
  force({0x23, 0x02, 0x00, 0x3A});
  EXPECT_EQ(start(), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OTHER);
}

TEST_F(SessionStart, ClosesAShiftThatMustBeClosedFirst) {
  printer().set_pending_at_startup(printer::Pending::shift);
  EXPECT_EQ(start(), CFR_OK);
  EXPECT_FALSE(printer().shift_pending());
  // A normal start sends no '%', so finding it right after the status letters shows that the shift
  // is closed before the reset sequence.
  EXPECT_NE(commands().find("[TUV%"), std::string::npos) << commands();
}

// A failed start is not rolled back: the port number stays set and an old receipt_open flag
// survives. Only the successful retry clears the flag.
TEST_F(SessionStart, FailedStartLeavesItsTracesAndMayBeRetried) {
  state().receipt_open = 1;
  printer().set_paper_out(true);
  EXPECT_EQ(start(), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_NO_PAPER);
  EXPECT_EQ(state().session_open, 0);
  EXPECT_EQ(state().port_number, 1);
  EXPECT_EQ(state().receipt_open, 1);  // cleared only once the status has passed

  printer().set_paper_out(false);
  EXPECT_EQ(start(), CFR_OK);
  EXPECT_EQ(state().receipt_open, 0);
}

// Level 0 is sent as the character '2', not as its own digit. Levels 3 and -1 are refused before
// anything is sent, and an open receipt blocks a valid level too.
TEST_F(SessionStart, OptionLevelSelectsTheCharacter) {
  open_session_directly();
  EXPECT_EQ(cf_set_option_t(driver(), 3), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_OUT_OF_RANGE);
  EXPECT_EQ(cf_set_option_t(driver(), -1), CFR_FAILED);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(cf_set_option_t(driver(), 0), CFR_OK);
  EXPECT_EQ(sent(), (Bytes{ESC, 't', '2'}));
  state().receipt_open = 1;
  EXPECT_EQ(cf_set_option_t(driver(), 1), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_RECEIPT_OPEN);
}

// Borrows the helpers of SessionStart, but calls fp_reinitialise directly and without a session.
class Recovery : public SessionStart {};

// A NAK still proves that the link works, so the sequence goes on after the refused '*' and runs
// to its end without an error.
TEST_F(Recovery, RefusedResetIsPassedOver) {
  printer().set_nak('*', true);
  EXPECT_EQ(fp_reinitialise(driver()), CFR_OK);
  EXPECT_EQ(state().last_error, 0);
  EXPECT_EQ(commands().substr(0, 1), "*");
  EXPECT_NE(commands().find("\x07Q#*F"), std::string::npos);
}

// Silence, unlike a NAK, ends the recovery at its first command. Only one timeout is spent, which
// keeps the call under six seconds.
TEST_F(Recovery, SilentResetStopsIt) {
  printer().set_silent(true);
  const emu::Nanos begin = now();
  EXPECT_EQ(fp_reinitialise(driver()), CFR_FAILED);
  EXPECT_EQ(state().last_error, CFE_PRINTER_LINK);
  EXPECT_LT(now() - begin, 6 * kSecond);
  EXPECT_EQ(commands(), "*");
}

TEST_F(Recovery, JudgesInItsOwnOrder) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 4> status;
    ErrorCode error;
  };
  // The order differs from that of a start. Bit 0x01 of byte 1 is judged here but not there, while
  // bit 0x04 of byte 0 and the display kind are judged there but not here. Combined values fix the
  // ranks: 0xC0 holds the printer fault 0x80 and the display fault 0x40, and the display wins.
  // 0x0C and 0x88 place low battery between the hardware fault and the second printer fault.
  const Case cases[] = {
      {"paper first", {0x22, 0x40, 0x02, 0x3A}, CFE_NO_PAPER},
      {"not initialised beats display fault", {0x22, 0x40, 0x00, 0x3A}, CFE_NOT_INITIALISED},
      {"service block b", {0x23, 0x01, 0x00, 0x3A}, CFE_NOT_SERVICED},
      {"service block a is not judged", {0x27, 0x00, 0x00, 0x3A}, 0},
      {"display kind is not judged", {0x23, 0x00, 0x00, 0x00}, 0},
      {"display fault beats printer fault", {0x23, 0xC0, 0x00, 0x3A}, CFE_DISPLAY_LINK},
      {"hardware fault beats low battery", {0x23, 0x00, 0x0C, 0x3A}, CFE_PRINTER_LINK},
      {"second printer fault", {0x23, 0x00, 0x80, 0x3A}, CFE_PRINTER_LINK},
      {"low battery beats second printer fault", {0x23, 0x00, 0x88, 0x3A}, CFE_LOW_BATTERY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites all four bytes, so one machine can serve every case without releasing them. No
    // session is opened that could stop the next call.
    force(c.status);
    EXPECT_EQ(fp_reinitialise(driver()), c.error == 0 ? CFR_OK : CFR_FAILED);
    EXPECT_EQ(state().last_error, c.error);
  }
}

}  // namespace
}  // namespace fpdrv
