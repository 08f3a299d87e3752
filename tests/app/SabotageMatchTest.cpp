// A headless client against the local game server on UDP loopback (router scripted), the match
// scene drawn off-screen: as the Imposter it opens the sabotage map from the HUD's button and
// triggers a door jam and the reactor through the map's buttons; the server's broadcasts shut
// the doors for the client's movement rule and sound the alarm; the unfixed reactor ends the
// match with the sabotage's reason and its end screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/input/InputState.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "hud/ActionButton.h"
#include "hud/UI.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MainThreadExecuter.h"
#include "match/MatchFeature.h"
#include "match/PlayerController.h"
#include "match/World.h"
#include "net/NetworkManager.h"
#include "net/PacketHelper.h"
#include "net/RouterFixture.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "sabotage/SabotageButton.h"
#include "sabotage/SabotageManager.h"
#include "server/GameServer.h"
#include "server/Room.h"
#include "sim/AssetsDir.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"
#include "tasks/DeStablizerTask.h"
#include "tasks/GameTask.h"
#include "tasks/SwitchPanelTask.h"
#include "tasks/TaskManager.h"
#include "ui/GameScene.h"
#include "ui/GameSystem.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuScene.h"
#include "ui/MainMenuUI.h"
#include "ui/MatchConnector.h"
#include "ui/MatchServices.h"

namespace {

using net::testing::Endpoints;
using net::testing::Envelope;

// With this seed the room makes the joining person (the third player) its Imposter. The waits
// are generous: on a loaded machine the client's frames are long, and its game clock (which
// caps a frame's time) runs behind the server's.
constexpr std::uint64_t kImposterSeed = 3;

class SabotageMatchTest : public ::testing::Test {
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
    serverTransport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    ASSERT_NE(serverTransport, nullptr) << error;
    server::GameServerConfig config;
    // Two bot Agents and us; the bots neither sabotage nor repair, so the reactor runs out.
    config.roomBots = 2;
    config.seed = kImposterSeed;
    config.settings.numImposters = 1;
    config.settings.minPlayers = 3;
    config.settings.maxPlayers = 3;
    config.settings.startTimeInSeconds = 2;
    config.settings.gameStartImposterActionCooldown = 1;
    config.settings.killCooldownTime = 200;
    config.settings.botSabotage = 0;
    config.settings.botRepairs = 0;
    config.tokenTimeoutSeconds = 2;
    server = std::make_unique<server::GameServer>(*serverTransport, *station, config);
    ASSERT_TRUE(server->Start(serverTransport->LocalAddress(), error)) << error;

    ui::MatchConnector::Install();
    ui::GameSystem::UseSocketFactory(factory);
    ui::GameSystem::SetLocalServerStarter([]() -> std::optional<net::RouterSettings> {
      net::RouterSettings local;
      local.port = local.altPort = 9;  // the scripted router: no socket is really opened
      return local;
    });
    auto& scenes = loop->scenes();
    scenes.Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
    scenes.Register("Game", [this](engine::Scene& s) {
      ui::GameScene::Build(s, *station, Game::GameplayManager::kMaxPlayers);
    });
    scenes.LoadScene("MainMenu");
  }

