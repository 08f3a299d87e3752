// Writing and reading the seven packet kinds. Reading checks every field of an untrusted datagram
// in a fixed order and decrypts in place, so a payload read costs one AEAD pass and no copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "netcode/Constants.h"
#include "netcode/DropLog.h"
#include "netcode/PacketType.h"

namespace netcode {

class ReplayProtection;
struct ConnectToken;

constexpr std::uint32_t TypeBit(PacketType type) { return 1u << static_cast<unsigned>(type); }
inline constexpr std::uint32_t kClientAcceptedTypes =
    TypeBit(PacketType::ConnectionDenied) | TypeBit(PacketType::ConnectionChallenge) |
    TypeBit(PacketType::KeepAlive) | TypeBit(PacketType::Payload) | TypeBit(PacketType::Disconnect);
inline constexpr std::uint32_t kServerAcceptedTypes =
    TypeBit(PacketType::ConnectionRequest) | TypeBit(PacketType::ConnectionResponse) |
    TypeBit(PacketType::KeepAlive) | TypeBit(PacketType::Payload) | TypeBit(PacketType::Disconnect);

// Body sizes: challenge and response carry the challenge sequence and the sealed challenge token.
inline constexpr std::size_t kChallengeBodyBytes = 8 + kChallengeTokenBytes;
inline constexpr std::size_t kKeepAliveBodyBytes = 8;

// A packet read from a datagram. Spans point into the caller's datagram buffer.
struct Packet {
  PacketType type = PacketType::ConnectionRequest;
  std::uint64_t sequence = 0;          // encrypted kinds
  std::span<const std::uint8_t> body;  // decrypted body; for a request, the private token plaintext
  // Connection request only.
  std::uint64_t expireTimestamp = 0;
  std::uint64_t tokenSequence = 0;
  std::span<const std::uint8_t> tokenMac;  // the private part's tag: identifies the token
};

struct ReadContext {
  std::uint64_t protocolId = 0;
  std::uint32_t allowedTypes = 0;      // TypeBit mask of this side
  const Key* key = nullptr;            // receive key; null: the sender has none yet
  ReplayProtection* replay = nullptr;  // the sender's window for keep-alive/payload/disconnect
  const Key* privateKey = nullptr;     // servers: opens connection requests
  std::uint64_t currentUnixTime = 0;   // servers: requests must not have expired
};

// Reads `datagram`, decrypting in place. True with `out` filled, or false with the reason.
// The replay window is tested before decryption and advanced only for an accepted packet.
bool ReadPacket(std::span<std::uint8_t> datagram, const ReadContext& context, Packet& out,
                DropReason& reason);

// Writes the unencrypted 1062-byte connection request for `token`; returns its size.
std::size_t WriteConnectionRequest(const ConnectToken& token,
                                   std::span<std::uint8_t, kConnectionRequestBytes> out);

// Writes an encrypted packet of any other kind: prefix, sequence (shortest form), body, tag.
// `out` must hold 1 + 8 + body.size() + kMacBytes; returns the packet size.
std::size_t WritePacket(PacketType type, std::uint64_t sequence, std::span<const std::uint8_t> body,
                        std::uint64_t protocolId, const Key& key, std::span<std::uint8_t> out);

}  // namespace netcode
