// One headless client in a match on the game server over UDP loopback, with every player given
// the pipe, colour code and switch panel tasks: the client gets its tasks, opens one from its
// station with the use button, solves it with taps on the minigame's widgets, and the server's
// report ticks the line and moves the bar; another player's client gets the same count.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/Time.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "hud/ActionButton.h"
#include "hud/UI.h"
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
#include "tasks/ColourCodeTask.h"
#include "tasks/DeStablizerTask.h"
#include "tasks/PipeTask.h"
#include "tasks/PowerAndTemperatureTasks.h"
#include "tasks/RhythmTask.h"
#include "tasks/SwitchPanelTask.h"
#include "tasks/TaskManager.h"
#include "tasks/WireRemovalTask.h"
#include "ui/GameScene.h"
#include "ui/GameSystem.h"
#include "ui/LevelLoader.h"
#include "ui/MatchConnector.h"

namespace {

using Endpoint = UDPPackets::GameUDPEndpoints;

// SetUp registers this for ServerAccepted, so our client's join request goes out as soon as the
// server accepts the connection. JoinAndStart therefore has no join call for our client, only for
// the scripted one.
class Joiner {
 public:
  void OnAccepted(const Game::EventData*) { net::PacketHelper::SendJoinMatch(""); }
};

// The frame loop, the server and the second client are all stepped from RunUntil on the test's
// thread. Between two calls of it the server does not advance, so a test can read the room and the
// client side by side and compare them.
class TaskMatchTest : public ::testing::Test {
 protected:
  // The managers are process-wide and outlive a fixture, so they are reset before anything here
  // uses them. The listener is registered last, because the event manager's reset has to come
  // before it.
  void SetUp() override {
    Game::EventManager::ResetForTests();
    net::NetworkManager::ResetForTests();
    net::UserManager::ResetForTests();
    Game::GameplayManager::ResetForTests();
    net::UDPManager::ResetForTests();
    ui::GameSystem::ResetForTests();
    // JoinAndStart waits for this flag to turn true. A value left over from an earlier test would
    // end that wait before the new connection is ready.
    ui::LevelLoader::GameReady = false;
    engine::Prefs::UseFile({});
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));

    std::string error;
    // Port 0 lets the system pick a free port, so runs side by side don't collide. The server is
    // then told the real port through LocalAddress().
    transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    ASSERT_NE(transport, nullptr) << error;
    server::GameServerConfig config;
    config.roomBots = 2;  // with us and one other client: the four a match needs
    config.settings.startTimeInSeconds = 2;
    config.settings.assignedTasks = assigned;
    config.settings.botMeetings = 0;  // no meeting closes a minigame half way
    config.settings.botSabotage = 0;
    // Nobody is killed while the task is done.
    config.settings.gameStartImposterActionCooldown = 255;
    config.settings.killCooldownTime = 255;
    server = std::make_unique<server::GameServer>(*transport, *station, config);
    ASSERT_TRUE(server->Start(transport->LocalAddress(), error)) << error;

