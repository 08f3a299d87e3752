/*
 * Drives a server::ClientEndpoint directly, with no socket. The fixture's two callbacks record
 * outgoing datagrams in `sent` and messages handed up in `delivered`, while incoming segments are
 * built by hand and passed to OnDatagram, often through FromClient. Tests then compare those
 * records with the endpoint's counters. Piece numbers differ by direction: the client counts from
 * 1 and the server from 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "server/ClientEndpoint.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Endpoint = UDPPackets::GameUDPEndpoints;
namespace fx = skarvel::fixtures;

struct Delivered {
  Endpoint endpoint;
  std::uint16_t sequence;
  bool reliable;
};

class ClientEndpointTest : public testing::Test {
 protected:
  // The callbacks write to vectors declared after `peer`, so they must not run before the fixture
  // is fully constructed.
  server::ClientEndpoint peer{
      [this](std::span<const std::uint8_t> d) { sent.emplace_back(d.begin(), d.end()); },
      [this](Endpoint e, std::span<const std::uint8_t>, std::uint16_t s, bool r) {
        delivered.push_back({e, s, r});
      }};
  std::vector<Bytes> sent;
  std::vector<Delivered> delivered;

  // The client's way of sending: pieces numbered from 1.
  void FromClient(bool reliable, std::uint16_t sequence, const Bytes& envelope) {
    // Rounds up: 900 bytes make one piece and 901 make two. An empty envelope makes none, so
    // nothing is sent.
    const std::size_t count = (envelope.size() + 899) / 900;
    for (std::size_t i = 0; i < count; ++i) {
      // The last piece carries the remainder, so 2,000 bytes split into 900, 900 and 200.
      const std::span<const std::uint8_t> part(
          envelope.data() + i * 900, std::min<std::size_t>(900, envelope.size() - i * 900));
      peer.OnDatagram(fx::Segments(sequence, static_cast<std::uint8_t>(i + 1),
                                   static_cast<std::uint8_t>(count), i + 1 == count, reliable,
                                   part));
    }
  }
  const UDPPackets::Segments* Piece(std::size_t i) {
    return skarvel::schema::Verify<UDPPackets::Segments>(sent.at(i));
  }
};

TEST_F(ClientEndpointTest, SendsPiecesNumberedFromZero) {
  // A text of 1,000 characters cannot fit in one 900-byte piece, which forces the split.
  peer.Send(Endpoint::ChatMessage, fx::ChatMessage(1, std::string(1000, 'x')), true);
  ASSERT_EQ(sent.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_NE(Piece(i), nullptr);
    EXPECT_EQ(Piece(i)->SegmentNumber(), i);
    EXPECT_EQ(Piece(i)->TotalSegments(), 2);
    EXPECT_TRUE(Piece(i)->Reliable());
  }
  // Counts messages, not pieces: two datagrams left, but one message awaits its acknowledgment.
  EXPECT_EQ(peer.Unacknowledged(), 1u);
}

TEST_F(ClientEndpointTest, AcknowledgesOncePerSequenceAndDeliversInOrder) {
  const auto chat = fx::ChatMessage();
  FromClient(true, 1, fx::UDPPacket(true, {{Endpoint::ChatMessage, chat, 1}}));
  EXPECT_TRUE(delivered.empty()) << "0 has not arrived";
  // The arrival of 0 releases the held 1 behind it. The repeated 1 is acknowledged again but
  // delivered once, and the doubled 0 counts once.
  FromClient(true, 1,
             fx::UDPPacket(true, {{Endpoint::ChatMessage, chat, 1},
                                  {Endpoint::ChatMessage, chat, 0},
                                  {Endpoint::ChatMessage, chat, 0}}));
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].sequence, 0);
  EXPECT_EQ(delivered[1].sequence, 1);
  EXPECT_EQ(peer.GetStats().acksSent, 3u) << "1, then 1 and 0 once each";

  // A piece numbered 0 is not the client's: dropped.
  peer.OnDatagram(
      fx::Segments(9, 0, 1, true, false, fx::UDPPacket(false, {{Endpoint::Ping, {}, 9}})));
  EXPECT_EQ(peer.GetStats().malformed, 1u);
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(ClientEndpointTest, AckStopsTheResendOfExactBytes) {
  peer.Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(), true);
  // A copy, because the resend appends to `sent` and could invalidate a reference into it.
  const Bytes first = sent.at(0);
  peer.Update(1.0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], first);
  FromClient(false, 0, fx::UDPPacket(false, {{Endpoint::Ack, fx::Acknowledgment(0, 0), 0}}));
  EXPECT_EQ(peer.Unacknowledged(), 0u);
  // Another second was enough for a resend before, so silence now shows that the acknowledgment
  // ended it.
  peer.Update(2.0);
  EXPECT_EQ(sent.size(), 2u);
}

// A hostile client announcing envelopes of up to 255 pieces, 64 of them unfinished per kind,
// could make the server hold ~29 MB for it; a client's envelopes never need more than 16 pieces.
TEST_F(ClientEndpointTest, PiecesBeyondTheClientLimitAreDropped) {
  // Filler is enough here, since neither envelope is ever completed.
  const Bytes piece(900, 0xAB);
  peer.OnDatagram(fx::Segments(3, 1, 17, false, true, piece));
  EXPECT_EQ(peer.GetStats().malformed, 1u) << "17 pieces is more than any client envelope";
  peer.OnDatagram(fx::Segments(3, 1, 16, false, true, piece));
  EXPECT_EQ(peer.GetStats().malformed, 1u) << "16 pieces is within the limit";
}

TEST_F(ClientEndpointTest, OnlySixteenUnfinishedEnvelopesAreKept) {
  const auto ping = fx::UDPPacket(false, {{Endpoint::Ping, {}, 0}});
  const std::size_t half = ping.size() / 2;
  const Bytes head(ping.begin(), ping.begin() + static_cast<std::ptrdiff_t>(half));
  const Bytes tail(ping.begin() + static_cast<std::ptrdiff_t>(half), ping.end());
  // Sequences 0 to 16 are 17 first halves, one more than the endpoint keeps.
  for (std::uint16_t sequence = 0; sequence <= 16; ++sequence) {
    peer.OnDatagram(fx::Segments(sequence, 1, 2, false, false, head));
  }
  peer.OnDatagram(fx::Segments(0, 2, 2, true, false, tail));
  EXPECT_TRUE(delivered.empty()) << "the oldest unfinished envelope was given up for the 17th";
  // The newest head must have survived, so its tail completes the envelope and gives the single
  // delivery.
  peer.OnDatagram(fx::Segments(16, 2, 2, true, false, tail));
  EXPECT_EQ(delivered.size(), 1u);
}

}  // namespace
