// The camera view against the local game server on UDP loopback: the local player at the
// camera screen asks through the scene's request builders and the real channel, the server's
// yes opens the view, and while another player (a scripted client of the same room) watches,
// the camera lamps blink on the local player's screen.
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
#include "engine/gfx/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "hud/SecurityCameraManager.h"
#include "hud/SecurityViews.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/World.h"
#include "net/NetworkManager.h"
#include "net/RouterFixture.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "server/GameServer.h"
#include "server/Room.h"
#include "server/ScriptedClient.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"
#include "ui/GameSystem.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuScene.h"
#include "ui/MainMenuUI.h"
#include "ui/MatchConnector.h"

namespace {

using net::testing::Endpoints;
using net::testing::Envelope;
using Endpoint = UDPPackets::GameUDPEndpoints;

// Holds both ends in one process: the client's main loop and the game server, stepped in turn by
// RunUntil. The router is scripted, so JoinAsAda writes its answers by hand, while the game
// traffic uses real loopback sockets.
class CameraViewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These managers are reached through statics, so state left by an earlier test in the same
    // process would otherwise carry over.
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
    // Port 0 lets the system pick a free port, so parallel runs do not collide; LocalAddress()
    // below tells the server which one it got.
    serverTransport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    ASSERT_NE(serverTransport, nullptr) << error;
    server::GameServerConfig config;
    // Two bots, the scripted player and us make the four a match needs.
    config.roomBots = 2;
    config.settings.startTimeInSeconds = 2;
    config.settings.killCooldownTime = 120;  // nobody dies while the test looks
    config.tokenTimeoutSeconds = 2;
    server = std::make_unique<server::GameServer>(*serverTransport, *station, config);
    ASSERT_TRUE(server->Start(serverTransport->LocalAddress(), error)) << error;

