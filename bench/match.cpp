// Cost of the figures alone in a 10-player match on the shipped station, without the rest of the
// client: a headless presentation with the scene's physics and ten figures with bodies and
// colliders; the local figure walks by prediction and hands its inputs to a sender that only
// counts them, nine remote figures glide to the positions of a world state handed straight to the
// match state every other physics step. No socket, message channel, HUD, scene or drawing: this
// is a small part of a client frame, not the frame itself (bench_client's BM_MatchFrame measures
// that, and the frame targets are set on it). One iteration is one 1/60 s run of the main loop
// (its physics step, updates and end of frame).
// Counters: p50_us and p99_us of the iteration times, rss_MB the process's resident memory.
// The argument is the number of entries for the local player in each world state: 1 as the
// server sends it, 500 for a crafted state whose entries each disagree with the prediction (the
// client must reconcile once per physics step however many there are).
//   bench_match [--benchmark_repetitions=5]   (run in a release build: scripts/bench match)
#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Transform.h"
#include "engine/gfx/Presentation.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/PlayerController.h"
#include "match/World.h"
#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"
#include "sim/AssetsDir.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"

namespace {

constexpr int kPlayers = 10;

const skarvel::sim::Station& TheStation() {
  static const skarvel::sim::Station station = [] {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    if (!load.station) {
      std::fprintf(stderr, "%s\n", load.error.c_str());
      std::exit(1);
    }
    return std::move(*load.station);
  }();
  return station;
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}

struct Stick : Game::PlayerController::Joystick {
  engine::Vector2 value{1.0f, 0.3f};
  engine::Vector2 Read() const override { return value; }
};

struct NullSender : Game::PlayerController::InputSender {
  std::size_t bytes = 0;
  void SendInputState(std::span<const std::uint8_t> message) override { bytes += message.size(); }
};

std::vector<std::uint8_t> JoinAck() {
  flatbuffers::FlatBufferBuilder b;
  auto settings =
      UDPPackets::CreateOnlineGameSettings(b, 2, kPlayers, 4, 30, 5, 2, 25, 10, 12, 15, 20, 1, 5);
  std::vector<flatbuffers::Offset<UDPPackets::Player>> players;
  for (int n = 1; n <= kPlayers; ++n) {
    players.push_back(UDPPackets::CreatePlayer(b, static_cast<std::uint8_t>(n),
                                               static_cast<std::uint8_t>(n - 1), false,
                                               b.CreateString("Player " + std::to_string(n))));
  }
  auto state = UDPPackets::CreateOnlineGameState(b, b.CreateVector(players));
  b.Finish(UDPPackets::CreateJoinMatchAck(b, true, b.CreateString("ok"), 1, b.CreateString("ROOM"),
                                          settings, state));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

void BM_FiguresStepWithoutNetworkOrHud(benchmark::State& state) {
  const std::int64_t localEntries = state.range(0);
  // A headless presentation (physics world, input, drawing without a window), as the client's
  // --headless run has.
  engine::Presentation present{engine::Presentation::Options{}};
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  present.Attach(loop);
  // Each run of this function has its own loop, whose teardown ends the managers of the last.
  Game::EventManager::ResetForTests();
  Game::GameplayManager::ResetForTests();
  Game::EventManager::Make();
  Game::GameplayManager* match = Game::GameplayManager::Make();
  const auto ack = JoinAck();
  match->ApplyJoinMatchAck(*skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack), "Me");

  skarvel::sim::MovementWorld movement(TheStation());
  movement.SetLobbyBlockers(false);
  Stick stick;
  NullSender sender;
  engine::GameObject* worldObject = engine::GameObject::Create("World");
  engine::GameObject::Create("Shadows", worldObject->transform());
  for (int n = 1; n <= kPlayers; ++n) {
    auto* figure =
        engine::GameObject::Create("Player" + std::to_string(n), worldObject->transform());
    const auto spawn = movement.SpawnPoint(n);
    figure->transform()->SetPosition({spawn.x, spawn.y, 0.0f});
    figure->AddComponent<Game::PlayerController>();
    // Each figure carries a body and a collider, as the sensor's triggers need.
    figure->AddComponent<engine::Rigidbody2D>();
    figure->AddComponent<engine::CircleCollider2D>()->SetRadius(0.3f);
  }
  auto* world = worldObject->AddComponent<Game::World>();
  Game::World::SceneRefs refs;
  refs.movement = &movement;
  refs.joystick = &stick;
  refs.sender = &sender;
  world->SetSceneRefs(refs);
  clock.Advance(1.0 / 60.0);
  loop.RunFrame();

  flatbuffers::FlatBufferBuilder b(1024);
  std::vector<flatbuffers::Offset<UDPPackets::PlayerState>> states;
  std::vector<double> frameMicros;
  frameMicros.reserve(1 << 16);
  std::uint16_t sequence = 0;
  int frame = 0;
  for (auto _ : state) {
    // The server's world state every other step: the others walk in circles around their spawns.
    if (frame % 2 == 0) {
      b.Clear();
      states.clear();
      const float angle = static_cast<float>(frame) * 0.05f;
      for (int n = 2; n <= kPlayers; ++n) {
        const auto spawn = movement.SpawnPoint(n);
        states.push_back(UDPPackets::CreatePlayerState(b, static_cast<std::uint8_t>(n),
                                                       spawn.x + std::cos(angle + n),
                                                       spawn.y + std::sin(angle + n), 0));
      }
      const Game::PlayerController* me = world->CurrentPlayer();
      const auto local = me->transform()->position();
      const std::uint32_t last = me->LastReceivedClientPredictionID;
      const std::uint32_t span = me->ClientPredictionID() - last + 1;
      // Crafted entries first, each confirming somewhere in the unconfirmed window at a
      // position off the prediction; the honest entry last.
      for (std::int64_t k = 1; k < localEntries; ++k) {
        states.push_back(UDPPackets::CreatePlayerState(
            b, 1, double{local.x} - 0.5 - 0.001 * static_cast<double>(k), local.y,
            last + static_cast<std::uint32_t>(k) % span));
      }
      states.push_back(
          UDPPackets::CreatePlayerState(b, 1, local.x, local.y, me->ClientPredictionID()));
      b.Finish(UDPPackets::CreateWorldState(b, b.CreateVector(states)));
    }
    if (frame % 120 == 0) stick.value = {-stick.value.x, -stick.value.y};
    // Timed: the hand-over of the state (as the physics-step queue would run it) and the frame.
    const auto start = std::chrono::steady_clock::now();
    if (frame % 2 == 0) {
      match->OnMessage(UDPPackets::GameUDPEndpoints::WorldState,
                       {b.GetBufferPointer(), b.GetSize()}, ++sequence);
    }
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
    frameMicros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    ++frame;
  }
  std::sort(frameMicros.begin(), frameMicros.end());
  const auto at = [&](double q) {
    return frameMicros.empty()
               ? 0.0
               : frameMicros[static_cast<std::size_t>(q * (frameMicros.size() - 1))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["rss_MB"] = ResidentMegabytes();
  // Share of frames in which the local figure moved by prediction (1 while it walks freely).
  state.counters["moved"] =
      frame > 0 ? static_cast<double>(world->CurrentPlayer()->ClientPredictionID()) / frame : 0.0;
  benchmark::DoNotOptimize(sender.bytes);
  engine::Object::Destroy(worldObject);
  clock.Advance(1.0 / 60.0);
  loop.RunFrame();
}
BENCHMARK(BM_FiguresStepWithoutNetworkOrHud)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
