// The printer's journal, its paper roll and the machine's wire record keep the newest
// part of what they were given, so long runs hold bounded memory; what is shown since
// the last look stays whole, or says how much of it was forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "driver/link/transport.h"
#include "machine/virtual_machine.h"
#include "printer/journal.h"
#include "printer/paper_roll.h"

namespace fpdrv::printer {
namespace {

JournalEntry entry(std::size_t number) {
  JournalEntry e;
  e.at = static_cast<emu::Nanos>(number);
  e.text = "entry " + std::to_string(number);
  return e;
}

std::string entry_lines(std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t n = from; n < to; ++n) text += "entry " + std::to_string(n) + "\n";
  return text;
}

// Entries 0 .. added-1 into a journal keeping 4, with a take after the first
// `taken_after` of them; then the entries kept and the second take.
TEST(JournalHistory, KeepsTheNewestAndCountsWhatATakeMissed) {
  const std::string none;
  const struct {
    std::size_t added, taken_after;
    std::string first_take;
    std::size_t first_kept;  // the oldest entry still in entries()
    std::string second_take;
  } cases[] = {
      {7, 0, none, 0, entry_lines(0, 7)},  // below the trim point: everything
      {8, 0, none, 4, "(4 older entries forgotten)\n" + entry_lines(4, 8)},
      {8, 3, entry_lines(0, 3), 4, "(1 older entries forgotten)\n" + entry_lines(4, 8)},
      {8, 6, entry_lines(0, 6), 4, entry_lines(6, 8)},  // the dropped ones were all shown
      {20, 0, none, 16, "(16 older entries forgotten)\n" + entry_lines(16, 20)},
      {20, 15, "(8 older entries forgotten)\n" + entry_lines(8, 15), 16,
       "(1 older entries forgotten)\n" + entry_lines(16, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.added << " added, taken after " << c.taken_after);
    Journal journal(4);
    for (std::size_t n = 0; n < c.added; ++n) {
      if (n == c.taken_after && n > 0) {
        EXPECT_EQ(journal.take_text(), c.first_take);
      }
      journal.add(entry(n));
      ASSERT_LT(journal.entries().size(), 8u);
    }
    ASSERT_EQ(journal.forgotten() + journal.entries().size(), c.added);
    EXPECT_EQ(journal.forgotten(), c.first_kept);
    EXPECT_EQ(journal.entries().front().text, "entry " + std::to_string(c.first_kept));
    EXPECT_EQ(journal.entries().back().text, "entry " + std::to_string(c.added - 1));
    EXPECT_EQ(journal.take_text(), c.second_take);
    EXPECT_EQ(journal.take_text(), "");
  }
}

TEST(JournalHistory, RepeatsAndDropRunsStillMergeAcrossATrim) {
  Journal journal(2);
  journal.add(entry(0));
  journal.add(entry(1));
  journal.add(entry(2));
  journal.add_dropped(10, 0x41, "outside any command");  // the fourth: 0 and 1 go
  journal.add_dropped(11, 0x42, "outside any command");
  journal.add(entry(3));
  journal.add(entry(3));
  ASSERT_EQ(journal.entries().size(), 3u);
  EXPECT_EQ(journal.entries()[1].text, "dropped 2 bytes outside any command: 41 42");
  EXPECT_EQ(journal.entries()[2].render(), "entry 3 (x2)");
  EXPECT_EQ(journal.take_text(),
            "(2 older entries forgotten)\n"
            "entry 2\n"
            "dropped 2 bytes outside any command: 41 42\n"
            "entry 3 (x2)\n");
}

// An entry rendered from its facts: its argument bytes and its first value.
void render_bytes_and_value(const JournalNote& note, std::string& text, JournalDetails*) {
  text += "bytes " + hex_bytes(note.arguments) + " value " + std::to_string(note.values[0]);
}

// Entries made from facts keep their bytes and texts through trims (which move the bytes
// kept), and count as repeats only when every fact is the same.
TEST(JournalHistory, RenderedEntriesKeepTheirBytesThroughTrims) {
  Journal journal(3);
  std::string expected_lines;
  for (std::uint8_t n = 0; n < 20; ++n) {
    const std::uint8_t bytes[] = {n, static_cast<std::uint8_t>(n + 1)};
    JournalWrite write;
    write.at = n;
    write.command = 0x54;
    write.labelled = true;
    write.arguments = std::span<const std::uint8_t>(bytes, 1 + n % 2);
    write.render = &render_bytes_and_value;
    write.values = {n / 2, 0};
    journal.add(write);
    journal.add(write);  // a repeat
    write.values[0] += 100;
    journal.add(write);  // one fact differs: a new entry
  }
  const auto& entries = journal.entries();
  ASSERT_EQ(entries.size() + journal.forgotten(), 40u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t number = (journal.forgotten() + i) / 2;
    const bool second = (journal.forgotten() + i) % 2 == 1;
    std::vector<std::uint8_t> kept{static_cast<std::uint8_t>(number),
                                   static_cast<std::uint8_t>(number + 1)};
    kept.resize(1 + number % 2);
    const std::string bytes = hex_bytes(kept);
    EXPECT_EQ(entries[i].text, "ESC \"T\" bytes " + bytes + " value " +
                                   std::to_string(number / 2 + (second ? 100 : 0)));
    EXPECT_EQ(entries[i].repeats, second ? 1u : 2u);
    EXPECT_EQ(entries[i].arguments.size(), 1 + number % 2);
  }
  EXPECT_EQ(journal.entries().back().render(), "ESC \"T\" bytes 13 14 value 109");
}

std::string roll_line(std::size_t number) {
  return "line " + std::to_string(number);
}

TEST(PaperRollHistory, KeepsWholeNewestLinesAndCountsWhatATakeMissed) {
  PaperRoll roll(60);  // about eight lines of "line NN"
  for (std::size_t n = 0; n < 10; ++n) roll.line(roll_line(n));
  const std::string taken = roll.take();
  for (std::size_t n = 10; n < 100; ++n) {
    roll.line(roll_line(n));
    ASSERT_LT(roll.text().size(), 120u);
  }
  EXPECT_GE(roll.text().size(), 60u);
  EXPECT_EQ(taken.substr(0, 7), "line 0\n");

  // Whole lines, the newest last, and every line counted once.
  const std::string& text = roll.text();
  EXPECT_EQ(text.substr(text.size() - 8), "line 99\n");
  const std::size_t first_kept =
      100 - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(roll.forgotten_lines(), first_kept);
  EXPECT_EQ(text.substr(0, roll_line(first_kept).size() + 1), roll_line(first_kept) + "\n");

  const std::string fresh = roll.take();
  EXPECT_EQ(fresh, "(" + std::to_string(first_kept - 10) + " older lines forgotten)\n" + text);
  EXPECT_EQ(roll.take(), "");
}

// Lines printed without paper wait for it, and as many are held as the roll keeps: the
// held lines come out in order when paper is back, and older ones count as forgotten.
TEST(PaperRollHistory, HoldsLinesWithoutPaperWithinWhatItKeeps) {
  PaperRoll roll(60);
  roll.line(roll_line(0));
  roll.set_paper(false);
  for (std::size_t n = 1; n < 40; ++n) roll.line(roll_line(n));
  EXPECT_EQ(roll.take(), "line 0\n");
  roll.set_paper(true);
  const std::string held = roll.take();
  ASSERT_EQ(held.rfind("(", 0), 0u) << held;
  EXPECT_EQ(held.substr(held.size() - 8), "line 39\n");
  const std::size_t lines = static_cast<std::size_t>(std::count(held.begin(), held.end(), '\n'));
  // The count line, then the held lines: together they account for all 39.
  EXPECT_EQ(roll.forgotten_lines() + lines - 1, 39u);
  EXPECT_EQ(held.find("(" + std::to_string(roll.forgotten_lines()) + " older lines forgotten)\n"),
            0u);
  roll.line(roll_line(40));
  EXPECT_EQ(roll.take(), "line 40\n");
}

// The roll's text and its cuts are sized when it is made: through trims, a hold without
// paper and its release, neither moves (printing allocates nothing).
TEST(PaperRollHistory, StorageStaysPutThroughTrimsAndHolds) {
  PaperRoll roll(60);
  const char* text = roll.text().data();
  const std::size_t* cuts = roll.cuts().data();
  std::size_t printed = 0;
  for (int document = 0; document < 30; ++document) {
    // Every third document is printed without paper and comes out when it is back.
    const bool held = document % 3 == 2;
    if (held) roll.set_paper(false);
    for (int n = 0; n < 1 + document % 4; ++n) roll.line(roll_line(printed++));
    roll.rule('=');
    ++printed;
    roll.cut();
    if (held) roll.set_paper(true);
    ASSERT_EQ(roll.text().data(), text) << "document " << document;
    ASSERT_EQ(roll.cuts().data(), cuts) << "document " << document;
  }
  EXPECT_EQ(roll.printed_lines(), printed);
  EXPECT_LT(roll.text().size(), 2 * 60u + PaperRoll::kWidth + 1);
  ASSERT_FALSE(roll.cuts().empty());
  EXPECT_EQ(roll.cuts().back(), printed);
}

// The wire record on its own: a ring of the next power of two at or above what it keeps,
// read oldest first; a clear forgets what it held without counting it as forgotten.
TEST(WireHistory, RingKeepsTheNewestInOrder) {
  const struct {
    std::size_t kept;
    std::size_t capacity;
    std::uint64_t recorded;
  } cases[] = {
      {0, 1, 3},     // at least one byte
      {1, 1, 1},     //
      {3, 4, 3},     // not full yet
      {3, 4, 4},     // exactly full
      {3, 4, 11},    // wrapped more than twice
      {64, 64, 65},  // one forgotten
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kept " << c.kept << ", recorded " << c.recorded);
    machine::WireRecord wire(c.kept);
    ASSERT_EQ(wire.capacity(), c.capacity);
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(wire.begin(), wire.end());
    for (std::uint64_t n = 0; n < c.recorded; ++n) {
      const auto direction =
          n % 2 == 0 ? emu::LineDirection::to_peer : emu::LineDirection::from_peer;
      wire.record(direction, static_cast<std::uint8_t>(n), static_cast<emu::Nanos>(100 + n));
    }
    const std::size_t size = std::min<std::uint64_t>(c.recorded, c.capacity);
    ASSERT_EQ(wire.size(), size);
    EXPECT_EQ(wire.forgotten(), c.recorded - size);
    // Iteration and indexing agree, and hold the newest bytes, oldest first.
    std::size_t index = 0;
    for (const machine::WireByte& byte : wire) {
      const std::uint64_t n = c.recorded - size + index;
      EXPECT_EQ(byte.at, static_cast<emu::Nanos>(100 + n)) << index;
      EXPECT_EQ(byte.byte, static_cast<std::uint8_t>(n));
      EXPECT_EQ(byte.direction == emu::LineDirection::to_peer, n % 2 == 0);
      EXPECT_EQ(&wire[index], &byte);
      ++index;
    }
    EXPECT_EQ(index, size);
    EXPECT_EQ(wire.front().at, static_cast<emu::Nanos>(100 + c.recorded - size));
    EXPECT_EQ(wire.back().at, static_cast<emu::Nanos>(100 + c.recorded - 1));

    // After a clear only new bytes are read; what was forgotten before still counts.
    const std::uint64_t forgotten = wire.forgotten();
    wire.clear();
    EXPECT_TRUE(wire.empty());
    EXPECT_EQ(wire.begin(), wire.end());
    wire.record(emu::LineDirection::from_peer, 0xAB, 5000);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire.front().byte, 0xAB);
    EXPECT_EQ(wire.back().at, 5000);
    EXPECT_EQ(wire.forgotten(), forgotten);
  }
}

// A machine keeping 64 wire bytes: the record of a long exchange holds its newest bytes
// in order, and what went each way is read from what is kept.
TEST(WireHistory, KeepsTheNewestBytesInOrder) {
  machine::VirtualMachine machine(1, 64);
  machine.driver.state.port_number = 1;
  std::uint64_t total = 0;
  emu::Nanos last_at = -1;
  std::size_t largest = 0;
  machine.set_wire_listener([&](const machine::WireByte& byte) {
    ++total;
    EXPECT_GT(byte.at, last_at);
    last_at = byte.at;
    largest = std::max(largest, machine.wire().size());
  });
  for (int i = 0; i < 40; ++i) ASSERT_EQ(fp_read_status(machine.driver, 2), CFR_OK);

  ASSERT_EQ(total, 40u * 4);  // ESC and the query byte; the acknowledgement and the reply
  EXPECT_LT(largest, 128u);
  EXPECT_EQ(machine.wire_forgotten() + machine.wire().size(), total);
  EXPECT_GE(machine.wire().size(), 64u);
  EXPECT_EQ(machine.wire().back().at, last_at);
  EXPECT_EQ(machine.sent_by_pc().size() + machine.sent_by_printer().size(), machine.wire().size());

  machine.clear_wire();
  ASSERT_EQ(fp_read_status(machine.driver, 2), CFR_OK);
  EXPECT_EQ(machine.sent_by_pc().size(), 2u);
  EXPECT_EQ(machine.sent_by_printer().size(), 2u);
}

}  // namespace
}  // namespace fpdrv::printer
