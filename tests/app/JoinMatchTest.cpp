// One headless client against the local game server on UDP loopback, with the router scripted:
// start-up, account, Play, connect, join, the switch to the match scene, walking, and the
// disconnection dialog with its way back to the menu when the server goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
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
#include "hud/ActionButton.h"
#include "hud/UI.h"
#include "match/EventManager.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "match/InputBlock.h"
#include "match/MatchFeature.h"
#include "match/SnapshotManager.h"
#include "match/World.h"
#include "net/NetworkManager.h"
#include "net/RouterFixture.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/Netcode.h"
#include "netcode/Transport.h"
#include "netcode/UdpTransport.h"
#include "popups/GenericPopup.h"
#include "popups/PlayerCustomization.h"
#include "popups/PopupManager.h"
#include "server/GameServer.h"
#include "server/ScriptedClient.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "tasks/TaskManager.h"
#include "ui/GameScene.h"
#include "ui/GameSystem.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuScene.h"
#include "ui/MainMenuUI.h"
#include "ui/MatchConnector.h"
#include "ui/PopupViews.h"

namespace {

using net::testing::Endpoints;
using net::testing::Envelope;

// The server's socket losing a share of the datagrams in both directions (seeded).
class LossyTransport final : public netcode::Transport {
 public:
  LossyTransport(netcode::Transport& inner, double loss) : inner_(inner), loss_(loss) {}
  bool SendTo(const netcode::Address& to, std::span<const std::uint8_t> datagram) override {
    if (Lost()) return true;
    return inner_.SendTo(to, datagram);
  }
  std::optional<std::size_t> ReceiveFrom(netcode::Address& from,
                                         std::span<std::uint8_t> buffer) override {
    for (;;) {
      std::optional<std::size_t> got = inner_.ReceiveFrom(from, buffer);
      if (!got || !Lost()) return got;
    }
  }
  netcode::Address LocalAddress() const override { return inner_.LocalAddress(); }

 private:
  bool Lost() { return std::uniform_real_distribution<double>(0, 1)(rng_) < loss_; }
  netcode::Transport& inner_;
  double loss_;
  std::mt19937_64 rng_{12345};
};

class JoinMatchTest : public ::testing::Test {
 protected:
  // Share of the server's datagrams lost each way.
  double loss = 0;
  // Tasks every player gets (empty: the server's pick).
  std::vector<std::int8_t> assignedTasks;
  // Bots each room starts with.
  int roomBots = 3;

  void SetUp() override {
    Game::EventManager::ResetForTests();
    net::NetworkManager::ResetForTests();
    net::UserManager::ResetForTests();
    Game::GameplayManager::ResetForTests();
    net::UDPManager::ResetForTests();
    popups::PopupManager::ResetForTests();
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
    // Three bots and us make the four a match needs; it starts four seconds after we join.
    config.roomBots = roomBots;
    config.settings.startTimeInSeconds = 4;
    config.tokenTimeoutSeconds = 2;
    config.settings.assignedTasks = assignedTasks;
    lossy = std::make_unique<LossyTransport>(*serverTransport, loss);
    server = std::make_unique<server::GameServer>(*lossy, *station, config);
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

  // Frames paced by the wall clock (the channel's tick thread and the sockets run in real
  // time) until `done` holds; false after `seconds`.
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
  std::string Scene() { return loop->scenes().GetActiveScene().name(); }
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

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<skarvel::sim::Station> station;
  std::unique_ptr<netcode::UdpTransport> serverTransport;
  std::unique_ptr<LossyTransport> lossy;
  std::unique_ptr<server::GameServer> server;
  std::shared_ptr<net::testing::ScriptedFactory> factory =
      std::make_shared<net::testing::ScriptedFactory>();
  engine::Presentation present{engine::Presentation::Options{}};
  engine::SteadyClock clock;
  std::unique_ptr<engine::MainLoop> loop = [this] {
    auto l = std::make_unique<engine::MainLoop>(clock);
    present.Attach(*l);
    return l;
  }();

  // Start-up, account "Ada", Play, and the switch to the match scene with our figure in it.
  std::optional<server::GameServer::Ticket> JoinAsAda() {
    if (!RunUntil([&] { return !factory->records.empty(); }, 5)) return std::nullopt;
    net::testing::SocketRecord& router = factory->Last();
    router.QueueOpen();
    router.QueueMessage(Envelope("r", "JA"));
    if (!RunUntil([&] { return Sent(router, "UG"); }, 5)) return std::nullopt;
    router.QueueMessage(Envelope("u", "UG", net::testing::UserGetAnswer("user-ada", "Ada", "")));
    if (!RunUntil(
            [&] { return !engine::GameObject::FindInScenes("Canvas/LoadingView")->ActiveSelf(); },
            5)) {
      return std::nullopt;
    }
    engine::GameObject::FindInScenes("MainMenu")->GetComponent<ui::MainMenuUI>()->OnClickPlay();
    if (!RunUntil([&] { return Sent(router, "NG"); }, 5)) return std::nullopt;
    auto ticket = server->Admit("user-ada", "Ada");
    if (!ticket) return std::nullopt;
    const net::testing::Bytes token(ticket->token.begin(), ticket->token.end());
    router.QueueMessage(Envelope("u", "NG", net::testing::NewGameAnswer(token, server->UnixNow())));
    if (!RunUntil(
            [&] {
              return Scene() == "Game" && Game::World::i() != nullptr &&
                     Game::World::i()->CurrentPlayer() != nullptr;
            },
            10)) {
      return std::nullopt;
    }
    return ticket;
  }
};

// Every player has the lobby's task station (task 15, in the lobby's upper right corner).
class LobbyTaskMatchTest : public JoinMatchTest {
 protected:
  LobbyTaskMatchTest() { assignedTasks = {15}; }

