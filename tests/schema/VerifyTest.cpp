// Reading received buffers: the envelope layers nest and come apart again, and the verifier turns
// away truncated, corrupted, oversized, too deep and misaligned buffers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MessageFixtures.h"
#include "WireLayout.h"
#include "schema/AlignedBytes.h"
#include "schema/Buffers.h"
#include "schema/Packets_generated.h"
#include "schema/UDPPackets_generated.h"

namespace skarvel {
namespace {

using fixtures::Bytes;
using GE = UDPPackets::GameUDPEndpoints;
using schema::AlignedBytes;
using schema::Verify;

// Everything a reader can reach in a buffer, printed, or nothing when it does not verify. Two
// buffers that describe alike read alike.
using Describe = std::function<std::optional<std::string>(std::span<const std::uint8_t>)>;

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::ostringstream out;
  for (const auto b : bytes) out << std::hex << int{b} << ' ';
  return out.str();
}

std::string Text(const flatbuffers::String* s) { return s != nullptr ? s->str() : "<absent>"; }

std::optional<std::string> DescribeWorldState(std::span<const std::uint8_t> bytes) {
  const auto* world = Verify<UDPPackets::WorldState>(bytes);
  if (world == nullptr) return std::nullopt;
  std::ostringstream out;
  if (world->PlayerStates() != nullptr) {
    for (const auto* p : *world->PlayerStates()) {
      out << int{p->PlayerIndex()} << ' ' << p->X() << ' ' << p->Y() << ' ' << p->PredictionID()
          << ';';
    }
  }
  return out.str();
}

std::optional<std::string> DescribeUDPPacket(std::span<const std::uint8_t> bytes) {
  const auto* envelope = Verify<UDPPackets::UDPPacket>(bytes);
  if (envelope == nullptr) return std::nullopt;
  std::ostringstream out;
  out << envelope->Reliable() << ':';
  if (envelope->Packets() != nullptr) {
    for (const auto* p : *envelope->Packets()) {
      out << int(p->Endpoint()) << ' ' << p->SequenceID() << ' '
          << (p->UserID() ? p->UserID()->str() : "-") << ' ' << Hex(schema::Bytes(p->Payload()))
          << ';';
    }
  }
  return out.str();
}

std::optional<std::string> DescribeSegments(std::span<const std::uint8_t> bytes) {
  const auto* piece = Verify<UDPPackets::Segments>(bytes);
  if (piece == nullptr) return std::nullopt;
  std::ostringstream out;
  out << piece->SequenceID() << ' ' << int{piece->SegmentNumber()} << ' '
      << int{piece->TotalSegments()} << ' ' << piece->LastSegment() << ' ' << piece->Reliable()
      << ' ' << Hex(schema::Bytes(piece->Data()));
  return out.str();
}

const std::vector<fixtures::PlayerStateFields> kPlayers = {{1, 12.5, -3.75, 40},
                                                           {3, -0.125, 1e6, 0}};

// A world state as it arrives: one unreliable envelope in one piece.
Bytes WorldStateDatagram(const std::string& userId) {
  const Bytes envelope =
      fixtures::UDPPacket(false, {{GE::WorldState, fixtures::WorldState(kPlayers), 7, userId}});
  return fixtures::Segments(7, 0, 1, false, false, envelope);
}

// Segments -> UDPPacket -> Packet -> WorldState, reading every layer in place; our writers put
// each nested buffer on an 8-byte boundary, whatever comes before it.
TEST(EnvelopeLayers, DatagramComesApartInPlace) {
  for (const std::string userId : {"", "u", "u-12", "account-0000001"}) {
    SCOPED_TRACE(userId);
    const Bytes datagram = WorldStateDatagram(userId);
    const auto* piece = Verify<UDPPackets::Segments>(datagram);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->SequenceID(), 7);
    EXPECT_EQ(piece->TotalSegments(), 1);
    const auto data = schema::Bytes(piece->Data());
    EXPECT_TRUE(schema::IsAligned(data));
    const auto* envelope = Verify<UDPPackets::UDPPacket>(data);
    ASSERT_NE(envelope, nullptr);
    EXPECT_FALSE(envelope->Reliable());
    const auto* packets = envelope->Packets();
    ASSERT_NE(packets, nullptr);
    ASSERT_EQ(packets->size(), 1u);
    const auto* packet = packets->Get(0);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->Endpoint(), GE::WorldState);
    EXPECT_EQ(packet->SequenceID(), 7);
    EXPECT_EQ(packet->UserID() == nullptr, userId.empty());
    const auto payload = schema::Bytes(packet->Payload());
    EXPECT_TRUE(schema::IsAligned(payload));
    EXPECT_EQ(DescribeWorldState(payload), "1 12.5 -3.75 40;3 -0.125 1e+06 0;");
  }
}

