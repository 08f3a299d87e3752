/*
 * Turns packets into datagrams and back. ReadPacket settles size, kind, sequence and replay from
 * the clear leading bytes before it spends a decryption, then hands out spans into the same
 * buffer. A connection request takes its own branch, because it carries no packet sequence and is
 * sealed with the private key instead of a session key. WritePacket mirrors the read path, so
 * sequence length, associated data and nonce must stay identical in both.
 */
#include "netcode/Packet.h"

#include <cassert>
#include <cstring>

#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"
#include "netcode/ConnectToken.h"
#include "netcode/Crypto.h"
#include "netcode/PrivateConnectToken.h"
#include "netcode/ReplayProtection.h"

namespace netcode {

namespace {

// A prefix, one sequence byte and the tag around an empty body, as a disconnect with sequence
// 0..255 has.
constexpr std::size_t kMinEncryptedBytes = 1 + 1 + kMacBytes;  // 18
constexpr std::size_t kAssociatedBytes = kVersionInfoBytes + 8 + 1;
// Prefix, version info, protocol id, expiry and token sequence come first: 1062 - 1024 leaves 38
// bytes for them.
constexpr std::size_t kRequestPrivateOffset = 1 + kVersionInfoBytes + 8 + 8 + 8;

// Binds a sealed packet to this protocol and to its prefix, so a changed kind or sequence length
// fails the tag although the prefix travels in the clear.
std::array<std::uint8_t, kAssociatedBytes> AssociatedData(std::uint64_t protocolId,
                                                          std::uint8_t prefix) {
  std::array<std::uint8_t, kAssociatedBytes> ad{};
  ByteWriter w(ad);
  w.Bytes(kVersionInfo);
  w.U64(protocolId);
  w.U8(prefix);
  return ad;
}

// Zero still takes one byte; 255 takes one, 256 two. The limit of 8 ends the loop before a shift
// by 64 bits, which would be undefined.
int SequenceBytes(std::uint64_t sequence) {
  int bytes = 1;
  while (bytes < 8 && (sequence >> (8 * bytes)) != 0) ++bytes;
  return bytes;
}

// Readers slice bodies at fixed offsets, so these sizes are what keeps their reads in bounds.
bool BodySizeFits(PacketType type, std::size_t size) {
  switch (type) {
    case PacketType::ConnectionDenied:
    case PacketType::Disconnect:
      return size == 0;
    case PacketType::ConnectionChallenge:
    case PacketType::ConnectionResponse:
      return size == kChallengeBodyBytes;
    case PacketType::KeepAlive:
      return size == kKeepAliveBodyBytes;
    case PacketType::Payload:
      return size >= 1 && size <= kMaxPayloadBytes;
    case PacketType::ConnectionRequest:
      break;
  }
  return false;
}

// Denied, challenge and response packets bypass the window; the server numbers the first two from
// its global counter, not from a slot's sequence.
bool IsReplayProtected(PacketType type) {
  return type == PacketType::KeepAlive || type == PacketType::Payload ||
         type == PacketType::Disconnect;
}

bool ReadConnectionRequest(std::span<std::uint8_t> datagram, const ReadContext& context,
                           Packet& out, DropReason& reason) {
  reason = DropReason::BadRequest;
  // The low four bits already said request, but the whole byte must be 0: a prefix of 0x10 is
  // refused here.
  if (datagram.size() != kConnectionRequestBytes || datagram[0] != 0) return false;
  if (context.privateKey == nullptr) return false;
  ByteReader r(datagram.subspan(1));
  std::array<std::uint8_t, kVersionInfoBytes> version{};
  r.Bytes(version);
  if (version != kVersionInfo) return false;
  if (r.U64() != context.protocolId) return false;
  out.expireTimestamp = r.U64();
  if (out.expireTimestamp <= context.currentUnixTime) return false;
  out.tokenSequence = r.U64();
  auto secret = datagram.subspan<kRequestPrivateOffset, kPrivateConnectTokenBytes>();
  // Expiry and token sequence came in the clear, but they feed the associated data and the nonce,
  // so altering either makes this fail.
  if (!PrivateConnectToken::Decrypt(secret, context.protocolId, out.expireTimestamp,
                                    out.tokenSequence, *context.privateKey)) {
    reason = DropReason::BadTag;
    return false;
  }
  out.type = PacketType::ConnectionRequest;
  out.sequence = 0;
  out.body = secret.first(kPrivateConnectTokenBytes - kMacBytes);
  out.tokenMac = secret.last(kMacBytes);
  return true;
}

}  // namespace

bool ReadPacket(std::span<std::uint8_t> datagram, const ReadContext& context, Packet& out,
                DropReason& reason) {
  if (datagram.size() < kMinEncryptedBytes) {
    reason = DropReason::TooSmall;
    return false;
  }
  const std::uint8_t prefix = datagram[0];
  const unsigned typeNumber = prefix & 0x0fu;
  if (typeNumber >= kPacketTypeCount) {
    reason = DropReason::UnknownType;
    return false;
  }
  const auto type = static_cast<PacketType>(typeNumber);
  if ((context.allowedTypes & TypeBit(type)) == 0) {
    reason = DropReason::TypeNotAllowed;
    return false;
  }
  if (type == PacketType::ConnectionRequest) {
    return ReadConnectionRequest(datagram, context, out, reason);
  }

  const std::size_t sequenceBytes = prefix >> 4;
  // The first size check covered one sequence byte; a count of 8 needs 1 + 8 + 16 = 25 bytes.
  if (sequenceBytes < 1 || sequenceBytes > 8 || datagram.size() < 1 + sequenceBytes + kMacBytes) {
    reason = DropReason::BadSequenceBytes;
    return false;
  }
  std::uint64_t sequence = 0;
  // Low byte first: 0x2c 0x01 gives 300.
  for (std::size_t i = 0; i < sequenceBytes; ++i) {
    sequence |= std::uint64_t{datagram[1 + i]} << (8 * i);
  }

  ReplayProtection* replay = IsReplayProtected(type) ? context.replay : nullptr;
  if (replay != nullptr && replay->AlreadyReceived(sequence)) {
    reason = DropReason::Replayed;
    return false;
  }
  if (context.key == nullptr) {
    reason = DropReason::UnknownSender;
    return false;
  }
  auto cipher = datagram.subspan(1 + sequenceBytes);
  const auto ad = AssociatedData(context.protocolId, prefix);
  if (!crypto::Decrypt(cipher, cipher, ad, sequence, *context.key)) {
    reason = DropReason::BadTag;
    return false;
  }
  const auto body = cipher.first(cipher.size() - kMacBytes);
  if (!BodySizeFits(type, body.size())) {
    reason = DropReason::BadBodySize;
    return false;
  }
  if (replay != nullptr) replay->Advance(sequence);
  out.type = type;
  out.sequence = sequence;
  out.body = body;
  return true;
}

std::size_t WriteConnectionRequest(const ConnectToken& token,
                                   std::span<std::uint8_t, kConnectionRequestBytes> out) {
  ByteWriter w(out);
  w.U8(static_cast<std::uint8_t>(PacketType::ConnectionRequest));
  w.Bytes(kVersionInfo);
  w.U64(token.protocolId);
  w.U64(token.expireTimestamp);
  w.U64(token.sequence);
  w.Bytes(token.privateData);
  return w.Position();
}

// A 10-byte payload (type 5) with sequence 300 needs two sequence bytes, so the prefix is 0x25 and
// the size 1 + 2 + 10 + 16 = 29. The sequence is also the nonce, so a caller must not repeat one
// under the same key.
std::size_t WritePacket(PacketType type, std::uint64_t sequence, std::span<const std::uint8_t> body,
                        std::uint64_t protocolId, const Key& key, std::span<std::uint8_t> out) {
  assert(type != PacketType::ConnectionRequest);
  const int sequenceBytes = SequenceBytes(sequence);
  const std::size_t size = 1 + static_cast<std::size_t>(sequenceBytes) + body.size() + kMacBytes;
  assert(out.size() >= size);
  const auto prefix =
      static_cast<std::uint8_t>(static_cast<unsigned>(type) | (unsigned(sequenceBytes) << 4));
  out[0] = prefix;
  for (int i = 0; i < sequenceBytes; ++i) {
    out[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sequence >> (8 * i));
  }
  const auto ad = AssociatedData(protocolId, prefix);
  crypto::Encrypt(out.subspan(1 + static_cast<std::size_t>(sequenceBytes)), body, ad, sequence,
                  key);
  return size;
}

}  // namespace netcode