    present.Attach(*(loop = std::make_unique<engine::MainLoop>(clock)));
    loop->scenes().Register("Empty", [](engine::Scene&) {});
    // The builder only runs when JoinAndStart loads "Game", long after SetUp has returned, so it
    // reads the station from the fixture and not from a local.
    loop->scenes().Register("Game", [this](engine::Scene& s) {
      ui::GameScene::Build(s, *station, Game::GameplayManager::kMaxPlayers);
    });
    loop->scenes().LoadScene("Empty");
    loop->RunFrame();
    Game::MainThreadExecuter::Create();
    Game::EventManager::Make()->Listen(Game::EventNames::ServerAccepted, &joiner,
                                       &Joiner::OnAccepted);
  }
  // GoogleTest calls this even when SetUp stopped at a failed assertion; the loop may then still
  // be null, and resetting it does nothing. The loop goes first, while the channel and the other
  // members still exist.
  void TearDown() override {
    loop.reset();
    net::UDPManager::Destroy();
    ui::GameSystem::ResetForTests();
  }

  // Seconds since the fixture was built, from a clock that never jumps back. The server and the
  // scripted client are both driven by this time; the minigames use engine::Time::frameTime()
  // instead.
  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Frames paced by the wall clock (the channel's thread and the sockets run in real time).
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    // The condition is tested only after a full step of client, server and second client, so even
    // one that already holds costs one frame. With zero seconds nothing is stepped or tested and
    // the result is false.
    const double until = Now() + seconds;
    while (Now() < until) {
      loop->RunFrame();
      server->Update(Now());
      // Null until JoinAndStart has brought our own client into the match scene.
      if (other) other->Update(Now());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
  }
  // The condition never holds, so this runs to the deadline. A plain sleep would not do: frames,
  // animations and the server would stand still for that time.
  void Wait(double seconds) {
    RunUntil([] { return false; }, seconds);
  }
  // A press and a release on the widget, routed by the engine like the input hook does.
  void Tap(const engine::GameObject* widget) {
    ASSERT_NE(widget, nullptr);
    const engine::RectF r = widget->GetComponent<engine::RectTransform>()->rect();
    const engine::PointF p{r.x + r.w / 2, r.y + r.h / 2};
    auto& in = present.input();
    // Press and release each get an input frame of their own and are polled separately, so the
    // widget sees two events in order. No loop frame runs in between; callers that need the effect
    // of a tap wait afterwards.
    in.BeginFrame();
    in.PointerDown(p);
    present.PollInput(false);
    in.BeginFrame();
    in.PointerUp(p);
    present.PollInput(false);
  }
  // Null while there is no match world, so it is called after JoinAndStart.
  tasks::TaskManager* Tasks() const {
    const Game::World* w = Game::World::i();
    return w != nullptr ? w->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>()
                        : nullptr;
  }

  // Our client (the real channel, connector, match state and match scene) and another player's
  // scripted one join the same room, and the match starts; true once the local figure walks.
  void JoinAndStart() {
    // A failed assertion in a helper only leaves the helper. Callers wrap this one, StandAt and
    // Solve in ASSERT_NO_FATAL_FAILURE so that the test stops too.
    const auto ticket = server->Admit("user-ada", "Ada");
    ASSERT_TRUE(ticket.has_value());
    roomCode = ticket->roomCode;
    net::UDPManager* udp = net::UDPManager::Make();
    // Set before connecting, so that nothing the channel reports during the connect arrives
    // without a consumer.
    udp->SetConsumer(&ui::MatchConnector::Instance());
    udp->ConnectToServer(ticket->token, server->UnixNow());
    ASSERT_TRUE(RunUntil([] { return ui::LevelLoader::GameReady; }, 15));
    loop->scenes().LoadScene("Game");
    const auto second = server->Admit("user-bo", "Bo");
    ASSERT_TRUE(second.has_value());
    // In different rooms the second client would never hear of our task, and the last checks of
    // the pipe test would mean nothing.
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
          // Playing alone is not enough: the world must exist and no input block may be left, or
          // the figure could not walk yet. The null test has to come before the blocks are read.
          return match->GetState() == Game::GameplayManager::State::Playing &&
                 Game::World::i() != nullptr && !Game::World::i()->LocalInputBlocks().Any();
        },
        25));
    ASSERT_FALSE(match->GetLocalPlayer()->Imposter) << "the seed makes the local player an Agent";
  }
  // Puts the local figure at `at` on both ends, as a teleport would.
  void StandAt(skarvel::sim::Vec2 at) {
    server::Room* room = server->FindRoom(roomCode);
    ASSERT_NE(room, nullptr);
    // The server's copy moves first, then the client's, so the two agree on where the figure is
    // before a task is requested.
    ASSERT_TRUE(room->Place(Game::GameplayManager::i()->GetMyPlayerNumber(), {at.x, at.y}));
    Game::World::i()->CurrentPlayer()->transform()->SetPosition({at.x, at.y, 0});
    ASSERT_TRUE(RunUntil(
        [&] {
          const auto p = Game::World::i()->CurrentPlayer()->transform()->position();
          // Checked after at least one step, so a figure pulled away from the spot is noticed. For
          // a target of (24.5, 42), a figure at (24.6, 42.2) is about 0.22 off and passes.
          return std::hypot(p.x - at.x, p.y - at.y) < 0.3f;
        },
        5));
  }

  // SetUp copies this into the server's settings, so a derived fixture has to replace it in its
  // constructor; later changes would not reach the server.
  std::vector<std::int8_t> assigned = {3, 7, 9};
  std::string roomCode;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Members are destroyed in reverse order: the server, built on the station and the transport,
  // goes before both. Keep these three in this order.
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
  ASSERT_NO_FATAL_FAILURE(JoinAndStart());
  tasks::TaskManager* tasks = Tasks();
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(tasks->GetTasksList(), (std::vector<std::int8_t>{3, 7, 9}));
  EXPECT_EQ(tasks->Panel().TaskText(1), "Coolant: Repair Pipes");
  server::Room* room = server->FindRoom(roomCode);
  ASSERT_NE(room, nullptr);
  const int total = room->TotalTasks();
  EXPECT_EQ(tasks->TotalTasks(), total);

  // At the pipe station; then the use press: the start request and the task it is for.
  ASSERT_NO_FATAL_FAILURE(StandAt({24.5f, 42.0f}));
  // The sensor finds the station in reach; the use button asks the server to start it.
  auto* hudUi = engine::GameObject::FindInScenes("Canvas/HUD")->GetComponent<hud::UI>();
  ASSERT_NE(hudUi, nullptr);
  hud::UseActionButton* use = hudUi->UseButton.Get();
  ASSERT_NE(use, nullptr);
  ASSERT_TRUE(RunUntil([&] { return use->Interactable(); }, 5)) << "the station is in reach";
  Tap(use->gameObject());
  auto* pipes = dynamic_cast<tasks::FixThePipesTask*>(tasks->GetGameTask(3));
  ASSERT_NE(pipes, nullptr);
  ASSERT_TRUE(RunUntil([&] { return pipes->IsShown(); }, 5)) << "the server let it start";
  EXPECT_TRUE(Game::World::i()->LocalInputBlocks().Holds(Game::InputBlock::Minigame));
  Wait(0.4);

  // Solved piece by piece with taps, then the valve.
  const auto path = pipes->Path();
  // The two ends of the path are skipped: with six cells, k runs from 1 to 4. Writing k + 1 <
  // size() avoids the unsigned wrap that size() - 1 would give for an empty path.
  for (std::size_t k = 1; k + 1 < path.size(); ++k) {
    const auto c = path[k];
    for (int turns = 0;
         turns < 4 && pipes->Orientation(c.col, c.row) != pipes->Answer(c.col, c.row); ++turns) {
      // Orientation is read again after every tap, so a piece two turns from its answer gets two
      // taps. The limit of four keeps a piece that never fits from looping forever.
      Tap(pipes->CellObject(c.col, c.row));
      Wait(0.25);
    }
  }
  // Checked before the valve is tapped, so a wrongly turned piece fails here and not as a timeout
  // on the server's report.
  ASSERT_TRUE(pipes->CheckAns());
  Tap(pipes->CellObject(path.front().col, path.front().row));

  ASSERT_TRUE(RunUntil([&] { return tasks->Panel().TaskDone(1); }, 10)) << "the server's report";
  EXPECT_EQ(tasks->GetTasksList(), (std::vector<std::int8_t>{7, 9}));
  EXPECT_TRUE(RunUntil([&] { return !pipes->IsShown(); }, 2));
  Wait(0.3);
  EXPECT_FALSE(Game::World::i()->LocalInputBlocks().Any()) << "walks again";
  // Read from the server, not assumed to be 1, since others in the room may have finished tasks
  // too. No frame runs before the client's count is compared, so both belong to the same moment.
  const int done = room->TasksDone();
  EXPECT_GE(done, 1);
  EXPECT_EQ(tasks->TasksDone(), done);
  // Whole-number division: 1 of 9 tasks gives 100 / 9 = 11.
  EXPECT_EQ(tasks->Percentage(), done * 100 / total);
  EXPECT_EQ(tasks->Panel().PercentageText(), std::to_string(done * 100 / total) + "%");
  const auto* status = other->Last<UDPPackets::TaskCompleteStatus>(Endpoint::TaskCompleteStatus);
  ASSERT_NE(status, nullptr) << "the other client hears of it";
  EXPECT_EQ(status->TasksDone(), done);
  EXPECT_EQ(status->CompletedTaskID(), 0) << "not its own task";
}

