// The channel rules of ClientLink: hand-built envelopes for the sequencing edge cases, and a
// client/server pair over a lossy, duplicating, reordering pipe for whole-message integrity.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "Must.h"
#include "schema/Buffers.h"
#include "server/ClientLink.h"

namespace server::test {
namespace {

using UDPPackets::GameUDPEndpoints;
namespace schema = skarvel::schema;

struct Delivered {
  GameUDPEndpoints endpoint;
  std::vector<std::uint8_t> payload;
  std::uint16_t sequence;
};

// A server-side link whose sends and deliveries are recorded.
struct ServerUnderTest {
  std::vector<std::vector<std::uint8_t>> sent;
  std::vector<Delivered> delivered;
  ClientLink link{
      ClientLink::Side::Server,
      [this](std::span<const std::uint8_t> d) { sent.emplace_back(d.begin(), d.end()); },
      [this](GameUDPEndpoints e, std::span<const std::uint8_t> p, std::uint16_t s) {
        delivered.push_back({e, {p.begin(), p.end()}, s});
      }};

  // Sequences acknowledged in what the link sent, in order.
  std::vector<int> Acks() const {
    std::vector<int> out;
    schema::AlignedBytes a, b, c;
    for (const auto& d : sent) {
      const auto* seg = a.Verify<UDPPackets::Segments>(d);
      const auto* env = b.Verify<UDPPackets::UDPPacket>(schema::Bytes(Must(seg).Data()));
      const auto* packet = Must(Must(env).Packets()).Get(0);
      if (packet->Endpoint() != GameUDPEndpoints::Ack) continue;
      out.push_back(Must(c.Verify<UDPPackets::Acknowledgment>(schema::Bytes(packet->Payload())))
                        .LastSequence());
    }
    return out;
  }
  std::vector<int> DeliveredSequences() const {
    std::vector<int> out;
    for (const auto& d : delivered) out.push_back(d.sequence);
    return out;
  }
};

// The pieces a client sends for a reliable envelope of the given sequences (each a
// ChatMessage-endpoint packet with a small payload naming its sequence), numbered from
// `firstPiece`.
std::vector<std::vector<std::uint8_t>> ClientEnvelope(std::vector<int> sequences,
                                                      int firstPiece = 1) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<UDPPackets::Packet>> packets;
  for (int s : sequences) {
    const std::uint8_t body[] = {static_cast<std::uint8_t>(s), 0, 0, 0};
    packets.push_back(UDPPackets::CreatePacket(b, GameUDPEndpoints::ChatMessage, 0,
                                               schema::CreateAlignedBytes(b, body),
                                               static_cast<std::uint16_t>(s)));
  }
  b.Finish(UDPPackets::CreateUDPPacket(b, true, b.CreateVector(packets)));
  const auto envelope = schema::Bytes(b);
  const std::size_t count = (envelope.size() + 899) / 900;
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t i = 0; i < count; ++i) {
    flatbuffers::FlatBufferBuilder piece;
    const auto data = schema::CreateAlignedBytes(
        piece, envelope.subspan(i * 900, std::min<std::size_t>(900, envelope.size() - i * 900)));
    piece.Finish(
        UDPPackets::CreateSegments(piece, static_cast<std::uint16_t>(sequences.front()),
                                   static_cast<std::uint8_t>(firstPiece + static_cast<int>(i)),
                                   static_cast<std::uint8_t>(count), i + 1 == count, true, data));
    const auto bytes = schema::Bytes(piece);
    out.emplace_back(bytes.begin(), bytes.end());
  }
  return out;
}

struct OrderCase {
  const char* what;
  std::vector<std::vector<int>> envelopes;  // arrival order
  std::vector<int> acks;
  std::vector<int> delivered;
};

class ReliableOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReliableOrder, AcknowledgesAndDeliversInSequence) {
  const OrderCase& c = GetParam();
  ServerUnderTest server;
  for (const auto& e : c.envelopes) {
    for (const auto& piece : ClientEnvelope(e)) server.link.Receive(piece);
  }
  EXPECT_EQ(server.Acks(), c.acks);
  EXPECT_EQ(server.DeliveredSequences(), c.delivered);
}

