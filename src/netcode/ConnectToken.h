// The connect token a router hands to a client (2048 bytes): the public fields the client uses to
// reach a server, and the encrypted private part it forwards in its connection request.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "netcode/Address.h"
#include "netcode/Constants.h"

namespace netcode {

using ConnectTokenBytes = std::array<std::uint8_t, kConnectTokenBytes>;

// What the router decides for one client. Timestamps are unix seconds.
struct ConnectTokenParams {
  std::uint64_t protocolId = 0;
  std::uint64_t createTimestamp = 0;
  std::uint64_t expireTimestamp = 0;
  std::int32_t timeoutSeconds = 5;           // negative: never time out
  std::span<const Address> serverAddresses;  // 1..kMaxServersPerConnect
  std::uint64_t clientId = 0;
  UserData userData{};
  Key privateKey{};
  // Session keys; fresh random keys when empty.
  std::optional<Key> clientToServerKey;
  std::optional<Key> serverToClientKey;
  // Nonce of the private part; it must never repeat under one private key, so leave it empty
  // (random) unless the caller keeps a persistent counter.
  std::optional<std::uint64_t> sequence;
};

struct ConnectToken {
  std::uint64_t protocolId = 0;
  std::uint64_t createTimestamp = 0;
  std::uint64_t expireTimestamp = 0;
  std::uint64_t sequence = 0;
  std::array<std::uint8_t, kPrivateConnectTokenBytes> privateData{};
  std::int32_t timeoutSeconds = 0;
  int numServerAddresses = 0;
  std::array<Address, kMaxServersPerConnect> serverAddresses{};
  Key clientToServerKey{};
  Key serverToClientKey{};

  void Write(std::span<std::uint8_t, kConnectTokenBytes> out) const;
  // Parses and validates a token as a client must: exactly 2048 bytes, our version, 1..32
  // addresses of known types, create <= expire. Nothing here is checked cryptographically.
  static std::optional<ConnectToken> Read(std::span<const std::uint8_t> bytes);
};

// Builds and encrypts a token; nullopt when the parameters cannot form a valid token (address
// count outside 1..32, an invalid address, create after expire).
std::optional<ConnectTokenBytes> GenerateConnectToken(const ConnectTokenParams& params);

}  // namespace netcode
