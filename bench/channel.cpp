// The message channel's send side: the cost of one reliable Send while 31 other messages are
// unacknowledged (each send rebuilds the 32-message envelope, keeps its bytes, cuts it into pieces
// and hands them to netcode.io, which encrypts each), and the bytes one InputState takes on the
// wire with all envelope layers and netcode.io's own framing (UDP/IP headers not included); and
// reliable traffic each way between the channel and the game server through the sequence wrap.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/ChannelLinks.h"
#include "net/MessageChannel.h"
#include "netcode/Netcode.h"
#include "schema/UDPPackets_generated.h"
#include "tests/net/ColourExchange.h"

namespace {

using Endpoint = UDPPackets::GameUDPEndpoints;

class NoLinks final : public net::ChannelLinks {
 public:
  void ServerAccepted() override {}
  void JoinRefused(std::string_view) override {}
  bool JoinAccepted(const UDPPackets::JoinMatchAck&) override { return true; }
  void OnMessage(Endpoint, std::span<const std::uint8_t>, std::uint16_t) override {}
  void ShowDisconnected(int) override {}
};

class Poster final : public net::MainThreadPoster {
 public:
  bool PostFixedUpdate(Utils::MainThreadQueue::Action a) override {
    return fixed.Post(std::move(a));
  }
  bool PostEndOfFrame(Utils::MainThreadQueue::Action a) override { return late.Post(std::move(a)); }
  Utils::MainThreadQueue fixed;
  Utils::MainThreadQueue late;
};

// Counts what the client puts on the wire.
class CountingTransport final : public netcode::Transport {
 public:
  explicit CountingTransport(std::unique_ptr<netcode::Transport> inner)
      : inner_(std::move(inner)) {}
  bool SendTo(const netcode::Address& to, std::span<const std::uint8_t> datagram) override {
    ++datagrams;
    bytes += datagram.size();
    return inner_->SendTo(to, datagram);
  }
  std::optional<std::size_t> ReceiveFrom(netcode::Address& from,
                                         std::span<std::uint8_t> buffer) override {
    return inner_->ReceiveFrom(from, buffer);
  }
  netcode::Address LocalAddress() const override { return inner_->LocalAddress(); }
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;

 private:
  std::unique_ptr<netcode::Transport> inner_;
};

constexpr std::uint64_t kProtocol = 0x42454e4348ull;
constexpr std::uint64_t kNow = 1700000000;

// A channel connected to a netcode.io server on a lossless simulated network.
struct Connected {
  netcode::SimulatedNetwork net{3, 1 << 16};
  netcode::Address serverAddress = netcode::Address::IPv4(127, 0, 0, 1, 40000);
  std::unique_ptr<netcode::Transport> serverSocket = net.CreateEndpoint(serverAddress);
  CountingTransport clientSocket{net.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, 50000))};
  netcode::Key key{};
  netcode::Server server{
      *serverSocket, {.protocolId = kProtocol, .privateKey = key, .unixTime = [] { return kNow; }}};
  NoLinks links;
  Poster poster;
  net::MessageChannel channel{clientSocket, links, poster, {.ownThread = false}};
  double time = 10.0;

  Connected() {
    server.Start(serverAddress, 2);
    const std::array<netcode::Address, 1> servers{serverAddress};
    netcode::ConnectTokenParams p;
    p.protocolId = kProtocol;
    p.createTimestamp = kNow;
    p.expireTimestamp = kNow + 600;
    p.serverAddresses = servers;
    p.clientId = 1;
    p.privateKey = key;
    channel.ConnectToServer(*netcode::GenerateConnectToken(p), kNow);
    for (int i = 0; i < 200 && !channel.Connected(); ++i) Step();
    Step();
  }
  void Step() {
    time += 0.016;
    net.SetTime(time);
    server.Update(time);
    channel.Tick(0.016);
    poster.fixed.Drain();
    poster.late.Drain();
  }
};

