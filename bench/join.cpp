// Join latency of the real client at its default 30 frames per second: from the moment the
// account manager hands the router's new-game answer to the game channel until the match state
// has applied the JoinMatchAck. Everything is the program's own: start-up, main menu, router
// connection over WebSocket and game channel over UDP loopback to the local server on its own
// thread, and the main loop's own pacing (MainLoop::Run). Each sample starts the client afresh,
// presses Play in the menu once the account is known and stops once the join is applied.
// Reported: median and 99th percentile of the samples (counters median_ms, p99_ms).
// Run: scripts/bench join.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "net/NetworkManager.h"
#include "net/RouterSettings.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "server/LocalServer.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"
#include "ui/GameSystem.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuScene.h"
#include "ui/MainMenuUI.h"
#include "ui/MatchConnector.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 15;

// Drives the menu from the loop's end-of-frame hook: Play once the account is known, then quit
// once the join has been applied.
class Script {
 public:
  void OnJoined(const Game::EventData*) {
    if (handedOver_ && !sample) {
      sample = std::chrono::duration<double, std::milli>(Clock::now() - *handedOver_).count();
    }
  }
  void HandedOver() { handedOver_ = Clock::now(); }

  void Frame() {
    if (sample || Clock::now() > deadline_) {
      engine::Application::Quit();
      return;
    }
    if (pressed_) return;
    auto* menu = engine::GameObject::FindInScenes("MainMenu");
    auto* loading = engine::GameObject::FindInScenes("Canvas/LoadingView");
    if (menu == nullptr || loading == nullptr || loading->ActiveSelf()) return;
    pressed_ = true;
    menu->GetComponent<ui::MainMenuUI>()->OnClickPlay();
  }

  std::optional<double> sample;

 private:
  bool pressed_ = false;
  std::optional<Clock::time_point> handedOver_;
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(10);
};

// One client run: start-up from nothing, account, Play, join. The local server is shared by
// the runs, as it outlives a player's visits to the menu.
std::optional<double> OneJoin(server::LocalServer& localServer,
                              const skarvel::sim::Station& station, engine::Presentation& present) {
  Game::EventManager::ResetForTests();
  net::NetworkManager::ResetForTests();
  net::UserManager::ResetForTests();
  Game::GameplayManager::ResetForTests();
  net::UDPManager::ResetForTests();
  ui::GameSystem::ResetForTests();
  ui::LevelLoader::GameReady = false;
  engine::Prefs::UseFile({});
  engine::Application::ResetQuit();
  Script script;
  {
    engine::SteadyClock clock;
    engine::MainLoop loop(clock);
    present.Attach(loop);
    ui::GameSystem::SetLocalServerStarter([&localServer]() -> std::optional<net::RouterSettings> {
      net::RouterSettings local;
      std::string error;
      if (!local.SetUrl(localServer.RouterUrl(), error)) return std::nullopt;
      return local;
    });
    ui::MatchConnector::Install();
    // The program's own hand-over, time-stamped on its way in.
    net::UserManager::SetChannelHandOver(
        [&script, handOver = net::UserManager::GetChannelHandOver()](
            std::span<const std::uint8_t> token, std::uint64_t serverTime) {
          script.HandedOver();
          handOver(token, serverTime);
        });
    bool listening = false;
    loop.AddEndOfFrameHook([&] {
      if (!listening) {
        if (auto* bus = Game::EventManager::i()) {
          bus->Listen(Game::EventNames::PlayerJoined, &script, &Script::OnJoined);
          listening = true;
        }
      }
      script.Frame();
    });
    loop.scenes().Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
    loop.scenes().Register("Game", [&station](engine::Scene& s) {
      ui::GameScene::Build(s, station, Game::GameplayManager::kMaxPlayers);
    });
    loop.scenes().LoadScene("MainMenu");
    loop.Run();
    if (auto* bus = Game::EventManager::i()) bus->RemoveAllListeners(&script);
  }
  engine::Application::ResetQuit();
  net::UserManager::SetChannelHandOver({});
  ui::GameSystem::ResetForTests();
  return script.sample;
}

void BM_JoinLatency(benchmark::State& state) {
  auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
  if (!load.station) {
    state.SkipWithError(("station: " + load.error).c_str());
    return;
  }
  const skarvel::sim::Station station = std::move(*load.station);
  server::LocalServer localServer;
  server::LocalServerConfig config;
  config.bots = 5;
  std::string error;
  if (!localServer.Start(config, error)) {
    state.SkipWithError(("local server: " + error).c_str());
    return;
  }
  engine::Presentation present{engine::Presentation::Options{}};
  std::vector<double> all;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kSamples; ++i) {
      const auto sample = OneJoin(localServer, station, present);
      if (!sample) {
        state.SkipWithError("a join did not complete");
        return;
      }
      all.push_back(*sample);
      sum += *sample;
    }
    state.SetIterationTime(sum / 1000.0 / kSamples);
  }
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2];
  state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
}
// One iteration is kSamples runs of the client; its time is their mean.
BENCHMARK(BM_JoinLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
