#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct WebSocketUrl;

// Strict dotted-quad IPv4: four decimal parts 0..255 without leading zeros ("1.2.3.4", not
// "01.2.3.4", "1.2.3" or "0x7f.0.0.1").
std::optional<std::array<std::uint8_t, 4>> ParseIpv4Literal(std::string_view text);
// IPv6 in any textual form inet_pton accepts, without brackets or zone.
std::optional<std::array<std::uint8_t, 16>> ParseIpv6Literal(std::string_view text);

// True for hosts whose traffic stays on this machine or the local network: "localhost", the
// loopback ranges 127.0.0.0/8 and ::1, the private IPv4 ranges 10/8, 172.16/12, 192.168/16, and
// the IPv6 unique-local fc00::/7 and link-local fe80::/10 ranges (IPv4-mapped IPv6 addresses
// follow their IPv4 rule). Only strict literals count: "010.0.0.1", "10.1" or any other host
// name is not local, because a resolver may read such text as a different address.
bool IsLocalHost(std::string_view host);

// The cleartext rule of the router socket: a ws:// address is allowed only to a local host
// (IsLocalHost) unless `allowInsecureRemote` is set. Returns the user-facing reason when the
// address is refused, nothing when it may be used.
std::optional<std::string> CheckCleartextPolicy(const WebSocketUrl& url, bool allowInsecureRemote);

}  // namespace net