  // Holds `key` until `done` holds; false after `seconds`.
  bool Walk(engine::Key key, const std::function<bool()>& done, double seconds) {
    present.input().KeyDown(key);
    const bool reached = RunUntil(done, seconds);
    present.input().KeyUp(key);
    return reached;
  }
};

class LossyJoinMatchTest : public JoinMatchTest {
 protected:
  LossyJoinMatchTest() { loss = 0.1; }
};

TEST_F(LossyJoinMatchTest, PredictionStaysCloseAndEndsWhereTheServerSays) {
  const auto ticket = JoinAsAda();
  ASSERT_TRUE(ticket.has_value());
  Game::PlayerController* figure = Game::World::i()->CurrentPlayer();
  const int me = Game::GameplayManager::i()->GetMyPlayerNumber();
  const float startX = figure->transform()->position().x;
  present.input().KeyDown(engine::Key::Right);
  RunUntil([] { return false; }, 1.0);
  present.input().KeyUp(engine::Key::Right);
  RunUntil([] { return false; }, 1.0);  // the lost inputs are sent again and confirmed
  EXPECT_GT(figure->transform()->position().x - startX, 0.5f);
  // Inputs travel again in every later send, so a lost one seldom makes the server differ.
  EXPECT_LE(figure->Corrections(), 10U);
  const skarvel::sim::Vec2 serverSide = server->FindRoom(ticket->roomCode)->Position(me);
  EXPECT_NEAR(serverSide.x, figure->transform()->position().x, 0.01f);
  EXPECT_NEAR(serverSide.y, figure->transform()->position().y, 0.01f);
}

TEST_F(JoinMatchTest, PlayJoinsWalksStartsAndLeavesThroughTheDisconnectionDialogWhenTheServerGoes) {
  ASSERT_TRUE(RunUntil([&] { return !factory->records.empty(); }, 5));
  net::testing::SocketRecord& router = factory->Last();
  router.QueueOpen();
  router.QueueMessage(Envelope("r", "JA"));
  ASSERT_TRUE(RunUntil([&] { return Sent(router, "UG"); }, 5));
  router.QueueMessage(Envelope("u", "UG", net::testing::UserGetAnswer("user-ada", "Ada", "")));
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine::GameObject::FindInScenes("Canvas/MainView") != nullptr &&
               engine::GameObject::FindInScenes("Canvas/MainView")->ActiveSelf() &&
               !engine::GameObject::FindInScenes("Canvas/LoadingView")->ActiveSelf();
      },
      5));
  EXPECT_EQ(Label("Canvas/NameView/name"), "Ada");

  auto* menu = engine::GameObject::FindInScenes("MainMenu")->GetComponent<ui::MainMenuUI>();
  menu->OnClickPlay();
  ASSERT_TRUE(RunUntil([&] { return Sent(router, "NG"); }, 5));
  const auto ticket = server->Admit("user-ada", "Ada");
  ASSERT_TRUE(ticket.has_value());
  const net::testing::Bytes token(ticket->token.begin(), ticket->token.end());
  router.QueueMessage(Envelope("u", "NG", net::testing::NewGameAnswer(token, server->UnixNow())));

  ASSERT_TRUE(RunUntil(
      [&] {
        return Scene() == "Game" && Game::World::i() != nullptr &&
               Game::World::i()->CurrentPlayer() != nullptr;
      },
      10));
  const Game::GameplayManager* match = Game::GameplayManager::i();
  ASSERT_NE(match, nullptr);
  const Game::GamePlayer* me = match->GetLocalPlayer();
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->Name, "Ada");
  EXPECT_EQ(match->GetGameDetails().RoomID, ticket->roomCode);
  EXPECT_EQ(Label("Canvas/HUD/WaitUI/RoomCode"), ticket->roomCode);
  EXPECT_EQ(match->GetNumPlayers(), 4);  // the room's bots and us
  EXPECT_EQ(Label("Canvas/HUD/WaitUI/PlayerCount"),
            "PLAYERS:    " + std::to_string(match->GetNumPlayers()) + " / 10");
  EXPECT_FALSE(net::NetworkManager::i() != nullptr && net::NetworkManager::i()->IsConnected());

  // Walk right for a while with the keyboard's stick.
  Game::PlayerController* figure = Game::World::i()->CurrentPlayer();
  const float startX = figure->transform()->position().x;
  present.input().KeyDown(engine::Key::Right);
  RunUntil([] { return false; }, 0.8);
  present.input().KeyUp(engine::Key::Right);
  RunUntil([] { return false; }, 0.5);
  const float walked = figure->transform()->position().x - startX;
  EXPECT_GT(walked, 0.5f);
  // Lossless loopback: the server agrees with every prediction.
  EXPECT_EQ(figure->Corrections(), 0U);
  const skarvel::sim::Vec2 serverSide = server->FindRoom(ticket->roomCode)->Position(me->Number);
  EXPECT_NEAR(serverSide.x, figure->transform()->position().x, 0.01f);
  EXPECT_NEAR(serverSide.y, figure->transform()->position().y, 0.01f);

  // The match starts: the role reveal shows this client's side, then leaves and gives the
  // figure back its input.
  ASSERT_TRUE(
      RunUntil([&] { return match->GetState() == Game::GameplayManager::State::Playing; }, 6));
  RunUntil([] { return false; }, 0.2);
  auto* reveal = engine::GameObject::FindInScenes("Overlay/GameStartEndUI");
  ASSERT_NE(reveal, nullptr);
  EXPECT_TRUE(reveal->ActiveSelf());
  const auto* screen = reveal->GetComponent<Game::GameStartEndUI>();
  EXPECT_EQ(Game::GameStartEndUI::UIMainView, Game::GameStartEndUI::MainView::GameStart);
  EXPECT_EQ(Game::GameStartEndUI::UISubView == Game::GameStartEndUI::SubView::Imposter,
            me->Imposter);
  if (!me->Imposter) {
    EXPECT_EQ(screen->MainLabel(), "There is");
    EXPECT_EQ(screen->CountLabel(), "1 Skarvel");
  }
  ASSERT_FALSE(screen->Slots().empty());
  EXPECT_EQ(screen->Slots().back().Name, "Ada");  // the local player stands last
  EXPECT_TRUE(figure->InputDisabled());
  ASSERT_TRUE(RunUntil([&] { return !reveal->ActiveSelf(); }, 7));
  RunUntil([] { return false; }, 0.1);
  EXPECT_FALSE(figure->InputDisabled());

  // The server goes away: the client tells the player, whose way back is the dialog's button.
  server->Stop();
  ASSERT_TRUE(RunUntil(
      [&] {
        auto* manager = popups::PopupManager::i();
        auto* dialog = manager != nullptr
                           ? manager->Get<popups::GenericPopup>(popups::Popup::Generic)
                           : nullptr;
        return dialog != nullptr && manager->IsOpen(popups::Popup::Generic) &&
               dialog->Shown() != nullptr &&
               dialog->Shown()->Type == popups::GenericPopupType::Disconnected;
      },
      8));
  EXPECT_EQ(Scene(), "Game") << "the dialog shows over the match";
  EXPECT_TRUE(Game::World::i()->LocalInputBlocks().Holds(Game::InputBlock::Popup));
  auto* home = engine::GameObject::FindInScenes("PopupLayer/Generic/Body/Disconnected/HomeButton");
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(home->ActiveInHierarchy());
  home->GetComponent<engine::Button>()->onClick.Invoke();
  ASSERT_TRUE(RunUntil([&] { return Scene() == "MainMenu"; }, 8));
  // The match scene closed the router connection; the menu opens it again.
  EXPECT_TRUE(router.Closed());
  EXPECT_TRUE(RunUntil([&] { return factory->records.size() >= 2; }, 3));
}

