// The part of a connect token only the server can read: who the client is, where it may connect,
// the session keys and the user data the router vouches for. Encrypted with the private key
// shared by router and game server.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "netcode/Address.h"
#include "netcode/Constants.h"

namespace netcode {

struct PrivateConnectToken {
  std::uint64_t clientId = 0;
  std::int32_t timeoutSeconds = 0;  // negative: the connection never times out
  int numServerAddresses = 0;       // 1..kMaxServersPerConnect
  std::array<Address, kMaxServersPerConnect> serverAddresses{};
  Key clientToServerKey{};
  Key serverToClientKey{};
  UserData userData{};

  // Plaintext form: fields, zero padding, the last kMacBytes left zero for the tag.
  void Write(std::span<std::uint8_t, kPrivateConnectTokenBytes> out) const;
  // Parses a plaintext of at least kPrivateConnectTokenBytes - kMacBytes; false when the address
  // count or an address type is out of range.
  static bool Read(std::span<const std::uint8_t> plain, PrivateConnectToken& out);

  // Encrypts the first 1008 bytes in place and writes the tag into the last 16.
  // Associated data: version info, protocol id, expire timestamp; nonce: the token sequence.
  static void Encrypt(std::span<std::uint8_t, kPrivateConnectTokenBytes> buffer,
                      std::uint64_t protocolId, std::uint64_t expireTimestamp,
                      std::uint64_t sequence, const Key& privateKey);
  // Verifies and decrypts in place; false (buffer unspecified) when the tag does not verify.
  static bool Decrypt(std::span<std::uint8_t, kPrivateConnectTokenBytes> buffer,
                      std::uint64_t protocolId, std::uint64_t expireTimestamp,
                      std::uint64_t sequence, const Key& privateKey);

  bool HasServerAddress(const Address& address) const;
};

}  // namespace netcode