std::vector<std::uint8_t> KillPlayer() {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(UDPPackets::CreateKillPlayer(b, 4));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

std::vector<std::uint8_t> InputState(int inputs) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<UDPPackets::Vector2>> v;
  for (int i = 0; i < inputs; ++i)
    v.push_back(UDPPackets::CreateVector2(b, 0.70710677f, -0.70710677f));
  b.Finish(UDPPackets::CreateInputState(b, 123456, b.CreateVector(v)));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

void BM_SendReliableWith31Unacknowledged(benchmark::State& state) {
  Connected c;
  if (!c.channel.Connected()) {
    state.SkipWithError("not connected");
    return;
  }
  c.channel.SetUserId("a1b2c3d4e5f6");
  const auto body = KillPlayer();
  for (int i = 0; i < 31; ++i) c.channel.Send(Endpoint::KillPlayer, body, true);
  int sinceDrain = 0;
  for (auto _ : state) {
    c.channel.Send(Endpoint::KillPlayer, body, true);
    if (++sinceDrain == 1000) {
      // Empty the simulated link now and then; the server's answers are never read, so the
      // window stays full.
      state.PauseTiming();
      c.net.SetTime(c.time += 0.016);
      c.server.Update(c.time);
      sinceDrain = 0;
      state.ResumeTiming();
    }
  }
  state.counters["in_flight"] = c.channel.InFlight();
}
BENCHMARK(BM_SendReliableWith31Unacknowledged);

void BM_InputStateWireBytes(benchmark::State& state) {
  Connected c;
  if (!c.channel.Connected()) {
    state.SkipWithError("not connected");
    return;
  }
  c.channel.SetUserId("a1b2c3d4e5f6");
  const auto body = InputState(static_cast<int>(state.range(0)));
  std::uint64_t bytes = 0;
  std::uint64_t datagrams = 0;
  std::uint64_t sends = 0;
  for (auto _ : state) {
    const auto before = c.clientSocket.bytes;
    const auto beforeDatagrams = c.clientSocket.datagrams;
    c.channel.Send(Endpoint::InputState, body, false);
    bytes += c.clientSocket.bytes - before;
    datagrams += c.clientSocket.datagrams - beforeDatagrams;
    ++sends;
    if (sends % 1000 == 0) {
      state.PauseTiming();
      c.net.SetTime(c.time += 0.016);
      c.server.Update(c.time);
      state.ResumeTiming();
    }
  }
  state.counters["message_bytes"] = static_cast<double>(body.size());
  state.counters["wire_bytes"] = static_cast<double>(bytes) / static_cast<double>(sends);
  state.counters["datagrams"] = static_cast<double>(datagrams) / static_cast<double>(sends);
}
BENCHMARK(BM_InputStateWireBytes)->Arg(1)->Arg(25);

// 200,000 reliable colour asks from the client's channel to the game server and as many reliable
// answers back, at 10 % loss on the simulated network: three times around the 16-bit sequence
// counter. Fails (skips with an error) unless every ask and answer arrived once and in order.
// items_per_second counts asks answered per second of wall time. The sanitizer build's smoke run
// sends a few; the suite's end-to-end test covers the wrap there.
void BM_ReliableExchangeThroughTheWrap(benchmark::State& state) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::uint64_t kMessages = 2'000;
#else
  constexpr std::uint64_t kMessages = 200'000;
#endif
  for (auto _ : state) {
    state.PauseTiming();
    auto x = std::make_unique<channel_test::ColourExchange>(10.0, 20261225);
    if (!x->Join()) {
      state.SkipWithError("the client did not join");
      return;
    }
    state.ResumeTiming();
    const int steps = x->Run(kMessages, 16, 2'000'000);
    state.PauseTiming();
    const auto stats = x->channel().Stats();
    if (x->tally().answers != kMessages || x->tally().misordered != 0 || stats.givenUp != 0) {
      state.SkipWithError("reliable messages lost, repeated or out of order");
      return;
    }
    state.counters["messages_each_way"] = static_cast<double>(kMessages);
    state.counters["simulated_s"] = steps * channel_test::ColourExchange::kStep;
    state.counters["client_resends"] = static_cast<double>(stats.resends);
    x.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMessages));
}
BENCHMARK(BM_ReliableExchangeThroughTheWrap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
