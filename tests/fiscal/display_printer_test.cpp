// The customer display operations and the status flags against the virtual printer:
// the exact bytes on the line, what the display then shows, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "driver/fiscal/display.h"
#include "driver/link/transport.h"
#include "tests/support/machine_fixture.h"

namespace fpdrv {
namespace {

using testing::Bytes;
using testing::operator+;

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

// One pass-through chunk as it goes on the line: ESC "R", the bytes, ESC "S".
Bytes chunk(std::string_view bytes) {
  Bytes out;
  // Four more than the payload: the two-byte opening and the two-byte ending.
  out.reserve(bytes.size() + 4);
  out.push_back(ESC);
  out.push_back('R');
  for (char c : bytes) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(ESC);
  out.push_back('S');
  return out;
}

// The tests compare the whole line traffic with chunk(), and then often what the virtual printer
// made of it, so both the encoding and its effect are covered.
class Display : public testing::MachineTest {
 protected:
  // Sets the type the driver believes in and, for 1 to 3, the display the printer really has. Type
  // 0 has no matching display kind, so the printer keeps the one it had.
  void use_display(std::uint8_t type) {
    open_session_directly(type);
    if (type >= 1 && type <= 3) printer().set_display_kind(static_cast<printer::DisplayKind>(type));
  }
  // A display call must not leave the serial port open behind it, whether it succeeds or fails.
  void expect_port_closed() { EXPECT_EQ(driver().serial.ring.is_open, 0); }
};

// The nine-position display gets the amount alone; "RAZEM" never reaches the line. 1250 becomes
// "12.50", which takes four positions because the point shares one, so five blanks go in front.
TEST_F(Display, NineTotalShowsTheAmountWithADecimalPoint) {
  use_display(1);
  EXPECT_EQ(cf_display_total(driver(), "RAZEM", 1250), CFR_OK);
  EXPECT_EQ(sent(), chunk(blanks(5) + "12.50\n"));
  EXPECT_EQ(printer().display_lines()[0], blanks(5) + "12.50");
  EXPECT_EQ(state().last_error, CFE_NONE);
  expect_port_closed();
}

// The quantity is in thousandths, so 2000 prints as "2*" before the name, and the 777 leaves no
// trace in the output. The 48 bytes are 4 of prefix, 20 of the first line, 2 between the lines, 21
// of the second and the final LF. The second line has 21 characters for 20 positions because of
// its comma.
TEST_F(Display, TwoByTwentyItemIs48BytesInChunksOf30And18) {
  use_display(3);
  EXPECT_EQ(cf_display_item(driver(), "MLEKO", 777, 2000, 398), CFR_OK);
  const std::string line1 = "2*MLEKO" + blanks(13);
  const std::string line2 = blanks(17) + "3,98";
  const std::string output = std::string("\r\x0E\x12\x0B") + line1 + "\n\f" + line2 + "\n";
  ASSERT_EQ(output.size(), 48U);
  EXPECT_EQ(sent(), chunk(output.substr(0, 30)) + chunk(output.substr(30)));
  EXPECT_EQ(printer().display_lines()[0], line1);
}

TEST_F(Display, NinePlusItemLightsItsIndicatorFirst) {
  use_display(2);
  EXPECT_EQ(cf_display_item(driver(), "MLEKO", 0, 2000, 398), CFR_OK);
  // The literals are split after \x0B because a hex escape takes in every hex digit that follows,
  // so "\x0B0" would be read as one character.
  EXPECT_EQ(sent(), chunk("\x0B"
                          "0\x0B"
                          "1") +
                        chunk(blanks(6) + "3.98\n"));
  EXPECT_EQ(printer().display_indicators(), 0x01);
  EXPECT_EQ(printer().display_lines()[0], blanks(6) + "3.98");
}

struct IndicatorCase {
  const char* name;
  std::function<CfResult(Driver&)> call;
  // The payload of the expected first chunk on a type 2 display, without its ESC framing.
  std::string indicator;
};

// Item, total and pairs send a "0" code and then their own number, 1, 2 or 3; the free text sends
// the "0" code alone.
TEST_F(Display, OnlyTheNinePlusGetsIndicatorBytes) {
  const IndicatorCase cases[] = {
      {"CFDSPITEM", [](Driver& d) { return cf_display_item(d, "A", 0, 1000, 100); },
       "\x0B"
       "0\x0B"
       "1"},
      {"CFDSPTOTAL", [](Driver& d) { return cf_display_total(d, "A", 100); },
       "\x0B"
       "0\x0B"
       "2"},
      {"CFDSPPAIRS", [](Driver& d) { return cf_display_pairs(d, "A", 100, "B", 200); },
       "\x0B"
       "0\x0B"
       "3"},
      {"CFDSPTEXT", [](Driver& d) { return cf_display_text(d, "A", "B"); },
       "\x0B"
       "0"},
  };
  for (std::uint8_t type : {1, 2, 3}) {
    for (const IndicatorCase& c : cases) {
      // A new machine for each pair of type and call, so the traffic holds the bytes of that one
      // call only.
      machine::VirtualMachine machine;
      machine.driver.state.port_number = 1;
      machine.driver.state.display_type = type;
      EXPECT_EQ(c.call(machine.driver), CFR_OK) << c.name;
      const Bytes wire = machine.sent_by_pc();
      const Bytes indicator = chunk(c.indicator);
      // The size check comes first because std::equal reads as many wire bytes as the indicator
      // has; being strict, it also demands that something follows.
      const bool starts_with_indicator =
          wire.size() > indicator.size() &&
          std::equal(indicator.begin(), indicator.end(), wire.begin());
      EXPECT_EQ(starts_with_indicator, type == 2) << c.name << " type " << int{type};
      // The lines follow in chunks of their own, never inside the indicator's.
      if (type == 2) {
        // The byte at indicator.size() is the next ESC, so the one after it tells whether a new
        // chunk opens.
        EXPECT_EQ(wire[indicator.size() + 1], 'R') << c.name;
      }
    }
  }
}

struct SevenSegmentCase {
  const char* line1;
  const char* line2;
  std::string shown;  // the bytes before the LF
};

// Only the second text is shown, so "HELLO" with an empty second text gives nine blanks. Commas
// turn into full stops before the fitting. In the last row the cut falls after nine positions, and
// the stop behind the 9 stays because it shares that digit's position, giving 18 characters.
TEST_F(Display, SevenSegmentShowsTheSecondTextFittedToNinePositions) {
  const SevenSegmentCase cases[] = {
      {"", ".5", "_.5" + blanks(7)},
      {"", "ABC.", "ABC" + blanks(6)},
      {"", "KM", blanks(9)},  // no K and no M on seven segments
      {"HELLO", "", blanks(9)},
      {"", "12,5", "12.5" + blanks(6)},
      {"", "AB,", "AB" + blanks(7)},  // the comma becomes a final full stop, which goes
      {"", "1234567890123", "123456789"},
      {"", "1.2.3.4.5.6.7.8.9.0", "1.2.3.4.5.6.7.8.9."},
  };
  for (const SevenSegmentCase& c : cases) {
    use_display(1);
    // Drops the bytes of the row before, so sent() holds one call.
    clear_wire();
    EXPECT_EQ(cf_display_text(driver(), c.line1, c.line2), CFR_OK);
    EXPECT_EQ(sent(), chunk(c.shown + "\n")) << c.line2;
  }
}

// Ten characters but exactly nine positions, so nothing is cut and no blank is added. Counting
// characters instead would lose the last digit of the amount.
TEST_F(Display, NinePairsShowTheSecondAmountInFull) {
  use_display(1);
  EXPECT_EQ(cf_display_pairs(driver(), "SUMA", 100, "RESZTA", 123456789), CFR_OK);
  EXPECT_EQ(sent(), chunk("1234567.89\n"));
  EXPECT_EQ(printer().display_lines()[0], "1234567.89");
}

struct PairsCase {
  const char* text;
  std::int32_t amount;
  std::string line;
};

// Text, blanks and amount fill 20 positions, and the text gives way when they do not fit. For
// 123456 the amount "1234,56" takes 6 positions and the blank 1, so 13 letters stay. The last row
// is the smallest 32-bit amount, whose absolute value does not fit the same type; it is written as
// a subtraction for the same reason.
TEST_F(Display, TwoByTwentyPairsPutTextLeftAndAmountRight) {
  const PairsCase cases[] = {
      {"SUMA", 1250, "SUMA" + blanks(12) + "12,50"},
      {"RESZTA", -50, "RESZTA" + blanks(10) + "-0,50"},
      // Cut so that one blank stays between text and amount.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 123456, "ABCDEFGHIJKLM 1234,56"},
      {"ABCDEFGHIJKLMNOPQRST", 2147483647, "ABCDEFGHI 21474836,47"},
      {"ABC", -2147483647 - 1, "ABC" + blanks(6) + "-21474836,48"},
  };
  for (const PairsCase& c : cases) {
    use_display(3);
    clear_wire();
    EXPECT_EQ(cf_display_pairs(driver(), c.text, c.amount, "", 0), CFR_OK);
    const std::string line2 = blanks(17) + "0,00";
    const std::string output = std::string("\r\x0E\x12\x0B") + c.line + "\n\f" + line2 + "\n";
    Bytes expected;
    // Each output here is 49 bytes, because both lines carry a comma, and is sent as chunks of 30
    // and 19; substr shortens the last piece by itself.
    for (std::size_t at = 0; at < output.size(); at += 30) {
      expected = expected + chunk(output.substr(at, 30));
    }
    EXPECT_EQ(sent(), expected) << c.text;
  }
}

TEST_F(Display, TwoByTwentyTextsAreCutToTwentyPositions) {
  use_display(3);
  const std::string long_text(60, 'A');
  EXPECT_EQ(cf_display_text(driver(), long_text.c_str(), "X\\yz"), CFR_OK);
  EXPECT_EQ(printer().display_lines()[0], std::string(20, 'A'));
  EXPECT_EQ(printer().display_lines()[1], "  yz" + blanks(16));  // no X, no backslash
}

// Without a known display type every line is empty: one empty chunk goes out.
TEST_F(Display, NoTypeKnownSendsOneEmptyChunk) {
  // show_display_lines is called directly as well, to check the common result for ready-made
  // lines. Unlike cf_par_display, none of these calls fails when the type is 0.
  const std::function<CfResult(Driver&)> calls[] = {
      [](Driver& d) { return cf_display_item(d, "A", 0, 1000, 100); },
      [](Driver& d) { return cf_display_total(d, "A", 100); },
      [](Driver& d) { return cf_display_pairs(d, "A", 100, "B", 200); },
      [](Driver& d) { return cf_display_text(d, "A", "B"); },
      [](Driver& d) { return show_display_lines(d, "A", "B"); },
  };
  for (const auto& call : calls) {
    use_display(0);
    clear_wire();
    EXPECT_EQ(call(driver()), CFR_OK);
    EXPECT_EQ(sent(), chunk(""));
  }
}

// A printer that does not answer and one that refuses ESC "R" must end in the same error, so a
// caller sees that the display failed and not the printer link.
TEST_F(Display, BrokenPassThroughIsADisplayLinkError) {
  const std::function<void(printer::VirtualPrinter&)> faults[] = {
      [](printer::VirtualPrinter& p) { p.set_silent(true); },
      [](printer::VirtualPrinter& p) { p.set_nak('R', true); },
  };
  const std::function<CfResult(Driver&)> calls[] = {
      [](Driver& d) { return cf_display_item(d, "A", 0, 1000, 100); },
      [](Driver& d) { return cf_display_total(d, "A", 100); },
      [](Driver& d) { return cf_display_pairs(d, "A", 100, "B", 200); },
      [](Driver& d) { return cf_display_text(d, "A", "B"); },
  };
  for (std::uint8_t type : {1, 2, 3}) {
    for (const auto& fault : faults) {
      for (const auto& call : calls) {
        // A new machine for each combination, so neither the fault nor the error left by one call
        // can carry over to the next.
        machine::VirtualMachine machine;
        machine.driver.state.port_number = 1;
        machine.driver.state.display_type = type;
        fault(machine.printer);
        EXPECT_EQ(call(machine.driver), CFR_FAILED);
        EXPECT_EQ(machine.driver.state.last_error, CFE_DISPLAY_LINK);
        EXPECT_EQ(machine.driver.serial.ring.is_open, 0);
      }
    }
  }
}

// ---- Status flags ----

class StatusFlag : public testing::MachineTest {
 protected:
  StatusFlag() { open_session_directly(); }

