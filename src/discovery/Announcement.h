// The announcement a LAN host broadcasts for each of its open rooms, and its checked reading.
//
// Layout (network byte order), at most kMaxSize bytes, nothing after the name:
//   4  magic "SKLN"
//   1  version (kVersion)
//   2  router port (1..65535); the router is ws://<sender's address>:<port>/ws
//   1  players in the room, 1  seats of the room (1..kMaxSeats, players <= seats)
//   1  room code length (1..kMaxCodeLength), then the code: 'A'..'Z', '0'..'9'
//   1  name length (0..kMaxNameLength), then the host's name: printable ASCII
// The address is never carried: a listener takes the datagram's sender, so an announcement
// cannot send players to a third machine. Nothing in it is a secret (no token, no account).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace discovery {

struct Announcement {
  static constexpr std::array<std::uint8_t, 4> kMagic{'S', 'K', 'L', 'N'};
  static constexpr std::uint8_t kVersion = 1;
  static constexpr std::size_t kMaxCodeLength = 16;
  static constexpr std::size_t kMaxNameLength = 24;
  static constexpr int kMaxSeats = 16;
  static constexpr std::size_t kHeaderSize = 4 + 1 + 2 + 1 + 1;
  static constexpr std::size_t kMinSize = kHeaderSize + 1 + 1 + 1;
  static constexpr std::size_t kMaxSize = kHeaderSize + 1 + kMaxCodeLength + 1 + kMaxNameLength;
  using Bytes = std::array<std::uint8_t, kMaxSize>;

  std::uint16_t routerPort = 0;
  int players = 0;
  int seats = 0;
  std::string roomCode;
  std::string name;

  // The encoded size in `out`, or 0 when a field is out of range (such an announcement is
  // never sent).
  std::size_t Write(Bytes& out) const;
  // The announcement in `bytes`, or nothing with the reason (a string literal) in `reason`.
  static std::optional<Announcement> Read(std::span<const std::uint8_t> bytes, const char** reason);

  static bool ValidCode(std::string_view code);
  static bool ValidName(std::string_view name);

  bool operator==(const Announcement&) const = default;
};

}  // namespace discovery
