/*
 * Reads and writes the address the page is served at, and decides from a request's Host and Origin
 * headers whether it may proceed. Command-line style endpoints and Host headers go through the
 * same splitter, which separates host from port and takes off IPv6 brackets. The callers then
 * apply their own rules to the two parts. The functions keep no state, so they can be called from
 * any thread.
 */
#include "web/endpoint.h"

#include <arpa/inet.h>

#include <charconv>

namespace fpdrv::web {

namespace {

bool is_ipv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool is_ipv6(const std::string& text) {
  in6_addr address{};
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Checks the characters and the length, not whether the name resolves. An empty name fails, so
// ":8080" is not accepted as an endpoint.
bool is_host_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return name.front() != '-' && name.front() != '.';
}

// Five characters at most keep the value to 99999, which an unsigned holds, before the limit of
// 65535 is applied. The end check refuses "80x", and from_chars takes no leading space or sign.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  if (text.empty() || text.size() > 5) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// A host and port as a Host header or an endpoint writes them; the host without its
// brackets. nullopt when malformed.
struct HostPort {
  std::string host;
  std::optional<std::string_view> port;  // none when not written
};

// "[::1]:8080" gives ::1 and 8080, and "[::1]" gives ::1 with no port. "localhost:" gives an empty
// port, which is not the same as none and fails later in parse_port. The port is a view into the
// caller's text and must not outlive it.
std::optional<HostPort> split_host_port(std::string_view text) {
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    HostPort split{std::string(text.substr(1, close - 1)), std::nullopt};
    if (!is_ipv6(split.host)) return std::nullopt;
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return split;
    if (rest.front() != ':') return std::nullopt;
    split.port = rest.substr(1);
    return split;
  }
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return HostPort{std::string(text), std::nullopt};
  if (text.find(':') != colon) return std::nullopt;  // an IPv6 address needs its brackets
  return HostPort{std::string(text.substr(0, colon)), text.substr(colon + 1)};
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::optional<Endpoint> parse_endpoint(std::string_view text, std::string& error) {
  // The message is set before any check, so every early return already carries it; success clears
  // it at the end.
  error = "'" + std::string(text) + "' is not [HOST:]PORT (a port 0 to 65535, e.g. 8080 or " +
          "127.0.0.1:8080)";
  const auto split = split_host_port(text);
  if (!split) return std::nullopt;
  Endpoint endpoint;
  // A bare "8080" has no colon, so the splitter reports it as a host without a port. The whole
  // text is then read as the port, and the host keeps its loopback default.
  std::string_view port_text = text;
  if (split->port) {
    if (!is_ipv4(split->host) && !is_ipv6(split->host) && !is_host_name(split->host)) {
      return std::nullopt;
    }
    endpoint.host = split->host;
    port_text = *split->port;
  } else if (text.starts_with('[')) {
    return std::nullopt;  // a host without a port
  }
  const auto port = parse_port(port_text);
  if (!port) return std::nullopt;
  endpoint.port = *port;
  error.clear();
  return endpoint;
}

std::string page_url(const Endpoint& bound) {
  // The endpoint holds an IPv6 host without brackets, and a URL needs them to tell the address's
  // colons from the port's.
  const bool v6 = is_ipv6(bound.host);
  return "http://" + (v6 ? "[" + bound.host + "]" : bound.host) + ":" + std::to_string(bound.port) +
         "/";
}

bool host_allowed(std::string_view host_header, const Endpoint& bound) {
  const auto split = split_host_port(host_header);
  if (!split || !split->port) return false;
  const auto port = parse_port(*split->port);
  if (!port || *port != bound.port) return false;
  const std::string host = lower(split->host);
  // An address written as digits involves no name lookup, so it cannot be a rebound name. Other
  // names must equal the bound host, and both sides are in lower case because host names ignore
  // case.
  return host == "localhost" || is_ipv4(host) || is_ipv6(host) || host == lower(bound.host);
}

// This only shows that the origin and the Host header agree, so it relies on host_allowed having
// accepted that header. An origin of "null" or one with https does not match.
bool origin_allowed(std::string_view origin, std::string_view host_header) {
  return origin.empty() ||
         lower(std::string(origin)) == "http://" + lower(std::string(host_header));
}

}  // namespace fpdrv::web
