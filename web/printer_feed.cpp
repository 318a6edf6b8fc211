/*
 * Turns the printer's state, journal and paper roll into UTF-8 text and JSON for the page, and
 * passes the page's controls to the printer. PrinterFeed::apply_orders takes the queued controls
 * from the exchange, applies them, calls publish and only then answers the senders. publish
 * compares the printer with the counters left by the previous call, so that new entries, lines and
 * cuts go out once. The counters have no lock, so both methods must run on one thread.
 */
#include "web/printer_feed.h"

#include <algorithm>

#include "codec/cp852.h"
#include "emu/virtual_clock.h"
#include "printer/controls.h"
#include "printer/status_bits.h"

namespace fpdrv::web {

namespace {

using nlohmann::json;

// Journal kinds as the page names them, in JournalKind's order.
constexpr std::string_view kJournalKinds[] = {"command", "refused", "goods_name", "dropped"};
// dropped must stay the last kind, because its value plus one is the count compared here. A kind
// added before it stops the build until a name is added too; the order of the names has to be kept
// by hand.
static_assert(std::size(kJournalKinds) ==
              static_cast<std::size_t>(printer::JournalKind::dropped) + 1);

std::string two(int value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::int64_t milliseconds(emu::Nanos at) {
  return at / emu::kMillisecond;
}

}  // namespace

std::string state_json(const printer::VirtualPrinter& printer) {
  json status = json::array();
  for (int byte = 0; byte < 4; ++byte) {
    const std::uint8_t value = printer.status_byte(byte);
    json bits = json::array();
    for (const printer::StatusBit& bit : printer::kStatusBits) {
      if (bit.byte != byte) continue;
      // Shifts the field down to bit 0 and masks it to its width: for bit 4 and width 2, the value
      // 0x30 gives (0x30 >> 4) & 3 = 3.
      const unsigned field = (value >> bit.bit) & ((1U << bit.width) - 1);
      bits.push_back(
          {{"bit", bit.bit}, {"width", bit.width}, {"name", bit.name}, {"value", field}});
    }
    // null tells the page that nothing is forced, which is different from a status forced to 0.
    const auto forced = printer.forced_status(byte);
    status.push_back({{"byte", byte},
                      {"value", value},
                      {"forced", forced ? json(*forced) : json()},
                      {"bits", bits}});
  }
  json drawers = json::array();
  for (int drawer = 1; drawer <= 3; ++drawer) {
    drawers.push_back({{"drawer", drawer}, {"closed", printer.drawer_closed(drawer)}});
  }
  const printer::DateTime clock = printer.clock_time();
  const auto lines = printer.display_lines();
  json naks = json::array();
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
  for (int code = 0; code < 256; ++code) {
    if (printer.nak_armed(static_cast<std::uint8_t>(code))) naks.push_back(code);
  }
  const printer::Receipt* receipt = printer.open_receipt();
  return json{
      {"status", status},
      {"drawers", drawers},
      {"clock", std::to_string(clock.year) + "-" + two(clock.month) + "-" + two(clock.day) + " " +
                    two(clock.hour) + ":" + two(clock.minute)},
      {"rates", printer.tax_rates()},
      {"last_transaction", printer.last_transaction()},
      {"display",
       {{"kind", static_cast<int>(printer.display_kind())},
        {"lines", {codec::cp852_to_utf8(lines[0]), codec::cp852_to_utf8(lines[1])}},
        {"indicators", printer.display_indicators()}}},
      {"receipt_open", receipt != nullptr},
      {"switches",
       {{"paper", printer.paper_out() ? "out" : "ok"},
        {"silent", printer.silent()},
        {"cts", printer.cts_high() ? "high" : "low"},
        {"refuse-item", printer.item_refusal_armed()},
        {"nak", naks},
        {"powered", printer.powered()},
        {"faults", printer::describe_armed_faults(printer)}}},
  }
      .dump();
}

PrinterFeed::PrinterFeed(printer::VirtualPrinter& printer, Exchange& exchange)
    : printer_(printer), exchange_(exchange) {
  // What was printed and journalled before the page started is shown too.
}

void PrinterFeed::apply_orders() {
  auto orders = exchange_.take_orders();
  std::vector<ControlOutcome> outcomes;
  for (auto& order : orders) {
    const ControlRequest& request = order->request;
    ControlOutcome outcome = printer::apply_control(printer_, request.id, request.call);
    JournalItem item;
    // Controls and printer entries take their ids from the same counter, so an id names one item
    // across both.
    item.id = next_item_++;
    item.kind = "control";
    item.text =
        outcome ? "control " + request.text + " refused: " + *outcome : "control " + request.text;
    exchange_.publish_journal({item});
    outcomes.push_back(std::move(outcome));
    news_ = true;
  }
  // The state shows a control before its sender hears it was applied.
  publish();
  for (std::size_t i = 0; i < orders.size(); ++i) {
    orders[i]->outcome.set_value(std::move(outcomes[i]));
  }
}

void PrinterFeed::publish() {
  // Journal: new entries, and more repeats of the last one published.
  const auto& entries = printer_.journal();
  // Entries are numbered from the printer's first one, forgotten ones included, so entry n sits at
  // entries[n - first]. With 10 forgotten and 5 kept, the numbers run from 10 to 14.
  const std::size_t first = printer_.journal_forgotten();
  std::vector<JournalItem> items;
  auto item_of = [&](const printer::JournalEntry& entry, std::uint64_t id) {
    JournalItem item;
    item.id = id;
    item.kind = kJournalKinds[static_cast<std::size_t>(entry.kind)];
    item.text = codec::cp852_to_utf8(entry.text);
    item.repeats = entry.repeats;
    item.ms = milliseconds(entry.at);
    return item;
  };
  // The last published entry may have gained repeats since. If the printer still keeps it, it goes
  // out again under its old id instead of a new one. With first 10 and published_entries_ 12, it
  // is entries[1].
  if (published_entries_ > first && published_entries_ - first <= entries.size()) {
    const printer::JournalEntry& last = entries[published_entries_ - first - 1];
    if (last.repeats != last_entry_repeats_) {
      items.push_back(item_of(last, last_entry_item_));
      last_entry_repeats_ = last.repeats;
    }
  }
  for (std::size_t n = std::max(published_entries_, first); n < first + entries.size(); ++n) {
    const printer::JournalEntry& entry = entries[n - first];
    last_entry_item_ = next_item_++;
    last_entry_repeats_ = entry.repeats;
    items.push_back(item_of(entry, last_entry_item_));
  }
  published_entries_ = first + entries.size();
  if (!items.empty()) news_ = true;
  exchange_.publish_journal(std::move(items));

  // Roll: the lines printed since the last look that the printer still keeps.
  const printer::PaperRoll& roll = printer_.paper_roll();
  const std::size_t printed = roll.printed_lines();
  std::vector<std::size_t> cuts;
  for (std::size_t cut : roll.cuts()) {
    if (cut > published_cut_) cuts.push_back(cut);
  }
  if (printed > published_lines_ || !cuts.empty()) {
    // Lines forgotten before they could be published are skipped, and start then gives the number
    // of the first line still kept.
    const std::size_t start = std::max(published_lines_, roll.forgotten_lines());
    const std::string& text = roll.text();
    // Back from the end to the first new line.
    std::size_t at = text.size();
    for (std::size_t n = printed; n > start && at > 0; --n) {
      // at stands just after the newline that ends a line, so the search starts two back to pass
      // over it. For "A\nB\n", at goes from 4 to 2, the start of B, then to 0 as no earlier
      // newline is found.
      const std::size_t previous = at >= 2 ? text.rfind('\n', at - 2) : std::string::npos;
      at = previous == std::string::npos ? 0 : previous + 1;
    }
    std::vector<std::string> lines;
    for (std::size_t end = text.find('\n', at); end != std::string::npos;
         at = end + 1, end = text.find('\n', at)) {
      lines.push_back(codec::cp852_to_utf8(std::string_view(text).substr(at, end - at)));
    }
    exchange_.publish_roll(start, std::move(lines), std::move(cuts));
    published_lines_ = printed;
    if (!roll.cuts().empty()) published_cut_ = std::max(published_cut_, roll.cuts().back());
    news_ = true;
  }

  const auto now = std::chrono::steady_clock::now();
  // Changes that show neither in the journal nor on the roll go out at the interval. news_ starts
  // as true, so the first call publishes a state.
  if (news_ || now - state_looked_at_ >= kStateInterval) {
    state_looked_at_ = now;
    news_ = false;
    publish_state();
  }
}

void PrinterFeed::publish_state() {
  const auto lines = printer_.display_lines();
  printer::DisplayPicture display{printer_.display_kind(),
                                  {codec::cp852_to_utf8(lines[0]), codec::cp852_to_utf8(lines[1])},
                                  printer_.display_indicators()};
  exchange_.publish_state(state_json(printer_), std::move(display));
}

}  // namespace fpdrv::web
