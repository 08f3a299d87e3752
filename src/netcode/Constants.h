// Sizes and limits of the netcode.io 1.01 wire format, shared by client, server and tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace netcode {

inline constexpr std::size_t kVersionInfoBytes = 13;
inline constexpr std::array<std::uint8_t, kVersionInfoBytes> kVersionInfo = {
    'N', 'E', 'T', 'C', 'O', 'D', 'E', ' ', '1', '.', '0', '1', '\0'};

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kMacBytes = 16;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kUserDataBytes = 256;

inline constexpr std::size_t kConnectTokenBytes = 2048;
inline constexpr std::size_t kPrivateConnectTokenBytes = 1024;
inline constexpr std::size_t kChallengeTokenBytes = 300;
inline constexpr int kMaxServersPerConnect = 32;

inline constexpr std::size_t kConnectionRequestBytes =
    1 + kVersionInfoBytes + 8 + 8 + 8 + kPrivateConnectTokenBytes;  // 1062
inline constexpr std::size_t kMaxPayloadBytes = 1100;
// Largest datagram either side ever sends: a full payload packet with an 8-byte sequence.
inline constexpr std::size_t kMaxPacketBytes = 1 + 8 + kMaxPayloadBytes + kMacBytes;
// Receive buffers are larger than any valid packet so an oversized datagram is seen as such.
inline constexpr std::size_t kReceiveBufferBytes = 1500;

// Sending cadence of requests, responses and keep-alives, in seconds.
inline constexpr double kPacketSendInterval = 0.1;
inline constexpr int kDisconnectPacketCount = 10;
inline constexpr std::uint64_t kReplayWindow = 256;

// Upper bound of slots a server accepts in Start.
inline constexpr int kMaxClients = 256;

using Key = std::array<std::uint8_t, kKeyBytes>;
using UserData = std::array<std::uint8_t, kUserDataBytes>;

}  // namespace netcode
