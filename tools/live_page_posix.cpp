/*
 * Parses the [HOST:]PORT text and wraps a web::PrinterPage as the LivePage that the caller then
 * owns.
 */
#include <stdexcept>

#include "tools/live_page.h"
#include "web/endpoint.h"
#include "web/printer_page.h"

namespace fpdrv::tools {
namespace {

class WebPage final : public LivePage {
 public:
  WebPage(printer::VirtualPrinter& printer, line::RealTimePacer& pacer,
          const web::Endpoint& endpoint)
      : page_(printer, pacer, endpoint) {}
  std::string url() const override { return page_.url(); }

 private:
  // Held by value, so the page is destroyed together with the LivePage.
  web::PrinterPage page_;
};

}  // namespace

std::unique_ptr<LivePage> open_live_page(printer::VirtualPrinter& printer,
                                         line::RealTimePacer& pacer, const std::string& where) {
  std::string error;
  const auto endpoint = web::parse_endpoint(where, error);
  // The parser's message gets its "--web: " here; exceptions from the page's constructor pass
  // through unchanged.
  if (!endpoint) throw std::runtime_error("--web: " + error);
  return std::make_unique<WebPage>(printer, pacer, *endpoint);
}

}  // namespace fpdrv::tools
