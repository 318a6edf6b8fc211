// The printer's live page (--web), served beside the printer's real-time loop. Where the
// page is not built (Windows), opening one says so.
#pragma once

#include <memory>
#include <string>

#include "line/real_time_pacer.h"
#include "printer/virtual_printer.h"

namespace fpdrv::tools {

class LivePage {
 public:
  virtual ~LivePage() = default;
  virtual std::string url() const = 0;
};

// Serves the page at where ("[HOST:]PORT"); throws std::runtime_error, with a message
// that starts "--web: ", when it cannot.
std::unique_ptr<LivePage> open_live_page(printer::VirtualPrinter& printer,
                                         line::RealTimePacer& pacer, const std::string& where);

}  // namespace fpdrv::tools
