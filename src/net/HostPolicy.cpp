/*
 * Decides whether a router address may be used without encryption. CheckCleartextPolicy asks
 * IsLocalHost, which tries the host as a name, then as strict IPv4, then as IPv6, and never
 * resolves anything. Text that fits none of these counts as remote.
 */
#include "net/HostPolicy.h"

#include <arpa/inet.h>

#include <cstring>

#include "net/WebSocketUrl.h"

namespace net {

namespace {

// Folds only `a` to lower case, so `b` must already be lower case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The mask keeps the upper four bits: 172.16 to 172.31 match, 172.32 does not.
bool IsLocalIpv4(const std::array<std::uint8_t, 4>& a) {
  return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168);
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> ParseIpv4Literal(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  std::size_t part = 0;
  std::size_t i = 0;
  while (part < 4) {
    std::size_t start = i;
    unsigned value = 0;
    // At most three digits are read, so the value cannot overflow. In "1234.0.0.1" the 4 then
    // stands where a dot is required, and the text is refused.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    out[part++] = static_cast<std::uint8_t>(value);
    if (part < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return out;
}

std::optional<std::array<std::uint8_t, 16>> ParseIpv6Literal(std::string_view text) {
  // inet_pton needs a terminated string; the longest IPv6 text is 45 characters.
  char buffer[64];
  // The size limit leaves one byte for the terminator.
  if (text.empty() || text.size() >= sizeof buffer || text.find(':') == std::string_view::npos) {
    return std::nullopt;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  std::array<std::uint8_t, 16> out{};
  if (inet_pton(AF_INET6, buffer, out.data()) != 1) return std::nullopt;
  return out;
}

bool IsLocalHost(std::string_view host) {
  // IPv6 hosts in a URL are bracketed, which the parsers do not accept.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (EqualsIgnoreCase(host, "localhost")) return true;
  if (auto v4 = ParseIpv4Literal(host)) return IsLocalIpv4(*v4);
  auto v6 = ParseIpv6Literal(host);
  if (!v6) return false;
  const auto& a = *v6;
  static constexpr std::array<std::uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 1};
  if (a == kLoopback) return true;
  if ((a[0] & 0xFE) == 0xFC) return true;                  // fc00::/7
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;  // fe80::/10
  bool mapped = a[10] == 0xFF && a[11] == 0xFF;
  for (int i = 0; i < 10 && mapped; ++i) mapped = a[i] == 0;
  if (mapped) return IsLocalIpv4({a[12], a[13], a[14], a[15]});
  return false;
}

std::optional<std::string> CheckCleartextPolicy(const WebSocketUrl& url, bool allowInsecureRemote) {
  // An encrypted address passes whatever its host.
  if (url.secure || allowInsecureRemote || IsLocalHost(url.host)) return std::nullopt;
  return "refusing the unencrypted address ws://" + url.HostHeader() +
         ": the router sends game keys, so a host outside this machine and the local network "
         "needs wss://; use wss:// or pass the explicit insecure-remote opt-in";
}

}  // namespace net
