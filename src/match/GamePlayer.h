#pragma once

#include <cstdint>
#include <string>

namespace Game {

// One roster entry of the match state. Numbers and colour indices are checked against their
// ranges before an entry is made, so readers may index with them.
struct GamePlayer {
  std::uint8_t Number = 0;      // 1..MaxPlayers; the avatar is the world's figure Number - 1
  std::uint8_t ColorIndex = 0;  // 0..11, into Constants::CharacterColors
  bool Imposter = false;        // as far as this client has been told; never cleared
  bool IsCurrent = false;       // the local player
  std::string Name;
  bool Left = false;  // disconnected after the match began
  bool Dead = false;  // killed
};

}  // namespace Game
