// The printer's side of the line protocol: acknowledgements, replies, timing, refusals,
// resynchronisation and the line faults it can be told to produce.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/printer/printer_bench.h"

namespace fpdrv::printer {
namespace {

using testing::Bytes;
using testing::join;
using testing::le32;
using testing::line_command;
using testing::LineFields;
using testing::PrinterBench;
using testing::text_bytes;

// Looks for the part inside the text of a single entry, so a phrase spread over two entries is not
// found.
bool journal_has(const VirtualPrinter& printer, std::string_view part) {
  for (const JournalEntry& entry : printer.journal()) {
    if (entry.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Uses render(), which adds repeat counts such as "(x2)", so a failure message shows the journal
// as a reader would see it.
std::string journal_dump(const VirtualPrinter& printer) {
  std::string text;
  for (const JournalEntry& entry : printer.journal()) text += entry.render() + "\n";
  return text;
}

// ---------------------------------------------------------------------------------------
// Acknowledgement

struct AnswerCase {
  std::uint8_t code;
  std::uint8_t answer;  // on a fresh printer
};

// Every command byte the printer knows, and commands it does not know. The commands that
// need an open receipt are refused on a fresh printer.
const AnswerCase kAnswers[] = {
    {'[', kAck},  {'T', kAck},  {'U', kAck},  {'V', kAck},  {'5', kAck},  {'6', kAck},
    {'f', kAck},  {'p', kAck},  {'C', kAck},  {'t', kAck},  {'F', kAck},  {'*', kAck},
    {'Q', kAck},  {0x07, kAck}, {0x20, kAck}, {0x21, kAck}, {'#', kAck},  {'%', kAck},
    {'&', kAck},  {0x22, kAck}, {'(', kAck},  {')', kAck},  {'s', kAck},  {'?', kAck},
    {'R', kAck},  {'W', kAck},  {'X', kAck},  {'Y', kAck},  {0x06, kNak}, {0x1B, kNak},
    {0x09, kNak}, {'$', kNak},  {0x00, kNak}, {'A', kNak},  {'S', kNak},  {'Z', kNak},
    {0x7F, kNak}, {0xFF, kNak}, {0x15, kNak},
};

TEST(Acknowledgement, ComesOneLatencyAfterTheCommandByteAndNotBefore) {
  for (const AnswerCase& c : kAnswers) {
    SCOPED_TRACE(command_label(c.code));
    PrinterBench bench;
    bench.stream({kEsc});
    bench.wait_ms(100);
    EXPECT_TRUE(bench.port.sent.empty()) << "answered ESC alone";

    // The steps of stream() done by hand, so that the arrival time is known and an answer sent
    // from inside on_byte() would be caught.
    bench.clock.advance_by(bench.byte_time);
    const emu::Nanos arrived = bench.clock.now();
    bench.printer.on_byte(c.code);
    EXPECT_TRUE(bench.port.sent.empty()) << "answered within the same call";

    // Stopping one nanosecond short and then exactly on the latency pins the answer to that
    // instant from both sides.
    bench.clock.advance_to(arrived + kAnswerLatency - 1);
    EXPECT_TRUE(bench.port.sent.empty()) << "answered too early";
    bench.clock.advance_to(arrived + kAnswerLatency);
    ASSERT_FALSE(bench.port.sent.empty());
    // Only the first byte is compared, because queries such as 'T' send their reply right behind
    // the ACK.
    EXPECT_EQ(bench.port.sent[0].byte, c.answer);
    EXPECT_EQ(bench.port.sent[0].at, arrived + kAnswerLatency);
  }
}

TEST(Acknowledgement, UnknownCommandIsRefusedAndThePrinterCarriesOn) {
  PrinterBench bench;
  EXPECT_EQ(bench.command('A'), Bytes{kNak});
  EXPECT_EQ(bench.last_entry().kind, JournalKind::refused);
  EXPECT_NE(bench.last_entry().text.find("unknown command"), std::string::npos);
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));
}

TEST(Acknowledgement, RawCommandsAreAnsweredTheSameWay) {
  PrinterBench bench;
  // With no receipt open, 0x07 waits for no amount, so the ESC right behind it starts a new
  // command and both are acknowledged.
  bench.stream({kEsc, 0x07, kEsc, 'Q'});  // written without reading the answers
  bench.wait_ms(10);
  EXPECT_EQ(bench.take(), (Bytes{kAck, kAck}));
  EXPECT_TRUE(journal_has(bench.printer, "ESC 0x07 receipt total: no receipt open"));
  EXPECT_TRUE(journal_has(bench.printer, "ESC \"Q\" end of document: nothing open"));
}

// ---------------------------------------------------------------------------------------
// Replies

struct ReplyCase {
  const char* name;
  void (*setup)(VirtualPrinter&);
  std::uint8_t code;
  Bytes reply;  // after the ACK
};

// Replies carry raw values, not ASCII. The version fills the high nibble of status 0, so
// set_version(5) turns the default 0x23 into 0x53, and the two-byte transaction number goes low
// byte first: 0x1234 is sent as 0x34, 0x12.
const ReplyCase kReplies[] = {
    {"status 0 default", [](VirtualPrinter&) {}, '[', {0x23}},
    {"status 1 default", [](VirtualPrinter&) {}, 'T', {0x00}},
    {"status 2 default", [](VirtualPrinter&) {}, 'U', {0x00}},
    {"status 3 default", [](VirtualPrinter&) {}, 'V', {0x3A}},
    {"version nibble", [](VirtualPrinter& p) { p.set_version(5); }, '[', {0x53}},
    {"clock digits",
     [](VirtualPrinter& p) {
       // Sent as ten digit values, two each for year, month, day, hour and minute: 09 01 25 14 30.
       // The century and the seconds are left out.
       p.set_clock({2009, 1, 25, 14, 30, 0});
     },
     '5',
     {0, 9, 0, 1, 2, 5, 1, 4, 3, 0}},
    {"last transaction little endian",
     [](VirtualPrinter& p) { p.set_last_transaction(0x1234); },
     'f',
     {0x34, 0x12}},
    {"default tax rates", [](VirtualPrinter&) {}, 'p', {23, 8, 5, 0}},
    {"tax rate not in use",
     [](VirtualPrinter& p) {
       p.set_tax_rates({22, 7, 0, kRateNotInUse});
     },
     'p',
     {22, 7, 0, 0xFF}},
};

TEST(Replies, EachQueryHasItsLengthAndContent) {
  for (const ReplyCase& c : kReplies) {
    SCOPED_TRACE(c.name);
    PrinterBench bench;
    c.setup(bench.printer);
    const Bytes answer = bench.command(c.code);
    EXPECT_EQ(answer, join({{kAck}, c.reply}));
    // command() stops listening about 20 ms after the command, so a longer wait is needed to catch
    // bytes that trail in late.
    bench.wait_ms(1000);
    EXPECT_TRUE(bench.take().empty()) << "bytes after the reply";
  }
}

TEST(Replies, ReplyFollowsTheAckWithoutAGap) {
  PrinterBench bench;
  bench.command('p');
  // One ACK and four tax rates.
  ASSERT_EQ(bench.port.sent.size(), 5u);
  // The port stamps a byte when the printer queues it, not when it would have crossed the line, so
  // equal times mean that ACK and reply were queued together.
  for (const auto& sent : bench.port.sent) EXPECT_EQ(sent.at, bench.port.sent[0].at);
}

TEST(Clock, RunsWithVirtualTimeAcrossMidnight) {
  PrinterBench bench;
  bench.printer.set_clock({2025, 12, 31, 23, 59, 30});
  bench.wait_ms(31'000);
  // 23:59:30 plus 31 seconds is one second past midnight, which carries through day, month and
  // year.
  EXPECT_EQ(bench.printer.clock_time(), (DateTime{2026, 1, 1, 0, 0, 1}));
  EXPECT_EQ(bench.command('5'), (Bytes{kAck, 2, 6, 0, 1, 0, 1, 0, 0, 0, 0}));
}

// The arguments are a direction byte and two digit values for the minutes. 1 moves forward, 10:00
// to 10:58, and 0 moves back by the same 58 minutes to 10:00. The milliseconds each command takes
// do not reach the next minute.
TEST(Clock, ChangeMovesTheClockByMinutes) {
  PrinterBench bench;
  bench.printer.set_clock({2025, 3, 1, 10, 0, 0});
  EXPECT_EQ(bench.command('6', {1, 5, 8}), Bytes{kAck});
  EXPECT_EQ(bench.printer.clock_time().minute, 58);
  EXPECT_EQ(bench.command('6', {0, 5, 8}), Bytes{kAck});
  EXPECT_EQ(bench.printer.clock_time().hour, 10);
  EXPECT_EQ(bench.printer.clock_time().minute, 0);
}

TEST(Clock, ChangeIsRefusedInsideAReceiptAndBadDigitsAreDropped) {
  PrinterBench bench;
  bench.printer.set_clock({2025, 3, 1, 10, 0, 0});
  bench.command(0x21);
  // Refused at the command byte, so command() holds the arguments back and no stray digits are
  // left for the next command to trip over.
  EXPECT_EQ(bench.command('6', {1, 0, 5}), Bytes{kNak});
  bench.command('#');
  // The ACK answers the command byte before any argument has arrived, so bad digits can no longer
  // be refused on the line and show up only in the journal.
  EXPECT_EQ(bench.command('6', {1, '0', '5'}), Bytes{kAck});  // ASCII digits: not a change
  EXPECT_EQ(bench.printer.clock_time().minute, 0);
  EXPECT_EQ(bench.last_entry().kind, JournalKind::dropped);
}

// ---------------------------------------------------------------------------------------
// Resynchronisation

// Broken input, after which the printer has taken nothing of it, says in its journal what
// it dropped, and answers the next command at once.
struct BrokenInputCase {
  const char* name;
  bool receipt_open;            // a receipt is opened first
  void (*send)(PrinterBench&);  // the broken bytes, as they arrive
  const char* journalled;       // what the journal says was dropped
  std::uint8_t next_command;    // a status query sent right after
  Bytes answer;                 // its answer
};

// The first bytes of a valid line command, counting ESC and 0x06, so n bytes hold n - 2 record
// bytes. The whole command is 51 bytes long, and asking for more would read past its end.
Bytes line_head(std::size_t bytes) {
  const Bytes line = line_command({});
  return Bytes(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(bytes));
}

const BrokenInputCase kBrokenInput[] = {
    {"garbage outside a command",
     false,
     [](PrinterBench& b) { b.stream(text_bytes("ABC")); },
     "dropped 3 bytes outside a command: 41 42 43",
     'U',
     {kAck, 0x00}},
    {"lone ESC times out",
     false,
     [](PrinterBench& b) {
       // The pause must outlast the printer's time-out, or the ESC of the next command would
       // arrive while this one is still waiting for its command byte.
       b.stream({kEsc});
       b.wait_ms(600);
     },
     "without a command byte",
     'U',
     {kAck, 0x00}},
    {"record cut short by silence",
     true,
     [](PrinterBench& b) {
       b.stream(line_head(22));  // ESC 0x06 and 20 record bytes
       b.wait_ms(600);
     },
     "cut short after 20 of 49 argument bytes (time-out)",
     'U',
     {kAck, 0x00}},
    {"framing error inside a record drops it by count, no time-out needed",
     true,
     [](PrinterBench& b) {
       // Two command bytes and 10 record bytes arrive, the framing error stands in for byte 12,
       // and the rest follows from byte 13, so the count still comes to 49. That tail contains the
       // record's own 0x1B before the rate, which must pass as data and not start a command.
       const Bytes line = line_command({});
       b.stream(line_head(12));
       b.framing_error();
       b.stream(Bytes(line.begin() + 13, line.end()));
     },
     "framing error",
     'U',
     {kAck, 0x00}},
    {"framing errors outside a command are counted",
     false,
     [](PrinterBench& b) {
       b.framing_error();
       b.framing_error();
     },
     "dropped 2 bytes unreadable (framing error): ?? ??",
     'U',
     {kAck, 0x00}},
    {"text line interrupted by ESC",
     true,
     [](PrinterBench& b) {
       // The text line is left without an end; the ESC of the next command is what breaks it off.
       // That command asks for status 1, where 0x02 tells that the receipt is still open.
       b.stream({kEsc, 0x09});
       b.stream(text_bytes("0   12,"));
     },
     "text line: interrupted by ESC",
     'T',
     {kAck, 0x02}},
    {"document broken by another command",
     false,
     [](PrinterBench& b) { b.command('s', text_bytes("2010 ABC\n20")); },
     "not ended by ESC \"Q\"",
     'U',
     {kAck, 0x00}},
};

TEST(Resync, BrokenInputIsDroppedJournalledAndTheNextCommandTaken) {
  for (const BrokenInputCase& c : kBrokenInput) {
    SCOPED_TRACE(c.name);
    PrinterBench bench;
    if (c.receipt_open) bench.command(0x21);
    c.send(bench);
    // command() first discards whatever the broken bytes brought back, such as the ACK of the cut
    // record, so the answer compared belongs to this query alone.
    EXPECT_EQ(bench.command(c.next_command), c.answer);
    EXPECT_TRUE(journal_has(bench.printer, c.journalled)) << journal_dump(bench.printer);
    // Where a receipt was opened, it must have survived without taking in any part of the broken
    // line or text. Without one the pointer is null and there is nothing to look into.
    if (const Receipt* receipt = bench.printer.open_receipt()) {
      EXPECT_EQ(receipt->line_count, 0);
      EXPECT_TRUE(receipt->text_lines.empty());
    }
    EXPECT_EQ(bench.printer.open_receipt() != nullptr, c.receipt_open);
    EXPECT_TRUE(bench.printer.documents().empty());
  }
}

TEST(Resync, CommandAfterATruncatedRecordIsFoundAgain) {
  PrinterBench bench;
  bench.command(0x21);
  bench.stream(line_head(22));
  // Removes the ACK of ESC 0x06, so that a later take shows only what ESC "U" brings.
  bench.take();
  bench.stream({kEsc, 'U'});  // swallowed as record bytes at first
  bench.wait_ms(100);
  EXPECT_TRUE(bench.take().empty());
  bench.wait_ms(500);  // the record times out; the printer looks again from the first ESC
  // No further command is sent here: the answer comes from the ESC "U" already received. The 20
  // record bytes before it hold a kind and part of a name but no ESC, so the second look finds
  // this one first.
  EXPECT_EQ(bench.take(), (Bytes{kAck, 0x00}));
}

TEST(Resync, RefusedLineWrittenWholeIsSkippedByCount) {
  PrinterBench bench;                             // no receipt open: the line is refused
  // Stored low byte first, 0x061B becomes 1B 06 00 00, which would look like another line command
  // if the printer searched the refused record for ESC instead of counting its bytes.
  bench.stream(line_command({.value = 0x061B}));  // value bytes hold ESC 0x06 too
  bench.wait_ms(10);
  EXPECT_EQ(bench.take(), Bytes{kNak});  // one answer: nothing inside the record was a command
  EXPECT_TRUE(journal_has(bench.printer, "skipped 49 argument bytes of the refused ESC 0x06"));
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x10}));  // item_refused
}

TEST(Resync, AfterANakTheNextCommandOfAWaitingHostIsNew) {
  PrinterBench bench;
  bench.printer.set_nak('C', true);
  // command() does not send "0203" after a NAK, so what comes next is a new ESC. The printer must
  // not skip it as an argument of the refused command, although it does skip the arguments of a
  // host that writes without waiting.
  EXPECT_EQ(bench.command('C', text_bytes("0203")), Bytes{kNak});
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));
  bench.printer.set_nak('C', false);
  EXPECT_EQ(bench.command('C', text_bytes("0203")), Bytes{kAck});
  // The four digits are two pairs: 02 is the position and 03 the operator.
  EXPECT_EQ(bench.printer.position_number(), 2);
  EXPECT_EQ(bench.printer.operator_number(), 3);
}