  void TearDown() override {
    loop.reset();
    net::NetworkManager::SocketFactory.reset();
    ui::GameSystem::ResetForTests();
    ui::MainMenuUI::services() = {};
    net::UserManager::SetChannelHandOver({});
  }

  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      loop->RunFrame();
      server->Update(Now());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
  }
  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  bool Sent(net::testing::SocketRecord& socket, const std::string& endpoint) {
    for (const auto& e : Endpoints(socket)) {
      if (e == endpoint) return true;
    }
    return false;
  }
  std::string Label(const char* path) {
    auto* go = engine::GameObject::FindInScenes(path);
    return go != nullptr ? go->GetComponent<engine::Text>()->text() : "<missing>";
  }
  static bool Usable(const char* path) {
    auto* go = engine::GameObject::FindInScenes(path);
    auto* button = go != nullptr ? go->GetComponent<engine::Button>() : nullptr;
    return button != nullptr && button->IsInteractable();
  }
  // Presses a button as a click does.
  static void Press(const char* path) {
    auto* go = engine::GameObject::FindInScenes(path);
    ASSERT_NE(go, nullptr) << path;
    auto* button = go->GetComponent<engine::Button>();
    ASSERT_TRUE(button->IsInteractable()) << path;
    button->onClick.Invoke();
  }

  // Start-up, account "Ada", Play, and the switch to the match scene with our figure in it.
  bool JoinAsAda() {
    if (!RunUntil([&] { return !factory->records.empty(); }, 5)) return false;
    net::testing::SocketRecord& router = factory->Last();
    router.QueueOpen();
    router.QueueMessage(Envelope("r", "JA"));
    if (!RunUntil([&] { return Sent(router, "UG"); }, 5)) return false;
    router.QueueMessage(Envelope("u", "UG", net::testing::UserGetAnswer("user-ada", "Ada", "")));
    if (!RunUntil(
            [&] { return !engine::GameObject::FindInScenes("Canvas/LoadingView")->ActiveSelf(); },
            5)) {
      return false;
    }
    engine::GameObject::FindInScenes("MainMenu")->GetComponent<ui::MainMenuUI>()->OnClickPlay();
    if (!RunUntil([&] { return Sent(router, "NG"); }, 5)) return false;
    auto ticket = server->Admit("user-ada", "Ada");
    if (!ticket) return false;
    const net::testing::Bytes token(ticket->token.begin(), ticket->token.end());
    router.QueueMessage(Envelope("u", "NG", net::testing::NewGameAnswer(token, server->UnixNow())));
    return RunUntil(
        [&] {
          return loop->scenes().GetActiveScene().name() == "Game" && Game::World::i() != nullptr &&
                 Game::World::i()->CurrentPlayer() != nullptr;
        },
        10);
  }

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<skarvel::sim::Station> station;
  std::unique_ptr<netcode::UdpTransport> serverTransport;
  std::unique_ptr<server::GameServer> server;
  std::shared_ptr<net::testing::ScriptedFactory> factory =
      std::make_shared<net::testing::ScriptedFactory>();
  engine::Presentation present{[] {
    engine::Presentation::Options o;
    o.mode = engine::Presentation::Mode::Offscreen;
    return o;
  }()};
  engine::SteadyClock clock;
  std::unique_ptr<engine::MainLoop> loop = [this] {
    auto l = std::make_unique<engine::MainLoop>(clock);
    present.Attach(*l);
    return l;
  }();
};

