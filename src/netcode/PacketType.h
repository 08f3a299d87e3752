// Packet kind numbers as they appear in the low four bits of a packet's first byte.
#pragma once

#include <cstdint>

namespace netcode {

enum class PacketType : std::uint8_t {
  ConnectionRequest = 0,
  ConnectionDenied = 1,
  ConnectionChallenge = 2,
  ConnectionResponse = 3,
  KeepAlive = 4,
  Payload = 5,
  Disconnect = 6,
};
inline constexpr int kPacketTypeCount = 7;

}  // namespace netcode