TEST(Resync, BadPositionDigitsAreDroppedAndTheCommandInsideThemFound) {
  PrinterBench bench;
  // ESC "C" wants four digits and gets '0', '2', ESC and 'U'. They are dropped as digits but
  // looked through again from the ESC, so the status query is still answered after the ACK of "C".
  bench.stream({kEsc, 'C', '0', '2', kEsc, 'U'});
  bench.wait_ms(10);
  EXPECT_EQ(bench.take(), (Bytes{kAck, kAck, 0x00}));
  EXPECT_TRUE(journal_has(bench.printer, "not four digits"));
}

TEST(Resync, RandomInputNeverWedgesThePrinter) {
  // Bytes biased towards ESC and the command bytes, with framing errors and pauses of every
  // length; afterwards, and after a quiet second, a status query must be answered.
  const std::uint8_t kLikely[] = {kEsc, 0x06, 0x07, 0x09, 0x20, 0x21, '$', '#', '%',  '(',
                                  'R',  'S',  's',  'Q',  '?',  '*',  '6', 'C', 0x0A, 1};
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    PrinterBench bench;
    // The standard fixes the sequence mt19937 gives for a seed, so the seed in the trace is enough
    // to repeat a failure.
    std::mt19937 random(seed);
    for (int i = 0; i < 3000; ++i) {
      // Out of 100 rolls, 2 give a framing error, 3 a pause of 0 to 699 ms, 40 a likely byte and
      // 55 any byte at all. The pauses fall on both sides of the printer's time-outs.
      const std::uint32_t roll = random() % 100;
      if (roll < 2) {
        bench.framing_error();
      } else if (roll < 5) {
        bench.wait_ms(random() % 700);
      } else if (roll < 45) {
        bench.stream({kLikely[random() % std::size(kLikely)]});
      } else {
        bench.stream({static_cast<std::uint8_t>(random())});
      }
    }
    // Lets a half-received command time out; otherwise the query could be swallowed as its
    // arguments.
    bench.wait_ms(1000);
    const Bytes answer = bench.command('T');
    ASSERT_EQ(answer.size(), 2u) << journal_dump(bench.printer);
    // The status value itself is not checked, since the random commands may have left a receipt
    // open.
    EXPECT_EQ(answer[0], kAck);
  }
}

