// The page's HTTP server, on a thread of its own. It serves the page's files, the
// controls table, the state, the events (server-sent events) and the pictures, and takes
// controls; it reads and writes only the Exchange, never the printer.
#pragma once

#include <memory>

#include "web/endpoint.h"
#include "web/exchange.h"

namespace fpdrv::web {

class Server {
 public:
  static constexpr std::size_t kMaxBody = 16 * 1024;
  static constexpr int kMaxEventStreams = 8;  // pages open at once
  static constexpr std::chrono::seconds kControlTimeout{5};

  // Listens at once; throws std::runtime_error naming the endpoint when it cannot.
  Server(Exchange& exchange, const Endpoint& endpoint);
  ~Server();  // closes the exchange's readers, stops and joins the thread
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The endpoint listened on, with the port actually bound.
  const Endpoint& bound() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fpdrv::web
