// Hostile datagrams against a live connection and a running server: each is dropped (and
// counted) without any change of state, and the server cannot be turned into an amplifier or
// stalled by a flood.
#include <gtest/gtest.h>

#include "Harness.h"
#include "netcode/Packet.h"

namespace netcode::test {
namespace {

// Sends altered, copied, misdirected and excess datagrams to a running client and server, and
// checks that drop counters rise while payloads, states and connections stay as they were. The
// Harness tests switch recording on around the exchange they need, pick a genuine datagram from
// the log and inject variants with SimulatedNetwork::Send, which lets them choose the source
// address. This function builds such variants from one genuine packet: a replay, truncations, bit
// flips and a packet sealed with another key. The flood test instead builds its own server on a
// transport that never runs dry.
std::vector<std::vector<std::uint8_t>> Attacks(const std::vector<std::uint8_t>& genuine,
                                               std::uint64_t sequence, PacketType type) {
  std::vector<std::vector<std::uint8_t>> out;
  out.push_back(genuine);  // replay
  // The genuine packet must hold at least 17 bytes, or these ranges would run past its end. The
  // last size is one byte short of complete.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{17}, genuine.size() - 1}) {
    out.emplace_back(genuine.begin(), genuine.begin() + static_cast<long>(size));
  }
  // A stride of 5 touches each byte at least once and works through all eight bit positions: bits
  // 0, 5, 10 and 15 are byte 0 masks 0x01 and 0x20, then byte 1 masks 0x04 and 0x80.
  for (std::size_t bit = 0; bit < genuine.size() * 8; bit += 5) {
    auto flipped = genuine;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    out.push_back(std::move(flipped));
  }
  // Well formed, fresh sequence, but sealed with a key nobody uses.
  const std::vector<std::uint8_t> body(genuine.size() - 1 - 8 - kMacBytes + 6, 0x55);
  // Starts at the maximum size and is cut to the length WritePacket returns.
  std::vector<std::uint8_t> forged(kMaxPacketBytes);
  // The sequence lies far ahead of the genuine ones, so the replay check has no ground to refuse
  // it and the wrong key must. If it were recorded anyway, the window would jump and later genuine
  // packets would be lost.
  forged.resize(WritePacket(type, sequence + 1000, body, kProtocolId, CountingKey(0x99), forged));
  out.push_back(std::move(forged));
  return out;
}

TEST(HostileInput, LiveConnectionDropsReplayedTruncatedFlippedAndForgedPackets) {
  Harness h;
  TestClient& c = h.AddClient();
  ASSERT_TRUE(h.Connect(c));
  // Recording starts after the handshake, so the log holds only this exchange.
  c.transport->recording = true;
  const std::vector<std::uint8_t> hello{'h', 'e', 'l', 'l', 'o', '!', '!', '!'};
  // Both sides send before the single step, in which the server and then the client each read the
  // other's payload.
  ASSERT_EQ(c.client->SendPayload(hello), SendResult::Sent);
  ASSERT_EQ(h.GetServer().SendPayload(0, hello), SendResult::Sent);
  h.Step();
  c.transport->recording = false;
  ASSERT_EQ(h.serverPayloads_.size(), 1u);
  ASSERT_EQ(c.payloads.size(), 1u);

  std::vector<std::uint8_t> toServer, toClient;
  for (const auto& d : c.transport->log) {
    // The low four bits of the first byte are the packet type and the high four the number of
    // sequence bytes, so the mask finds payloads whatever their sequence length. Other packets,
    // such as keep-alives, are skipped.
    if ((d.bytes[0] & 0x0f) != static_cast<int>(PacketType::Payload)) continue;
    (d.sent ? toServer : toClient) = d.bytes;
  }
  ASSERT_FALSE(toServer.empty());
  ASSERT_FALSE(toClient.empty());

  const Address clientAddress = c.transport->LocalAddress();
  const auto serverAttacks = Attacks(toServer, c.client->NextSequence(), PacketType::Payload);
  // 100 stands in for the server's sequence; the forged packet then carries 1100, well beyond the
  // few packets this server has sent.
  const auto clientAttacks = Attacks(toClient, 100, PacketType::Payload);
  const auto serverDropsBefore = h.GetServer().Drops().TotalDropped();
  const auto clientDropsBefore = c.client->Drops().TotalDropped();
  // Each side receives its datagrams under its real peer's address, so the sender check alone
  // cannot explain the drops.
  for (const auto& a : serverAttacks) h.Network().Send(clientAddress, h.ServerAddress(), a);
  for (const auto& a : clientAttacks) h.Network().Send(h.ServerAddress(), clientAddress, a);
  h.Step();

  // Exact equality means each datagram was dropped and counted once, and that one update read the
  // whole batch.
  EXPECT_EQ(h.GetServer().Drops().TotalDropped() - serverDropsBefore, serverAttacks.size());
  EXPECT_EQ(c.client->Drops().TotalDropped() - clientDropsBefore, clientAttacks.size());
  EXPECT_EQ(h.serverPayloads_.size(), 1u);
  EXPECT_EQ(c.payloads.size(), 1u);
  EXPECT_EQ(c.client->State(), ClientState::Connected);
  EXPECT_EQ(h.GetServer().ConnectedClientCount(), 1);
  EXPECT_TRUE(h.disconnects_.empty());

  // The windows did not move: the next genuine payloads still arrive.
  ASSERT_EQ(c.client->SendPayload(hello), SendResult::Sent);
  ASSERT_EQ(h.GetServer().SendPayload(0, hello), SendResult::Sent);
  h.Step();
  EXPECT_EQ(h.serverPayloads_.size(), 2u);
  EXPECT_EQ(c.payloads.size(), 2u);
}

// The copy comes from another IP address with the server's port number, so a comparison of ports
// alone would let it through.
TEST(HostileInput, ClientIgnoresPacketsFromAnyoneButItsServer) {
  Harness h;
  TestClient& c = h.AddClient();
  ASSERT_TRUE(h.Connect(c));
  c.transport->recording = true;
  h.GetServer().SendPayload(0, std::vector<std::uint8_t>{1, 2, 3});
  h.Step();
  c.transport->recording = false;
  ASSERT_EQ(c.payloads.size(), 1u);
  std::vector<std::uint8_t> genuine;
  for (const auto& d : c.transport->log) {
    if (!d.sent && (d.bytes[0] & 0x0f) == static_cast<int>(PacketType::Payload)) genuine = d.bytes;
  }
  ASSERT_FALSE(genuine.empty());
  // A copy of a genuine server packet sent from elsewhere is refused for its sender alone.
  h.Network().Send(Address::IPv4(10, 66, 0, 1, 40000), c.transport->LocalAddress(), genuine);
  h.Step();
  EXPECT_EQ(c.payloads.size(), 1u);
  // The same packet was already accepted once, so it would also count as a replay. UnknownSender
  // as the reason shows that the sender is checked first.
  EXPECT_EQ(c.client->Drops().Dropped(DropReason::UnknownSender), 1u);
}

TEST(HostileInput, TokenCopiedToAnotherAddressGetsNoAnswer) {
  Harness h;
  TestClient& c = h.AddClient();
  c.transport->recording = true;
  c.client->Connect(h.Token({}), h.Time());
  // The server updates before the client, so a request sent during the first step is read in the
  // second.
  h.Step();
  h.Step();  // the server has seen the genuine request
  std::vector<std::uint8_t> request;
  for (const auto& d : c.transport->log) {
    // The request is recognised by its fixed size; if it was sent repeatedly, the last one is
    // kept.
    if (d.sent && d.bytes.size() == kConnectionRequestBytes) request = d.bytes;
  }
  ASSERT_FALSE(request.empty());

  const Address thief = Address::IPv4(10, 66, 0, 2, 40000);
  // The address needs a real endpoint: an answer would then be queued there, and finding nothing
  // means something.
  auto thiefTransport = h.Network().CreateEndpoint(thief);
  for (int i = 0; i < 5; ++i) h.Network().Send(thief, h.ServerAddress(), request);
  ASSERT_TRUE(h.RunUntil([&] { return c.client->State() == ClientState::Connected; }));
  std::array<std::uint8_t, kReceiveBufferBytes> buffer{};
  Address from;
  EXPECT_FALSE(thiefTransport->ReceiveFrom(from, buffer));
  // The copies are unaltered, so they are not counted as BadRequest or BadTag; they are turned
  // down as Rejected, one count per copy.
  EXPECT_EQ(h.GetServer().Drops().Dropped(DropReason::Rejected), 5u);
  EXPECT_EQ(h.GetServer().ConnectedClientCount(), 1);
}

TEST(HostileInput, ServerNeverAnswersWithMoreBytesThanItWasSent) {
  // One slot only, so the second client is sure to be denied.
  Harness h(5, 1);
  // Set before any client exists, so the request behind each answer is in the log.
  h.ServerTransport().recording = true;
  TestClient& a = h.AddClient();
  TestClient& b = h.AddClient();
  ASSERT_TRUE(h.Connect(a, {.clientId = 1}));
  // Harness::Connect is no use here, since it waits for Connected and this client is to be denied.
  b.client->Connect(h.Token({.clientId = 2}), h.Time());
  ASSERT_TRUE(h.RunUntil([&] { return b.client->State() == ClientState::ConnectionDenied; }));

  int answers = 0;
  const auto& log = h.ServerTransport().log;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto type = static_cast<PacketType>(log[i].bytes[0] & 0x0f);
    if (!log[i].sent ||
        (type != PacketType::ConnectionChallenge && type != PacketType::ConnectionDenied)) {
      continue;
    }
    // The datagram it answers is the last one received from that address.
    std::size_t asked = 0;
    // Scans from i - 1 down to 0 without unsigned underflow; for i = 0 the body does not run. If
    // no request is found, `asked` stays 0 and the check below fails, so an unprompted answer is
    // caught too.
    for (std::size_t j = i; j-- > 0;) {
      if (!log[j].sent && log[j].peer == log[i].peer) {
        asked = log[j].bytes.size();
        break;
      }
    }
    EXPECT_LE(log[i].bytes.size(), asked);
    ++answers;
  }
  // At least the challenge to the first client and the denial to the second. Without this the loop
  // could pass by checking nothing.
  EXPECT_GE(answers, 2);
}