// A reliable envelope keeps its messages in the order written (newest first); a message without
// a body has no Payload; a Packet whose Endpoint was left off reads as Handshake.
TEST(EnvelopeLayers, ReliableEnvelopeKeepsOrderAndBodilessMessages) {
  const Bytes envelope = fixtures::UDPPacket(true, {{GE::AccessCamera, {}, 2, "u-1"},
                                                    {GE::KillPlayer, fixtures::KillPlayer(4), 1},
                                                    {GE::Handshake, {}, 0}});
  EXPECT_EQ(DescribeUDPPacket(envelope),
            "1:28 2 u-1 ;9 1 - " + Hex(fixtures::KillPlayer(4)) + ";0 0 - ;");
  const auto* root = Verify<UDPPackets::UDPPacket>(envelope);
  ASSERT_NE(root, nullptr);
  const auto* packets = root->Packets();
  ASSERT_NE(packets, nullptr);
  ASSERT_EQ(packets->size(), 3u);
  EXPECT_EQ(packets->Get(0)->Payload(), nullptr);
  EXPECT_TRUE(testing::ReadRootLayout(fixtures::Packet({GE::Handshake, {}, 0})).present.empty());
  const auto* kill = Verify<UDPPackets::KillPlayer>(schema::Bytes(packets->Get(1)->Payload()));
  ASSERT_NE(kill, nullptr);
  EXPECT_EQ(kill->PlayerNumber(), 4);
}

