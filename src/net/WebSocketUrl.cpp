/*
 * Splits a WebSocket address into scheme, host, port and target, and refuses it with a reason at
 * the first rule it breaks. ParseWebSocketUrl checks the whole text for length and plain ASCII,
 * cuts it at the first "/" or "?", then separates host from port. The small helpers work on ASCII
 * only, and some expect lower-case input. The finished struct can rebuild its Host header and tell
 * a literal address from a name.
 */
#include "net/WebSocketUrl.h"

#include "net/HostPolicy.h"

namespace net {

namespace {

constexpr std::size_t kMaxUrlLength = 2048;
constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// Only `text` is lowered, so `prefix` must already be lower-case or its capitals never match.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A DNS name: dot-separated labels of letters, digits and inner hyphens. A name whose last label
// starts with a digit would be read as a number by some resolvers, so only a strict IPv4 literal
// may look like that.
bool IsValidHostName(std::string_view host) {
  // Expects a host that is already lower-case, because the letter test below accepts no capitals.
  if (host.empty() || host.size() > kMaxHostLength) return false;
  std::size_t start = 0;
  std::size_t lastLabel = 0;
  // The bound is <= so that a trailing dot leads to one more round with an empty label, which is
  // refused: for "a." the second round starts at 2, the size. For "a.b" the next start would be 4,
  // past the size of 3, and the loop ends.
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    std::string_view label = host.substr(start, end - start);
    if (label.empty() || label.size() > kMaxLabelLength) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || c == '-')) return false;
    }
    lastLabel = start;
    start = end + 1;
  }
  return !IsDigit(host[lastLabel]);
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  // Five digits at most keep the value within 99999, so the sum cannot overflow before the range
  // check. Empty text is refused, so "host:" is an error and does not fall back to the default
  // port.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

bool WebSocketUrl::HostIsIpLiteral() const {
  return ParseIpv4Literal(host).has_value() || ParseIpv6Literal(host).has_value();
}

std::string WebSocketUrl::HostHeader() const {
  // A colon can only come from an IPv6 literal, since names and IPv4 literals never contain one.
  bool ipv6 = host.find(':') != std::string::npos;
  std::string out;
  // Eight extra characters cover two brackets, the colon and a port of up to five digits.
  out.reserve(host.size() + 8);
  if (ipv6) out.push_back('[');
  out.append(host);
  if (ipv6) out.push_back(']');
  out.push_back(':');
  out.append(std::to_string(port));
  return out;
}

std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view text, std::string& error) {
  // Sets `error` and returns the empty result in one step; on success `error` is left untouched.
  auto fail = [&error](std::string reason) -> std::optional<WebSocketUrl> {
    error = "invalid WebSocket address: " + std::move(reason);
    return std::nullopt;
  };
  if (text.empty()) return fail("it is empty");
  if (text.size() > kMaxUrlLength) return fail("it is longer than 2048 characters");
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      return fail("it contains a space, a control character or a non-ASCII byte");
    }
  }

  WebSocketUrl url;
  std::string_view rest;
  if (StartsWithIgnoreCase(text, "ws://")) {
    rest = text.substr(5);
  } else if (StartsWithIgnoreCase(text, "wss://")) {
    url.secure = true;
    rest = text.substr(6);
  } else {
    return fail("the scheme must be ws:// or wss://");
  }
  if (rest.find('#') != std::string_view::npos) return fail("a fragment (#) is not allowed");

  // The authority ends at the first "/" or "?", so an "@" or ":" in the path or query is not taken
  // for user information or a port.
  std::size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view target =
      authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  // Checked before the colons, so "user:pw@host" is reported as user information and not as a bad
  // port.
  if (authority.find('@') != std::string_view::npos) {
    return fail("user names or passwords in the address are not allowed");
  }

  std::string_view host;
  std::string_view portText;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("an IPv6 host lacks its closing ]");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("unexpected text after the IPv6 host");
      hasPort = true;
      portText = after.substr(1);
    }
    if (!ParseIpv6Literal(host)) return fail("the IPv6 host is malformed");
  } else {
    std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      // A second colon means an unbracketed IPv6 address, where the last group could not be told
      // from a port.
      if (authority.find(':', colon + 1) != std::string_view::npos) {
        return fail("an IPv6 host must be written in brackets");
      }
      hasPort = true;
      portText = authority.substr(colon + 1);
    }
    // Without a colon the count is npos, which takes the whole authority.
    host = authority.substr(0, colon);
    if (host.empty()) return fail("the host is missing");
  }
  url.host = Lowered(host);
  // A host with a colon was already checked as IPv6 in the bracket branch. Others must be a strict
  // IPv4 literal or a valid name, so "1.2.3" fails both: it is no full literal and its last label
  // starts with a digit.
  if (url.host.find(':') == std::string::npos && !ParseIpv4Literal(url.host) &&
      !IsValidHostName(url.host)) {
    return fail("the host is not a valid name or IP address");
  }

  if (hasPort) {
    auto port = ParsePort(portText);
    if (!port) return fail("the port must be a number from 1 to 65535");
    url.port = *port;
  } else {
    url.port = url.secure ? 443 : 80;
  }

  if (target.empty() || target.front() == '?') url.target.push_back('/');
  url.target.append(target);
  return url;
}

}  // namespace net
