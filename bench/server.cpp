// One game server with 50 rooms of 10 players (6 bots and 4 scripted clients each) on the
// simulated network: every client sends an InputState each 1/60 s as the avatar does, the
// rooms send 30 world states a second. Measured: the server's CPU seconds per second of play
// (clients and network excluded) and the bytes a second the server sends to each client,
// netcode.io framing included.
#include <benchmark/benchmark.h>

#include <ctime>
#include <deque>
#include <memory>

#include "netcode/Netcode.h"
#include "server/GameServer.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "tests/server/ScriptedClient.h"

namespace {

using UDPPackets::GameUDPEndpoints;

// Counts the calling thread alone. That suits the server here because game.Update is called
// directly on the benchmark's thread; work done on another thread would not show up.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts what the server puts on the wire.
class CountingTransport final : public netcode::Transport {
 public:
  explicit CountingTransport(std::unique_ptr<netcode::Transport> inner)
      : inner_(std::move(inner)) {}
  // Adds the datagram's size before handing it on, whatever the inner transport returns, so a send
  // that fails is counted too. UDP and IP headers are not included.
  bool SendTo(const netcode::Address& to, std::span<const std::uint8_t> datagram) override {
    bytes += datagram.size();
    return inner_->SendTo(to, datagram);
  }
  std::optional<std::size_t> ReceiveFrom(netcode::Address& from,
                                         std::span<std::uint8_t> buffer) override {
    return inner_->ReceiveFrom(from, buffer);
  }
  netcode::Address LocalAddress() const override { return inner_->LocalAddress(); }
  std::uint64_t bytes = 0;

