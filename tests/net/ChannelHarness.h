// A message channel connected through a seeded simulated network to a netcode.io server that the
// test scripts by hand: it sends hand-built envelopes and reads back what the client sent.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/Reassembler.h"
#include "channel/Segmenter.h"
#include "net/ChannelLinks.h"
#include "net/MessageChannel.h"
#include "netcode/Netcode.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"

namespace channel_test {

using Bytes = std::vector<std::uint8_t>;
using Endpoint = UDPPackets::GameUDPEndpoints;

// Records every hand-over, in order.
class RecordingLinks : public net::ChannelLinks {
 public:
  struct Message {
    Endpoint endpoint;
    // A copy, because the span given to OnMessage need not outlive the call.
    Bytes payload;
    std::uint16_t sequence;
  };
  std::vector<Message> messages;
  std::vector<std::string> calls;  // everything but OnMessage, as "Name(args)"

  void ServerAccepted() override { calls.push_back("ServerAccepted"); }
  void JoinRefused(std::string_view m) override { calls.push_back("JoinRefused(" + S(m) + ")"); }
  // The room and the roster may be absent from the ack; they are logged as an empty string and 0.
  // Index 2 in room ABC with three players reads "JoinAccepted(2,ABC,3)".
  bool JoinAccepted(const UDPPackets::JoinMatchAck& ack) override {
    const auto* state = ack.CurrentGameState();
    const auto* roster = state != nullptr ? state->Players() : nullptr;
    calls.push_back("JoinAccepted(" + N(ack.PlayerIndex()) + "," +
                    S(ack.RoomID() ? ack.RoomID()->string_view() : "") + "," +
                    N(roster != nullptr ? static_cast<int>(roster->size()) : 0) + ")");
    return true;
  }
  void OnMessage(Endpoint e, std::span<const std::uint8_t> p, std::uint16_t s) override {
    messages.push_back({e, Bytes(p.begin(), p.end()), s});
  }
  void ShowDisconnected(int state) override {
    calls.push_back("ShowDisconnected(" + N(state) + ")");
  }

  std::vector<std::uint16_t> Sequences() const {
    std::vector<std::uint16_t> out;
    for (const auto& m : messages) out.push_back(m.sequence);
    return out;
  }

 private:
  static std::string S(std::string_view v) { return std::string(v); }
  static std::string N(int v) { return std::to_string(v); }
};

// Holds posted actions until Drain, so the thread that calls Drain is the one that runs them.
class QueuePoster : public net::MainThreadPoster {
 public:
  bool PostFixedUpdate(Utils::MainThreadQueue::Action a) override {
    return fixed.Post(std::move(a));
  }
  bool PostEndOfFrame(Utils::MainThreadQueue::Action a) override {
    return endOfFrame.Post(std::move(a));
  }
  // Fixed-update actions go first, so an end-of-frame action posted by one of them runs in the
  // same Drain; the other way round it waits for the next.
  void Drain() {
    fixed.Drain();
    endOfFrame.Drain();
  }
  Utils::MainThreadQueue fixed;
  Utils::MainThreadQueue endOfFrame;
};

// One message of an envelope the client sent.
struct SentMessage {
  Endpoint endpoint;
  std::uint16_t sequence;
  Bytes payload;
  std::string userId;
};
struct SentEnvelope {
  bool reliable = false;
  std::uint16_t sequence = 0;  // of the pieces
  std::vector<SentMessage> messages;
};

inline constexpr std::uint64_t kProtocolId = 0x5348415256454c31ull;
// Frozen Unix time shared by the token, the server's clock and ConnectToServer, so the token's age
// does not depend on the machine's clock.
inline constexpr std::uint64_t kNow = 1700000000;
inline const netcode::Address kServerAddress = netcode::Address::IPv4(127, 0, 0, 1, 40000);
inline const netcode::Address kClientAddress = netcode::Address::IPv4(127, 0, 0, 1, 50000);

// Gives the same bytes on each call, as the token must be made with the key the server is
// configured with.
inline netcode::Key TestKey() {
  netcode::Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x30 + i);
  return key;
}

// Good for 300 s after kNow; as the server's clock stays at kNow, the token does not expire
// however long a test steps.
inline std::vector<std::uint8_t> MakeToken() {
  const std::array<netcode::Address, 1> servers{kServerAddress};
  netcode::ConnectTokenParams p;
  p.protocolId = kProtocolId;
  p.createTimestamp = kNow;
  p.expireTimestamp = kNow + 300;
  p.timeoutSeconds = 5;
  p.serverAddresses = servers;
  p.clientId = 42;
  p.privateKey = TestKey();
  const auto token = netcode::GenerateConnectToken(p);
  return {token->begin(), token->end()};
}

// Decodes client datagrams (pieces numbered from 1) into envelopes.
class EnvelopeReader {
 public:
  // Until the last piece of an envelope is in, Add returns without storing anything. The joined
  // envelope is then verified in turn and copied out message by message, so the record does not
  // depend on the reassembler's buffer.
  void Add(std::span<const std::uint8_t> datagram) {
    const auto* piece = aligned_.Verify<UDPPackets::Segments>(datagram);
    ASSERT_NE(piece, nullptr);
    if (reassembler_.Add(*piece) != channel::Reassembler::Result::Complete) return;
    const auto* env = skarvel::schema::Verify<UDPPackets::UDPPacket>(reassembler_.Joined());
    ASSERT_NE(env, nullptr);
    SentEnvelope out{env->Reliable(), piece->SequenceID(), {}};
    for (const auto* p : *env->Packets()) {
      const auto body = skarvel::schema::Bytes(p->Payload());
      out.messages.push_back({p->Endpoint(), p->SequenceID(), Bytes(body.begin(), body.end()),
                              p->UserID() ? p->UserID()->str() : std::string{}});
    }
    envelopes.push_back(std::move(out));
  }
  std::vector<SentEnvelope> envelopes;

