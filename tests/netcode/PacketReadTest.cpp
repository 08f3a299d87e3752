// Reading untrusted datagrams: every malformed, replayed or forged form is dropped for the right
// reason, and a forged packet never moves the replay window.
#include <gtest/gtest.h>

#include "GoldenVectors.h"
#include "TestSupport.h"
#include "netcode/Packet.h"
#include "netcode/ReplayProtection.h"

namespace netcode::test {
namespace {

// Exercises ReplayProtection and ReadPacket directly, without a network or a running clock.
// Packets are sealed by WritePacket with known keys or taken from the golden request, then spoiled
// in one respect so that the expected drop reason is unambiguous. The PacketRead fixture reads as
// a server does and keeps one replay window for all reads in a test, which is how the tests show
// that a dropped packet leaves the window alone and an accepted one uses up its sequence.
// Connection requests are read with the private key and a supplied time instead of a session key
// and window.
TEST(ReplayProtection, AcceptsEachSequenceOnceWithinTheWindow) {
  struct Step {
    std::uint64_t sequence;
    // The expected answer; false also means the sequence is recorded afterwards.
    bool alreadyReceived;
  };
  // Each step tests the sequence, then records it when it was new.
  const Step steps[] = {
      {0, false},  {0, true},
      {5, false},  {3, false},
      {5, true},   {300, false},
      {45, false},  // the oldest that does not share a slot with 300
      {44, true},   // 44 + 256 <= 300: too old
      {45, true},  {556, false},
      {300, true}, {301, false},
      {301, true}, {~std::uint64_t{0}, true},  // the empty-slot marker can never be accepted
  };
  // One window serves all steps, so their order matters. After 556 is recorded, 300 is too old
  // because 300 + 256 <= 556, while 301 is still inside and new because 301 + 256 = 557.
  ReplayProtection replay;
  for (const Step& s : steps) {
    EXPECT_EQ(replay.AlreadyReceived(s.sequence), s.alreadyReceived) << "sequence " << s.sequence;
    // Testing and recording are separate calls, so a reader can wait with recording until the
    // packet has proved genuine.
    if (!s.alreadyReceived) replay.Advance(s.sequence);
  }
}

// Plays the server's end of an established connection: packets are sealed with the
// client-to-server key unless a test passes another.
class PacketRead : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> Payload(std::uint64_t sequence, std::size_t size = 32,
                                    const Key& key = kClientToServerKey) {
    std::vector<std::uint8_t> body(size, 0xab);
    std::vector<std::uint8_t> out(kMaxPacketBytes + 8);
    // The buffer is larger than needed and is cut to the length WritePacket returns.
    out.resize(WritePacket(PacketType::Payload, sequence, body, kProtocolId, key, out));
    return out;
  }
  // Takes the datagram by value, so each read works on its own copy and a test can read the same
  // packet twice. `reason` is meaningful only when the result is false.
  bool Read(std::vector<std::uint8_t> datagram, DropReason& reason) {
    ReadContext context;
    context.protocolId = kProtocolId;
    context.allowedTypes = kServerAcceptedTypes;
    context.key = &kClientToServerKey;
    // Points at the fixture's window, so what one read records is seen by the next.
    context.replay = &replay_;
    Packet packet;
    return ReadPacket(datagram, context, packet, reason);
  }
  // GoogleTest builds a new fixture for each test, so every test starts with an empty window.
  ReplayProtection replay_;
};

TEST_F(PacketRead, EveryTruncationAndEveryBitFlipIsDropped) {
  const auto good = Payload(300);
  DropReason reason{};
  // Runs from the empty datagram up to one byte short of the whole.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(Read({good.begin(), good.begin() + static_cast<long>(size)}, reason)) << size;
  }
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    auto bad = good;
    // Bit 13, for example, is byte 1 with mask 0x20. The prefix and sequence are flipped as well
    // as the body and tag, so the reasons differ and only the refusal is checked.
    bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(Read(bad, reason)) << "bit " << bit;
  }
  // None of that moved the window or consumed the sequence.
  EXPECT_TRUE(Read(good, reason)) << ToString(reason);
  // The read just before recorded sequence 300, so the identical packet is now a replay.
  EXPECT_FALSE(Read(good, reason));
  EXPECT_EQ(reason, DropReason::Replayed);
}

