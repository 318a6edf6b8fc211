// The loop's side of the page: it applies the controls the server queued and publishes
// what the printer shows. Runs only on the printer's loop thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "printer/virtual_printer.h"
#include "web/exchange.h"

namespace fpdrv::web {

// The printer's state as the page shows it (JSON): status bytes by bit, drawers, clock,
// rates, last transaction, display, and the state of every switch.
std::string state_json(const printer::VirtualPrinter& printer);

class PrinterFeed {
 public:
  PrinterFeed(printer::VirtualPrinter& printer, Exchange& exchange);

  // Applies the queued controls (each through the controls table, each journalled).
  void apply_orders();
  // Publishes what changed since the last look: journal entries, roll lines, and the
  // state (looked at after any news, and at least every kStateInterval).
  void publish();

  static constexpr std::chrono::milliseconds kStateInterval{200};

 private:
  void publish_state();

  printer::VirtualPrinter& printer_;
  Exchange& exchange_;
  std::size_t published_entries_ = 0;  // printer journal entries published, by number
  std::size_t last_entry_repeats_ = 0;
  std::uint64_t last_entry_item_ = 0;  // its item on the page
  std::uint64_t next_item_ = 1;
  std::size_t published_lines_ = 0;
  std::size_t published_cut_ = 0;  // the last cut published
  std::chrono::steady_clock::time_point state_looked_at_{};
  bool news_ = true;
};

}  // namespace fpdrv::web
