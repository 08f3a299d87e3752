// Whole matches on one game server over real UDP on loopback: N rooms of 10 players, 7 bots and
// 3 scripted clients each (our netcode.io client and channel, one socket per client). The bots
// kill, report, call meetings, vote and do their tasks; the clients walk like the avatar, send an
// InputState every 1/60 s, and vote skip when a vote opens. Every iteration plays a fresh server
// for a window of simulated seconds (SKARVEL_BENCH_SECONDS, default 150) from the match start.
//
// Measured: the server's CPU seconds per second of play (thread CPU around GameServer::Update
// only; the clients and the kernel's delivery are not counted) and that cost per room, for
// 1 to 50 rooms; plus what happened (kills, meetings, tasks done, matches ended).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <string>

#include "netcode/Netcode.h"
#include "netcode/UdpTransport.h"
#include "server/GameServer.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "tests/server/ScriptedClient.h"

namespace {

using UDPPackets::GameUDPEndpoints;

// Counts CPU time of the calling thread only, so time spent asleep or preempted is left out. A
// single value means little: the cost is the difference of two readings on the same thread.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Falls back to 150 when the variable is unset, zero, negative or not a number, since atof gives 0
// for text it cannot read. "90" gives 90.0.
double WindowSeconds() {
  const char* text = std::getenv("SKARVEL_BENCH_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 150.0;
  return seconds > 0.0 ? seconds : 150.0;
}

// What one scripted client has learned. Its message callback writes most of these fields, and the
// play loop reads them to decide what to send next.
struct Player {
  std::unique_ptr<server::test::ScriptedClient> client;
  // The input id last reported for this player in a WorldState; each InputState starts from it.
  std::uint32_t confirmed = 0;
  // One past the newest input id made so far, so the ids still awaiting confirmation run from
  // confirmed up to next - 1.
  std::uint32_t next = 0;
  int number = 0;
  bool started = false;
  bool voteOpen = false;
  bool ended = false;
  int kills = 0;
  int meetings = 0;
  int tasksDone = 0;
};

void BM_MatchesOnLoopback(benchmark::State& state) {
  server::DropCounter::SetSink({});
  // Being static, the station is loaded once and shared by the runs for all room counts; a failed
  // load is likewise kept and skips each of them.
  static const auto load =
      skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
  if (!load.station) {
    state.SkipWithError(load.error.c_str());
    return;
  }
  const int rooms = static_cast<int>(state.range(0));
  constexpr int kClientsPerRoom = 3;
  const double window = WindowSeconds();

  server::MatchSettings settings;
  settings.maxPlayers = 10;
  settings.minPlayers = 10;
  settings.startTimeInSeconds = 1;
  settings.gameStartImposterActionCooldown = 3;
  settings.killCooldownTime = 12;
  settings.emergencyMeetingWaitTime = 10;
  settings.tasksPerPlayer = 3;
  settings.timeToVote = 5;
  settings.votingTime = 10;
  settings.botMeetings = 1;

  // These totals run across all iterations and are divided down only after the loop.
  double cpu = 0.0;
  double played = 0.0;
  int kills = 0, meetings = 0, ended = 0, tasks = 0;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    server::GameServerConfig config;
    config.settings = settings;
    // 10 - 3 = 7 bots, which with the three clients makes the ten players the settings demand
    // before a start.
    config.roomBots = 10 - kClientsPerRoom;
    config.maxClients = rooms * kClientsPerRoom;
    config.seed = seed++;
    // Simulated clock, advanced only by tick. Nothing sleeps, so the window plays as fast as the
    // machine allows. The unixTime lambda holds a reference to it, so it must outlive the server.
    double time = 1000.0;
    config.unixTime = [&time] { return static_cast<std::uint64_t>(1'800'000'000 + time); };
    std::string error;
    // Port 0 lets the system pick a free port, which is why the server is started with
    // LocalAddress().
    auto transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error,
                                                 {4 << 20, 4 << 20});
    if (!transport) {
      state.SkipWithError(error.c_str());
      return;
    }
    server::GameServer game(*transport, *load.station, config);
    if (!game.Start(transport->LocalAddress(), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    game.Update(time);
    // Each callback captures a reference to its Player. A deque keeps those references valid as
    // emplace_back grows it; a vector could move the elements and leave them dangling.
    std::deque<Player> players;
    for (int i = 0; i < rooms * kClientsPerRoom; ++i) {
      const auto ticket = game.Admit("user-" + std::to_string(i), "P" + std::to_string(i));
      auto socket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
      if (!ticket || !socket) {
        state.SkipWithError("a client could not be set up");
        return;
      }
      Player& p = players.emplace_back();
      p.client = std::make_unique<server::test::ScriptedClient>(std::move(socket));
      p.client->SetKeep(false);
      p.client->SetOnMessage(
          [&p](GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload) {
            // Shared by the callbacks of all clients on this thread, so whatever Verify returns is
            // used within its own case and not kept.
            static thread_local skarvel::schema::AlignedBytes align;
            switch (endpoint) {
              case GameUDPEndpoints::JoinMatch:
                if (const auto* ack = align.Verify<UDPPackets::JoinMatchAck>(payload)) {
                  p.number = ack->PlayerIndex();
                }
                break;
              case GameUDPEndpoints::WorldState:
                if (const auto* ws = align.Verify<UDPPackets::WorldState>(payload);
                    ws != nullptr && ws->PlayerStates() != nullptr) {
                  for (const auto* entry : *ws->PlayerStates()) {
                    if (entry->PlayerIndex() == p.number) p.confirmed = entry->PredictionID();
                  }
                }
                break;
              case GameUDPEndpoints::GameStart:
                p.started = true;
                break;
              case GameUDPEndpoints::KillPlayerAck:
                ++p.kills;
                break;
              case GameUDPEndpoints::EmergencyMeeting:
              case GameUDPEndpoints::ReportBody:
                ++p.meetings;
                break;
              case GameUDPEndpoints::StartVoting:
                p.voteOpen = true;
                break;
              case GameUDPEndpoints::TaskCompleteStatus:
                if (const auto* s = align.Verify<UDPPackets::TaskCompleteStatus>(payload)) {
                  // Assigned, not added: the last count received stands.
                  p.tasksDone = s->TasksDone();
                }
                break;
              case GameUDPEndpoints::GameEnd:
                p.ended = true;
                break;
              default:
                break;
            }
          });
      p.client->Connect(ticket->token, time);
    }
    // One 60 Hz step. Clients go first, so the server can read what they sent in the same step,
    // while its answers wait for their next update. The clock is read around the server's update
    // alone.
    const auto tick = [&](bool measure) {
      time += 1.0 / 60.0;
      for (Player& p : players) p.client->Update(time);
      const double before = measure ? ThreadCpuSeconds() : 0.0;
      game.Update(time);
      if (measure) cpu += ThreadCpuSeconds() - before;
    };
    // Connect, join and wait for every start (not measured).
    bool joinSent = false;
    // Gives up after 1200 steps, 20 simulated seconds. Joins go out once, when all clients are
    // connected at the same time.
    for (int i = 0; i < 60 * 20; ++i) {
      tick(false);
      bool connected = true, started = true;
      for (const Player& p : players) {
        connected = connected && p.client->Connected();
        started = started && p.started;
      }
      if (connected && !joinSent) {
        for (Player& p : players) p.client->SendJoin();
        joinSent = true;
      }
      if (started) break;
    }
    for (const Player& p : players) {
      if (!p.started) {
        state.SkipWithError("not every match started");
        return;
      }
    }
    // 150 seconds make 9000 steps; a fraction of a step is cut off.
    for (int s = 0; s < static_cast<int>(window * 60.0); ++s) {
      for (Player& p : players) {
        if (!p.client->Connected()) continue;
        if (p.voteOpen) {
          // Cleared before sending, so each opened vote gets one answer. The -1 is the skip vote.
          p.voteOpen = false;
          flatbuffers::FlatBufferBuilder b(64);
          b.Finish(UDPPackets::CreateRegisterVote(b, static_cast<std::uint8_t>(p.number), -1));
          p.client->Send(GameUDPEndpoints::RegisterVote, b, true);
        }
        // At most 25 inputs may be unconfirmed. With confirmed at 100, next stops at 125 until a
        // WorldState moves confirmed on.
        if (p.next - p.confirmed < 25) ++p.next;
        flatbuffers::FlatBufferBuilder b(512);
        std::array<flatbuffers::Offset<UDPPackets::Vector2>, 25> inputs{};
        std::size_t n = 0;
        // Resends all unconfirmed inputs every step, so a lost packet is made up for by the next
        // one.
        for (std::uint32_t id = p.confirmed; id < p.next && n < inputs.size(); ++id) {
          // The heading depends only on id and player number, so a resent id always carries the
          // same input. It turns by about 45 degrees every 90 ids: player 3 at id 200 gives (2 +
          // 3) % 8 = 5, or 3.925 radians.
          const float angle =
              static_cast<float>((id / 90 + static_cast<std::uint32_t>(p.number)) % 8) * 0.785f;
          inputs[n++] = UDPPackets::CreateVector2(b, std::cos(angle), std::sin(angle));
        }
        // The vector is built as an argument, before the table is begun, because FlatBuffers does
        // not allow nesting one inside the other.
        b.Finish(UDPPackets::CreateInputState(b, p.confirmed, b.CreateVector(inputs.data(), n)));
        p.client->Send(GameUDPEndpoints::InputState, b, false);
      }
      tick(true);
    }
    played += window;
    // One client per room tells what its room went through.
    for (std::size_t i = 0; i < players.size(); i += kClientsPerRoom) {
      kills += players[i].kills;
      meetings += players[i].meetings;
      tasks += players[i].tasksDone;
      ended += players[i].ended ? 1 : 0;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["rooms"] = rooms;
  state.counters["cpu_s_per_play_s"] = cpu / played;
  // For example, 3 CPU seconds over 150 played with 10 rooms is 0.02 per second, or 2 ms per room.
  state.counters["cpu_ms_per_room_s"] = 1000.0 * cpu / played / rooms;
  state.counters["kills_per_room"] = kills / iterations / rooms;
  state.counters["meetings_per_room"] = meetings / iterations / rooms;
  state.counters["tasks_per_room"] = tasks / iterations / rooms;
  state.counters["ended_share"] = ended / iterations / rooms;
}
// The argument is the room count, so 50 means 150 client sockets. One fixed iteration keeps the
// library from replaying whole matches to fill its minimum time.
BENCHMARK(BM_MatchesOnLoopback)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