TEST_F(SabotageMatchTest, TheImpostersDoorJamAndReactorReachTheSceneAndTheReactorEndsTheMatch) {
  ASSERT_TRUE(JoinAsAda());
  Game::GameplayManager* match = Game::GameplayManager::i();
  ASSERT_TRUE(
      RunUntil([&] { return match->GetState() == Game::GameplayManager::State::Playing; }, 15));
  Game::PlayerController* me = Game::World::i()->CurrentPlayer();
  ASSERT_TRUE(RunUntil([&] { return me->IsImposter(); }, 2))
      << "the seed no longer makes the person the Imposter";
  sabotage::SabotageManager* manager = sabotage::SabotageManager::Instance();
  ASSERT_NE(manager, nullptr);

  // The HUD's button (after the first-action cooldown) opens the map.
  const char* hudButton = "Canvas/HUD/GameplayUI/ImposterActions/SabotageButton";
  ASSERT_TRUE(RunUntil([&] { return Usable(hudButton); }, 30));
  Press(hudButton);
  EXPECT_TRUE(manager->SabotageMapShown());
  ASSERT_TRUE(RunUntil([&] { return manager->Button(5)->IsEnabled(); }, 30));

  // A door jam: the server's broadcast shuts the Armory for the client's movement rule.
  Press("Canvas/HUD/SabotageMap/Plan/Door-Jack-Armory");
  EXPECT_FALSE(manager->Button(5)->IsEnabled()) << "waits for the server";
  ASSERT_TRUE(RunUntil([&] { return !manager->RunningDoorJams().empty(); }, 10));
  auto* services = Game::World::i()->GetComponent<ui::MatchServices>();
  EXPECT_TRUE(services->Movement()->DoorsClosed("Armory"));
  EXPECT_TRUE(engine::GameObject::FindInScenes("Station/Doors/Armory")->ActiveSelf());
  EXPECT_FALSE(manager->IsSabotage());

  // The reactor: alarm, blink and countdown; nobody repairs it, so the server ends the match.
  ASSERT_TRUE(RunUntil([&] { return manager->Button(2)->IsEnabled(); }, 40));
  Press("Canvas/HUD/SabotageMap/Plan/Energy");
  ASSERT_TRUE(RunUntil([&] { return manager->IsSabotage(); }, 10));
  EXPECT_TRUE(manager->RedBlinking());
  EXPECT_EQ(Label("SabotageOverlay/GameEnds"), "MICROSTAR UNSTABLE! FIX IN");
  EXPECT_EQ(Label("SabotageOverlay/GameEndsTime"), "45");
  EXPECT_TRUE(manager->IsActiveSabotageTask(18));
  EXPECT_TRUE(manager->IsActiveSabotageTask(19));
  ASSERT_TRUE(
      RunUntil([&] { return match->GetState() == Game::GameplayManager::State::Finished; }, 120));
  EXPECT_EQ(match->GetGameEndData().Reason, 6);
  EXPECT_FALSE(manager->RedBlinking()) << "no alarm over the end screen";
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine::GameObject::FindInScenes("Overlay/GameStartEndUI")->ActiveInHierarchy();
      },
      5));
  EXPECT_EQ(Label("Overlay/GameStartEndUI/Label2"), "SABOTAGED!");
}

// ---------------------------------------------------------------------------------------------
// Three people's clients in one match against the game server on UDP loopback: one Imposter and
// two Agents, each its own process with the product's connector, match state and match scene
// drawn off-screen (the client's managers are one per process). The test's process runs the
// server; it tells each client what to do (press a button, stand somewhere, solve the fix
// minigame at a station, hold a direction key) and asks each what it shows, one line each way.

namespace crew {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// One client's program, after the fork: the match scene, reading commands and answering them.
class Client {
 public:
  Client(const skarvel::sim::Station& station, const server::GameServer::Ticket& ticket,
         std::uint64_t unixNow, int commands, int answers)
      : station_(station), commands_(commands), answers_(answers) {
    Game::EventManager::ResetForTests();
    net::NetworkManager::ResetForTests();
    net::UserManager::ResetForTests();
    Game::GameplayManager::ResetForTests();
    net::UDPManager::ResetForTests();
    ui::GameSystem::ResetForTests();
    ui::LevelLoader::GameReady = false;
    engine::Prefs::UseFile({});
    engine::Presentation::Options o;
    o.mode = engine::Presentation::Mode::Offscreen;
    present_ = std::make_unique<engine::Presentation>(o);
    loop_ = std::make_unique<engine::MainLoop>(clock_);
    present_->Attach(*loop_);
    loop_->AddInputHook([this] {
      for (engine::Key k : held_) present_->input().KeyDown(k);
    });
    loop_->scenes().Register("Empty", [](engine::Scene&) {});
    loop_->scenes().Register("Game", [this](engine::Scene& s) {
      ui::GameScene::Build(s, station_, Game::GameplayManager::kMaxPlayers);
    });
    loop_->scenes().LoadScene("Empty");
    loop_->RunFrame();
    Game::MainThreadExecuter::Create();
    Game::EventManager::Make()->Listen(Game::EventNames::ServerAccepted, this, &Client::OnAccepted);
    net::UDPManager* udp = net::UDPManager::Make();
    udp->SetConsumer(&ui::MatchConnector::Instance());
    udp->ConnectToServer(ticket.token, unixNow);
  }