// ---------------------------------------------------------------------------------------
// The total of ESC 0x07

TEST(ReceiptTotal, CarriesItsAmountOnlyInAReceiptOpenedWithoutANumber) {
  PrinterBench bench;
  bench.command(0x21);
  // Quantity 15 with one decimal is 1.5, and 1.5 times 1234 is 1851, the amount declared next.
  bench.stream(line_command({}));
  bench.stream(join({{kEsc, 0x07}, le32(1851)}));
  bench.wait_ms(10);
  EXPECT_EQ(bench.printer.open_receipt()->declared_total, 1851);
  EXPECT_EQ(bench.last_entry().text, "ESC 0x07 receipt total 1851");
  bench.command('#');

  // 0x20 opens a receipt with a number, here 7. In such a receipt ESC 0x07 is complete without an
  // amount.
  bench.command(0x20, le32(7));
  bench.stream({kEsc, 0x07});
  bench.wait_ms(5);
  EXPECT_EQ(bench.last_entry().text, "ESC 0x07 receipt total");
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));  // taken at once: ESC "U" is a command
}

TEST(ReceiptTotal, WithoutItsAmountItEndsAfterAShortWait) {
  PrinterBench bench;
  bench.command(0x21);
  bench.take();
  bench.stream({kEsc, 0x07});
  bench.wait_ms(100);  // a recovery sequence writes ESC "Q" 100 ms later
  // By now the printer must have given up on the amount, or ESC "Q" would be taken as its first
  // two bytes. This wait is shorter than that for a line record, which is still holding on after
  // 100 ms.
  bench.stream({kEsc, 'Q'});
  bench.wait_ms(10);
  EXPECT_EQ(bench.take(), (Bytes{kAck, kAck}));
  EXPECT_TRUE(journal_has(bench.printer, "receipt total: no amount"));
  EXPECT_TRUE(journal_has(bench.printer, "end of document"));
  EXPECT_EQ(bench.command('#'), Bytes{kAck});
  EXPECT_EQ(bench.printer.open_receipt(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Line faults

TEST(LineFaults, PowerOnDrivesTheModemLinesAndTheLineFormat) {
  PrinterBench bench;
  // The recording port starts with both lines low and a 110 baud, 7-bit format, so these checks
  // pass only if the printer sets all three itself when it is created.
  EXPECT_TRUE(bench.port.cts);
  EXPECT_TRUE(bench.port.dsr);
  EXPECT_EQ(bench.port.format, emu::LineFormat{});
  bench.printer.set_cts(false);
  EXPECT_FALSE(bench.port.cts);
  bench.printer.set_cts(true);
  EXPECT_TRUE(bench.port.cts);
}

TEST(LineFaults, SilentPrinterAnswersNothingAndForgetsWhatItWasDoing) {
  PrinterBench bench;
  bench.stream({kEsc, 'U'});
  // The query has arrived but its latency has not passed, so the pending answer must be withdrawn
  // as well.
  bench.printer.set_silent(true);  // before the answer left
  bench.wait_ms(10);
  EXPECT_TRUE(bench.take().empty());
  EXPECT_EQ(bench.command('U'), Bytes{});
  EXPECT_TRUE(journal_has(bench.printer, "while silent"));
  bench.printer.set_silent(false);
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));
}

TEST(LineFaults, GarbledBytesAreInvertedForTheCountGiven) {
  PrinterBench bench;
  bench.printer.garble_next(3);
  // The count is in bytes and runs across replies: ACK and status use up two, and the third falls
  // on the ACK of the next reply, whose status comes through unchanged.
  EXPECT_EQ(bench.command('U'), (Bytes{kAck ^ 0xFF, 0xFF}));
  EXPECT_EQ(bench.command('U'), (Bytes{kAck ^ 0xFF, 0x00}));
  EXPECT_EQ(bench.command('U'), (Bytes{kAck, 0x00}));
}

TEST(LineFaults, ShortReplyLacksItsLastBytesOnce) {
  PrinterBench bench;
  bench.printer.shorten_next_reply(3);
  // The fault stays armed past a command that has only an ACK, and waits for the first real reply.
  EXPECT_EQ(bench.command('#'), Bytes{kAck});  // no reply: nothing to shorten
  // The ACK is kept and 3 of the 10 clock digits are withheld. The next query gets all ten again.
  EXPECT_EQ(bench.command('5').size(), 1u + 7u);
  EXPECT_EQ(bench.last_entry().text, "ESC \"5\" reply cut short: 3 bytes withheld");
  EXPECT_EQ(bench.command('5').size(), 1u + 10u);
}

TEST(LineFaults, InjectedNakAppliesToThatCommandOnly) {
  PrinterBench bench;
  bench.printer.set_nak('*', true);
  EXPECT_EQ(bench.command('*'), Bytes{kNak});
  EXPECT_TRUE(journal_has(bench.printer, "NAK ESC \"*\" reset (NAK injected)"));
  // The refusal is tied to the command byte, so others are still taken, and it lasts until
  // set_nak() switches it off.
  EXPECT_EQ(bench.command('#'), Bytes{kAck});
  bench.printer.set_nak('*', false);
  EXPECT_EQ(bench.command('*'), Bytes{kAck});
}

TEST(LineFaults, ForcedStatusIsAnsweredUntilReleased) {
  PrinterBench bench;
  bench.printer.force_status(2, 0x41);
  EXPECT_EQ(bench.status(2), 0x41);
  EXPECT_EQ(bench.status(1), 0x00);
  bench.printer.release_status(2);
  EXPECT_EQ(bench.status(2), 0x00);
  // Status bytes are numbered 0 to 3, so 4 is turned down by the return value.
  EXPECT_FALSE(bench.printer.force_status(4, 0));
}

}  // namespace
}  // namespace fpdrv::printer