// An Agent walks from its spawn to its task station: the use button comes alive on the way, and
// its press starts the task on the server.
TEST_F(LobbyTaskMatchTest, AnAgentWalkingToItsTaskStationGetsTheUseButtonAndStartsTheTask) {
  ASSERT_TRUE(JoinAsAda().has_value());
  Game::GameplayManager* match = Game::GameplayManager::i();
  ASSERT_TRUE(
      RunUntil([&] { return match->GetState() == Game::GameplayManager::State::Playing; }, 8));
  Game::PlayerController* figure = Game::World::i()->CurrentPlayer();
  ASSERT_TRUE(RunUntil([&] { return !figure->InputDisabled(); }, 8)) << "the reveal closes";
  ASSERT_FALSE(match->GetLocalPlayer()->Imposter) << "the seed makes a bot the Skarvel";
  auto* hud = engine::GameObject::FindInScenes("Canvas/HUD")->GetComponent<hud::UI>();
  hud::UseActionButton* use = hud->UseButton.Get();
  ASSERT_TRUE(use->gameObject()->ActiveInHierarchy());
  EXPECT_FALSE(use->Interactable()) << "no station in reach at the spawn";

  // Up to the free row above the emergency table, across the lobby to x 37.5, then up: the
  // station at (39, 29) comes in reach.
  const auto x = [&] { return figure->transform()->position().x; };
  const auto y = [&] { return figure->transform()->position().y; };
  ASSERT_TRUE(Walk(
      engine::Key::Up, [&] { return y() > 26.3f; }, 5))
      << x() << ", " << y();
  ASSERT_TRUE(Walk(
      engine::Key::Right, [&] { return x() > 37.3f || use->Interactable(); }, 5));
  if (!use->Interactable()) {
    ASSERT_TRUE(Walk(
        engine::Key::Up, [&] { return use->Interactable() || y() > 28.5f; }, 5));
  }
  ASSERT_TRUE(use->Interactable()) << "at " << x() << ", " << y();
  EXPECT_EQ(use->GetDataForClosestObject()->id, 15);

  auto* tasks = Game::World::i()->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>();
  ASSERT_NE(tasks, nullptr);
  hud->OnClickDoTask();
  EXPECT_EQ(tasks->CurrentTaskID(), 15);
  EXPECT_FALSE(use->Interactable()) << "until the minigame closes";
  EXPECT_TRUE(RunUntil(
      [&] { return Game::World::i()->LocalInputBlocks().Holds(Game::InputBlock::Minigame); }, 3))
      << "the server accepted the start and the minigame opened";
}

