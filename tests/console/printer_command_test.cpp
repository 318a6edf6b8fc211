/*
 * Drives the console's `.printer` subcommands against a virtual printer on a test bench and checks
 * what they change, what they refuse and what they print. Two tables hold the single-command
 * cases: one pairs a line with a check on the printer, the other pairs a bad line with part of its
 * error text. A line goes through the console's parser, its words go to the command code, and the
 * outcome is then read from the printer's state or from its answers to command bytes. Sending a
 * command byte can itself change the printer, so the table tests build a fresh bench for each
 * case.
 */
#include "console/printer_command.h"

#include <gtest/gtest.h>

#include <string>

#include "console/script/parser.h"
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
  // An empty optional means the command was accepted; otherwise it holds the error text. That is
  // why the checks below write `!apply(...)` for success.
  return apply_printer_command(bench.printer, statement.words);
}

// The check runs on the same bench after the command was applied, and may send bytes of its own.
// It is a plain function pointer, so a lambda here cannot capture and must take what it needs from
// the bench.
struct GoodCase {
  const char* arguments;
  // True when the command had its effect on the printer.
  bool (*check)(PrinterBench&);
};

// The upper limits accepted here, 255 for a status byte or rate and 65535 for a transaction
// number, have their neighbours 256 and 65536 in kBad. Change a limit in both tables.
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
       // The subcommand just arms the refusal, so the check has to send an item itself: command
       // 0x21 first, then the goods line as a stream, and then it asks whether that item was
       // refused.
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
       // Busy is read straight after the report command, with no time given to the printer in
       // between, so a print time of 0 has to leave it free at once.
       b.command('&');
       return !b.printer.busy();
     }},
    {"garble 1",
     [](PrinterBench& b) {
       // The count is in bytes: with 1, the acknowledgement comes back with its bits inverted and
       // the 0x00 after it is untouched.
       return b.command('U') == Bytes{kAck ^ 0xFF, 0x00};
     }},
    {"  drawer   1   closed  ", [](PrinterBench& b) { return b.printer.drawer_closed(1); }},
    {"refuse-item off",
     [](PrinterBench& b) {
       // The test loop has already run `refuse-item off` on a bench where this case had armed
       // nothing, and it must succeed there too. The refusal is armed directly here so that a
       // second `off` has something to undo.
       b.printer.refuse_next_item();
       const bool armed = b.printer.item_refusal_armed();
       return armed && !apply(b, "refuse-item off") && !b.printer.item_refusal_armed();
     }},
    {"at 'U' before-ack nak", [](PrinterBench& b) { return b.command('U') == Bytes{kNak}; }},
    {"at 0x55#2 before-ack replace 0x15",
     [](PrinterBench& b) {
       // 0x55 is 'U' and #2 picks its second occurrence, so the first answer is the normal one. In
       // the second, 0x15 takes the place of the acknowledgement and the data byte still follows,
       // unlike the `nak` action, where the NAK is the whole answer.
       return b.command('U') == Bytes{kAck, 0x00} && b.command('U') == Bytes{kNak, 0x00};
     }},
    {"at '#' before-ack nak", [](PrinterBench& b) { return b.command('#') == Bytes{kNak}; }},
    {"at 'U' after-ack drop", [](PrinterBench& b) { return b.command('U') == Bytes{kAck}; }},
    {"at 'U' after-ack burst 2 0x55",
     [](PrinterBench& b) {
       // The two extra bytes land between the acknowledgement and the data byte, which shows that
       // `after-ack` acts before the rest of the answer goes out.
       return b.command('U') == Bytes{kAck, 0x55, 0x55, 0x00};
     }},
    {"at 'U' before-ack send 0x01 2",
     [](PrinterBench& b) {
       return b.command('U') == Bytes{0x01, 0x02, kAck, 0x00};
     }},
    {"at any before-ack silent",
     [](PrinterBench& b) { return b.command('U').empty() && !b.printer.answering(); }},
    {"at any before-ack power-off 100",
     [](PrinterBench& b) { return b.command('U').empty() && !b.printer.powered() && !b.port.cts; }},
    {"at 'U' carried-out refuse-item",
     [](PrinterBench& b) { return b.command('U').size() == 2 && b.printer.item_refusal_armed(); }},
    {"at record carried-out silent 10",
     [](PrinterBench& b) { return b.printer.armed_faults().size() == 1; }},
    {"clear",
     [](PrinterBench& b) {
       // The `&&` chain fixes the order: two faults are armed, then cleared, then 'U' is sent.
       // Either fault left behind would spoil the plain answer, the first with a NAK and the
       // second by dropping a byte.
       return !apply(b, "nak 'U'") && !apply(b, "at any before-ack drop") && !apply(b, "clear") &&
              b.command('U') == Bytes{kAck, 0x00};
     }},
};

