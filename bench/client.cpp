// Headless frame cost of the client in a 10-player match against the local game server on UDP
// loopback: the local figure walks, nine bots move, world states arrive at the server's rate.
// One frame is the whole main loop frame (input, physics steps with prediction and gliding,
// updates, HUD layout, drawing into the null renderer); the server's work is not counted.
// Reported: per-frame median and 99th percentile (counters median_ms, p99_ms) and the
// process's resident memory after the run (rss_mb).
// Run: scripts/bench, or bench_client --benchmark_min_time=1 in a release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MainThreadExecuter.h"
#include "match/MatchFeature.h"
#include "match/World.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"
#include "netcode/UdpTransport.h"
#include "server/GameServer.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "tasks/GameTask.h"
#include "tasks/TaskManager.h"
#include "ui/GameScene.h"
#include "ui/LevelLoader.h"
#include "ui/MatchConnector.h"

namespace {

using Clock = std::chrono::steady_clock;

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    std::getline(status, key);
  }
  return 0;
}

// Sends the join once the game server has accepted the connection.
class Joiner {
 public:
  void OnAccepted(const Game::EventData*) { net::PacketHelper::SendJoinMatch(""); }
};

struct Match {
  std::optional<skarvel::sim::Station> station;
  std::unique_ptr<netcode::UdpTransport> transport;
  std::unique_ptr<server::GameServer> server;
  engine::Presentation present{engine::Presentation::Options{}};
  engine::SteadyClock clock;
  std::unique_ptr<engine::MainLoop> loop;
  Joiner joiner;
  Clock::time_point start = Clock::now();
  bool ready = false;

  double Now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

  // One frame of each side, then a wait for the next 60 Hz tick.
  double Frame() {
    server->Update(Now());
    const auto t0 = Clock::now();
    loop->RunFrame();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
    return ms;
  }

  bool RunUntil(bool (*done)(), double seconds) {
    const double until = Now() + seconds;
    while (Now() < until) {
      Frame();
      if (done()) return true;
    }
    return false;
  }

  Match() {
    engine::Prefs::UseFile({});
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    if (!load.station) {
      std::fprintf(stderr, "station: %s\n", load.error.c_str());
      return;
    }
    station.emplace(std::move(*load.station));
    std::string error;
    transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    if (!transport) return;
    server::GameServerConfig config;
    config.roomBots = 9;
    config.settings.startTimeInSeconds = 1;
    // The frame measured is the walk: no bot kills, reports, meetings or sabotage, which would
    // stop the local figure behind a meeting screen or a blackout part way through the run.
    config.settings.botKills = 0;
    config.settings.botMeetings = 0;
    config.settings.botSabotage = 0;
    server = std::make_unique<server::GameServer>(*transport, *station, config);
    if (!server->Start(transport->LocalAddress(), error)) return;

    present.Attach(*(loop = std::make_unique<engine::MainLoop>(clock)));
    loop->scenes().Register("Empty", [](engine::Scene&) {});
    loop->scenes().Register("Game", [this](engine::Scene& s) {
      ui::GameScene::Build(s, *station, Game::GameplayManager::kMaxPlayers);
    });
    loop->scenes().LoadScene("Empty");
    loop->RunFrame();
    Game::MainThreadExecuter::Create();
    Game::EventManager::Make()->Listen(Game::EventNames::ServerAccepted, &joiner,
                                       &Joiner::OnAccepted);
    net::UDPManager* udp = net::UDPManager::Make();
    udp->SetConsumer(&ui::MatchConnector::Instance());
    const auto ticket = server->Admit("user-bench", "Bench");
    if (!ticket) return;
    udp->ConnectToServer(ticket->token, server->UnixNow());
    if (!RunUntil([] { return ui::LevelLoader::GameReady; }, 10)) {
      std::fprintf(stderr, "match: the join was not accepted\n");
      return;
    }
    loop->scenes().LoadScene("Game");
    const bool playing = RunUntil(
        [] {
          const auto* m = Game::GameplayManager::i();
          const Game::World* w = Game::World::i();
          return m != nullptr && m->GetState() == Game::GameplayManager::State::Playing &&
                 w != nullptr && w->CurrentPlayer() != nullptr;
        },
        15);
    const auto* m = Game::GameplayManager::i();
    ready = playing && m != nullptr && m->GetNumPlayers() == 10;
    if (!ready) {
      std::fprintf(stderr, "match: playing %d, players %d, state %d\n", playing,
                   m != nullptr ? m->GetNumPlayers() : -1,
                   m != nullptr ? static_cast<int>(m->GetState()) : -1);
    }
  }
};

Match& TheMatch() {
  static Match match;
  return match;
}

// Frames of the match, walking back and forth, into the state's counters.
void RunFrames(benchmark::State& state, Match& match) {
  std::vector<double> frames;
  int i = 0;
  for (auto _ : state) {
    // Walk back and forth, two seconds each way.
    const bool right = (i++ / 120) % 2 == 0;
    match.present.input().KeyUp(right ? engine::Key::Left : engine::Key::Right);
    match.present.input().KeyDown(right ? engine::Key::Right : engine::Key::Left);
    const double ms = match.Frame();
    frames.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  }
  state.counters["rss_mb"] = ResidentMegabytes();
  if (const auto* m = Game::GameplayManager::i()) state.counters["players"] = m->GetNumPlayers();
}

void BM_MatchFrame(benchmark::State& state) {
  Match& match = TheMatch();
  if (!match.ready) {
    state.SkipWithError("the match did not start");
    return;
  }
  RunFrames(state, match);
}
// Frames are paced at 60 Hz: --benchmark_min_time=1 gives about a thousand of them.
BENCHMARK(BM_MatchFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same match with a minigame open over the HUD: the pipe puzzle, shown as the server's
// go-ahead shows it, a piece turning now and then. Its median_ms against BM_MatchFrame's is the
// cost of an open minigame.
void BM_MatchFrameMinigame(benchmark::State& state) {
  Match& match = TheMatch();
  const Game::World* world = Game::World::i();
  auto* tasks = world != nullptr
                    ? world->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>()
                    : nullptr;
  tasks::GameTask* pipes = tasks != nullptr ? tasks->GetGameTask(3) : nullptr;
  if (!match.ready || pipes == nullptr) {
    state.SkipWithError("the match did not start");
    return;
  }
  pipes->SetID(3);
  pipes->Show();
  for (int i = 0; i < 30; ++i) match.Frame();  // slid in
  RunFrames(state, match);
  pipes->Hide();
}
BENCHMARK(BM_MatchFrameMinigame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