  [[noreturn]] void Run() {
    if (!Frames([] { return ui::LevelLoader::GameReady; }, 60)) Answer("fail no join answer");
    loop_->scenes().LoadScene("Game");
    std::string pending;
    for (;;) {
      Frame();
      char buffer[256];
      const ssize_t n = ::read(commands_, buffer, sizeof buffer);
      if (n == 0) ::_exit(0);  // the test is over
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
      for (auto at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
        const std::string line = pending.substr(0, at);
        pending.erase(0, at + 1);
        if (line == "quit") ::_exit(0);
        Answer(Execute(line));
      }
    }
  }

 private:
  void OnAccepted(const Game::EventData*) { net::PacketHelper::SendJoinMatch(""); }

  void Frame() {
    loop_->RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  bool Frames(const std::function<bool()>& done, double seconds) {
    const auto start = Clock::now();
    while (Seconds(start) < seconds) {
      Frame();
      if (done()) return true;
    }
    return false;
  }
  void Answer(const std::string& line) {
    const std::string out = line + "\n";
    if (::write(answers_, out.data(), out.size()) < 0) ::_exit(3);
  }

  // A press and a release on the widget, routed as the input hook does.
  void Tap(const engine::GameObject* widget) {
    const engine::RectF r = widget->GetComponent<engine::RectTransform>()->rect();
    const engine::PointF p{r.x + r.w / 2, r.y + r.h / 2};
    Pointer(p, true);
    Pointer(p, false);
  }
  void Pointer(engine::PointF p, bool down) {
    auto& in = present_->input();
    in.BeginFrame();
    if (down) {
      in.PointerDown(p);
    } else {
      in.PointerUp(p);
    }
    present_->PollInput(false);
  }
  void Wait(double seconds) {
    Frames([] { return false; }, seconds);
  }

  tasks::TaskManager* Tasks() const {
    const Game::World* w = Game::World::i();
    return w != nullptr ? w->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>()
                        : nullptr;
  }
  double SeenArea() const {
    const auto& poly = present_->VisionPolygon();
    double twice = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      twice += static_cast<double>(a.x) * static_cast<double>(b.y) -
               static_cast<double>(b.x) * static_cast<double>(a.y);
    }
    return std::fabs(twice) / 2;
  }

  std::string State() {
    const Game::GameplayManager* match = Game::GameplayManager::i();
    const Game::World* world = Game::World::i();
    const sabotage::SabotageManager* sab = sabotage::SabotageManager::Instance();
    if (match == nullptr || world == nullptr || world->CurrentPlayer() == nullptr ||
        sab == nullptr) {
      return "none";
    }
    const Game::PlayerController* me = world->CurrentPlayer();
    int others = 0, hidden = 0;
    for (const Game::GamePlayer& p : match->GetPlayers()) {
      if (p.Number == match->GetMyPlayerNumber()) continue;
      const Game::PlayerController* figure = world->GetPlayerController(p.Number);
      if (figure == nullptr) continue;
      ++others;
      if (figure->LabelText().empty() && figure->BodyTint() == Game::Constants::CharacterColor(1)) {
        ++hidden;
      }
    }
    const auto* station = engine::GameObject::FindInScenes("Station/Tasks/Tasks_1");
    const auto* outline = station->GetComponent<engine::SpriteRenderer>()->material.get();
    const engine::Vector3 at = me->transform()->position();
    std::ostringstream out;
    out << "number " << match->GetMyPlayerNumber() << " imposter " << me->IsImposter()
        << " playing " << (match->GetState() == Game::GameplayManager::State::Playing) << " input "
        << !world->LocalInputBlocks().Any() << " sabotage " << sab->CurrentSabotage() << " jams "
        << sab->RunningDoorJams().size() << " blink " << sab->RedBlinking() << " fixes "
        << sab->FixStations().size() << " vision " << SeenArea() << " hidden " << hidden
        << " others " << others << " grey "
        << (outline != nullptr ? outline->GetFloat("_EffectAmount") : -1.0f) << " x " << at.x
        << " y " << at.y;
    return out.str();
  }

