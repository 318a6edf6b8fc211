/*
 * Gives Windows an open_live_page that throws on each call, so --web ends in a message, not a
 * page.
 */
#include <stdexcept>

#include "tools/live_page.h"

namespace fpdrv::tools {

std::unique_ptr<LivePage> open_live_page(printer::VirtualPrinter&, line::RealTimePacer&,
                                         const std::string&) {
  throw std::runtime_error(
      "--web: the printer's page is not built for Windows; serve the printer from Linux "
      "(fpdrv printer --web) to see it");
}

}  // namespace fpdrv::tools
