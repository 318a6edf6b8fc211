/*
 * Answers the page's HTTP requests from what the exchange holds. screen sees a request before the
 * routes do and turns it away if its host, path, method, origin or type does not fit. control
 * hands an order to the exchange and blocks until the printer's loop answers or the time runs out,
 * while events keeps a connection open and streams changes. The constructor registers the routes,
 * binds the port and only then starts the listening thread.
 */
#include "web/server.h"

#include <httplib.h>

#include <atomic>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "web/page_files.h"

namespace fpdrv::web {

namespace {

using nlohmann::json;

constexpr std::string_view kJson = "application/json";

// The paths served, each with the one method it takes.
struct Route {
  std::string_view path;
  std::string_view method;
};
// screen looks a request up here before the handlers registered in Impl::routes are tried, so a
// new handler or page file also needs a row; without one it gets a 404.
constexpr Route kRoutes[] = {
    {"/", "GET"},
    {"/app.js", "GET"},
    {"/style.css", "GET"},
    {"/api/controls", "GET"},
    {"/api/state", "GET"},
    {"/api/events", "GET"},
    {"/api/control", "POST"},
    {"/roll.txt", "GET"},
    {"/roll.svg", "GET"},
    {"/roll.html", "GET"},
    {"/display.svg", "GET"},
};

void send_error(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", message}}.dump() + "\n", std::string(kJson));
}

}  // namespace

struct Server::Impl {
  Impl(Exchange& e, const Endpoint& endpoint) : exchange(e), bound(endpoint) {}

  Exchange& exchange;
  // Holds the port asked for until the constructor puts in the one bound. That happens before the
  // thread starts, so handlers read it without a lock.
  Endpoint bound;
  httplib::Server http;
  std::thread thread;
  std::atomic<int> streams{0};
  const std::string controls = controls_json().dump();

  void routes();
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res);
  void control(const httplib::Request& req, httplib::Response& res);
  void events(httplib::Response& res);
};

// Every request: a known path and method, a Host that names this server; one that changes
// something comes from the page's origin with a JSON body.
httplib::Server::HandlerResponse Server::Impl::screen(const httplib::Request& req,
                                                      httplib::Response& res) {
  using Response = httplib::Server::HandlerResponse;
  const std::string host = req.get_header_value("Host");
  if (!host_allowed(host, bound)) {
    send_error(res, 403, "the Host header '" + host + "' does not name this server");
    return Response::Handled;
  }
  const Route* route = nullptr;
  for (const Route& r : kRoutes) {
    if (r.path == req.path) route = &r;
  }
  if (route == nullptr) {
    send_error(res, 404, "no such page: " + req.path);
    return Response::Handled;
  }
  // A HEAD request ends here as well, since its method is not equal to GET.
  if (route->method != req.method) {
    res.set_header("Allow", std::string(route->method));
    send_error(res, 405, req.path + " takes " + std::string(route->method) + " only");
    return Response::Handled;
  }
  if (req.method == "POST") {
    if (!origin_allowed(req.get_header_value("Origin"), host)) {
      send_error(res, 403, "a control must come from this page");
      return Response::Handled;
    }
    const std::string type = req.get_header_value("Content-Type");
    // Parameters after the semicolon are ignored, so "application/json; charset=utf-8" passes.
    // Without a semicolon, find gives npos and the whole value is compared.
    if (type.substr(0, type.find(';')) != kJson) {
      send_error(res, 415, "a control is sent as application/json");
      return Response::Handled;
    }
  }
  return Response::Unhandled;
}

void Server::Impl::control(const httplib::Request& req, httplib::Response& res) {
  // The false turns exceptions off: bad JSON gives a discarded value instead, tested next.
  const json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    send_error(res, 400, "the body is not JSON");
    return;
  }
  auto request = read_control_request(body);
  if (const auto* error = std::get_if<std::string>(&request)) {
    send_error(res, 400, *error);
    return;
  }
  // Copied now because the request is moved into the exchange next, and the answer still needs its
  // text.
  const std::string text = std::get<ControlRequest>(request).text;
  std::future<ControlOutcome> outcome =
      exchange.order(std::move(std::get<ControlRequest>(request)));
  // PrinterFeed::apply_orders fulfils the future on the printer's loop, after it has published the
  // state. This thread waits for that; the 503 says only that no answer came within
  // kControlTimeout.
  if (outcome.wait_for(kControlTimeout) != std::future_status::ready) {
    send_error(res, 503, "the printer did not take the control in time");
    return;
  }
  if (const ControlOutcome error = outcome.get()) {
    send_error(res, 422, *error);
    return;
  }
  res.set_content(json{{"applied", text}}.dump() + "\n", std::string(kJson));
}

