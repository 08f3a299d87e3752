#pragma once

#include <cstdint>

namespace UDPPackets {
struct WorldState;
}

namespace Game {

// Receiver of the accepted world states (the world controller of the match scene).
class WorldStateSink {
 public:
  virtual ~WorldStateSink() = default;
  // `state` has been verified; it lives only for the call.
  virtual void OnWorldState(std::uint16_t sequenceID, const UDPPackets::WorldState& state) = 0;
};

}  // namespace Game
