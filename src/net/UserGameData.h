#pragma once

#include <cstdint>
#include <string>

namespace net {

// What the game server assigned to this client in the current or last match.
struct UserGameData {
  std::uint8_t PlayerNumber = 0;  // 1..MaxPlayers; 0 before the first join
  std::string RoomID;
};

}  // namespace net