// Server-sent events: the whole model first ("hello"), then each change; a reader that
// fell behind gets a hello again. A comment every second finds a reader that has gone.
void Server::Impl::events(httplib::Response& res) {
  // Counts first and compares the result, so two requests arriving together cannot both take the
  // last place. With eight streams open, the next one brings the count to 9, is refused and takes
  // its own count back.
  if (++streams > kMaxEventStreams) {
    --streams;
    send_error(res, 503, "too many pages open");
    return;
  }
  struct Cursor {
    std::uint64_t last = 0;
    bool greeted = false;
  };
  // Shared, because the provider below runs after this function has returned and must keep its
  // place in the events from one call to the next.
  auto cursor = std::make_shared<Cursor>();
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, cursor](std::size_t, httplib::DataSink& sink) {
        std::string out;
        if (!cursor->greeted) {
          out = "retry: 1000\nevent: hello\ndata: " + exchange.hello(cursor->last) + "\n\n";
          cursor->greeted = true;
        } else {
          std::vector<PageEvent> news;
          // Waits up to a second for news. After a false, a closed exchange ends the stream;
          // otherwise the provider returns true with nothing written, is called again and sends a
          // new hello.
          if (!exchange.events_after(cursor->last, std::chrono::seconds(1), news)) {
            if (exchange.closed()) {
              sink.done();
              return true;
            }
            cursor->greeted = false;  // fell behind
            return true;
          }
          for (const PageEvent& event : news) {
            out += "id: " + std::to_string(event.id) + "\nevent: " + event.name +
                   "\ndata: " + event.data + "\n\n";
            cursor->last = event.id;
          }
          // Readers ignore a line that starts with a colon, but writing it to a lost connection
          // makes sink.write return false, which ends the stream.
          if (out.empty()) out = ":\n\n";
        }
        return sink.write(out.data(), out.size());
      },
      [this](bool) { --streams; });
}

void Server::Impl::routes() {
  http.set_payload_max_length(kMaxBody);
  http.set_keep_alive_timeout(1);
  http.set_read_timeout(5);
  http.set_write_timeout(5);
  http.set_default_headers({
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; "
       "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
  });
  http.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return screen(req, res); });
  // Also called for the errors that send_error has already given a body, which pass unchanged. The
  // texts here are for errors raised by httplib itself, such as a body over kMaxBody.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const std::string why = res.status == 413
                                ? "the body is larger than " + std::to_string(kMaxBody) + " bytes"
                                : "bad request";
    send_error(res, res.status, why);
  });
  for (const PageFile& file : page_files()) {
    const std::string path = file.path == "/index.html" ? "/" : std::string(file.path);
    // The handler keeps a reference to the element, not a copy, so the array behind page_files()
    // must outlive the server.
    http.Get(path, [&file](const httplib::Request&, httplib::Response& res) {
      res.set_content(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size(),
                      std::string(file.content_type));
    });
  }
  http.Get("/api/controls", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(controls, std::string(kJson));
  });
  http.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(exchange.state(), std::string(kJson));
  });
  http.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { events(res); });
  http.Post("/api/control",
            [this](const httplib::Request& req, httplib::Response& res) { control(req, res); });
  http.Get("/roll.txt", [this](const httplib::Request&, httplib::Response& res) {
    std::string text;
    for (const std::string& line : exchange.roll().lines) text += line + "\n";
    res.set_header("Content-Disposition", "attachment; filename=\"roll.txt\"");
    res.set_content(text, "text/plain; charset=utf-8");
  });
  http.Get("/roll.svg", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"roll.svg\"");
    res.set_content(printer::roll_svg(exchange.roll()), "image/svg+xml");
  });
  http.Get("/roll.html", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(printer::roll_html(exchange.roll()), "text/html; charset=utf-8");
  });
  http.Get("/display.svg", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(printer::display_svg(exchange.display()), "image/svg+xml");
  });
}

Server::Server(Exchange& exchange, const Endpoint& endpoint)
    : impl_(std::make_unique<Impl>(exchange, endpoint)) {
  impl_->routes();
  const std::string where = page_url(endpoint);
  // Port 0 asks the system for a free port. The number it gives replaces the 0 in bound, which the
  // Host check and PrinterPage::url read.
  if (endpoint.port == 0) {
    const int port = impl_->http.bind_to_any_port(endpoint.host);
    if (port <= 0) throw std::runtime_error("cannot listen on " + where);
    impl_->bound.port = static_cast<std::uint16_t>(port);
  } else if (!impl_->http.bind_to_port(endpoint.host, endpoint.port)) {
    throw std::runtime_error("cannot listen on " + where +
                             " (the port is taken, or the host is not this computer's)");
  }
  // Started last, as the handlers need the routes and the final port. listen_after_bind blocks its
  // thread until stop is called.
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
}

Server::~Server() {
  // Closing comes first so that event streams see closed() and finish by themselves before the
  // server stops and the thread is joined.
  impl_->exchange.close();
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

const Endpoint& Server::bound() const {
  return impl_->bound;
}

}  // namespace fpdrv::web
