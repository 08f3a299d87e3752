// One headless client in a match on the game server over UDP loopback, with every player given
// the pipe, colour code and switch panel tasks: the client gets its tasks, opens one from its
// station, solves it with taps on the minigame's widgets, and the server's report ticks the
// line and moves the bar; another player's client gets the same count.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MainThreadExecuter.h"
#include "match/MatchFeature.h"
#include "match/World.h"
#include "net/NetworkManager.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "server/GameServer.h"
#include "server/ScriptedClient.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "tasks/PipeTask.h"
#include "tasks/TaskManager.h"
#include "ui/GameScene.h"
#include "ui/GameSystem.h"
#include "ui/LevelLoader.h"
#include "ui/MatchConnector.h"

namespace {

using Endpoint = UDPPackets::GameUDPEndpoints;

class Joiner {
 public:
  void OnAccepted(const Game::EventData*) { net::PacketHelper::SendJoinMatch(""); }
};

class TaskMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Game::EventManager::ResetForTests();
    net::NetworkManager::ResetForTests();
    net::UserManager::ResetForTests();
    Game::GameplayManager::ResetForTests();
    net::UDPManager::ResetForTests();
    ui::GameSystem::ResetForTests();
    ui::LevelLoader::GameReady = false;
    engine::Prefs::UseFile({});
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));

    std::string error;
    transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    ASSERT_NE(transport, nullptr) << error;
    server::GameServerConfig config;
    config.roomBots = 2;  // with us and one other client: the four a match needs
    config.settings.startTimeInSeconds = 2;
    config.settings.assignedTasks = {3, 7, 9};
    // Nobody is killed while the task is done.
    config.settings.gameStartImposterActionCooldown = 255;
    config.settings.killCooldownTime = 255;
    server = std::make_unique<server::GameServer>(*transport, *station, config);
    ASSERT_TRUE(server->Start(transport->LocalAddress(), error)) << error;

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
  }
  void TearDown() override {
    loop.reset();
    net::UDPManager::Destroy();
    ui::GameSystem::ResetForTests();
  }

  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Frames paced by the wall clock (the channel's thread and the sockets run in real time).
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const double until = Now() + seconds;
    while (Now() < until) {
      loop->RunFrame();
      server->Update(Now());
      if (other) other->Update(Now());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
  }
  void Wait(double seconds) {
    RunUntil([] { return false; }, seconds);
  }
  // A press and a release on the widget, routed by the engine like the input hook does.
  void Tap(const engine::GameObject* widget) {
    ASSERT_NE(widget, nullptr);
    const engine::RectF r = widget->GetComponent<engine::RectTransform>()->rect();
    const engine::PointF p{r.x + r.w / 2, r.y + r.h / 2};
    auto& in = present.input();
    in.BeginFrame();
    in.PointerDown(p);
    present.PollInput(false);
    in.BeginFrame();
    in.PointerUp(p);
    present.PollInput(false);
  }
  tasks::TaskManager* Tasks() const {
    const Game::World* w = Game::World::i();
    return w != nullptr ? w->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>()
                        : nullptr;
  }

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<skarvel::sim::Station> station;
  std::unique_ptr<netcode::UdpTransport> transport;
  std::unique_ptr<server::GameServer> server;
  std::unique_ptr<server::test::ScriptedClient> other;
  engine::Presentation present{engine::Presentation::Options{}};
  engine::SteadyClock clock;
  std::unique_ptr<engine::MainLoop> loop;
  Joiner joiner;
};

