#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A WebSocket address split into the parts a connection needs. Produced only by
// ParseWebSocketUrl, so every field is already checked.
struct WebSocketUrl {
  bool secure = false;     // wss:// (TLS) or ws://
  std::string host;        // lower-case name or IP literal, IPv6 without brackets
  std::uint16_t port = 0;  // 1..65535; 80 or 443 when the address names none
  std::string target;      // path plus optional "?query"; at least "/"

  bool HostIsIpLiteral() const;
  // Value of the HTTP Host header: host (bracketed for IPv6) and ":port".
  std::string HostHeader() const;
};

// Parses "ws://host[:port][/path][?query]" or the same with "wss://". Refuses, with a reason in
// `error`: another scheme, user information ("user@"), a fragment, an empty or malformed host,
// a port outside 1..65535, control characters, spaces or bytes above 0x7E anywhere, and
// addresses longer than 2048 characters. The scheme and host are case-insensitive.
std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view text, std::string& error);

}  // namespace net