  // The flag starts at 7, which is neither answer, so a query that returns CFR_OK without writing
  // it is caught.
  std::int16_t flag_of(CfResult (*query)(Driver&, std::int16_t*)) {
    std::int16_t flag = 7;
    EXPECT_EQ(query(driver(), &flag), CFR_OK);
    EXPECT_EQ(state().last_error, CFE_NONE);
    return flag;
  }
};

TEST_F(StatusFlag, AReportsStatusByteZeroBitThree) {
  EXPECT_EQ(flag_of(cf_status_a), 0);
  // One flag costs four status reads: all of them are sent although the answer is a single bit.
  EXPECT_EQ(sent(), (Bytes{ESC, '[', ESC, 'T', ESC, 'U', ESC, 'V'}));
  printer().set_condition(printer::Condition::flag_0_3, true);
  EXPECT_EQ(flag_of(cf_status_a), 1);
}

// Any number but 0 sets the flag. 0x8000 and 0xFFFF would be negative as signed 16-bit values, so
// a test for "greater than zero" on such a type would fail here.
TEST_F(StatusFlag, CReportsWhetherAnyTransactionWasNumbered) {
  const struct {
    std::uint16_t last;
    std::int16_t flag;
  } cases[] = {{0, 0}, {1, 1}, {0x8000, 1}, {0xFFFF, 1}};
  for (const auto& c : cases) {
    printer().set_last_transaction(c.last);
    clear_wire();
    EXPECT_EQ(flag_of(cf_status_c), c.flag) << c.last;
    EXPECT_EQ(sent(), (Bytes{ESC, 'f'}));
  }
}

TEST_F(StatusFlag, EReportsBusyOrATransactionOpenInThePrinter) {
  EXPECT_EQ(flag_of(cf_status_e), 0);
  printer().set_transaction_pending(true);
  EXPECT_EQ(flag_of(cf_status_e), 1);
  // The pending transaction is taken back first, so that the busy bit alone has to raise the flag.
  printer().set_transaction_pending(false);
  printer().force_status(2, 0x01);  // busy
  EXPECT_EQ(flag_of(cf_status_e), 1);
  printer().force_status(2, 0x02);  // paper out alone
  EXPECT_EQ(flag_of(cf_status_e), 0);
}

TEST_F(StatusFlag, FReportsPaperOut) {
  EXPECT_EQ(flag_of(cf_status_f), 0);
  printer().set_paper_out(true);
  EXPECT_EQ(flag_of(cf_status_f), 1);
  // The paper is still out at this point; the forced value replaces the whole status byte, which
  // is why the flag falls back to 0.
  printer().force_status(2, 0x40);  // the second paper bit is not this flag
  EXPECT_EQ(flag_of(cf_status_f), 0);
}

// A status read that fails is a printer link error, even when the printer said NAK;
// the transaction number read keeps the error it got.
TEST(StatusFlagFailure, ReadFailuresGiveMinusTwo) {
  const struct {
    const char* name;
    CfResult (*query)(Driver&, std::int16_t*);
    // The command the printer answers with NAK. The three status queries each get a different one,
    // so a refusal at the first, second or fourth read is covered.
    std::uint8_t refused;
    ErrorCode on_nak;
  } queries[] = {
      {"CFSTATUSA", cf_status_a, 'V', CFE_PRINTER_LINK},
      {"CFSTATUSE", cf_status_e, 'T', CFE_PRINTER_LINK},
      {"CFSTATUSF", cf_status_f, '[', CFE_PRINTER_LINK},
      {"CFSTATUSC", cf_status_c, 'f', CFE_OTHER},
  };
  for (const auto& q : queries) {
    for (bool silent : {false, true}) {
      machine::VirtualMachine machine;
      machine.driver.state.port_number = 1;
      machine.driver.state.session_open = 1;
      if (silent) {
        machine.printer.set_silent(true);
      } else {
        machine.printer.set_nak(q.refused, true);
      }
      std::int16_t flag = 7;
      EXPECT_EQ(q.query(machine.driver, &flag), CFR_FAILED) << q.name;
      EXPECT_EQ(machine.driver.state.last_error, silent ? CFE_PRINTER_LINK : q.on_nak) << q.name;
      // A failed query still writes its output: the 7 becomes 0, so on failure a 0 is no answer
      // and the result has to be checked first.
      EXPECT_EQ(flag, 0) << q.name;
      EXPECT_EQ(machine.driver.serial.ring.is_open, 0);
    }
  }
}

}  // namespace
}  // namespace fpdrv
