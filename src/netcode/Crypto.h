// The AEAD every netcode.io packet and token uses: ChaCha20-Poly1305 (IETF, 12-byte nonce) with
// the 64-bit sequence as nonce (4 zero bytes, then the sequence little-endian) and the 16-byte
// tag appended. Thin wrappers over libsodium; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "netcode/Constants.h"

namespace netcode::crypto {

// Initialises libsodium once; safe to call from any thread, any number of times. False when the
// library cannot start (no entropy source), in which case nothing here may be used.
bool Initialize();

void RandomBytes(std::span<std::uint8_t> out);
Key RandomKey();

// Encrypts `plain` into `out` (which must hold plain.size() + kMacBytes; in place is allowed
// when out.data() == plain.data()).
void Encrypt(std::span<std::uint8_t> out, std::span<const std::uint8_t> plain,
             std::span<const std::uint8_t> associated, std::uint64_t sequence, const Key& key);

// Verifies and decrypts `cipher` (ciphertext + tag) into `out` (cipher.size() - kMacBytes bytes,
// in place allowed). False on a bad tag; `out` is then unspecified.
bool Decrypt(std::span<std::uint8_t> out, std::span<const std::uint8_t> cipher,
             std::span<const std::uint8_t> associated, std::uint64_t sequence, const Key& key);

}  // namespace netcode::crypto
