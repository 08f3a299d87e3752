/*
 * Seals a client id and user data into a fixed-size block and opens it again; both directions need
 * the same sequence and key.
 */
#include "netcode/ChallengeToken.h"

#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"
#include "netcode/Crypto.h"

namespace netcode {

void ChallengeToken::WriteEncrypted(std::span<std::uint8_t, kChallengeTokenBytes> out,
                                    std::uint64_t sequence, const Key& challengeKey) const {
  ByteWriter w(out);
  w.U64(clientId);
  w.Bytes(userData);
  // Only 8 + 256 = 264 bytes are written so far. Zeroing the rest keeps stale buffer contents out
  // of the sealed plaintext.
  w.PadTo(kChallengeTokenBytes);
  crypto::Encrypt(out, std::span(out.data(), kChallengeTokenBytes - kMacBytes), {}, sequence,
                  challengeKey);
}

bool ChallengeToken::ReadEncrypted(std::span<const std::uint8_t, kChallengeTokenBytes> sealed,
                                   std::uint64_t sequence, const Key& challengeKey,
                                   ChallengeToken& out) {
  std::array<std::uint8_t, kChallengeTokenBytes - kMacBytes> plain{};
  // Decrypting into a local array leaves `out` untouched when the tag fails.
  if (!crypto::Decrypt(plain, sealed, {}, sequence, challengeKey)) return false;
  ByteReader r(plain);
  out.clientId = r.U64();
  r.Bytes(out.userData);
  return !r.Failed();
}

}  // namespace netcode