  std::string Execute(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "state") return State();
    if (verb == "press") {
      std::string path;
      in >> path;
      engine::Button* button = nullptr;
      const bool usable = Frames(
          [&] {
            auto* go = engine::GameObject::FindInScenes(path);
            button = go != nullptr ? go->GetComponent<engine::Button>() : nullptr;
            return button != nullptr && button->IsInteractable() && go->ActiveInHierarchy();
          },
          90);
      if (!usable) return "fail " + path + " not usable";
      button->onClick.Invoke();
      return "ok";
    }
    if (verb == "place") {
      float x = 0, y = 0;
      in >> x >> y;
      Game::PlayerController* me = Game::World::i()->CurrentPlayer();
      me->transform()->SetPosition({x, y, 0});
      const bool there = Frames(
          [&] {
            const auto p = me->transform()->position();
            return std::hypot(p.x - x, p.y - y) < 0.3f;
          },
          20);
      return there ? "ok" : "fail not there";
    }
    if (verb == "hold") {
      std::string key;
      double seconds = 0;
      in >> key >> seconds;
      held_ = {key == "right" ? engine::Key::Right : engine::Key::Left};
      Wait(seconds);
      held_.clear();
      Wait(0.3);
      return State();
    }
    if (verb == "fix") {
      int id = 0;
      in >> id;
      return Fix(id);
    }
    return "fail unknown " + verb;
  }

  // At the fix station: the use button opens its minigame once the server allows it, and the
  // minigame is played as a player does.
  std::string Fix(int id) {
    auto* hudUi = engine::GameObject::FindInScenes("Canvas/HUD")->GetComponent<hud::UI>();
    hud::UseActionButton* use = hudUi->UseButton.Get();
    if (!Frames([&] { return use->Interactable(); }, 20)) return "fail use button off";
    Tap(use->gameObject());
    tasks::GameTask* minigame = Tasks()->GetGameTask(id);
    if (minigame == nullptr) return "fail no minigame";
    if (!Frames([&] { return minigame->IsShown(); }, 20)) return "fail minigame not shown";
    Wait(0.5);
    if (auto* panel = dynamic_cast<tasks::ElectricalSwitchTask*>(minigame)) {
      Tap(panel->OpenLidButton()->gameObject());
      Wait(tasks::ElectricalSwitchTask::kLidSeconds + 0.3f);
      for (int i = 0; i < 8; ++i) {
        if (!panel->Switch(i)->isOn()) Tap(panel->Switch(i)->gameObject());
        Wait(0.05);
      }
    } else if (auto* tubes = dynamic_cast<tasks::DeStablizerTask*>(minigame)) {
      for (int t = 0; t < tasks::DeStablizerTask::kTubes; ++t) {
        if (tubes->IsTubeStable(t)) continue;
        const engine::RectF r = tubes->Slider(t)->GetComponent<engine::RectTransform>()->rect();
        Pointer({r.x + r.w / 2, r.y + 1}, true);
        Pointer({r.x + r.w / 2, r.y + 1}, false);
        Wait(0.1);
      }
    } else {
      return "fail no player for this minigame";
    }
    if (!Frames([&] { return !minigame->IsShown(); }, 30)) return "fail minigame stays";
    return "ok";
  }

  const skarvel::sim::Station& station_;
  int commands_;
  int answers_;
  engine::SteadyClock clock_;
  std::unique_ptr<engine::Presentation> present_;  // outlives the loop
  std::unique_ptr<engine::MainLoop> loop_;
  std::vector<engine::Key> held_;
};

}  // namespace crew

class SabotageCrewMatchTest : public ::testing::Test {
 protected:
  struct Peer {
    pid_t pid = 0;
    int commands = -1;  // to the client
    int answers = -1;   // from it
    std::string pending;
    int number = 0;
    bool imposter = false;
  };

