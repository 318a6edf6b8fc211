#include "console/printer_command.h"

#include <gtest/gtest.h>

#include <string>

#include "console/parser.h"
#include "tests/printer/printer_bench.h"

namespace fpdrv::console {
namespace {

using printer::DateTime;
using printer::kAck;
using printer::kNak;
using printer::TaxRates;
using printer::testing::Bytes;
using printer::testing::PrinterBench;

// The words as the console's parser splits a `.printer` line.
std::optional<std::string> apply(PrinterBench& bench, const std::string& arguments) {
  const Statement statement = parse_line(".printer " + arguments);
  return apply_printer_command(bench.printer, statement.words);
}

struct GoodCase {
  const char* arguments;
  // True when the command had its effect on the printer.
  bool (*check)(PrinterBench&);
};

const GoodCase kGood[] = {
    {"status 2 0x41", [](PrinterBench& b) { return b.status(2) == 0x41; }},
    {"status 0 35", [](PrinterBench& b) { return b.status(0) == 35; }},
    {"STATUS 3 0xff", [](PrinterBench& b) { return b.status(3) == 0xFF; }},
    {"nak 0x2A", [](PrinterBench& b) { return b.command('*') == Bytes{kNak}; }},
    {"nak '*'", [](PrinterBench& b) { return b.command('*') == Bytes{kNak}; }},
    {"nak ' '", [](PrinterBench& b) { return b.command(' ') == Bytes{kNak}; }},
    {"silent on", [](PrinterBench& b) { return b.printer.silent(); }},
    {"cts low", [](PrinterBench& b) { return !b.port.cts; }},
    {"clock 2024-02-29 23:59",
     [](PrinterBench& b) { return b.printer.clock_time() == DateTime{2024, 2, 29, 23, 59, 0}; }},
    {"tax 22 7 0 255",
     [](PrinterBench& b) {
       return b.printer.tax_rates() == TaxRates{22, 7, 0, 0xFF};
     }},
    {"lasttx 65535", [](PrinterBench& b) { return b.printer.last_transaction() == 65535; }},
    {"refuse-item",
     [](PrinterBench& b) {
       b.command(0x21);
       b.stream(printer::testing::line_command({}));
       return b.printer.item_refused();
     }},
    {"paper out", [](PrinterBench& b) { return (b.status(2) & 0x02) != 0; }},
    {"drawer 3 open", [](PrinterBench& b) { return !b.printer.drawer_closed(3); }},
    {"display 1", [](PrinterBench& b) { return b.status(3) == 0x39; }},
    {"pending shift",
     [](PrinterBench& b) {
       b.command('*');
       return b.printer.shift_pending();
     }},
    {"pending transaction",
     [](PrinterBench& b) {
       b.command('*');
       return b.printer.transaction_pending();
     }},
    {"print-time 0",
     [](PrinterBench& b) {
       b.command('&');
       return !b.printer.busy();
     }},
    {"garble 1",
     [](PrinterBench& b) {
       return b.command('U') == Bytes{kAck ^ 0xFF, 0x00};
     }},
    {"  drawer   1   closed  ", [](PrinterBench& b) { return b.printer.drawer_closed(1); }},
};

TEST(PrinterCommands, GoodArgumentsTakeEffect) {
  for (const GoodCase& c : kGood) {
    SCOPED_TRACE(c.arguments);
    PrinterBench bench;
    EXPECT_EQ(apply(bench, c.arguments), std::nullopt);
    EXPECT_TRUE(c.check(bench));
  }
}

TEST(PrinterCommands, SecondFormsUndoTheFirst) {
  PrinterBench bench;
  for (const char* arguments :
       {"status 1 0x80", "status 1 auto", "nak 0x55", "nak 0x55 off", "silent on", "silent off",
        "cts low", "cts high", "paper out", "paper ok", "drawer 2 open", "drawer 2 closed"}) {
    ASSERT_EQ(apply(bench, arguments), std::nullopt) << arguments;
  }
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));
  EXPECT_EQ(bench.status(1), 0x00);
  EXPECT_EQ(bench.status(3), 0x3A);
  EXPECT_TRUE(bench.port.cts);
}

