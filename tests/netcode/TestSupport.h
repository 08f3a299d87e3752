// Shared fixtures of the netcode tests: hex helpers, the inputs of the golden vectors, and a
// client/server pair on a simulated network with a manual clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "netcode/Netcode.h"

namespace netcode::test {

// Supplies the fixed inputs the netcode tests share: a hex decoder, keys of counting bytes, and
// token parameters filled from constants. Because keys, times and sequence are all pinned, results
// can be compared with stored vectors; tests with their own clock start from VectorTokenParams and
// replace the timestamps.
inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
  // Expects lower-case digits and does not check them: 'c' gives 12, but 'C' would give a wrong
  // value.
  auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  // An odd last digit is ignored: five characters give two bytes.
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return out;
}

// CountingKey(0x20) is 0x20, 0x21, 0x22 and so on, wrapping past 0xff. Different first bytes give
// different keys.
inline Key CountingKey(std::uint8_t first) {
  Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(first + i);
  return key;
}

// The inputs every golden vector was made from.
inline constexpr std::uint64_t kProtocolId = 0x1122334455667788ull;
inline constexpr std::uint64_t kClientId = 0x0102030405060708ull;
inline constexpr std::int32_t kTimeoutSeconds = 5;
inline constexpr std::uint64_t kCreateTimestamp = 1700000000;
// 30 seconds after creation; a request is already refused at this second.
inline constexpr std::uint64_t kExpireTimestamp = 1700000030;
inline constexpr std::uint64_t kTokenSequence = 7;
inline const Key kPrivateKey = CountingKey(0x00);
inline const Key kClientToServerKey = CountingKey(0x20);
inline const Key kServerToClientKey = CountingKey(0x40);
inline const Key kChallengeKey = CountingKey(0x60);
inline const Address kServerAddress = Address::IPv4(127, 0, 0, 1, 40000);

// Counts down from 0xff, so a shifted or reversed copy would differ from the original.
inline UserData VectorUserData() {
  UserData data{};
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xff - i);
  return data;
}

// The span refers to the caller's addresses, so keep them alive until the token has been
// generated.
inline ConnectTokenParams VectorTokenParams(std::span<const Address> servers) {
  ConnectTokenParams p;
  p.protocolId = kProtocolId;
  p.createTimestamp = kCreateTimestamp;
  p.expireTimestamp = kExpireTimestamp;
  p.timeoutSeconds = kTimeoutSeconds;
  p.serverAddresses = servers;
  p.clientId = kClientId;
  p.userData = VectorUserData();
  p.privateKey = kPrivateKey;
  p.clientToServerKey = kClientToServerKey;
  p.serverToClientKey = kServerToClientKey;
  // Optional: a test that does not want the pinned sequence resets it.
  p.sequence = kTokenSequence;
  return p;
}

}  // namespace netcode::test
