// Where the page is served, and which requests may reach it. The server binds the
// loopback address unless a host is given. A request must name the server in its Host
// header (localhost, an IP address, or the host it was bound to), so a web page whose
// name was rebound to this computer's address (DNS rebinding) is refused; a request that
// changes something must also come from the page's own origin, if it names one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fpdrv::web {

struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
};

// "[HOST:]PORT": HOST a name, an IPv4 address or an IPv6 address in brackets; PORT 0 to
// 65535. nullopt, with error set, for anything else.
std::optional<Endpoint> parse_endpoint(std::string_view text, std::string& error);

// "http://127.0.0.1:8080/" for a bound endpoint (its port the actual one).
std::string page_url(const Endpoint& bound);

// Whether a Host header ("127.0.0.1:8080", "localhost:8080", "[::1]:8080") names the
// server bound at `bound`: its host is localhost, an IP address or the bound host, and
// its port the bound port.
bool host_allowed(std::string_view host_header, const Endpoint& bound);

// Whether a request that changes something may come from `origin` (its Origin header,
// empty when it sent none): none, or "http://" + the Host header it came with.
bool origin_allowed(std::string_view origin, std::string_view host_header);

}  // namespace fpdrv::web
