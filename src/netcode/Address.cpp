/*
 * Converts IPv4 and IPv6 addresses with a port between text, a byte stream and the in-memory form.
 * The bytes are kept in network order, as inet_pton and inet_ntop use them; IPv4 fills only the
 * first four. Write and Read must agree on the order of type, address and port, and the list
 * functions put a count in front of the same encoding.
 */
#include "netcode/Address.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"

namespace netcode {

namespace {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  // Unlike a URL port, 0 is accepted here; five digits at most keep the sum far from overflow.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

}  // namespace

Address Address::IPv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                      std::uint16_t port) {
  Address out;
  out.type = AddressType::IPv4;
  out.bytes[0] = a;
  out.bytes[1] = b;
  out.bytes[2] = c;
  out.bytes[3] = d;
  out.port = port;
  return out;
}

// Accepts a bare address, "a.b.c.d:port" or "[v6]:port", and leaves the port 0 when none is given.
// Host names are not looked up, so they yield no result.
std::optional<Address> Address::Parse(std::string_view text) {
  std::string host;
  std::uint16_t port = 0;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = std::string(text.substr(1, close - 1));
    auto rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      auto p = ParsePort(rest.substr(1));
      if (!p) return std::nullopt;
      port = *p;
    }
  } else if (auto colon = text.rfind(':');
             colon != std::string_view::npos && text.find(':') == colon) {
    host = std::string(text.substr(0, colon));
    auto p = ParsePort(text.substr(colon + 1));
    if (!p) return std::nullopt;
    port = *p;
  } else {
    host = std::string(text);
  }
  if (host.size() > 64) return std::nullopt;
  Address out;
  out.port = port;
  // inet_pton needs a terminated string, which is why the host was copied out of the view.
  if (inet_pton(AF_INET, host.c_str(), out.bytes.data()) == 1) {
    out.type = AddressType::IPv4;
    return out;
  }
  if (inet_pton(AF_INET6, host.c_str(), out.bytes.data()) == 1) {
    out.type = AddressType::IPv6;
    return out;
  }
  return std::nullopt;
}

std::string Address::ToString() const {
  char host[INET6_ADDRSTRLEN] = {};
  // The brackets, colon and five port digits fit in the 16 extra characters.
  char text[INET6_ADDRSTRLEN + 16] = {};
  switch (type) {
    case AddressType::IPv4:
      inet_ntop(AF_INET, bytes.data(), host, sizeof host);
      std::snprintf(text, sizeof text, "%s:%u", host, unsigned{port});
      return text;
    case AddressType::IPv6:
      inet_ntop(AF_INET6, bytes.data(), host, sizeof host);
      std::snprintf(text, sizeof text, "[%s]:%u", host, unsigned{port});
      return text;
    case AddressType::None:
      break;
  }
  return "none";
}

void Address::Write(ByteWriter& out) const {
  out.U8(static_cast<std::uint8_t>(type));
  if (type == AddressType::IPv4) {
    out.Bytes(std::span(bytes.data(), 4));
  } else {
    for (int i = 0; i < 8; ++i) {
      // Joins two bytes into one group, high byte first: 0x20 and 0x01 become 0x2001. Read splits
      // them the same way.
      out.U16(static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]));
    }
  }
  out.U16(port);
}

bool Address::Read(ByteReader& in, Address& out) {
  // Clears leftovers from an earlier use, so the bytes an IPv4 address does not fill hold their
  // defaults.
  out = Address{};
  const std::uint8_t type = in.U8();
  if (type == static_cast<std::uint8_t>(AddressType::IPv4)) {
    out.type = AddressType::IPv4;
    in.Bytes(std::span(out.bytes.data(), 4));
  } else if (type == static_cast<std::uint8_t>(AddressType::IPv6)) {
    out.type = AddressType::IPv6;
    for (int i = 0; i < 8; ++i) {
      const std::uint16_t group = in.U16();
      out.bytes[2 * i] = static_cast<std::uint8_t>(group >> 8);
      out.bytes[2 * i + 1] = static_cast<std::uint8_t>(group);
    }
  } else {
    return false;
  }
  out.port = in.U16();
  // Short input is detected once, here, after all fields are read; on false `out` may be partly
  // filled and must not be used.
  return !in.Failed();
}

void Address::WriteList(ByteWriter& out, std::span<const Address> addresses) {
  out.U32(static_cast<std::uint32_t>(addresses.size()));
  for (const Address& address : addresses) address.Write(out);
}

bool Address::ReadList(ByteReader& in, std::span<Address> out, int& count) {
  const std::uint32_t n = in.U32();
  // The count comes from the input, so it is checked against the room in `out` before anything is
  // stored. An empty list is refused too, and `count` is set only on success.
  if (n < 1 || n > out.size()) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!Read(in, out[i])) return false;
  }
  count = static_cast<int>(n);
  return true;
}

bool operator==(const Address& a, const Address& b) {
  if (a.type != b.type || a.port != b.port) return false;
  // Only the bytes the type uses are compared; two addresses of type None are equal when their
  // ports match.
  const std::size_t n = a.type == AddressType::IPv4 ? 4 : a.type == AddressType::IPv6 ? 16 : 0;
  return std::memcmp(a.bytes.data(), b.bytes.data(), n) == 0;
}

}  // namespace netcode