    ui::MatchConnector::Install();
    // Put in place before the first scene loads; JoinAsAda later reads the socket records this
    // factory collects.
    ui::GameSystem::UseSocketFactory(factory);
    ui::GameSystem::SetLocalServerStarter([]() -> std::optional<net::RouterSettings> {
      net::RouterSettings local;
      local.port = local.altPort = 9;  // the scripted router: no socket is really opened
      return local;
    });
    auto& scenes = loop->scenes();
    scenes.Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
    // The builder runs when the scene loads, not here, so the fixture and its station must outlive
    // the loop.
    scenes.Register("Game", [this](engine::Scene& s) {
      ui::GameScene::Build(s, *station, Game::GameplayManager::kMaxPlayers);
    });
    scenes.LoadScene("MainMenu");
  }

  void TearDown() override {
    // The loop goes first, while the station, clock and presentation it was set up with still
    // exist. The statics cleared after it would otherwise outlive the fixture.
    loop.reset();
    net::NetworkManager::SocketFactory.reset();
    ui::GameSystem::ResetForTests();
    ui::MainMenuUI::services() = {};
    net::UserManager::SetChannelHandOver({});
  }

  // Frames paced by the wall clock until `done` holds; false after `seconds`.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    // The double duration makes this a time point with fractions, so a wait of 0.3 seconds is not
    // cut to zero.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      // Client, server and Bob each move once before `done` is asked, so it sees the state after a
      // full round. Nothing advances outside this loop: every wait for an answer has to go through
      // it.
      loop->RunFrame();
      server->Update(Now());
      if (bob) bob->Update(Now());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    // Callers also use this as a plain delay, with a `done` that never holds, and then ignore the
    // result.
    return false;
  }
  // Seconds since the fixture was built; the server and Bob are given the same time base.
  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Searches the whole list instead of its last entry, so a later request cannot hide the wanted
  // one.
  bool Sent(net::testing::SocketRecord& socket, const std::string& endpoint) {
    for (const auto& e : Endpoints(socket)) {
      if (e == endpoint) return true;
    }
    return false;
  }
  static bool Shown(const char* path) {
    // A missing object counts as not shown, so waiting for !Shown(path) also ends if the object
    // does not exist.
    auto* go = engine::GameObject::FindInScenes(path);
    return go != nullptr && go->ActiveInHierarchy();
  }

  // Start-up, account "Ada", Play, and the switch to the match scene with our figure in it.
  std::optional<server::GameServer::Ticket> JoinAsAda() {
    // Last() needs a record, and there is none until the client has asked for its first socket.
    if (!RunUntil([&] { return !factory->records.empty(); }, 5)) return std::nullopt;
    net::testing::SocketRecord& router = factory->Last();
    router.QueueOpen();
    router.QueueMessage(Envelope("r", "JA"));
    // The UG and NG answers are queued only after the client has sent the matching request.
    if (!RunUntil([&] { return Sent(router, "UG"); }, 5)) return std::nullopt;
    router.QueueMessage(Envelope("u", "UG", net::testing::UserGetAnswer("user-ada", "Ada", "")));
    if (!RunUntil(
            [&] { return !engine::GameObject::FindInScenes("Canvas/LoadingView")->ActiveSelf(); },
            5)) {
      return std::nullopt;
    }
    engine::GameObject::FindInScenes("MainMenu")->GetComponent<ui::MainMenuUI>()->OnClickPlay();
    if (!RunUntil([&] { return Sent(router, "NG"); }, 5)) return std::nullopt;
    // Stands in for the router's part in matchmaking: the real server issues the ticket, and its
    // token travels to the client inside the scripted NG answer.
    auto ticket = server->Admit("user-ada", "Ada");
    if (!ticket) return std::nullopt;
    const net::testing::Bytes token(ticket->token.begin(), ticket->token.end());
    router.QueueMessage(Envelope("u", "NG", net::testing::NewGameAnswer(token, server->UnixNow())));
    // The scene's name alone does not prove that the world and our figure exist, and the test uses
    // both right after this.
    if (!RunUntil(
            [&] {
              return loop->scenes().GetActiveScene().name() == "Game" &&
                     Game::World::i() != nullptr && Game::World::i()->CurrentPlayer() != nullptr;
            },
            10)) {
      return std::nullopt;
    }
    return ticket;
  }
  // Another person in Ada's room, made of our protocol code only.
  bool JoinAsBob() {
    // Bob skips the router and the menu: the server admits him directly and his token goes
    // straight into Connect.
    auto ticket = server->Admit("user-bob", "Bob");
    if (!ticket) return false;
    std::string error;
    auto transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    if (transport == nullptr) return false;
    // Stored in the member before connecting because RunUntil updates only that one; the wait for
    // Connected() would otherwise never make progress.
    bob = std::make_unique<server::test::ScriptedClient>(std::move(transport));
    bob->Connect(ticket->token, Now());
    if (!RunUntil([&] { return bob->Connected(); }, 5)) return false;
    bob->SendJoin();
    return true;
  }
  // Only valid after JoinAsBob() has created the client; sends the request with an empty payload.
  void BobAsks(Endpoint endpoint) { bob->Link().Send(endpoint, {}, true); }

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<skarvel::sim::Station> station;
  // Declared before `server`, as the station is, so both are destroyed after the server that was
  // built on them.
  std::unique_ptr<netcode::UdpTransport> serverTransport;
  std::unique_ptr<server::GameServer> server;
  std::unique_ptr<server::test::ScriptedClient> bob;
  std::shared_ptr<net::testing::ScriptedFactory> factory =
      std::make_shared<net::testing::ScriptedFactory>();
  engine::Presentation present{engine::Presentation::Options{}};
  engine::SteadyClock clock;
  // Members are initialized in declaration order, so this must stay below `clock` and `present`,
  // which the lambda uses.
  std::unique_ptr<engine::MainLoop> loop = [this] {
    auto l = std::make_unique<engine::MainLoop>(clock);
    present.Attach(*l);
    return l;
  }();
};