// Two players in one lobby: this client and a second one of our protocol code (its own netcode.io
// connection and channel), no bots, so the match does not start.
class LobbyColoursTest : public JoinMatchTest {
 protected:
  LobbyColoursTest() { roomBots = 0; }

  // Frames as RunUntil does, with the second player's connection kept going.
  bool Run(const std::function<bool()>& done, double seconds) {
    return RunUntil(
        [&] {
          if (bo) bo->Update(Now());
          return done();
        },
        seconds);
  }
  bool Taken(popups::PlayerCustomization& picker, int colour) {
    return picker.Slot(colour)->GetTransform()->GetChild(2)->gameObject()->ActiveSelf();
  }
  bool Framed(popups::PlayerCustomization& picker, int colour) {
    auto* frame = picker.Slot(colour)->GetTransform()->GetChild(0)->gameObject();
    return frame->GetComponent<engine::Image>()->color == picker._chosenSlotColor;
  }
  static void Press(popups::PlayerCustomization& picker, int colour) {
    picker.Slot(colour)->GetComponent<engine::Button>()->onClick.Invoke();
  }
  // The colours the second player heard the server give to player `number`, in order.
  std::vector<int> ColoursHeardFor(int number) {
    std::vector<int> colours;
    for (const auto* m : bo->On(UDPPackets::GameUDPEndpoints::PlayerCustomize)) {
      const auto* answer = bo->Read<UDPPackets::PlayerCustomizeResponse>(*m);
      if (answer != nullptr && answer->PlayerNumber() == number) {
        colours.push_back(answer->ColorIndex());
      }
    }
    return colours;
  }

