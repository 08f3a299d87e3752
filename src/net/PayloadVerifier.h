#pragma once

#include <cstdint>
#include <span>

#include "schema/UDPPackets_generated.h"

namespace net {

// Checks a received message body against the table the client expects from the server on its
// endpoint, before anything reads it: the channel's side of the endpoint table
// (match/ServerMessages.h), whose rule it applies.
class PayloadVerifier {
 public:
  // True when the client consumes `endpoint` and `payload` is empty (every field at its default)
  // or a well-formed buffer rooted at the endpoint's table. False for a malformed body and for
  // endpoints the client never handles (they are dropped). `payload` must start on a 4-byte
  // boundary (any std::vector's storage does). Cost: one verifier pass, no allocation.
  static bool Verify(UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload);
};

}  // namespace net