TEST_F(CameraViewServerTest, AtTheCameraScreenTheViewOpensAndAnotherWatcherMakesTheLampsBlink) {
  const auto ticket = JoinAsAda();
  ASSERT_TRUE(ticket.has_value());
  ASSERT_TRUE(JoinAsBob());
  Game::GameplayManager* match = Game::GameplayManager::i();
  ASSERT_TRUE(
      RunUntil([&] { return match->GetState() == Game::GameplayManager::State::Playing; }, 10));
  Game::World* world = Game::World::i();
  // Input can still be blocked once the state is Playing. Starting from no blocks also means that
  // the CameraView hold checked later was added since.
  ASSERT_TRUE(RunUntil([&] { return !world->LocalInputBlocks().Any(); }, 8)) << "reveal over";

  server::Room* room = server->FindRoom(ticket->roomCode);
  ASSERT_NE(room, nullptr);
  const skarvel::sim::UsableObject* screen = station->FindObject("CameraScreen");
  ASSERT_NE(screen, nullptr);
  // One unit above the screen's own position: a screen at (3, 2) gives the spot (3, 3).
  const skarvel::sim::Vec2 at{screen->pos.x, screen->pos.y + 1.0f};
  const int me = match->GetMyPlayerNumber();
  // Walked there: the server and the local prediction agree on the spot.
  ASSERT_TRUE(room->Place(me, at));
  Game::PlayerController* figure = world->CurrentPlayer();
  // The room and the client's figure are moved separately. The 0.3 seconds of frames that follow
  // give the two time to disagree, which would show as a figure more than 0.05 away from the spot.
  figure->transform()->SetPosition({at.x, at.y, 0});
  RunUntil([] { return false; }, 0.3);
  EXPECT_NEAR(figure->transform()->position().x, at.x, 0.05f);
  EXPECT_NEAR(figure->transform()->position().y, at.y, 0.05f);

  auto* views = world->GetComponent<Game::MatchFeatures>()->Find<hud::SecurityViews>();
  ASSERT_NE(views, nullptr);
  // This only asks; the view is expected once the answer has come back, hence the wait.
  views->RequestCamera();  // the camera button
  ASSERT_TRUE(RunUntil([&] { return Shown("Views/SecurityCameras"); }, 5));
  hud::SecurityCameraManager* view = views->CameraView();
  EXPECT_TRUE(view->FirstPage());
  for (auto* camera : {&view->Camera1, &view->Camera2, &view->Camera3, &view->Camera4}) {
    EXPECT_TRUE(camera->Get()->ActiveSelf()) << camera->Get()->name();
  }
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::CameraView));

  // Bob takes the cameras too; Ada closes her view and sees the lamps blink while he watches.
  int bobNumber = 0;
  // Room::Place needs a player number, so Bob's is looked up by name; 0 remains if he is not in
  // the list.
  for (const auto& p : match->GetPlayers()) {
    if (p.Name == "Bob") bobNumber = p.Number;
  }
  ASSERT_NE(bobNumber, 0);
  ASSERT_TRUE(room->Place(bobNumber, at));
  RunUntil([] { return false; }, 0.1);
  BobAsks(Endpoint::AccessCamera);
  // Leaves time for Bob's request to reach the server before Ada closes her view, so that the
  // cameras still have a watcher when she leaves.
  RunUntil([] { return false; }, 0.3);
  // Invokes the button's handler directly, without any pointer input.
  engine::GameObject::FindInScenes("Views/SecurityCameras/CloseButton")
      ->GetComponent<engine::Button>()
      ->onClick.Invoke();
  ASSERT_TRUE(RunUntil([&] { return !Shown("Views/SecurityCameras"); }, 5));
  EXPECT_FALSE(world->LocalInputBlocks().Any());
  auto* lamp = engine::GameObject::FindInScenes("Station/Cameras/Camera1/BlinkLight")
                   ->GetComponent<engine::SpriteRenderer>();
  ASSERT_NE(lamp, nullptr) << "the lamp is drawn";
  bool lit = false;
  bool dark = false;
  // The predicate returns false on purpose, so the lamp is sampled every round for the full 1.2
  // seconds. Both flags stick once set: an alpha of 1 sets `lit`, a later 0 sets `dark`, and a
  // steady lamp can set only one of them.
  RunUntil(
      [&] {
        // Blinking has to show in the alpha alone; the renderer must stay enabled in the dark
        // phase too.
        EXPECT_TRUE(lamp->isActiveAndEnabled()) << "Bob still watches";
        lit = lit || lamp->pose.alpha > 0.5f;
        dark = dark || lamp->pose.alpha < 0.5f;
        return false;
      },
      1.2);
  EXPECT_TRUE(lit && dark) << "the lamps blink";

  // Ada has already closed her view, so Bob is the last watcher. Now the lamp's object itself must
  // become inactive, unlike in the dark phase of a blink.
  BobAsks(Endpoint::ReleaseCamera);
  EXPECT_TRUE(RunUntil([&] { return !lamp->gameObject()->ActiveInHierarchy(); }, 5))
      << "nobody watches";
}

}  // namespace
