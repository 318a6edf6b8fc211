/*
 * Ties the feed and the server together through one exchange and runs the feed from the pacer,
 * whose callbacks are removed before the members they use are destroyed.
 */
#include "web/printer_page.h"

namespace fpdrv::web {

PrinterPage::PrinterPage(printer::VirtualPrinter& printer, line::RealTimePacer& pacer,
                         const Endpoint& endpoint)
    : pacer_(pacer), feed_(printer, exchange_), server_(exchange_, endpoint) {
  feed_.publish();
  orders_watch_ =
      pacer_.watch(exchange_.wake_fd(), POLLIN, [this](short) { feed_.apply_orders(); });
  publish_hook_ = pacer_.add_wake_hook([this] { feed_.publish(); });
}

PrinterPage::~PrinterPage() {
  pacer_.unwatch(orders_watch_);
  pacer_.remove_wake_hook(publish_hook_);
  exchange_.close();  // a control still waiting is answered, readers stop
}

}  // namespace fpdrv::web