// What the dot-commands can change, to show that a bad one changed nothing.
struct Observed {
  std::array<std::uint8_t, 4> status;
  DateTime clock;
  TaxRates rates;
  std::uint16_t last_transaction;
  bool silent;
  bool cts;
  bool busy_after_report;
  Bytes star_answer;
  Bytes status_answer;
};

Observed observe(PrinterBench& bench) {
  Observed o{};
  for (int n = 0; n < 4; ++n) o.status[static_cast<std::size_t>(n)] = bench.printer.status_byte(n);
  o.clock = bench.printer.clock_time();
  o.rates = bench.printer.tax_rates();
  o.last_transaction = bench.printer.last_transaction();
  o.silent = bench.printer.silent();
  o.cts = bench.printer.cts_high();
  o.star_answer = bench.command('*');
  o.status_answer = bench.command('U');  // shows garbling too
  bench.command('&');
  o.busy_after_report = bench.printer.busy();
  return o;
}

bool operator==(const Observed& a, const Observed& b) {
  return a.status == b.status && a.clock == b.clock && a.rates == b.rates &&
         a.last_transaction == b.last_transaction && a.silent == b.silent && a.cts == b.cts &&
         a.busy_after_report == b.busy_after_report && a.star_answer == b.star_answer &&
         a.status_answer == b.status_answer;
}

struct BadCase {
  const char* arguments;
  const char* message_part;
};

const BadCase kBad[] = {
    {"", "a subcommand is missing"},
    {"frobnicate", "unknown subcommand 'frobnicate'"},
    {"status", "usage: .printer status N VALUE|auto"},
    {"status 4 0x41", "status byte 4 is not 0 to 3"},
    {"status 2 256", "value 256 is not 0 to 255"},
    {"status 2 0x1G", "'0x1G' is not a number"},
    {"status 2 -1", "'-1' is not a number"},
    {"status 2 0x41 extra", "usage"},
    {"nak", "usage"},
    {"nak 42", "'42' is not a command byte"},
    {"nak 0x100", "is not a command byte"},
    {"nak '**'", "a quoted character must be one character"},
    {"nak \"a b\"", "usage"},  // a quoted text is words, not a command byte
    {"nak 0x2A on", "usage"},
    {"silent maybe", "usage: .printer silent on|off"},
    {"cts", "usage"},
    {"clock 2024-02-30 10:00", "is not a date and time"},
    {"clock 1989-12-31 10:00", "is not a date and time"},
    {"clock 2024-01-01 24:00", "is not a date and time"},
    {"clock 2024-1-1 10:00", "is not a date and time"},
    {"clock 2024-01-01", "usage"},
    {"tax 23 8 5", "usage"},
    {"tax 23 8 5 256", "rate 256 is not 0 to 255"},
    {"lasttx 65536", "transaction number 65536 is not 0 to 65535"},
    {"lasttx x", "'x' is not a number"},
    {"refuse-item now", "usage"},
    {"paper gone", "usage"},
    {"drawer 4 open", "drawer 4 is not 1 to 3"},
    {"drawer 1 ajar", "usage"},
    {"display 0", "display kind 0 is not 1 to 3"},
    {"display 4", "display kind 4 is not 1 to 3"},
    {"pending receipt", "usage"},
    {"print-time", "usage"},
    {"print-time 3600001", "print time 3600001 is not 0 to 3600000"},
    {"garble 1.5", "'1.5' is not a number"},
};

TEST(PrinterCommands, BadArgumentsAreRefusedAndChangeNothing) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.arguments);
    PrinterBench reference;
    PrinterBench bench;
    const auto error = apply(bench, c.arguments);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.message_part), std::string::npos) << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos);
    EXPECT_TRUE(observe(bench) == observe(reference));
  }
}

// The parser refuses an unterminated quote first; words from elsewhere are checked too.
TEST(PrinterCommands, UnterminatedQuotedCharacterIsRefused) {
  PrinterBench reference;
  PrinterBench bench;
  const std::string words[] = {"nak", "'*"};
  const auto error = apply_printer_command(bench.printer, words);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("a quoted character must be one character"), std::string::npos) << *error;
  EXPECT_TRUE(observe(bench) == observe(reference));
}

}  // namespace
}  // namespace fpdrv::console