 private:
  skarvel::schema::AlignedBytes aligned_;
  // The base differs by direction: 1 for the client's pieces read here, 0 for those that
  // ServerEnvelope cuts.
  channel::Reassembler reassembler_{1};
};

// Both ends run on the caller's thread, and time moves when Step is called. By default client
// datagrams are decoded into reader, where Acks and ReliableEnvelopes look; with onServerPayload
// set they go there instead, and both lists stay empty.
class ChannelHarness {
 public:
  explicit ChannelHarness(const netcode::NetworkConditions& conditions = {}, std::uint64_t seed = 7)
      : net(seed),
        serverSocket(net.CreateEndpoint(kServerAddress)),
        clientSocket(net.CreateEndpoint(kClientAddress)),
        server(*serverSocket, netcode::ServerConfig{.protocolId = kProtocolId,
                                                    .privateKey = TestKey(),
                                                    .unixTime = [] { return kNow; }}),
        channel(*clientSocket, links, poster, {.ownThread = false}) {
    net.SetConditions(conditions);
    server.Start(kServerAddress, 4);
    server.SetClientConnectedCallback([this](int index) { clientIndex = index; });
    server.SetPayloadCallback(
        [this](int, std::span<const std::uint8_t> bytes) { OnServerPayload(bytes); });
  }

  // Overridden by tests that put a real peer behind the server.
  std::function<void(std::span<const std::uint8_t>)> onServerPayload;

  // The network's clock is set first, so that the updates after it work at the new time. Draining
  // comes last, so that what the tick posted has run by the time Step returns.
  void Step(double dt = 0.016) {
    time += dt;
    net.SetTime(time);
    server.Update(time);
    channel.Tick(dt);
    poster.Drain();
  }

  // Steps until the channel is connected (and "n-usa" handed on); false after 10 s.
  bool Connect() {
    const auto token = MakeToken();
    channel.ConnectToServer(token, kNow);
    // 625 steps of 0.016 s make the 10 s. Both sides are awaited, since ServerDatagram needs a
    // valid clientIndex as well as a connected channel.
    for (int i = 0; i < 625 && !(channel.Connected() && clientIndex >= 0); ++i) Step();
    Step();
    return channel.Connected() && clientIndex >= 0;
  }

  // The scripted server: one envelope, cut into pieces numbered from 0.
  void ServerEnvelope(bool reliable, std::uint16_t sequence, const Bytes& envelope) {
    // A new segmenter per call, with the sequence given by the caller, lets a test repeat, skip or
    // reorder sequences at will.
    channel::Segmenter segmenter(0);
    segmenter.Send(envelope, sequence, reliable, [this](auto piece) { ServerDatagram(piece); });
  }
  void ServerDatagram(std::span<const std::uint8_t> datagram) {
    server.SendPayload(clientIndex, datagram);
  }
  // A reliable envelope holding chat messages under the given sequences, in that order.
  void ServerReliable(const std::vector<std::uint16_t>& sequences) {
    // The envelope takes the first message's sequence, or 0 for an empty list: {5, 3} gives
    // envelope 5 holding messages 5 and 3.
    std::vector<skarvel::fixtures::PacketFields> packets;
    for (const auto s : sequences) {
      packets.emplace_back(Endpoint::ChatMessage, skarvel::fixtures::ChatMessage(), s);
    }
    ServerEnvelope(true, sequences.empty() ? 0 : sequences.front(),
                   skarvel::fixtures::UDPPacket(true, packets));
  }
  void ServerAck(std::uint16_t sequence) {
    // Unreliable, with 0 as both the envelope's and the message's sequence; the acknowledged
    // number sits in the payload.
    ServerEnvelope(
        false, 0,
        skarvel::fixtures::UDPPacket(
            false, {{Endpoint::Ack, skarvel::fixtures::Acknowledgment(0, sequence), 0}}));
  }

  // Sequences the client acknowledged, in order.
  std::vector<std::uint16_t> Acks() const {
    // Looks at the first message of an unreliable envelope and passes over those that are not
    // acks. Repeated acks stay in the list.
    std::vector<std::uint16_t> out;
    for (const auto& env : reader.envelopes) {
      if (env.reliable || env.messages.empty() || env.messages[0].endpoint != Endpoint::Ack)
        continue;
      const auto* ack =
          skarvel::schema::Verify<UDPPackets::Acknowledgment>(env.messages[0].payload);
      if (ack != nullptr) out.push_back(ack->LastSequence());
    }
    return out;
  }
  std::vector<SentEnvelope> ReliableEnvelopes() const {
    std::vector<SentEnvelope> out;
    for (const auto& env : reader.envelopes) {
      if (env.reliable) out.push_back(env);
    }
    return out;
  }

  // Declaration order is construction order: the server and the channel are built from the
  // sockets, links and poster, so those must stand before them and are destroyed after them.
  netcode::SimulatedNetwork net;
  std::unique_ptr<netcode::Transport> serverSocket;
  std::unique_ptr<netcode::Transport> clientSocket;
  netcode::Server server;
  RecordingLinks links;
  QueuePoster poster;
  net::MessageChannel channel;
  EnvelopeReader reader;
  double time = 100.0;
  // -1 until the server reports a client; ServerDatagram sends to this index.
  int clientIndex = -1;

 private:
  void OnServerPayload(std::span<const std::uint8_t> bytes) {
    if (onServerPayload) {
      onServerPayload(bytes);
    } else {
      reader.Add(bytes);
    }
  }
};

}  // namespace channel_test
