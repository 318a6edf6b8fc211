// The printer's live page, put together for the printer's real-time loop: the server on
// its thread, and the loop's side (PrinterFeed), woken by the pacer when a control comes
// and after each of its looks to publish what changed.
#pragma once

#include <string>

#include "line/real_time_pacer.h"
#include "printer/virtual_printer.h"
#include "web/endpoint.h"
#include "web/exchange.h"
#include "web/printer_feed.h"
#include "web/server.h"

namespace fpdrv::web {

class PrinterPage {
 public:
  // Serves the page; throws std::runtime_error when it cannot listen at endpoint.
  PrinterPage(printer::VirtualPrinter& printer, line::RealTimePacer& pacer,
              const Endpoint& endpoint);
  ~PrinterPage();
  PrinterPage(const PrinterPage&) = delete;
  PrinterPage& operator=(const PrinterPage&) = delete;

  std::string url() const { return page_url(server_.bound()); }

 private:
  line::RealTimePacer& pacer_;
  Exchange exchange_;
  PrinterFeed feed_;
  Server server_;
  line::RealTimePacer::WatchId orders_watch_ = 0;
  line::RealTimePacer::WatchId publish_hook_ = 0;
};

}  // namespace fpdrv::web
