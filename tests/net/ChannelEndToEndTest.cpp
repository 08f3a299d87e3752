// Both ends of the message channel through our netcode.io server: on the seeded simulated network
// with loss, duplication and reordering, and over UDP on loopback with the channel's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "net/ChannelHarness.h"
#include "server/ClientEndpoint.h"

namespace channel_test {
namespace {

constexpr int kMessages = 1000;

// The index travels in the time field, where ChatIndex reads it back, so arrival order can be
// checked without comparing text.
Bytes Chat(std::uint64_t index) {
  // Every seventh message is long enough that its envelopes travel in several pieces.
  const std::size_t size = index % 7 == 0 ? 1200 : 16;
  return skarvel::fixtures::ChatMessage(1, std::string(size, 'a' + index % 26), index);
}

// A payload that fails verification yields the largest 64-bit value. That is beyond sentAt, so
// Arrive logs no latency for it, and Check then fails on the order.
std::uint64_t ChatIndex(std::span<const std::uint8_t> payload) {
  const auto* chat = skarvel::schema::Verify<UDPPackets::ChatMessage>(payload);
  return chat == nullptr ? ~0ull : chat->Time();
}

// One direction's record: what was sent when and what arrived when, in arrival order.
struct Flow {
  // Indexed by message index, so the entry must be added before the message can arrive.
  std::vector<double> sentAt;
  std::vector<std::uint64_t> arrived;
  std::vector<double> latency;
  // Prediction IDs, used as serial numbers for the unreliable messages.
  std::vector<std::uint32_t> unreliableArrived;
  int unreliableSent = 0;

  void Arrive(std::uint64_t index, double now) {
    arrived.push_back(index);
    if (index < sentAt.size()) latency.push_back(now - sentAt[index]);
  }
  // Takes the sorted sample at p * (n - 1), cut to a whole index: with 1000 samples, 0.95 gives
  // 949. The empty case is handled apart because size() - 1 would wrap, and Print runs before
  // Check has confirmed that anything arrived.
  double Percentile(double p) const {
    if (latency.empty()) return 0;
    auto sorted = latency;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
  // Reliable traffic must be exactly 0 to 999 in order, so a loss, a repeat or a swap fails.
  // Unreliable traffic may lose messages and change order, but no ID may show up twice.
  void Check(const char* direction) const {
    ASSERT_EQ(arrived.size(), static_cast<std::size_t>(kMessages)) << direction;
    for (std::size_t i = 0; i < arrived.size(); ++i) {
      ASSERT_EQ(arrived[i], i) << direction << ": reliable messages arrive once and in order";
    }
    const std::set<std::uint32_t> distinct(unreliableArrived.begin(), unreliableArrived.end());
    EXPECT_EQ(distinct.size(), unreliableArrived.size())
        << direction << ": unreliable at most once";
    EXPECT_LE(unreliableArrived.size(), static_cast<std::size_t>(unreliableSent));
  }
  void Print(const char* direction) const {
    std::printf(
        "%s: %zu/%d reliable delivered, %zu/%d unreliable; latency ms p50 %.0f p95 %.0f "
        "p99 %.0f\n",
        direction, arrived.size(), kMessages, unreliableArrived.size(), unreliableSent,
        Percentile(0.5) * 1000, Percentile(0.95) * 1000, Percentile(0.99) * 1000);
  }
};

// Drives both ends: `now` reads the clock, `pump` advances the network by one step.
struct Exchange {
  net::MessageChannel& channel;
  server::ClientEndpoint& peer;
  RecordingLinks& links;
  Flow up;    // client to server
  Flow down;  // server to client
  // Cursor into links.messages, which keeps growing; Collect resumes from it so that a recorded
  // message is not counted twice.
  std::size_t linksSeen = 0;