TEST(PrinterCommands, GoodArgumentsTakeEffect) {
  for (const GoodCase& c : kGood) {
    SCOPED_TRACE(c.arguments);
    PrinterBench bench;
    // The check comes second because it may send commands that use up a fault or move the printer
    // on.
    EXPECT_EQ(apply(bench, c.arguments), std::nullopt);
    EXPECT_TRUE(c.check(bench));
  }
}

// The pairs share one bench on purpose: a first form that its second form failed to undo would
// still be there for the checks at the end.
TEST(PrinterCommands, SecondFormsUndoTheFirst) {
  PrinterBench bench;
  for (const char* arguments :
       {"status 1 0x80", "status 1 auto", "nak 0x55", "nak 0x55 off", "silent on", "silent off",
        "cts low", "cts high", "paper out", "paper ok", "drawer 2 open", "drawer 2 closed"}) {
    ASSERT_EQ(apply(bench, arguments), std::nullopt) << arguments;
  }
  // 'U' is 0x55, the byte that was set to be refused and then released. A full answer also shows
  // that the silence was lifted.
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));
  EXPECT_EQ(bench.status(1), 0x00);
  // No pair names status byte 3, so this checks that none of them left a mark on it.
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
  // Stands in for the print time, which is not read directly: it tells whether the printer is
  // still busy right after a report command.
  bool busy_after_report;
  Bytes star_answer;
  Bytes status_answer;
  std::size_t armed_faults;
};

// Reads the plain state first and sends commands afterwards, because those commands can fire
// faults and change what is read. Observing is therefore not repeatable: call it once per bench,
// and compare it with a bench observed in the same way.
Observed observe(PrinterBench& bench) {
  Observed o{};
  o.armed_faults = bench.printer.armed_faults().size();
  for (int n = 0; n < 4; ++n) o.status[static_cast<std::size_t>(n)] = bench.printer.status_byte(n);
  o.clock = bench.printer.clock_time();
  o.rates = bench.printer.tax_rates();
  o.last_transaction = bench.printer.last_transaction();
  o.silent = bench.printer.silent();
  o.cts = bench.printer.cts_high();
  o.star_answer = bench.command('*');
  o.status_answer = bench.command('U');  // shows garbling too
  // Sent last, so that the printing it may start cannot affect the two answers recorded above.
  bench.command('&');
  o.busy_after_report = bench.printer.busy();
  return o;
}

// Compares field by field, so a field added to Observed must be added here too, or a difference in
// it goes unnoticed.
bool operator==(const Observed& a, const Observed& b) {
  return a.status == b.status && a.clock == b.clock && a.rates == b.rates &&
         a.last_transaction == b.last_transaction && a.silent == b.silent && a.cts == b.cts &&
         a.busy_after_report == b.busy_after_report && a.star_answer == b.star_answer &&
         a.status_answer == b.status_answer && a.armed_faults == b.armed_faults;
}

struct BadCase {
  const char* arguments;
  // Matched as a substring, so a case can pin just the telling part of a message; a bare "usage"
  // accepts the usage line of whichever subcommand was refused.
  const char* message_part;
};

const BadCase kBad[] = {
    {"frobnicate", "unknown subcommand 'frobnicate' (status, nak, silent"},
    {"paper-out", "unknown subcommand 'paper-out' (did you mean 'paper out'?)"},
    {"silnet on", "unknown subcommand 'silnet' (did you mean silent?)"},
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
    {"at 'U'", "usage: .printer at"},
    {"at 'U' sometime drop", "unknown point 'sometime'"},
    {"at 'U' before-ack explode", "unknown action 'explode' (drop, nak"},
    {"at 'U' carried-out drop", "nothing of the answer is left"},
    {"at 'U' after-ack nak", "a NAK can only replace the acknowledgement"},
    {"at record before-ack drop", "a goods record has no answer"},
    {"at 'U'#0 before-ack drop", "occurrence 0 is not 1 to"},
    {"at 'U'#x before-ack drop", "'x' is not a number"},
    {"at 0x100 before-ack drop", "is not a command byte"},
    {"at 'U' before-ack delay", "usage of delay"},
    {"at 'U' before-ack burst 0", "burst 0 is not 1 to"},
    {"at 'U' before-ack replace 256", "'256' is not a byte"},
    {"at 'U' before-ack drop now", "drop takes nothing more"},
    {"at 'U' after-byte drop", "'drop' is not a number"},
    {"faults now", "usage"},
    {"clear all", "usage"},
};