 private:
  std::unique_ptr<netcode::Transport> inner_;
};

// A scripted client walking like the avatar: each step one new input, resending every input
// the server has not confirmed (at most 25).
struct Walker {
  std::unique_ptr<server::test::ScriptedClient> client;
  // Ids from confirmed up to but not including next are the unconfirmed inputs. number stays 0
  // until the join answer arrives, and the set-up takes 0 to mean not joined.
  std::uint32_t confirmed = 0;
  std::uint32_t next = 0;
  int number = 0;
};

void BM_FiftyRoomsOfTen(benchmark::State& state) {
  server::DropCounter::SetSink({});
  static const auto load =
      skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
  if (!load.station) {
    state.SkipWithError(load.error.c_str());
    return;
  }
  constexpr int kRooms = 50;
  constexpr int kClientsPerRoom = 4;
  server::MatchSettings settings;
  settings.maxPlayers = 10;
  settings.minPlayers = 10;
  settings.startTimeInSeconds = 1;
  server::GameServerConfig config;
  config.settings = settings;
  config.roomBots = 10 - kClientsPerRoom;
  config.maxClients = kRooms * kClientsPerRoom;
  double time = 1000.0;
  // Reads the same variable that step advances, so the server's wall clock moves with simulated
  // time; time is declared before game and outlives it.
  config.unixTime = [&time] { return static_cast<std::uint64_t>(1'800'000'000 + time); };

  netcode::SimulatedNetwork network(9, 65536);
  const auto serverAddress = netcode::Address::IPv4(127, 0, 0, 1, 40000);
  CountingTransport transport(network.CreateEndpoint(serverAddress));
  server::GameServer game(transport, *load.station, config);
  std::string error;
  if (!game.Start(serverAddress, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto step = [&] {
    time += 1.0 / 60.0;
    network.SetTime(time);
  };
  game.Update(time);

  // The message callbacks keep a reference to their walker, and emplace_back on a deque leaves
  // existing elements in place where a vector could move them.
  std::deque<Walker> walkers;
  for (int i = 0; i < kRooms * kClientsPerRoom; ++i) {
    const auto ticket = game.Admit("user-" + std::to_string(i), "P" + std::to_string(i));
    Walker& w = walkers.emplace_back();
    // The last two address bytes come from i, so i = 0 ends in 1.0 and i = 199 in 1.199, and no
    // two clients share an address.
    w.client = std::make_unique<server::test::ScriptedClient>(network.CreateEndpoint(
        netcode::Address::IPv4(127, 0, 1 + static_cast<std::uint8_t>(i / 200),
                               static_cast<std::uint8_t>(i % 200), 5000)));
    w.client->SetKeep(false);
    w.client->SetOnMessage([&w](GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload) {
      static thread_local skarvel::schema::AlignedBytes align;
      if (endpoint == GameUDPEndpoints::JoinMatch) {
        if (const auto* ack = align.Verify<UDPPackets::JoinMatchAck>(payload)) {
          w.number = ack->PlayerIndex();
        }
      } else if (endpoint == GameUDPEndpoints::WorldState) {
        const auto* ws = align.Verify<UDPPackets::WorldState>(payload);
        if (ws != nullptr && ws->PlayerStates() != nullptr) {
          for (const auto* entry : *ws->PlayerStates()) {
            if (entry->PlayerIndex() == w.number) w.confirmed = entry->PredictionID();
          }
        }
      }
    });
    w.client->Connect(ticket->token, time);
  }
  bool joinSent = false;
  // At most 600 steps, ten simulated seconds. Joins go out together once every client is
  // connected, and the loop runs at least 202 steps (about 3.4 s), longer than the one-second
  // start time.
  for (int i = 0; i < 600; ++i) {
    step();
    for (auto& w : walkers) w.client->Update(time);
    game.Update(time);
    bool all = true;
    for (auto& w : walkers) all = all && w.client->Connected();
    if (all && !joinSent) {
      for (auto& w : walkers) w.client->SendJoin();
      joinSent = true;
    }
    if (joinSent && i > 200) break;
  }
  for (const auto& w : walkers) {
    if (w.number == 0) {
      state.SkipWithError("not every client joined");
      return;
    }
  }

  double cpu = 0.0;
  double played = 0.0;
  // Taken after the joins, so the handshake traffic stays out of the rate.
  const std::uint64_t bytesBefore = transport.bytes;
  int tick = 0;
  for (auto _ : state) {
    // One second of play.
    for (int s = 0; s < 60; ++s, ++tick) {
      step();
      for (auto& w : walkers) {
        // With confirmed = 100 and next = 125 the window is full: no new id is added and ids 100
        // to 124 are sent again, until a world state raises confirmed.
        if (w.next - w.confirmed < 25) ++w.next;
        flatbuffers::FlatBufferBuilder b(512);
        std::array<flatbuffers::Offset<UDPPackets::Vector2>, 25> inputs{};
        std::size_t n = 0;
        for (std::uint32_t id = w.confirmed; id < w.next && n < inputs.size(); ++id) {
          // The direction follows from id and number alone, so a resent input equals its first
          // sending. It turns by 0.785 rad, about 45 degrees, every 90 ids: id 180 for number 3
          // gives step 5.
          const float angle = static_cast<float>((id / 90 + w.number) % 8) * 0.785f;
          inputs[n++] = UDPPackets::CreateVector2(b, std::cos(angle), std::sin(angle));
        }
        b.Finish(UDPPackets::CreateInputState(b, w.confirmed, b.CreateVector(inputs.data(), n)));
        w.client->Send(GameUDPEndpoints::InputState, b, false);
        w.client->Update(time);
      }
      // The clients' work stays outside these two readings but inside the library's own time, so
      // cpu_s_per_play_s is the figure for the server.
      const double before = ThreadCpuSeconds();
      game.Update(time);
      cpu += ThreadCpuSeconds() - before;
    }
    played += 1.0;
  }
  state.counters["cpu_s_per_play_s"] = cpu / played;
  state.counters["bytes_per_client_s"] =
      static_cast<double>(transport.bytes - bytesBefore) / played / (kRooms * kClientsPerRoom);
  state.counters["rooms"] = static_cast<double>(game.RoomCount());
}
BENCHMARK(BM_FiftyRoomsOfTen)->Unit(benchmark::kMillisecond);

}  // namespace
