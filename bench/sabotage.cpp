// Frame cost of the match scene of a 10-player room drawn by the off-screen renderer (the vision
// light's polygon and darkness computed and drawn every frame), in normal play and while the
// lights sabotage shrinks the vision (the shrink is restarted before it ends, so every measured
// frame is an animated one). One frame is the whole main loop frame; the sabotage broadcasts go
// through the match state's router as the channel would hand them over.
// Reported: per-frame median (counter median_ms); compare /0 (normal) with /1 (lights).
// Run: scripts/bench, or bench_sabotage --benchmark_repetitions=5 in a release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"

namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Clock = std::chrono::steady_clock;

void Deliver(Endpoint endpoint, const fx::Bytes& bytes) {
  Game::GameplayManager::i()->OnMessage(endpoint, bytes, 0);
}

void BM_MatchFrameWithLight(benchmark::State& state) {
  const bool lights = state.range(0) != 0;
  engine::Prefs::UseFile({});
  auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
  if (!load.station) {
    state.SkipWithError("station.json not found");
    return;
  }
  const skarvel::sim::Station station = std::move(*load.station);
  engine::Presentation::Options options;
  options.mode = engine::Presentation::Mode::Offscreen;
  engine::Presentation present{options};
  engine::ManualClock clock;
  auto loop = std::make_unique<engine::MainLoop>(clock);
  present.Attach(*loop);
  Game::EventManager::ResetForTests();
  Game::EventManager::Make();
  Game::GameplayManager::ResetForTests();
  std::vector<fx::PlayerFields> roster;
  for (int n = 1; n <= 10; ++n) {
    roster.push_back({static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n - 1), false,
                      "Player" + std::to_string(n)});
  }
  const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "BENCH", {}, roster);
  Game::GameplayManager::Make()->ApplyJoinMatchAck(
      *skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack), "Player1");
  loop->scenes().Register("Game", [&](engine::Scene& s) { ui::GameScene::Build(s, station, 10); });
  loop->scenes().LoadScene("Game");
  auto frame = [&] {
    clock.Advance(1.0 / 60.0);
    loop->RunFrame();
  };
  frame();
  Deliver(Endpoint::GameStart, fx::GameStart({2}));
  // Everybody in the Lobby around the local figure, in sight.
  Game::World* world = Game::World::i();
  for (int n = 1; n <= 10; ++n) {
    const float a = static_cast<float>(n) * 0.628f;
    world->GetPlayerController(n)->transform()->SetPosition(
        {31 + 4 * std::cos(a), 22 + 3 * std::sin(a), 0});
  }
  for (int i = 0; i < 30; ++i) frame();

  std::vector<double> ms;
  int step = 0;
  for (auto _ : state) {
    if (lights && step % 90 == 0) {
      // A fresh shrink before the last one ends.
      if (step > 0) Deliver(Endpoint::SabotageFinish, fx::SabotageFinish(1));
      Deliver(Endpoint::Sabotage, fx::Sabotage(1));
    }
    ++step;
    const auto t0 = Clock::now();
    frame();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["median_ms"] = ms[ms.size() / 2];
  loop.reset();
  Game::GameplayManager::ResetForTests();
  Game::EventManager::ResetForTests();
}
BENCHMARK(BM_MatchFrameWithLight)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