// Every ordinary task of the station's table, all given to the local Agent: each opens its own
// minigame at its station, is solved there with taps or a hold on the minigame's widgets, and
// the server counts it.
class EveryTaskMatchTest : public TaskMatchTest {
 protected:
  EveryTaskMatchTest() { assigned = OrdinaryTasks(); }

  // Loads the station file itself because the constructor runs before SetUp fills the fixture's
  // station. If loading fails the list is empty, and SetUp's own load reports the error.
  static std::vector<std::int8_t> OrdinaryTasks() {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    std::vector<std::int8_t> ids;
    if (!load.station) return ids;
    for (const auto& t : load.station->TaskStations()) {
      if (t.fixes.empty()) ids.push_back(static_cast<std::int8_t>(t.id));
    }
    // The test compares this list with the client's element by element, so the order matters.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // The first half of Tap on its own, so the pointer can stay down while frames run.
  void Press(engine::PointF p) {
    auto& in = present.input();
    in.BeginFrame();
    in.PointerDown(p);
    present.PollInput(false);
  }
  void Release(engine::PointF p) {
    auto& in = present.input();
    in.BeginFrame();
    in.PointerUp(p);
    present.PollInput(false);
  }
  static engine::PointF Centre(const engine::GameObject* go) {
    const engine::RectF r = go->GetComponent<engine::RectTransform>()->rect();
    return {r.x + r.w / 2, r.y + r.h / 2};
  }

  // Plays the open minigame the way a player does.
  void Solve(tasks::GameTask* task) {
    // The minigame is recognised by its concrete type. One without a branch here ends in the FAIL
    // at the bottom, so a new kind of task needs its own branch.
    if (auto* pipes = dynamic_cast<tasks::FixThePipesTask*>(task)) {
      const auto path = pipes->Path();
      for (std::size_t k = 1; k + 1 < path.size(); ++k) {
        const auto c = path[k];
        for (int turns = 0;
             turns < 4 && pipes->Orientation(c.col, c.row) != pipes->Answer(c.col, c.row);
             ++turns) {
          Tap(pipes->CellObject(c.col, c.row));
          Wait(0.25);
        }
      }
      Tap(pipes->CellObject(path.front().col, path.front().row));
    } else if (auto* code = dynamic_cast<tasks::InputCodeTask*>(task)) {
      ASSERT_TRUE(
          RunUntil([&] { return code->CurrentState() == tasks::InputCodeTask::State::Input; }, 10));
      for (int col = 0; col < 3; ++col) {
        // Keys are numbered row by row, three to a row, with the code's value choosing the row: a
        // value of 2 in column 1 is key 2 * 3 + 1 = 7.
        const int key = static_cast<int>(code->Code()[static_cast<std::size_t>(col)]) * 3 + col;
        Tap(code->Key(key)->gameObject());
        Wait(0.1);
      }
    } else if (auto* panel = dynamic_cast<tasks::ElectricalSwitchTask*>(task)) {
      Tap(panel->OpenLidButton()->gameObject());
      // The switches are tapped only once the lid has had its full opening time and a little more.
      Wait(tasks::ElectricalSwitchTask::kLidSeconds + 0.2f);
      for (int i = 0; i < 8; ++i) {
        // A tap flips a switch, so those already on are left alone.
        if (!panel->Switch(i)->isOn()) Tap(panel->Switch(i)->gameObject());
        Wait(0.05);
      }
    } else if (auto* wires = dynamic_cast<tasks::WireRemovalTask*>(task)) {
      for (int k = 0; k < tasks::WireRemovalTask::MaxWires; ++k) {
        // The top wire is asked for again each round, because it changes once one has been
        // removed.
        Tap(wires->Wire(wires->GetTopWire(engine::Time::frameTime())));
        Wait(0.4);
      }
    } else if (auto* rhythm = dynamic_cast<tasks::RhythmTask*>(task)) {
      // Presses the kind of each note as it crosses the middle of the zone.
      ASSERT_TRUE(RunUntil(
          [&] {
            // The condition doubles as the player: it runs once per step and taps at most one
            // note. Requiring Arriving keeps a note that was already hit from being pressed again.
            const double now = engine::Time::frameTime();
            const int i = rhythm->GetCenterNote(now);
            if (i >= 0 && rhythm->State(i) == tasks::RhythmTask::NoteState::Arriving &&
                rhythm->NoteX(i) < -880) {
              Tap(rhythm->PressButton(rhythm->NoteKindOf(i)));
            }
            return rhythm->Remaining() == 0;
          },
          40));
    } else if (auto* tubes = dynamic_cast<tasks::DeStablizerTask*>(task)) {
      for (int t = 0; t < tasks::DeStablizerTask::kTubes; ++t) {
        if (tubes->IsTubeStable(t)) continue;
        const engine::RectF r = tubes->Slider(t)->GetComponent<engine::RectTransform>()->rect();
        // One unit inside the edge where y is smallest, halfway across. Press and release at the
        // same point set the slider without a drag.
        Press({r.x + r.w / 2, r.y + 1});
        Release({r.x + r.w / 2, r.y + 1});
        Wait(0.1);
      }
    } else if (auto* power = dynamic_cast<tasks::RegulatePowerTask*>(task)) {
      for (int i = 0; i < tasks::RegulatePowerTask::kSwitches; ++i) {
        // Bit i of the answer is the wanted state of switch i. For an answer of 5, binary 101,
        // switches 0 and 2 must be on and switch 1 off; those already right are skipped.
        if (power->SwitchOn(i) == (((power->Answer() >> i) & 1) != 0)) continue;
        Tap(power->SwitchObject(i));
        Wait(0.7);
      }
    } else if (auto* cooling = dynamic_cast<tasks::RegulateTemperatureTask*>(task)) {
      const engine::PointF p = Centre(cooling->HoldButton());
      // The pointer stays down while RunUntil steps the frames, which makes this a hold; it is
      // released only when the task reports itself complete.
      Press(p);
      ASSERT_TRUE(RunUntil([&] { return cooling->IsComplete(); }, 12));
      Release(p);
    } else {
      FAIL() << "no player for this minigame";
    }
  }
};

TEST_F(EveryTaskMatchTest, EveryOrdinaryTaskOpensItsMinigameAtItsStationAndIsCounted) {
  ASSERT_NO_FATAL_FAILURE(JoinAndStart());
  tasks::TaskManager* tasks = Tasks();
  ASSERT_NE(tasks, nullptr);
  ASSERT_EQ(tasks->GetTasksList(), assigned);
  // Without a lower bound, a list that came out empty would skip the loop and pass having played
  // nothing.
  ASSERT_GE(assigned.size(), 16u);
  for (std::size_t k = 0; k < assigned.size(); ++k) {
    const std::int8_t id = assigned[k];
    SCOPED_TRACE(static_cast<int>(id));
    const auto& stations = station->TaskStations();
    const auto at =
        std::find_if(stations.begin(), stations.end(), [&](const auto& t) { return t.id == id; });
    ASSERT_NE(at, stations.end());
    ASSERT_NO_FATAL_FAILURE(StandAt(at->pos));
    // Does directly what the use press does in the pipe test: the start request, then the task it
    // is for. The minigame shows once the server agrees, so the figure must already stand at the
    // station.
    net::PacketHelper::SendStartTask(id);
    tasks->SetCurrentTask(id);
    tasks::GameTask* minigame = tasks->GetGameTask(id);
    ASSERT_NE(minigame, nullptr) << "every task has its minigame";
    ASSERT_TRUE(RunUntil([&] { return minigame->IsShown(); }, 5)) << "the server let it start";
    Wait(0.4);
    ASSERT_NO_FATAL_FAILURE(Solve(minigame));
    ASSERT_TRUE(RunUntil(
        [&] {
          const auto& left = tasks->GetTasksList();
          return std::find(left.begin(), left.end(), id) == left.end();
        },
        10))
        << "the server's report";
    ASSERT_TRUE(RunUntil([&] { return !minigame->IsShown(); }, 5));
    // A minigame that serves the next task too has gone out of sight before it opens again.
    if (k + 1 < assigned.size() && tasks->GetGameTask(assigned[k + 1]) == minigame) Wait(1.1);
  }
  server::Room* room = server->FindRoom(roomCode);
  ASSERT_NE(room, nullptr);
  // A lower bound, because the room's count also takes in tasks finished by other players.
  EXPECT_GE(room->TasksDone(), static_cast<int>(assigned.size()));
}

}  // namespace
