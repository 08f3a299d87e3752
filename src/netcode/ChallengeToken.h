// What a server hands a client between request and response, sealed with the server's own random
// key so only it can open it: the client id and user data of the token that asked to connect.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "netcode/Constants.h"

namespace netcode {

struct ChallengeToken {
  std::uint64_t clientId = 0;
  UserData userData{};

  // Writes the plaintext and encrypts it in place over its first 284 bytes (no associated data,
  // nonce = the server's challenge sequence).
  void WriteEncrypted(std::span<std::uint8_t, kChallengeTokenBytes> out, std::uint64_t sequence,
                      const Key& challengeKey) const;
  // Decrypts a copy of `sealed`; false when the tag does not verify.
  static bool ReadEncrypted(std::span<const std::uint8_t, kChallengeTokenBytes> sealed,
                            std::uint64_t sequence, const Key& challengeKey, ChallengeToken& out);
};

}  // namespace netcode