TEST(PrinterCommands, BadArgumentsAreRefusedAndChangeNothing) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.arguments);
    // The untouched bench supplies the expected state, so the printer's defaults need not be
    // written out here.
    PrinterBench reference;
    PrinterBench bench;
    const auto error = apply(bench, c.arguments);
    // The next line dereferences the error, so a missing one has to stop the test. That also skips
    // the cases after it.
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.message_part), std::string::npos) << *error;
    // An error must fit on one line, even when it carries a suggestion or a list of subcommands.
    EXPECT_EQ(error->find('\n'), std::string::npos);
    EXPECT_TRUE(observe(bench) == observe(reference));
  }
}

// Every plan the console arms reads back in the console's words, and those words arm the
// same plan again.
TEST(PrinterCommands, FaultPlansReadBackInTheirOwnWords) {
  // These are spelled the way the printer describes a plan: the occurrence is written even when it
  // is 1, printable command bytes are quoted and the others are in hex. A shorter form such as `at
  // 'U' before-ack nak` is accepted but would not read back unchanged.
  for (const char* arguments :
       {"at '$'#2 before-ack drop", "at '#'#2 before-ack drop", "at 0x06#3 before-ack nak",
        "at any#1 after-ack silent 500", "at 'U'#1 after-byte 1 delay 20",
        "at '5'#1 after-byte 4 replace 0x3A", "at '5'#1 after-ack parity 2",
        "at 'T'#1 before-ack framing 1", "at any#4 carried-out send 0x06 0x15",
        "at 0x07#1 carried-out burst 600 0x55", "at record#2 carried-out power-off 3000",
        "at 0x06#1 before-ack refuse-item"}) {
    SCOPED_TRACE(arguments);
    PrinterBench bench;
    const Statement statement = parse_line(std::string(".printer ") + arguments);
    const PrinterCommandOutcome outcome = run_printer_command(bench.printer, statement.words);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_EQ(bench.printer.armed_faults().size(), 1u);
    const std::string words = "at " + printer::describe(bench.printer.armed_faults()[0].plan);
    EXPECT_EQ(words, arguments);
    EXPECT_EQ(outcome.confirmation, "armed: " + words);
    // No byte has been sent to the printer since arming, so the count of occurrences seen is still
    // 0.
    EXPECT_EQ(describe_faults(bench.printer), words + " (seen 0)\n");
  }
}

TEST(PrinterCommands, ShellConfirmationsAndTheFaultList) {
  PrinterBench bench;
  const auto run = [&](const std::string& arguments) {
    // The parsed statement is a temporary that lives until the end of this full expression, so its
    // words stay valid throughout the call.
    return run_printer_command(bench.printer, parse_line(".printer " + arguments).words);
  };
  EXPECT_EQ(run("paper out").confirmation, "paper out");
  EXPECT_EQ(run("NAK '*'").confirmation, "nak '*'");
  // The command byte typed as '*' is listed in hex, while the confirmation above repeats it as
  // typed. Paper is out at this point, and the exact match shows that it is not listed among the
  // faults.
  EXPECT_EQ(run("faults").shown, "nak 0x2A\n");
  EXPECT_EQ(run("faults").confirmation, "");
  EXPECT_EQ(run("clear").confirmation, "every fault cleared");
  EXPECT_EQ(run("faults").shown, "no faults armed\n");
  // Paper is the printer's world, not a fault: clear leaves it out.
  EXPECT_TRUE(bench.printer.paper_out());
  // A bare .printer lists every subcommand with its usage, and changes nothing.
  const auto list = run("");
  ASSERT_FALSE(list.error) << *list.error;
  EXPECT_NE(list.shown.find(".printer status N VALUE|auto\n"), std::string::npos) << list.shown;
  EXPECT_NE(list.shown.find(".printer clear\n"), std::string::npos) << list.shown;
  EXPECT_EQ(list.confirmation, "");
  const auto unknown = run("bogus");
  ASSERT_TRUE(unknown.error);
  // Together with the next check this pins both ends of the subcommand list, so a subcommand added
  // at either end needs these texts changed.
  EXPECT_NE(unknown.error->find("(status, nak, silent"), std::string::npos) << *unknown.error;
  EXPECT_NE(unknown.error->find("at, faults, clear)"), std::string::npos) << *unknown.error;
}

// The parser refuses an unterminated quote first; words from elsewhere are checked too.
TEST(PrinterCommands, UnterminatedQuotedCharacterIsRefused) {
  PrinterBench reference;
  PrinterBench bench;
  // Built by hand to get past the parser. The second word opens a quote and ends without closing
  // it.
  const std::string words[] = {"nak", "'*"};
  const auto error = apply_printer_command(bench.printer, words);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("a quoted character must be one character"), std::string::npos) << *error;
  EXPECT_TRUE(observe(bench) == observe(reference));
}

}  // namespace
}  // namespace fpdrv::console