std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReliableOrder,
    ::testing::Values(
        OrderCase{"FiveBeforeFour", {Range(0, 3), {5}, {4}}, {0, 1, 2, 3, 5, 4}, Range(0, 5)},
        OrderCase{
            "RepeatAfterDelivery", {Range(0, 7), {7}}, {0, 1, 2, 3, 4, 5, 6, 7, 7}, Range(0, 7)},
        OrderCase{"OlderThanItsSlot",
                  {Range(0, 2), Range(4, 35), {3}},
                  [] {
                    auto v = Range(0, 2);
                    auto rest = Range(4, 35);
                    v.insert(v.end(), rest.begin(), rest.end());
                    return v;
                  }(),
                  [] {
                    auto v = Range(0, 2);
                    auto rest = Range(4, 35);
                    v.insert(v.end(), rest.begin(), rest.end());
                    return v;
                  }()},
        OrderCase{"MoreThanThirtyTwoAheadIsNeitherStoredNorAcknowledged",
                  {{33, 65535}, Range(0, 1)},
                  Range(0, 1),
                  Range(0, 1)},
        OrderCase{"GapGivenUpWhenThirtyTwoAheadArrives",
                  {Range(0, 9), Range(11, 41), {42}},
                  [] {
                    auto v = Range(0, 9);
                    auto rest = Range(11, 42);
                    v.insert(v.end(), rest.begin(), rest.end());
                    return v;
                  }(),
                  [] {
                    auto v = Range(0, 9);
                    auto rest = Range(11, 42);
                    v.insert(v.end(), rest.begin(), rest.end());
                    return v;
                  }()},
        OrderCase{"EmptySlotIsNotSequenceZero", {{1}}, {1}, {}},
        OrderCase{"OneAckPerDistinctSequence", {std::vector<int>(200, 0)}, {0}, {0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ClientLinkPieces, NumberingDependsOnTheSide) {
  ServerUnderTest server;
  server.link.Receive(ClientEnvelope({0}, 0).front());  // a server-style piece number from a client
  EXPECT_TRUE(server.delivered.empty());
  EXPECT_EQ(server.link.GetStats().dropped, 1u);

  // A 2,000-byte message leaves the server as pieces 0, 1, 2.
  std::vector<std::uint8_t> big(2000, 0xAB);
  server.link.Send(GameUDPEndpoints::ChatMessage, big, true);
  ASSERT_EQ(server.sent.size(), 3u);
  schema::AlignedBytes align;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto* seg = align.Verify<UDPPackets::Segments>(server.sent[i]);
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(seg->SegmentNumber(), i);
    EXPECT_EQ(seg->TotalSegments(), 3);
    EXPECT_EQ(Must(seg->Data()).size(), i < 2 ? 900u : Must(seg->Data()).size());
  }
}

// Pairs a client and a server link over a pipe that loses, repeats and reorders datagrams.
class LossyPair {
 public:
  explicit LossyPair(std::uint64_t seed) : rng_(seed) {}

  void Tick(double time) {
    client.Update(time);
    server.Update(time);
    Flush(toServer_, server);
    Flush(toClient_, client);
  }

  std::vector<Delivered> atServer, atClient;
  ClientLink client{ClientLink::Side::Client,
                    [this](std::span<const std::uint8_t> d) { Carry(toServer_, d); },
                    [this](GameUDPEndpoints e, std::span<const std::uint8_t> p, std::uint16_t s) {
                      atClient.push_back({e, {p.begin(), p.end()}, s});
                    }};
  ClientLink server{ClientLink::Side::Server,
                    [this](std::span<const std::uint8_t> d) { Carry(toClient_, d); },
                    [this](GameUDPEndpoints e, std::span<const std::uint8_t> p, std::uint16_t s) {
                      atServer.push_back({e, {p.begin(), p.end()}, s});
                    }};

 private:
  using Pipe = std::deque<std::vector<std::uint8_t>>;
  void Carry(Pipe& pipe, std::span<const std::uint8_t> d) {
    std::uniform_real_distribution<double> u;
    if (u(rng_) < 0.2) return;  // lost
    pipe.emplace_back(d.begin(), d.end());
    if (u(rng_) < 0.05) pipe.emplace_back(d.begin(), d.end());  // repeated
    if (pipe.size() > 1 && u(rng_) < 0.1) std::swap(pipe.back(), pipe[pipe.size() - 2]);
  }
  void Flush(Pipe& pipe, ClientLink& to) {
    Pipe now;
    now.swap(pipe);
    for (const auto& d : now) to.Receive(d);
  }
  Pipe toServer_, toClient_;
  std::mt19937_64 rng_;
};

// 1,500..2,700 bytes, two or three pieces each (`small`: 300..700, as the client's own
// messages, so the backlog of an envelope stays within what a server accepts); contents unique
// to the message.
std::vector<std::uint8_t> Body(int i, bool small = false) {
  std::vector<std::uint8_t> body(small ? 300 + static_cast<std::size_t>(i % 3) * 200
                                       : 1500 + static_cast<std::size_t>(i % 5) * 300);
  for (std::size_t k = 0; k < body.size(); ++k) body[k] = static_cast<std::uint8_t>(i * 31 + k);
  return body;
}

TEST(ClientLinkPieces, ServerRefusesClientEnvelopesAboveItsPieceLimit) {
  struct Case {
    std::size_t bytes;
    bool delivered;
  };
  for (const Case c : {Case{12000, true}, Case{16000, false}}) {
    ServerUnderTest server;
    ClientLink client(
        ClientLink::Side::Client, [&](std::span<const std::uint8_t> d) { server.link.Receive(d); },
        [](auto, auto, auto) {});
    client.Send(GameUDPEndpoints::ChatMessage, std::vector<std::uint8_t>(c.bytes, 1), true);
    EXPECT_EQ(server.delivered.size(), c.delivered ? 1u : 0u) << c.bytes;
  }
}

TEST(ClientLinkLossy, MultiPieceMessagesArriveOnceInOrderAndIntactBothWays) {
  LossyPair pair(2024);
  constexpr int kMessages = 300;
  double time = 0.0;
  int sent = 0;
  for (int step = 0;
       step < 60 * 600 && (pair.atServer.size() < kMessages || pair.atClient.size() < kMessages);
       ++step) {
    time += 1.0 / 60.0;
    // A message each way every 0.1 s while at most four are on their way: every reliable
    // envelope carries all unacknowledged messages, so a deep backlog makes envelopes of dozens
    // of pieces that rarely arrive whole at this loss rate.
    if (sent < kMessages && step % 6 == 0 && static_cast<int>(pair.atServer.size()) + 4 > sent &&
        static_cast<int>(pair.atClient.size()) + 4 > sent) {
      pair.client.Send(GameUDPEndpoints::ChatMessage, Body(sent, true), true);
      pair.server.Send(GameUDPEndpoints::ChatMessage, Body(sent), true);
      ++sent;
    }
    pair.Tick(time);
  }
  for (const bool atServer : {true, false}) {
    const auto* got = atServer ? &pair.atServer : &pair.atClient;
    std::vector<Delivered> chats;
    for (const auto& d : *got) {
      if (d.endpoint == GameUDPEndpoints::ChatMessage) chats.push_back(d);
    }
    ASSERT_EQ(chats.size(), static_cast<std::size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
      ASSERT_EQ(chats[i].sequence, i);
      ASSERT_EQ(chats[i].payload, Body(i, atServer)) << "message " << i << " corrupted";
    }
  }
  EXPECT_GT(pair.client.GetStats().resentEnvelopes, 0u);
}

TEST(ClientLinkPieces, DisagreeingPieceRestartsItsEntry) {
  // Two different three-piece envelopes under one sequence: pieces of the first must never be
  // joined with pieces of the second.
  std::vector<std::vector<std::uint8_t>> first, second;
  ClientLink a(
      ClientLink::Side::Client,
      [&](std::span<const std::uint8_t> d) { first.emplace_back(d.begin(), d.end()); },
      [](auto, auto, auto) {});
  ClientLink b(
      ClientLink::Side::Client,
      [&](std::span<const std::uint8_t> d) { second.emplace_back(d.begin(), d.end()); },
      [](auto, auto, auto) {});
  a.Send(GameUDPEndpoints::ChatMessage, Body(1), true);
  b.Send(GameUDPEndpoints::ChatMessage, Body(6), true);  // same size, other bytes
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  ServerUnderTest server;
  server.link.Receive(first[0]);
  server.link.Receive(second[0]);  // other bytes under piece 0: starts over from this piece
  server.link.Receive(first[1]);   // nothing to compare with yet
  server.link.Receive(second[1]);  // other bytes under piece 1: starts over again
  server.link.Receive(second[0]);
  server.link.Receive(second[2]);
  ASSERT_EQ(server.delivered.size(), 1u);
  EXPECT_EQ(server.delivered[0].payload, Body(6));
}

}  // namespace
}  // namespace server::test