// Hands the server an endless stream of junk, with a genuine datagram every other read.
class FloodingTransport final : public Transport {
 public:
  explicit FloodingTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}
  bool SendTo(const Address& to, std::span<const std::uint8_t> d) override {
    return inner_->SendTo(to, d);
  }
  std::optional<std::size_t> ReceiveFrom(Address& from, std::span<std::uint8_t> buffer) override {
    // Read 1 is junk, read 2 tries the inner transport, and so on. An even read that finds nothing
    // pending falls through to junk, so the result is never empty.
    if (++reads_ % 2 == 0) {
      if (auto size = inner_->ReceiveFrom(from, buffer)) return size;
    }
    // The port follows the read count, so successive junk datagrams have different senders.
    from = Address::IPv4(10, 66, 6, 6, static_cast<std::uint16_t>(reads_));
    // The buffer must hold at least 40 bytes. The first byte reads as type 5 with one sequence
    // byte, so the junk has the outline of a packet.
    std::fill(buffer.begin(), buffer.begin() + 40, static_cast<std::uint8_t>(0x15));
    return 40;
  }
  Address LocalAddress() const override { return inner_->LocalAddress(); }
  std::uint64_t reads_ = 0;

 private:
  std::unique_ptr<Transport> inner_;
};

TEST(HostileInput, EndlessFloodCannotStallTheServerIntoTimingClientsOut) {
  SimulatedNetwork network(11);
  const Address serverAddress = Address::IPv4(10, 0, 0, 1, 40000);
  FloodingTransport flooded(network.CreateEndpoint(serverAddress));
  ServerConfig config;
  config.protocolId = kProtocolId;
  config.privateKey = kPrivateKey;
  // Unix time stands still, so the token below cannot expire during the run.
  config.unixTime = [] { return Harness::kUnixStart; };
  // This cap is what ends an update, because the transport always has another datagram. Of 64
  // reads, 32 give the genuine traffic a chance.
  config.maxReceivesPerUpdate = 64;
  Server server(flooded, config);
  server.Drops().SetSink(nullptr);
  ASSERT_TRUE(server.Start(serverAddress, 4));
  auto clientTransport = network.CreateEndpoint(Address::IPv4(10, 0, 1, 1, 50000));
  Client client(*clientTransport);

  // The vector timestamps lie before kUnixStart and would count as expired, so both are replaced.
  ConnectTokenParams p = VectorTokenParams(std::span(&serverAddress, 1));
  p.createTimestamp = Harness::kUnixStart;
  p.expireTimestamp = Harness::kUnixStart + 60;
  client.Connect(*GenerateConnectToken(p), 0.0);
  double t = 0.0;
  // 600 ticks are 10 seconds, twice the token's 5 second timeout, so a client whose packets were
  // starved would have been timed out by the end.
  for (int i = 0; i < 60 * 10; ++i) {
    t += Harness::kStep;
    network.SetTime(t);
    server.Update(t);  // returns although the flood never ends
    client.Update(t);
  }
  EXPECT_EQ(client.State(), ClientState::Connected);
  EXPECT_EQ(server.ConnectedClientCount(), 1);
  // 600 updates of 64 reads make 38400: each update used its full allowance and then stopped.
  EXPECT_EQ(flooded.reads_, 600u * 64u);
}

}  // namespace
}  // namespace netcode::test
