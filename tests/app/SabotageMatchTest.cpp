// A headless client against the local game server on UDP loopback (router scripted), the match
// scene drawn off-screen: as the Imposter it opens the sabotage map from the HUD's button and
// triggers a door jam and the reactor through the map's buttons; the server's broadcasts shut
// the doors for the client's movement rule and sound the alarm; the unfixed reactor ends the
// match with the sabotage's reason and its end screen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "net/NetworkManager.h"
#include "net/RouterFixture.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "sabotage/SabotageButton.h"
#include "sabotage/SabotageManager.h"
#include "server/GameServer.h"
#include "sim/AssetsDir.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"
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

}  // namespace
