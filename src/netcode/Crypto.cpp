/*
 * Puts spans and a sequence number in front of libsodium's AEAD and random calls. Encrypt and
 * Decrypt derive the nonce through the same helper, so equal sequences give equal nonces. Neither
 * calls Initialize, while RandomBytes does.
 */
#include "netcode/Crypto.h"

#include <sodium.h>

#include <cassert>

namespace netcode::crypto {

namespace {

// Sequence 0x0102 puts 02 at index 4 and 01 at index 5. Shifting makes the result independent of
// the machine's byte order.
std::array<std::uint8_t, kNonceBytes> Nonce(std::uint64_t sequence) {
  std::array<std::uint8_t, kNonceBytes> nonce{};
  for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
  return nonce;
}

}  // namespace

bool Initialize() {
  // sodium_init is itself thread-safe and idempotent (returns 1 once initialised).
  static const bool ok = sodium_init() >= 0;
  // A failure is remembered too: later calls return false without trying again.
  return ok;
}

void RandomBytes(std::span<std::uint8_t> out) {
  Initialize();
  randombytes_buf(out.data(), out.size());
}

Key RandomKey() {
  Key key;
  RandomBytes(key);
  return key;
}

void Encrypt(std::span<std::uint8_t> out, std::span<const std::uint8_t> plain,
             std::span<const std::uint8_t> associated, std::uint64_t sequence, const Key& key) {
  assert(out.size() >= plain.size() + kMacBytes);
  const auto nonce = Nonce(sequence);
  unsigned long long written = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &written, plain.data(), plain.size(),
                                            associated.data(), associated.size(), nullptr,
                                            nonce.data(), key.data());
}

bool Decrypt(std::span<std::uint8_t> out, std::span<const std::uint8_t> cipher,
             std::span<const std::uint8_t> associated, std::uint64_t sequence, const Key& key) {
  // The tag-size test comes first because the subtraction after it would wrap for shorter input.
  if (cipher.size() < kMacBytes || out.size() < cipher.size() - kMacBytes) return false;
  const auto nonce = Nonce(sequence);
  unsigned long long written = 0;
  return crypto_aead_chacha20poly1305_ietf_decrypt(
             out.data(), &written, nullptr, cipher.data(), cipher.size(), associated.data(),
             associated.size(), nonce.data(), key.data()) == 0;
}

}  // namespace netcode::crypto
