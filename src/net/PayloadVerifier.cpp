#include "net/PayloadVerifier.h"

#include "match/ServerMessages.h"

namespace Game {

bool PayloadVerifier::Verify(UDPPackets::GameUDPEndpoints endpoint,
                             std::span<const std::uint8_t> payload) {
  return VerifyServerMessage(endpoint, payload);
}

}  // namespace Game