  // A call offers up to two reliable messages and one unreliable one per direction. A side with 16
  // messages in flight sends no reliable one until that number falls.
  void SendSome(double now) {
    for (int n = 0; n < 2; ++n) {
      if (up.sentAt.size() < kMessages && channel.InFlight() < 16) {
        up.sentAt.push_back(now);
        channel.Send(Endpoint::ChatMessage, Chat(up.sentAt.size() - 1), true);
      }
      if (down.sentAt.size() < kMessages && peer.InFlight() < 16) {
        down.sentAt.push_back(now);
        peer.Send(Endpoint::ChatMessage, Chat(down.sentAt.size() - 1), true);
      }
    }
    if (up.unreliableSent < kMessages) {
      channel.Send(Endpoint::InputState, skarvel::fixtures::InputState(up.unreliableSent++), false);
    }
    if (down.unreliableSent < kMessages) {
      peer.Send(Endpoint::WorldState,
                skarvel::fixtures::WorldState(
                    {{1, 0.0, 0.0, static_cast<std::uint32_t>(down.unreliableSent++)}}),
                false);
    }
  }
  void Collect(double now) {
    for (; linksSeen < links.messages.size(); ++linksSeen) {
      const auto& m = links.messages[linksSeen];
      if (m.endpoint == Endpoint::ChatMessage) {
        down.Arrive(ChatIndex(m.payload), now);
      } else if (m.endpoint == Endpoint::WorldState) {
        const auto* ws = skarvel::schema::Verify<UDPPackets::WorldState>(m.payload);
        ASSERT_NE(ws, nullptr);
        down.unreliableArrived.push_back(ws->PlayerStates()->Get(0)->PredictionID());
      }
    }
  }
  // Called from the peer's hand-over callback. Chat counts if it came as reliable and input if it
  // came as unreliable; other combinations are ignored, so chat arriving with the wrong flag would
  // look lost.
  void OnPeer(Endpoint endpoint, std::span<const std::uint8_t> payload, bool reliable, double now) {
    if (reliable && endpoint == Endpoint::ChatMessage) {
      up.Arrive(ChatIndex(payload), now);
    } else if (!reliable && endpoint == Endpoint::InputState) {
      const auto* input = skarvel::schema::Verify<UDPPackets::InputState>(payload);
      ASSERT_NE(input, nullptr);
      up.unreliableArrived.push_back(input->StartPredictionID());
    }
  }
  // Waits for reliable traffic alone, since unreliable messages may be lost for good.
  bool Done() const { return up.arrived.size() >= kMessages && down.arrived.size() >= kMessages; }
};

TEST(ChannelEndToEndTest, LossyNetworkDeliversReliableExactlyOnceInOrder) {
  const netcode::NetworkConditions conditions{.latencySeconds = 0.03,
                                              .jitterSeconds = 0.01,
                                              .lossPercent = 20,
                                              .duplicatePercent = 5,
                                              .reorderPercent = 10,
                                              .reorderSeconds = 0.05};
  // The fixed seed and the stepped clock make the loss pattern repeatable from run to run.
  ChannelHarness h(conditions, 20261222);
  // The peer's callback needs the exchange and the exchange needs the peer, so the pointer is
  // filled in once both exist and before Connect lets datagrams flow.
  Exchange* exchange = nullptr;
  server::ClientEndpoint peer(
      [&](auto d) { h.ServerDatagram(d); },
      [&](Endpoint e, auto p, std::uint16_t, bool r) { exchange->OnPeer(e, p, r, h.time); });
  Exchange x{h.channel, peer, h.links, {}, {}, 0};
  exchange = &x;
  h.onServerPayload = [&](std::span<const std::uint8_t> d) { peer.OnDatagram(d); };
  ASSERT_TRUE(h.Connect());

  // The cap is 20000 steps of 0.016 s, or 320 simulated seconds; if it is reached, Check reports
  // the shortfall.
  for (int step = 0; step < 20000 && !x.Done(); ++step) {
    x.SendSome(h.time);
    h.Step();
    peer.Update(h.time);
    x.Collect(h.time);
  }
  // Let the last unreliable messages land.
  for (int i = 0; i < 20; ++i) {
    // Twenty steps are 0.32 s, well beyond the 0.03 s latency and the 0.05 s reordering delay.
    h.Step();
    peer.Update(h.time);
    x.Collect(h.time);
  }
  std::printf("simulated network: %.0f %% loss, %.0f %% duplication, %.0f %% reordering\n",
              conditions.lossPercent, conditions.duplicatePercent, conditions.reorderPercent);
  // Printed before the checks, so the figures appear on a failed run too.
  x.up.Print("client to server");
  x.down.Print("server to client");
  std::printf("resend passes: client %llu, server %llu; acks sent: client %llu, server %llu\n",
              static_cast<unsigned long long>(h.channel.Stats().resends),
              static_cast<unsigned long long>(peer.GetStats().resends),
              static_cast<unsigned long long>(h.channel.Stats().acksSent),
              static_cast<unsigned long long>(peer.GetStats().acksSent));
  x.up.Check("client to server");
  x.down.Check("server to client");
  // Loss must be overcome by resending: neither side may have abandoned a message.
  EXPECT_EQ(h.channel.Stats().givenUp, 0u);
  EXPECT_EQ(peer.GetStats().givenUp, 0u);
  EXPECT_EQ(h.channel.Stats().malformedEnvelopes, 0u) << "pieces of two envelopes were joined";
  EXPECT_EQ(peer.GetStats().malformed, 0u);
}

TEST(ChannelEndToEndTest, LoopbackWithTheChannelsOwnThread) {
  std::string error;
  // Port 0 lets the system pick a free port, so LocalAddress has to be asked for the real one
  // before the token is made.
  auto serverSocket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  ASSERT_TRUE(serverSocket) << error;
  auto clientSocket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  ASSERT_TRUE(clientSocket) << error;
  const netcode::Address serverAddress = serverSocket->LocalAddress();
  netcode::Server server(*serverSocket,
                         {.protocolId = kProtocolId, .privateKey = TestKey(), .unixTime = {}});
  ASSERT_TRUE(server.Start(serverAddress, 2));

  RecordingLinks links;
  QueuePoster poster;
  // Unlike the harness, this leaves the thread option at its default. Actions queued in the poster
  // still run on the test's thread, when Drain is called.
  net::MessageChannel channel(*clientSocket, links, poster);
  int clientIndex = -1;
  server.SetClientConnectedCallback([&](int index) { clientIndex = index; });

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  Exchange* exchange = nullptr;
  server::ClientEndpoint peer(
      [&](auto d) { server.SendPayload(clientIndex, d); },
      [&](Endpoint e, auto p, std::uint16_t, bool r) { exchange->OnPeer(e, p, r, now()); });
  Exchange x{channel, peer, links, {}, {}, 0};
  exchange = &x;
  server.SetPayloadCallback([&](int, std::span<const std::uint8_t> d) { peer.OnDatagram(d); });

  const std::array<netcode::Address, 1> servers{serverAddress};
  netcode::ConnectTokenParams p;
  p.protocolId = kProtocolId;
  // Real time here, where the harness uses its fixed kNow. The 60 s lifetime outlasts the 15 s
  // limit of the loop below.
  p.createTimestamp = static_cast<std::uint64_t>(std::time(nullptr));
  p.expireTimestamp = p.createTimestamp + 60;
  p.serverAddresses = servers;
  p.clientId = 9;
  p.privateKey = TestKey();
  const auto token = netcode::GenerateConnectToken(p);
  ASSERT_TRUE(token);
  channel.ConnectToServer(*token, p.createTimestamp);
  // A second connect while connecting starts over on the same tick loop.
  channel.ConnectToServer(*token, p.createTimestamp);

  while (now() < 15.0 && !x.Done()) {
    server.Update(now());
    peer.Update(now());
    // Queued hand-overs run here, before Collect reads what they recorded.
    poster.Drain();
    // clientIndex stays -1 until the server reports the client, and the peer's datagrams are
    // addressed with it, so both ends must be up before sending.
    if (channel.Connected() && clientIndex >= 0) x.SendSome(now());
    x.Collect(now());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The end time is worked out once, giving 0.2 s for late unreliable messages.
  for (auto until = now() + 0.2; now() < until;) {
    server.Update(now());
    poster.Drain();
    x.Collect(now());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  x.up.Print("loopback, client to server");
  x.down.Print("loopback, server to client");
  x.up.Check("client to server");
  x.down.Check("server to client");
  // Two connect calls were made, yet the acceptance must be handed over once.
  EXPECT_EQ(std::count(links.calls.begin(), links.calls.end(), "ServerAccepted"), 1);
  channel.DisconnectFromServer();
  // Checked with no drain or wait in between, so the disconnect must take effect before the call
  // returns.
  EXPECT_FALSE(channel.Connected());
}

}  // namespace
}  // namespace channel_test