  void SetUp() override {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    std::string error;
    transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    ASSERT_NE(transport, nullptr) << error;
    server::GameServerConfig config;
    config.roomBots = 0;
    config.seed = 11;
    config.settings.numImposters = 1;
    config.settings.minPlayers = 3;
    config.settings.maxPlayers = 3;
    config.settings.startTimeInSeconds = 2;
    config.settings.gameStartImposterActionCooldown = 1;
    config.settings.killCooldownTime = 255;
    config.settings.emergencyMeetingWaitTime = 255;
    config.settings.botSabotage = 0;
    config.settings.botRepairs = 0;
    config.settings.botMeetings = 0;
    server = std::make_unique<server::GameServer>(*transport, *station, config);
    ASSERT_TRUE(server->Start(transport->LocalAddress(), error)) << error;

    // The server's process has no thread of its own yet, so each fork starts clean.
    for (int i = 0; i < 3; ++i) {
      const std::string user = "user-" + std::to_string(i);
      const auto ticket = server->Admit(user, "Crew" + std::to_string(i));
      ASSERT_TRUE(ticket.has_value());
      roomCode = ticket->roomCode;
      int down[2], up[2];
      ASSERT_EQ(::pipe(down), 0);
      ASSERT_EQ(::pipe(up), 0);
      const std::uint64_t unixNow = server->UnixNow();
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        for (const Peer& p : peers) {
          ::close(p.commands);
          ::close(p.answers);
        }
        ::fcntl(down[0], F_SETFL, O_NONBLOCK);
        crew::Client(*station, *ticket, unixNow, down[0], up[1]).Run();
      }
      ::close(down[0]);
      ::close(up[1]);
      ::fcntl(up[0], F_SETFL, O_NONBLOCK);
      peers.push_back({pid, down[1], up[0], {}, 0, false});
      // One at a time, so that the numbers follow the order.
      ASSERT_TRUE(Serve([&] { return Room() != nullptr && Room()->PlayerCount() == i + 1; }, 60))
          << "client " << i << " did not join";
    }
    ASSERT_TRUE(Serve([&] { return Room()->GetPhase() == server::Room::Phase::Playing; }, 30));
    for (Peer& p : peers) {
      std::string state;
      ASSERT_TRUE(Serve(
          [&] {
            state = Ask(p, "state");
            return Field(state, "playing") == 1 && Field(state, "input") == 1;
          },
          60))
          << state;
      p.number = static_cast<int>(Field(state, "number"));
      p.imposter = Field(state, "imposter") == 1;
      (p.imposter ? imposter : (agentA == nullptr ? agentA : agentB)) = &p;
    }
    ASSERT_NE(imposter, nullptr);
    ASSERT_NE(agentB, nullptr);
  }

  void TearDown() override {
    for (Peer& p : peers) {
      if (p.commands >= 0) ::close(p.commands);
      if (p.answers >= 0) ::close(p.answers);
    }
    for (Peer& p : peers) {
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(p.pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (::waitpid(p.pid, &status, WNOHANG) == 0) {
        ::kill(p.pid, SIGKILL);
        ::waitpid(p.pid, &status, 0);
      }
    }
  }

  server::Room* Room() { return server->FindRoom(roomCode); }
  double Now() const { return crew::Seconds(start); }

  // Runs the server until `done` holds.
  bool Serve(const std::function<bool()>& done, double seconds) {
    const double until = Now() + seconds;
    while (Now() < until) {
      server->Update(Now());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
  }
  // Sends one command and serves until its answer arrives ("lost" when the client is gone).
  std::string Ask(Peer& p, const std::string& command, double seconds = 240) {
    return Send(p, command) ? Receive(p, seconds) : "lost";
  }
  static bool Send(Peer& p, const std::string& command) {
    const std::string line = command + "\n";
    return ::write(p.commands, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  std::string Receive(Peer& p, double seconds = 240) {
    std::string answer = "lost";
    Serve(
        [&] {
          char buffer[512];
          const ssize_t n = ::read(p.answers, buffer, sizeof buffer);
          if (n == 0) return true;  // the client ended
          if (n > 0) p.pending.append(buffer, static_cast<std::size_t>(n));
          const auto at = p.pending.find('\n');
          if (at == std::string::npos) return false;
          answer = p.pending.substr(0, at);
          p.pending.erase(0, at + 1);
          return true;
        },
        seconds);
    return answer;
  }
  // Sends commands to several clients at once and collects their answers in order.
  std::vector<std::string> AskAll(const std::vector<std::pair<Peer*, std::string>>& asks) {
    for (const auto& [p, command] : asks) {
      if (!Send(*p, command)) return {};
    }
    std::vector<std::string> answers;
    for (const auto& ask : asks) answers.push_back(Receive(*ask.first));
    return answers;
  }
  // A number field of a state line ("name value ...").
  static double Field(const std::string& state, const std::string& name) {
    std::istringstream in(state);
    for (std::string key, value; in >> key >> value;) {
      if (key == name) return std::stod(value);
    }
    return -1;
  }
  // Serves until every client's state satisfies `want`.
  bool AllSee(const std::vector<Peer*>& who, const std::function<bool(const std::string&)>& want,
              double seconds, std::string* last = nullptr) {
    const double until = Now() + seconds;
    for (Peer* p : who) {
      std::string state;
      while (!want(state = Ask(*p, "state"))) {
        if (Now() > until || state == "lost") {
          if (last != nullptr) *last = state;
          return false;
        }
      }
    }
    return true;
  }
  // Puts a player at `at` on both ends, as a teleport would.
  void StandAt(Peer& p, float x, float y) {
    ASSERT_TRUE(Room()->Place(p.number, {x, y}));
    ASSERT_EQ(Ask(p, "place " + std::to_string(x) + " " + std::to_string(y)), "ok");
  }
  // The Imposter opens the map from the HUD's button and presses the sabotage's button.
  void Sabotage(const char* name) {
    ASSERT_EQ(Ask(*imposter, "press Canvas/HUD/GameplayUI/ImposterActions/SabotageButton"), "ok");
    ASSERT_EQ(Ask(*imposter, std::string("press Canvas/HUD/SabotageMap/Plan/") + name), "ok");
  }
  // Server position of a player.
  skarvel::sim::Vec2 ServerAt(const Peer& p) { return Room()->Position(p.number); }

  crew::Clock::time_point start = crew::Clock::now();
  std::optional<skarvel::sim::Station> station;
  std::unique_ptr<netcode::UdpTransport> transport;
  std::unique_ptr<server::GameServer> server;
  std::string roomCode;
  std::vector<Peer> peers;
  Peer* imposter = nullptr;
  Peer* agentA = nullptr;
  Peer* agentB = nullptr;
};

// "Electrical": both Agents' drawn vision shrinks to the sabotaged reach while the Imposter's
// stays; one Agent restores the lights with the switch panel at the fix station and every
// client sees the sabotage end and the Agents' vision come back.
TEST_F(SabotageCrewMatchTest, TheLightsGoOutForTheAgentsAndOneOfThemRestoresThem) {
  StandAt(*agentA, 31, 18);
  StandAt(*agentB, 33, 18);
  StandAt(*imposter, 29, 18);
  const double normal = Field(Ask(*agentA, "state"), "vision");
  ASSERT_GT(normal, 50.0);
  ASSERT_NO_FATAL_FAILURE(Sabotage("Electrical"));
  const double disc = 3.14159265 * 1.5 * 1.5;
  std::string last;
  EXPECT_TRUE(AllSee(
      {agentA, agentB},
      [&](const std::string& s) {
        return Field(s, "sabotage") == 1 && Field(s, "vision") < disc * 1.1;
      },
      60, &last))
      << last;
  const std::string seen = Ask(*imposter, "state");
  EXPECT_EQ(Field(seen, "sabotage"), 1) << seen;
  EXPECT_GT(Field(seen, "vision"), normal * 0.8) << "the Imposter keeps his sight";

  StandAt(*agentA, 1, 19);  // the lights' fix station in Electrical
  EXPECT_EQ(Ask(*agentA, "fix 17"), "ok");
  EXPECT_TRUE(AllSee(
      {imposter, agentA, agentB}, [&](const std::string& s) { return Field(s, "sabotage") == 0; },
      60, &last))
      << last;
  EXPECT_EQ(Room()->CurrentSabotage(), 0);
  EXPECT_TRUE(AllSee(
      {agentB}, [&](const std::string& s) { return Field(s, "vision") > normal * 0.9; }, 30, &last))
      << "agent B sees again: " << last;
}

// "Control": for a living Agent every other figure loses its name and colour and the world and
// the station outlines turn grey; the Imposter keeps them.
TEST_F(SabotageCrewMatchTest, TheBlackoutHidesTheOthersFromTheAgentsOnly) {
  ASSERT_NO_FATAL_FAILURE(Sabotage("Control"));
  std::string last;
  EXPECT_TRUE(AllSee(
      {agentA, agentB},
      [&](const std::string& s) {
        return Field(s, "sabotage") == 3 && Field(s, "hidden") == 2 && Field(s, "grey") == 1;
      },
      60, &last))
      << last;
  const std::string seen = Ask(*imposter, "state");
  EXPECT_EQ(Field(seen, "sabotage"), 3) << seen;
  EXPECT_EQ(Field(seen, "hidden"), 0) << seen;
  EXPECT_EQ(Field(seen, "grey"), 0) << seen;
}

// "Energy": the two Agents fix its two stations with the tube minigame; the server ends the
// sabotage and every client stops its alarm, the match going on.
TEST_F(SabotageCrewMatchTest, TwoAgentsFixTheReactorAtItsTwoStationsAndItEndsOnEveryClient) {
  ASSERT_NO_FATAL_FAILURE(Sabotage("Energy"));
  std::string last;
  ASSERT_TRUE(AllSee(
      {imposter, agentA, agentB},
      [&](const std::string& s) {
        return Field(s, "sabotage") == 2 && Field(s, "blink") == 1 && Field(s, "fixes") == 2;
      },
      60, &last))
      << last;
  StandAt(*agentA, 31, 43);  // Coolant's station
  StandAt(*agentB, 1, 33);   // the Reactor's
  EXPECT_EQ(Ask(*agentA, "fix 18"), "ok");
  EXPECT_EQ(Room()->CurrentSabotage(), 2) << "one station left";
  EXPECT_EQ(Ask(*agentB, "fix 19"), "ok");
  EXPECT_TRUE(AllSee(
      {imposter, agentA, agentB},
      [&](const std::string& s) {
        return Field(s, "sabotage") == 0 && Field(s, "blink") == 0 && Field(s, "playing") == 1;
      },
      60, &last))
      << last;
  EXPECT_EQ(Room()->GetPhase(), server::Room::Phase::Playing);
}

// A door jam of the Armory: an Agent inside walks at its east doorway, the other from the hall;
// neither gets through, on its own client nor on the server; after the jam the way is open.
TEST_F(SabotageCrewMatchTest, AJamsDoorsStopTheAgentsOnBothSidesOnClientAndServer) {
  StandAt(*agentA, 11, 6);
  StandAt(*agentB, 17, 6);
  ASSERT_NO_FATAL_FAILURE(Sabotage("Door-Jack-Armory"));
  std::string last;
  ASSERT_TRUE(AllSee(
      {agentA, agentB}, [&](const std::string& s) { return Field(s, "jams") == 1; }, 60, &last))
      << last;
  // The doorway spans x 14..14.5 at y 4..8.
  const std::vector<std::string> walked =
      AskAll({{agentA, "hold right 1.5"}, {agentB, "hold left 1.5"}});
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_LT(Field(walked[0], "x"), 14.0) << walked[0];
  EXPECT_GT(Field(walked[1], "x"), 14.5) << walked[1];
  EXPECT_GT(Field(walked[0], "x"), 12.0) << "it did walk up to the door";
  EXPECT_LT(ServerAt(*agentA).x, 14.0f);
  EXPECT_GT(ServerAt(*agentB).x, 14.5f);
  EXPECT_EQ(Field(walked[0], "jams"), 1) << "still jammed while walking";

  ASSERT_TRUE(AllSee(
      {agentA}, [&](const std::string& s) { return Field(s, "jams") == 0; }, 30, &last))
      << last;
  const std::string through = Ask(*agentA, "hold right 1.2");
  EXPECT_GT(Field(through, "x"), 14.5) << through;
  EXPECT_TRUE(Serve([&] { return ServerAt(*agentA).x > 14.5f; }, 5));
}

}  // namespace