// Router and game envelopes share the name Packet in different namespaces and read side by side.
TEST(EnvelopeLayers, RouterEnvelopeCarriesNewGameAnswer) {
  const Bytes token(2048, 0xA5);
  const Bytes message =
      fixtures::RouterPacket("u", "NG", fixtures::NewGameResponse(token, 1'700'000'321ull));
  const auto* router = Verify<Packets::Packet>(message);
  ASSERT_NE(router, nullptr);
  EXPECT_EQ(Text(router->Service()), "u");
  EXPECT_EQ(Text(router->Endpoint()), "NG");
  EXPECT_EQ(router->SequenceID(), 0);
  EXPECT_EQ(router->UserID(), nullptr);
  const auto* newGame = Verify<Packets::NewGameResponse>(schema::Bytes(router->Payload()));
  ASSERT_NE(newGame, nullptr);
  EXPECT_EQ(newGame->ServerTime(), 1'700'000'321ull);
  const auto received = schema::Bytes(newGame->ConnectToken());
  EXPECT_TRUE(std::equal(received.begin(), received.end(), token.begin(), token.end()));

  const Bytes game = fixtures::Packet({GE::Ack, fixtures::Acknowledgment(), 3});
  const auto* ack = Verify<UDPPackets::Packet>(game);
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(ack->Endpoint(), GE::Ack);
  const Bytes heartbeat = fixtures::RouterPacket("r", "HBA");
  const auto* answer = Verify<Packets::Packet>(heartbeat);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->Payload(), nullptr);
}

struct TruncationCase {
  std::string name;
  Bytes bytes;
  Describe describe;
};

void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

class Truncated : public ::testing::TestWithParam<TruncationCase> {};

// Cutting a buffer short never yields a different reading: a prefix that loses more than the
// trailing alignment padding (under 8 bytes) is refused, and a longer one reads exactly as the
// whole buffer or is refused.
TEST_P(Truncated, PrefixIsRefusedOrReadsTheSame) {
  const auto& c = GetParam();
  const auto whole = c.describe(c.bytes);
  ASSERT_TRUE(whole.has_value());
  for (std::size_t n = 0; n < c.bytes.size(); ++n) {
    const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    const auto read = c.describe(prefix);
    if (n + schema::kBufferAlignment <= c.bytes.size()) {
      EXPECT_EQ(read, std::nullopt) << "prefix of " << n << " bytes";
    } else if (read) {
      EXPECT_EQ(*read, *whole) << "prefix of " << n << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, Truncated,
    ::testing::Values(
        TruncationCase{"Datagram", WorldStateDatagram("u-1"), DescribeSegments},
        TruncationCase{"Envelope",
                       fixtures::UDPPacket(true, {{GE::ChatMessage, fixtures::ChatMessage(), 9},
                                                  {GE::AccessSensors, {}, 8, "u-1"}}),
                       DescribeUDPPacket},
        TruncationCase{"WorldState", fixtures::WorldState(kPlayers), DescribeWorldState}),
    [](const auto& info) { return info.param.name; });

// Hand-made damage to a received chat message, each of which a reader must not follow.
struct Corruption {
  std::string name;
  std::function<void(Bytes&, const testing::RootLayout&, std::size_t text)> apply;
};

void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

void StoreU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = std::uint8_t(v >> (8 * i));
}

void StoreU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = std::uint8_t(v);
  b.at(at + 1) = std::uint8_t(v >> 8);
}

class Corrupted : public ::testing::TestWithParam<Corruption> {};

TEST_P(Corrupted, ChatMessageIsRefused) {
  Bytes bytes = fixtures::ChatMessage(2, "hello", 5);
  ASSERT_NE(Verify<UDPPackets::ChatMessage>(bytes), nullptr);
  const auto layout = testing::ReadRootLayout(bytes);
  const std::size_t messageField = layout.table + testing::LoadU16(bytes, layout.vtable + 6);
  const std::size_t text = messageField + testing::LoadU32(bytes, messageField);
  ASSERT_EQ(testing::LoadU32(bytes, text), 5u);
  GetParam().apply(bytes, layout, text);
  EXPECT_EQ(Verify<UDPPackets::ChatMessage>(bytes), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, Corrupted,
    ::testing::Values(
        Corruption{"RootPastTheEnd",
                   [](Bytes& b, auto&, auto) { StoreU32(b, 0, std::uint32_t(b.size())); }},
        Corruption{"RootMisaligned",
                   [](Bytes& b, auto& l, auto) { StoreU32(b, 0, std::uint32_t(l.table + 2)); }},
        Corruption{"VtableOutside",
                   [](Bytes& b, auto& l, auto) { StoreU32(b, l.table, 0x80000000u); }},
        Corruption{"VtableLongerThanBuffer",
                   [](Bytes& b, auto& l, auto) { StoreU16(b, l.vtable, 0x7FFE); }},
        Corruption{"VtableSizeOdd", [](Bytes& b, auto& l, auto) { StoreU16(b, l.vtable, 7); }},
        Corruption{"FieldPastTheEnd",
                   [](Bytes& b, auto& l, auto) { StoreU16(b, l.vtable + 6, 0x7FF0); }},
        Corruption{"StringLongerThanBuffer",
                   [](Bytes& b, auto&, auto text) { StoreU32(b, text, 0xFFFF); }},
        Corruption{"StringLengthWraps",
                   [](Bytes& b, auto&, auto text) { StoreU32(b, text, 0xFFFFFFFFu); }},
        Corruption{"StringUnterminated",
                   [](Bytes& b, auto&, auto text) { b.at(text + 4 + 5) = 'x'; }},
        Corruption{"StringOffsetOutside",
                   [](Bytes& b, auto& l, auto) {
                     const std::size_t field = l.table + testing::LoadU16(b, l.vtable + 6);
                     StoreU32(b, field, 0x40000000u);
                   }}),
    [](const auto& info) { return info.param.name; });

// Bytes that were never a buffer: refused, or (rarely, by chance) readable without harm.
TEST(Garbage, RandomBytesAreRefusedOrReadSafely) {
  EXPECT_EQ(Verify<UDPPackets::UDPPacket>(Bytes{}), nullptr);
  EXPECT_EQ(Verify<UDPPackets::UDPPacket>(Bytes{1, 0, 0}), nullptr);
  EXPECT_EQ(Verify<UDPPackets::UDPPacket>(Bytes(64, 0xFF)), nullptr);
  const std::string text = "not a buffer at all, only some words";
  EXPECT_EQ(Verify<UDPPackets::UDPPacket>(Bytes(text.begin(), text.end())), nullptr);

  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes(4 + random() % 96);
    for (auto& b : bytes) b = std::uint8_t(random());
    bytes[0] = std::uint8_t(bytes[0] % bytes.size());  // a root offset inside, most of the time
    bytes[1] = bytes[2] = bytes[3] = 0;
    (void)DescribeSegments(bytes);
    (void)DescribeUDPPacket(bytes);
    (void)DescribeWorldState(bytes);
  }
}

struct LimitCase {
  std::string name;
  Bytes bytes;
  schema::VerifyLimits refusing;
  schema::VerifyLimits accepting;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, BoundIsHonoured) {
  const auto& c = GetParam();
  EXPECT_EQ(Verify<UDPPackets::JoinMatchAck>(c.bytes, c.refusing), nullptr);
  EXPECT_NE(Verify<UDPPackets::JoinMatchAck>(c.bytes, c.accepting), nullptr);
}

// The join answer nests three tables deep (answer, roster, player) and holds 2 + 2 * players
// tables (answer, settings, roster, players).
const Bytes kJoin = fixtures::JoinMatchAck();

INSTANTIATE_TEST_SUITE_P(
    Bounds, Limits,
    ::testing::Values(LimitCase{"Depth", kJoin, {2, 4096, 1 << 20}, {3, 4096, 1 << 20}},
                      LimitCase{"Tables", kJoin, {16, 5, 1 << 20}, {16, 6, 1 << 20}},
                      LimitCase{
                          "Size", kJoin, {16, 4096, kJoin.size() - 1}, {16, 4096, kJoin.size()}}),
    [](const auto& info) { return info.param.name; });

// A buffer on a 4-byte boundary (as a peer's standard writer places a payload) is read where it
// lies; one elsewhere (a datagram inside a receive buffer) is refused, since reading it in place
// would call members of misaligned vectors. AlignedBytes moves any of them onto an 8-byte
// boundary and leaves an aligned one where it is.
TEST(Alignment, BufferAtAnyOffsetIsReadInPlaceOrThroughACopy) {
  const Bytes world = fixtures::WorldState(kPlayers);
  std::vector<std::uint64_t> storage(world.size() / 8 + 2);
  AlignedBytes scratch;
  for (std::size_t shift = 0; shift < schema::kBufferAlignment; ++shift) {
    SCOPED_TRACE(shift);
    auto* shifted = reinterpret_cast<std::uint8_t*>(storage.data()) + shift;
    std::memcpy(shifted, world.data(), world.size());
    const std::span<const std::uint8_t> placed(shifted, world.size());
    if (shift % schema::kMinimumAlignment == 0) {
      EXPECT_EQ(DescribeWorldState(placed), "1 12.5 -3.75 40;3 -0.125 1e+06 0;");
    } else {
      EXPECT_EQ(Verify<UDPPackets::WorldState>(placed), nullptr);
    }

    const auto aligned = scratch.Align(placed);
    EXPECT_TRUE(schema::IsAligned(aligned));
    EXPECT_EQ(aligned.data() == placed.data(), shift == 0);
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), world.begin(), world.end()));
    EXPECT_EQ(DescribeWorldState(aligned), "1 12.5 -3.75 40;3 -0.125 1e+06 0;");
  }

  // The storage grows for a longer buffer.
  const Bytes join = fixtures::JoinMatchAck();
  ASSERT_GT(join.size(), world.size());
  Bytes bigger(1, 0);
  bigger.insert(bigger.end(), join.begin(), join.end());
  const auto* grown =
      scratch.Verify<UDPPackets::JoinMatchAck>(std::span(bigger).subspan(1, join.size()));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->PlayerIndex(), 2);
}

}  // namespace
}  // namespace skarvel