  std::unique_ptr<netcode::UdpTransport> boTransport;
  std::unique_ptr<server::test::ScriptedClient> bo;
};

TEST_F(LobbyColoursTest, TakenColoursCannotBePickedAndEachSeesTheOthersChange) {
  ASSERT_TRUE(JoinAsAda().has_value());
  const auto ticket = server->Admit("user-bo", "Bo");
  ASSERT_TRUE(ticket.has_value());
  std::string error;
  auto transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  ASSERT_NE(transport, nullptr) << error;
  bo = std::make_unique<server::test::ScriptedClient>(std::move(transport));
  bo->Connect(ticket->token, Now());
  ASSERT_TRUE(Run([&] { return bo->Connected(); }, 5));
  bo->SendJoin();
  Game::GameplayManager* match = Game::GameplayManager::i();
  ASSERT_TRUE(Run([&] { return match->GetNumPlayers() == 2; }, 5));
  const int me = match->GetMyPlayerNumber();
  const Game::GamePlayer* other = nullptr;
  for (const auto& p : match->GetPlayers()) {
    if (p.Number != me) other = &p;
  }
  ASSERT_NE(other, nullptr);
  const int boNumber = other->Number;
  const int boColour = other->ColorIndex;
  const int myColour = match->GetLocalPlayer()->ColorIndex;

  ui::PopupViews::OpenCustomization();  // what the wardrobe's customise button calls
  auto* picker = popups::PopupManager::i()->Get<popups::PlayerCustomization>(
      popups::Popup::PlayerCustomization);
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->gameObject()->ActiveInHierarchy());
  EXPECT_TRUE(Taken(*picker, boColour));
  EXPECT_TRUE(Framed(*picker, myColour));

  // Bo's colour cannot be picked: nothing is asked, so nothing is answered.
  Press(*picker, boColour);
  EXPECT_FALSE(picker->Busy());
  Run([] { return false; }, 0.5);
  EXPECT_TRUE(ColoursHeardFor(me).empty());
  EXPECT_EQ(match->GetLocalPlayer()->ColorIndex, myColour);

  // Free colours other than the two worn.
  std::vector<int> free;
  for (int c = 0; c < 12; ++c) {
    if (c != boColour && c != myColour) free.push_back(c);
  }
  // Bo changes colour while the picker is open: it shows at once.
  bo->SendColor(static_cast<std::uint8_t>(free[0]));
  ASSERT_TRUE(Run([&] { return Taken(*picker, free[0]); }, 5));
  EXPECT_FALSE(Taken(*picker, boColour)) << "the colour Bo left is free again";

  // This client changes colour: the server confirms it, and Bo hears it.
  Press(*picker, free[1]);
  EXPECT_TRUE(picker->Busy());
  ASSERT_TRUE(Run([&] { return !picker->Busy(); }, 5));
  EXPECT_TRUE(Framed(*picker, free[1]));
  EXPECT_EQ(match->GetLocalPlayer()->ColorIndex, free[1]);
  ASSERT_TRUE(Run([&] { return !ColoursHeardFor(me).empty(); }, 5));
  EXPECT_EQ(ColoursHeardFor(me), std::vector<int>{free[1]});
  EXPECT_EQ(ColoursHeardFor(boNumber), std::vector<int>{free[0]});
}

}  // namespace
