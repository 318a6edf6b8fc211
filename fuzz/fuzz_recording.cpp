// Fuzz target: the input is a recording (text, possibly invalid). A file the reader takes
// must write back as the same recording, and its two sides must agree when played to each
// other: the recorded computer's bytes, sent to the recorded printer's replay, are exactly
// what the replay expects. The model (the virtual printer) is then played the computer's
// side too. Refusals are expected; a crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "emu/virtual_clock.h"
#include "fuzz/fuzz_check.h"
#include "printer/virtual_printer.h"
#include "recording/recorded_computer.h"
#include "recording/recording.h"
#include "recording/replay_peer.h"

namespace {

using fpdrv::recording::Item;
using fpdrv::recording::Recording;

constexpr std::size_t kMaxInputBytes = 16384;
// Repeats unfold a short file into many lines; playing more than this adds nothing.
constexpr std::size_t kMostItemsPlayed = 20'000;

bool same_item(const Item& a, const Item& b) {
  return a.is_event == b.is_event && a.direction == b.direction && a.at == b.at &&
         a.bytes == b.bytes &&
         (!a.is_event || (a.event == b.event && a.byte == b.byte && a.reason == b.reason));
}

bool damages_a_computer_byte(const Recording& recording) {
  for (const Item& item : recording.items) {
    if (item.is_event && item.direction == fpdrv::emu::LineDirection::to_peer) return true;
  }
  return false;
}

void check_round_trip(const Recording& recording) {
  std::ostringstream out;
  fpdrv::recording::Writer writer(out, recording.header);
  for (const Item& item : recording.items) {
    if (item.is_event) {
      writer.event({item.event, item.direction, item.byte, item.at, item.reason});
    } else {
      writer.burst(item.direction, item.at, item.bytes);
    }
  }
  writer.finish(recording.end);
  std::istringstream in(out.str());
  std::string error;
  const auto again = fpdrv::recording::read_recording(in, "again", error);
  FUZZ_CHECK(again.has_value(), "what was written does not read back: " + error);
  FUZZ_CHECK(again->items.size() == recording.items.size(), "another number of lines");
  for (std::size_t i = 0; i < recording.items.size(); ++i) {
    FUZZ_CHECK(same_item(again->items[i], recording.items[i]),
               "line " + std::to_string(recording.items[i].line) + " reads back otherwise");
  }
  FUZZ_CHECK(again->end == recording.end, "another end");
  FUZZ_CHECK(again->header.line == recording.header.line, "another line format");
  FUZZ_CHECK(again->header.printer == recording.header.printer, "other printer settings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data),
                         size < kMaxInputBytes ? size : kMaxInputBytes);
  std::istringstream in(text);
  std::string error;
  const auto recording = fpdrv::recording::read_recording(in, "fuzz.rec", error);
  if (!recording) {
    FUZZ_CHECK(error.starts_with("fuzz.rec:"), "an error that names no file: " + error);
    return 0;
  }
  if (recording->items.size() > kMostItemsPlayed) return 0;
  check_round_trip(*recording);

  {  // The recorded computer to the recorded printer.
    fpdrv::emu::VirtualClock clock;
    fpdrv::recording::RecordedComputer computer(clock, *recording);
    fpdrv::recording::ReplayPeer printer(clock, computer, *recording);
    computer.attach_peer(printer);
    clock.advance_to(computer.end_time());
    if (!damages_a_computer_byte(*recording)) {
      FUZZ_CHECK(!printer.divergence(), printer.divergence()->text());
      FUZZ_CHECK(!printer.finish(), printer.finish()->text());
    }
  }
  {  // The recorded computer to the model.
    fpdrv::emu::VirtualClock clock;
    fpdrv::recording::RecordedComputer computer(clock, *recording);
    fpdrv::printer::VirtualPrinter model(clock, computer);
    computer.attach_peer(model);
    clock.advance_to(computer.end_time());
    computer.finish();
  }
  return 0;
}