TEST_F(TaskMatchTest, AnAgentSolvesAPipeTaskAndTheServersCountReachesEveryClient) {
  // Our client: the real channel, connector, match state and match scene.
  const auto ticket = server->Admit("user-ada", "Ada");
  ASSERT_TRUE(ticket.has_value());
  net::UDPManager* udp = net::UDPManager::Make();
  udp->SetConsumer(&ui::MatchConnector::Instance());
  udp->ConnectToServer(ticket->token, server->UnixNow());
  ASSERT_TRUE(RunUntil([] { return ui::LevelLoader::GameReady; }, 15));
  loop->scenes().LoadScene("Game");
  // Another player's client in the same room.
  const auto second = server->Admit("user-bo", "Bo");
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->roomCode, ticket->roomCode);
  std::string error;
  other = std::make_unique<server::test::ScriptedClient>(
      netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error));
  other->Connect(second->token, Now());
  ASSERT_TRUE(RunUntil([&] { return other->Connected(); }, 10));
  other->SendJoin();

  const Game::GameplayManager* match = Game::GameplayManager::i();
  ASSERT_TRUE(RunUntil(
      [&] {
        return match->GetState() == Game::GameplayManager::State::Playing &&
               Game::World::i() != nullptr && !Game::World::i()->LocalInputBlocks().Any();
      },
      25));
  tasks::TaskManager* tasks = Tasks();
  ASSERT_NE(tasks, nullptr);
  ASSERT_FALSE(match->GetLocalPlayer()->Imposter) << "the seed makes the local player an Agent";
  EXPECT_EQ(tasks->GetTasksList(), (std::vector<std::int8_t>{3, 7, 9}));
  EXPECT_EQ(tasks->Panel().TaskText(1), "Coolant: Repair Pipes");
  server::Room* room = server->FindRoom(ticket->roomCode);
  ASSERT_NE(room, nullptr);
  const int total = room->TotalTasks();
  EXPECT_EQ(tasks->TotalTasks(), total);

  // At the pipe station; then the use press: the start request and the task it is for.
  const int me = match->GetMyPlayerNumber();
  // Both sides put the figure there at once, as a teleport would.
  ASSERT_TRUE(room->Place(me, {24.5f, 42.0f}));
  Game::World::i()->CurrentPlayer()->transform()->SetPosition({24.5f, 42.0f, 0});
  ASSERT_TRUE(RunUntil(
      [&] {
        const auto p = Game::World::i()->CurrentPlayer()->transform()->position();
        return std::hypot(p.x - 24.5f, p.y - 42.0f) < 0.3f;
      },
      5));
  net::PacketHelper::SendStartTask(3);
  tasks->SetCurrentTask(3);
  auto* pipes = dynamic_cast<tasks::FixThePipesTask*>(tasks->GetGameTask(3));
  ASSERT_NE(pipes, nullptr);
  ASSERT_TRUE(RunUntil([&] { return pipes->IsShown(); }, 5)) << "the server let it start";
  EXPECT_TRUE(Game::World::i()->LocalInputBlocks().Holds(Game::InputBlock::Minigame));
  Wait(0.4);

  // Solved piece by piece with taps, then the valve.
  const auto path = pipes->Path();
  for (std::size_t k = 1; k + 1 < path.size(); ++k) {
    const auto c = path[k];
    for (int turns = 0;
         turns < 4 && pipes->Orientation(c.col, c.row) != pipes->Answer(c.col, c.row); ++turns) {
      Tap(pipes->CellObject(c.col, c.row));
      Wait(0.25);
    }
  }
  ASSERT_TRUE(pipes->CheckAns());
  Tap(pipes->CellObject(path.front().col, path.front().row));

  ASSERT_TRUE(RunUntil([&] { return tasks->Panel().TaskDone(1); }, 10)) << "the server's report";
  EXPECT_EQ(tasks->GetTasksList(), (std::vector<std::int8_t>{7, 9}));
  EXPECT_TRUE(RunUntil([&] { return !pipes->IsShown(); }, 2));
  Wait(0.3);
  EXPECT_FALSE(Game::World::i()->LocalInputBlocks().Any()) << "walks again";
  const int done = room->TasksDone();
  EXPECT_GE(done, 1);
  EXPECT_EQ(tasks->TasksDone(), done);
  EXPECT_EQ(tasks->Percentage(), done * 100 / total);
  EXPECT_EQ(tasks->Panel().PercentageText(), std::to_string(done * 100 / total) + "%");
  const auto* status = other->Last<UDPPackets::TaskCompleteStatus>(Endpoint::TaskCompleteStatus);
  ASSERT_NE(status, nullptr) << "the other client hears of it";
  EXPECT_EQ(status->TasksDone(), done);
  EXPECT_EQ(status->CompletedTaskID(), 0) << "not its own task";
}

}  // namespace
