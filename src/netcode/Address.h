// An IPv4 or IPv6 endpoint as netcode.io carries it in tokens and as transports use it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace netcode {

class ByteReader;
class ByteWriter;

// Wire type byte of an address in tokens.
enum class AddressType : std::uint8_t { None = 0, IPv4 = 1, IPv6 = 2 };

struct Address {
  AddressType type = AddressType::None;
  // IPv4 uses bytes[0..3]; IPv6 uses all 16, both in network order (as written in text).
  std::array<std::uint8_t, 16> bytes{};
  std::uint16_t port = 0;

  static Address IPv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                      std::uint16_t port);
  // "1.2.3.4:5", "[::1]:5", or without port ("1.2.3.4", "::1") for port 0.
  static std::optional<Address> Parse(std::string_view text);
  std::string ToString() const;
  bool Valid() const { return type != AddressType::None; }

  // Token encoding: type byte, address (IPv6 as eight little-endian 16-bit groups), port.
  void Write(ByteWriter& out) const;
  // Reads one address; false on an unknown type byte or truncation.
  static bool Read(ByteReader& in, Address& out);

  // A token's server list: u32 count, then the addresses.
  static void WriteList(ByteWriter& out, std::span<const Address> addresses);
  // Reads a server list into `out`; false when the count is outside 1..out.size() or an address
  // is unreadable. `count` receives the number read.
  static bool ReadList(ByteReader& in, std::span<Address> out, int& count);

  friend bool operator==(const Address& a, const Address& b);
};

}  // namespace netcode