// A sequence may enter the window only after the tag has been verified; recording it earlier would
// let a packet with a bad tag push genuine ones out.
TEST_F(PacketRead, ForgedHighSequenceDoesNotMoveTheWindow) {
  auto forged = Payload(100000, 32, kServerToClientKey);  // right shape, wrong key
  DropReason reason{};
  EXPECT_FALSE(Read(forged, reason));
  EXPECT_EQ(reason, DropReason::BadTag);
  // Had the forged sequence been recorded, 5 would now be far outside the window.
  EXPECT_TRUE(Read(Payload(5), reason)) << ToString(reason);
}

TEST_F(PacketRead, MalformedHeadersAndBodiesAreDroppedForTheirReason) {
  // Overwrites the prefix of a correctly sealed packet. The cases expect header reasons and not
  // BadTag, so they also fix the order: header checks come before the tag check.
  auto withPrefix = [&](std::uint8_t prefix) {
    auto p = Payload(1);
    p[0] = prefix;
    return p;
  };
  // Sealed with the right key and protocol id, so the body size is the only thing wrong. The large
  // buffer leaves room for a body over the payload limit.
  auto encrypted = [&](PacketType type, std::size_t bodySize) {
    std::vector<std::uint8_t> body(bodySize, 1), out(kReceiveBufferBytes);
    out.resize(WritePacket(type, 9, body, kProtocolId, kClientToServerKey, out));
    return out;
  };
  // The body has a valid keep-alive size, which leaves the protocol id as the only fault. It takes
  // part in the seal, so a mismatch surfaces as BadTag.
  auto otherProtocol = [&] {
    std::vector<std::uint8_t> body(8, 0), out(64);
    out.resize(
        WritePacket(PacketType::KeepAlive, 9, body, kProtocolId + 1, kClientToServerKey, out));
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> datagram;
    DropReason reason;
  };
  // In a prefix the low digit is the type and the high digit the count of sequence bytes: 0x95 is
  // type 5 with nine. The 24-byte datagram claims eight, which leaves 24 - 1 - 8 = 15 bytes, too
  // few for the tag.
  const Case cases[] = {
      {"empty", {}, DropReason::TooSmall},
      {"17 bytes", std::vector<std::uint8_t>(17, 0x15), DropReason::TooSmall},
      {"type 7", withPrefix(0x17), DropReason::UnknownType},
      {"type 15", withPrefix(0x1f), DropReason::UnknownType},
      {"challenge sent to a server", withPrefix(0x12), DropReason::TypeNotAllowed},
      {"denied sent to a server", withPrefix(0x11), DropReason::TypeNotAllowed},
      {"no sequence bytes", withPrefix(0x05), DropReason::BadSequenceBytes},
      {"nine sequence bytes", withPrefix(0x95), DropReason::BadSequenceBytes},
      {"sequence past the tag",
       std::vector<std::uint8_t>{0x85, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                 12,   13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
       DropReason::BadSequenceBytes},
      {"other protocol id", otherProtocol(), DropReason::BadTag},
      {"keep-alive of 7 bytes", encrypted(PacketType::KeepAlive, 7), DropReason::BadBodySize},
      {"response of 307 bytes", encrypted(PacketType::ConnectionResponse, 307),
       DropReason::BadBodySize},
      {"disconnect with a body", encrypted(PacketType::Disconnect, 1), DropReason::BadBodySize},
      {"empty payload", encrypted(PacketType::Payload, 0), DropReason::BadBodySize},
      {"payload of 1101 bytes", encrypted(PacketType::Payload, 1101), DropReason::BadBodySize},
  };
  for (const Case& c : cases) {
    DropReason reason{};
    EXPECT_FALSE(Read(c.datagram, reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what << ": " << ToString(reason);
  }
  DropReason reason{};
  // The largest permitted payload passes, so the limit is inclusive. It reuses sequence 9 from the
  // cases above and would be refused as replayed if any of those drops had been recorded.
  EXPECT_TRUE(Read(encrypted(PacketType::Payload, kMaxPayloadBytes), reason)) << ToString(reason);
}

TEST(ConnectionRequestRead, ServerDropsEveryBadRequest) {
  const auto good = FromHex(kRequestPacket);
  // XOR with a nonzero value is sure to change the byte, whatever the golden packet holds there.
  auto changed = [&](std::size_t offset, std::uint8_t x) {
    auto r = good;
    r[offset] ^= x;
    return r;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> datagram;
    std::uint64_t now;
    // Count serves as the marker for a request that must be accepted.
    DropReason reason;
  };
  // The last second in which the token is valid; at kExpireTimestamp itself it is already refused.
  const std::uint64_t fresh = kExpireTimestamp - 1;
  // Two groups: a wrong size, prefix, version, protocol id or time is found by plain comparison
  // and gives BadRequest. A changed expiry, sequence or private part fails authentication and
  // gives BadTag, so the readable expiry cannot be altered unnoticed.
  const Case cases[] = {
      {"valid", good, fresh, DropReason::Count},
      {"one byte short", {good.begin(), good.end() - 1}, fresh, DropReason::BadRequest},
      {"one byte long",
       [&] {
         auto r = good;
         r.push_back(0);
         return r;
       }(),
       fresh, DropReason::BadRequest},
      {"prefix with sequence bits", changed(0, 0x10), fresh, DropReason::BadRequest},
      {"version", changed(5, 0x01), fresh, DropReason::BadRequest},
      {"protocol id", changed(14, 0x01), fresh, DropReason::BadRequest},
      {"expired at its expiry", good, kExpireTimestamp, DropReason::BadRequest},
      {"expire timestamp altered", changed(22, 0x01), fresh, DropReason::BadTag},
      {"token sequence altered", changed(30, 0x01), fresh, DropReason::BadTag},
      {"private part altered", changed(500, 0x80), fresh, DropReason::BadTag},
      {"private tag altered", changed(1061, 0x01), fresh, DropReason::BadTag},
  };
  for (const Case& c : cases) {
    // The case is const, and ReadPacket gets a copy of its own to work on.
    auto datagram = c.datagram;
    ReadContext context;
    context.protocolId = kProtocolId;
    context.allowedTypes = kServerAcceptedTypes;
    context.privateKey = &kPrivateKey;
    // The time is passed in, so expiry is tested without waiting.
    context.currentUnixTime = c.now;
    Packet packet;
    DropReason reason = DropReason::Count;
    // Covers both outcomes: the read must succeed exactly when the case expects Count.
    EXPECT_EQ(ReadPacket(datagram, context, packet, reason), c.reason == DropReason::Count)
        << c.what;
    if (c.reason != DropReason::Count) {
      EXPECT_EQ(reason, c.reason) << c.what;
    }
  }
}

TEST(ConnectionRequestRead, ClientNeverAcceptsOne) {
  auto datagram = FromHex(kRequestPacket);
  ReadContext context;
  context.protocolId = kProtocolId;
  context.allowedTypes = kClientAcceptedTypes;
  // Even with the right private key supplied the request is refused, so the decision rests on the
  // allowed types.
  context.privateKey = &kPrivateKey;
  Packet packet;
  DropReason reason{};
  EXPECT_FALSE(ReadPacket(datagram, context, packet, reason));
  EXPECT_EQ(reason, DropReason::TypeNotAllowed);
}

}  // namespace
}  // namespace netcode::test
