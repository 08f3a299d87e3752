/*
 * Passes the check straight on to the match code, so the rule is kept in one place.
 */
#include "net/PayloadVerifier.h"

#include "match/ServerMessages.h"

namespace net {

bool PayloadVerifier::Verify(UDPPackets::GameUDPEndpoints endpoint,
                             std::span<const std::uint8_t> payload) {
  return Game::VerifyServerMessage(endpoint, payload);
}

}  // namespace net
