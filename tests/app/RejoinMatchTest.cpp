// A headless client in a match of the local server (router over WebSocket, game server over UDP,
// bots), its game traffic passing a UDP relay that can swallow it: dropped for 10 s mid-match, the
// client asks the router again, gets its seat back and finds the match as it went on without it
// (roster, deaths, bodies, the crew's tasks, the running sabotage, its meetings, a meeting's
// discussion); dropped for longer than the rejoin window, the seat is given up and the match
// continues without it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/Text.h"
#include "hud/UI.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/World.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/EmergencyMeetingUI.h"
#include "net/NetworkManager.h"
#include "net/RouterSettings.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "popups/GenericPopup.h"
#include "popups/PopupManager.h"
#include "sabotage/SabotageManager.h"
#include "server/GameServer.h"
#include "server/LocalServer.h"
#include "server/Room.h"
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

namespace {

using UDPPackets::GameUDPEndpoints;

// Between the client's game socket and the game server: forwards every datagram both ways, or
// none while blocked (a lost network). The router's WebSocket does not pass here.
class UdpRelay {
 public:
  bool Open(std::string& error) {
    front_ = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    back_ = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    return front_ != nullptr && back_ != nullptr;
  }
  std::uint16_t Port() const { return front_->LocalAddress().port; }
  void SetServer(std::uint16_t port) { server_ = netcode::Address::IPv4(127, 0, 0, 1, port); }
  void Pump() {
    netcode::Address from;
    while (auto got = front_->ReceiveFrom(from, buffer_)) {
      client_ = from;
      if (!blocked) back_->SendTo(server_, {buffer_.data(), *got});
    }
    while (auto got = back_->ReceiveFrom(from, buffer_)) {
      if (!blocked && client_) front_->SendTo(*client_, {buffer_.data(), *got});
    }
  }
  bool blocked = false;

 private:
  std::unique_ptr<netcode::UdpTransport> front_, back_;
  netcode::Address server_;
  std::optional<netcode::Address> client_;
  std::array<std::uint8_t, 2048> buffer_{};
};

class RejoinMatchTest : public ::testing::Test {
 protected:
  // Seconds a dropped player's seat is held.
  int window = 60;
  // A second person in the match (a client of our protocol code that stands still), so that the
  // room has someone left when this client's seat is given up.
  bool secondPerson = false;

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
    ASSERT_TRUE(relay.Open(error)) << error;
    server::LocalServerConfig config;
    config.ownThread = false;
    config.publicAddress = "127.0.0.1:" + std::to_string(relay.Port());
    // Five bots and us. The bots walk and do their tasks; the kills, the sabotage and the
    // report come from the test, through the rules a bot's requests go through.
    config.bots = 5;
    config.seed = 1;
    config.settings.numImposters = 1;
    config.settings.minPlayers = secondPerson ? 7 : 6;
    config.settings.maxPlayers = config.settings.minPlayers;
    config.settings.startTimeInSeconds = 2;
    config.settings.gameStartImposterActionCooldown = 1;
    config.settings.killCooldownTime = 1;
    config.settings.timeToVote = 40;
    config.settings.botKills = 0;
    config.settings.botMeetings = 0;
    config.settings.botSabotage = 0;
    config.settings.botRepairs = 0;
    config.settings.rejoinGraceSeconds = static_cast<std::uint8_t>(window);
    ASSERT_TRUE(local.Start(config, error)) << error;
    relay.SetServer(local.GamePort());

    ui::MatchConnector::Install();
    const std::uint16_t routerPort = local.RouterPort();
    ui::GameSystem::SetLocalServerStarter([routerPort]() -> std::optional<net::RouterSettings> {
      net::RouterSettings settings;
      settings.port = settings.altPort = routerPort;
      return settings;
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
    ui::GameSystem::ResetForTests();
    ui::MainMenuUI::services() = {};
    net::UserManager::SetChannelHandOver({});
    local.Stop();
  }

  // Frames paced by the wall clock, the server and the relay ticked between them, until `done`.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      loop->RunFrame();
      relay.Pump();
      local.Tick(Now());
      relay.Pump();
      if (other) other->Update(Now());
      if (hud::UI* ui = Hud(); ui != nullptr && ui->m_NoticeText) {
        notices.insert(ui->m_NoticeText->text());
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
  }
  void Wait(double seconds) {
    RunUntil([] { return false; }, seconds);
  }
  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static hud::UI* Hud() {
    auto* go = engine::GameObject::FindInScenes("Canvas/HUD");
    return go != nullptr ? go->GetComponent<hud::UI>() : nullptr;
  }
  server::Room* Room() {
    const Game::GameplayManager* match = Game::GameplayManager::i();
    return match != nullptr ? local.Game()->FindRoom(match->GetGameDetails().RoomID) : nullptr;
  }
  int Me() const { return Game::GameplayManager::i()->GetMyPlayerNumber(); }
  template <typename T>
  T* Feature() {
    return Game::World::i()->GetComponent<Game::MatchFeatures>()->Find<T>();
  }
  static bool DialogShown() {
    auto* manager = popups::PopupManager::i();
    auto* dialog =
        manager != nullptr ? manager->Get<popups::GenericPopup>(popups::Popup::Generic) : nullptr;
    return dialog != nullptr && manager->IsOpen(popups::Popup::Generic) &&
           dialog->Shown() != nullptr &&
           dialog->Shown()->Type == popups::GenericPopupType::Disconnected;
  }
  // The bot players of the room, by role.
  int BotImposter() {
    for (const auto& p : Room()->Players()) {
      if (p.imposter) return p.number;
    }
    return 0;
  }
  std::vector<int> BotAgents() {
    std::vector<int> out;
    for (const auto& p : Room()->Players()) {
      if (!p.imposter && p.number != Me() && p.alive) out.push_back(p.number);
    }
    return out;
  }
  // A request of a bot, through the same rules as a client's.
  template <typename Build>
  void Bot(int number, GameUDPEndpoints endpoint, Build build) {
    flatbuffers::FlatBufferBuilder b(64);
    b.Finish(build(b));
    Room()->BotRequest(number, endpoint, b);
  }

  // Once this client sits in its lobby: the second person's token for the same room (straight
  // to the game port), its connection and its join.
  bool JoinTheOtherPerson() {
    if (!RunUntil([&] { return Game::World::i() != nullptr && Room() != nullptr; }, 30)) {
      return false;
    }
    const auto ticket = local.Game()->Admit("user-bo", "Bo",
                                            netcode::Address::IPv4(127, 0, 0, 1, local.GamePort()));
    if (!ticket || ticket->roomCode != Room()->Code()) return false;
    std::string error;
    auto transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    if (transport == nullptr) return false;
    other = std::make_unique<server::test::ScriptedClient>(std::move(transport));
    other->Connect(ticket->token, Now());
    if (!RunUntil([&] { return other->Connected(); }, 10)) return false;
    other->SendJoin();
    return true;
  }

  // Start-up, Play through the router, the match scene, and the match running past its reveal.
  bool PlayUntilTheMatchRuns() {
    if (!RunUntil(
            [&] {
              auto* loading = engine::GameObject::FindInScenes("Canvas/LoadingView");
              return loading != nullptr && !loading->ActiveSelf() &&
                     net::UserManager::i()->CurrentUser.has_value();
            },
            15)) {
      return false;
    }
    engine::GameObject::FindInScenes("MainMenu")->GetComponent<ui::MainMenuUI>()->OnClickPlay();
    if (secondPerson && !JoinTheOtherPerson()) return false;
    if (!RunUntil(
            [&] {
              const auto* match = Game::GameplayManager::i();
              return match != nullptr &&
                     match->GetState() == Game::GameplayManager::State::Playing &&
                     Game::World::i() != nullptr && Room() != nullptr;
            },
            30)) {
      return false;
    }
    Wait(3.5);  // past the start screen and the first cooldowns
    return true;
  }

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<skarvel::sim::Station> station;
  UdpRelay relay;
  server::LocalServer local;
  std::unique_ptr<server::test::ScriptedClient> other;
  std::set<std::string> notices;
  engine::Presentation present{engine::Presentation::Options{}};
  engine::SteadyClock clock;
  std::unique_ptr<engine::MainLoop> loop = [this] {
    auto l = std::make_unique<engine::MainLoop>(clock);
    present.Attach(*l);
    return l;
  }();
};

TEST_F(RejoinMatchTest, TenSecondsWithoutTrafficTheClientRejoinsAndFindsTheMatchAsItWent) {
  ASSERT_TRUE(PlayUntilTheMatchRuns());
  Game::GameplayManager* match = Game::GameplayManager::i();
  ASSERT_FALSE(match->GetLocalPlayer()->Imposter) << "the seed makes a bot the Skarvel";
  const int skarvel = BotImposter();
  ASSERT_NE(skarvel, 0);
  auto& connector = ui::MatchConnector::Instance();
  const int rejoinsBefore = connector.Rejoins();

  // The network goes; meanwhile a bot leaves, the Skarvel kills another by its side and puts
  // the lights out.
  relay.blocked = true;
  const double dropped = Now();
  Wait(1.0);
  const std::vector<int> agents = BotAgents();
  ASSERT_GE(agents.size(), 3u);
  const int leaver = agents[0];
  const int victim = agents[1];
  Room()->Leave(leaver);
  const skarvel::sim::Vec2 at = Room()->Position(skarvel);
  ASSERT_TRUE(Room()->Place(victim, {at.x + 0.5f, at.y}));
  Bot(skarvel, GameUDPEndpoints::KillPlayer,
      [&](auto& b) { return UDPPackets::CreateKillPlayer(b, static_cast<std::uint8_t>(victim)); });
  Bot(skarvel, GameUDPEndpoints::Sabotage,
      [&](auto& b) { return UDPPackets::CreateSabotage(b, 1); });  // the lights
  ASSERT_EQ(Room()->Bodies().size(), 1u);
  ASSERT_EQ(Room()->CurrentSabotage(), 1);
  ASSERT_TRUE(RunUntil(
      [&] { return Room()->HoldsSeatFor(net::UserManager::i()->CurrentUser->ID, Now()); }, 9))
      << "the server holds the seat of the dropped connection";
  ASSERT_TRUE(RunUntil([&] { return connector.Rejoining(); }, 5));
  RunUntil([&] { return Now() - dropped >= 10.0; }, 10);
  relay.blocked = false;

  ASSERT_TRUE(RunUntil([&] { return connector.Rejoins() == rejoinsBefore + 1; }, 30))
      << "attempts: " << connector.RejoinAttempts();
  Wait(0.5);
  EXPECT_FALSE(DialogShown());
  EXPECT_TRUE(notices.count("Reconnecting\u2026 (attempt 1 of " +
                            std::to_string(ui::MatchConnector::kRejoinAttempts) + ")"))
      << "the attempts are shown";
  EXPECT_EQ(match->GetState(), Game::GameplayManager::State::Playing);
  EXPECT_EQ(match->GetMyPlayerNumber(), Room()->FindPlayer(Me())->number);

  // Roster and deaths.
  ASSERT_NE(match->GetPlayer(leaver), nullptr);
  EXPECT_TRUE(match->GetPlayer(leaver)->Left);
  EXPECT_TRUE(match->GetPlayer(victim)->Dead);
  Game::World* world = Game::World::i();
  EXPECT_FALSE(world->GetPlayerController(victim)->IsAlive());
  EXPECT_FALSE(world->GetPlayerController(victim)->gameObject()->ActiveSelf())
      << "the living do not see ghosts";
  EXPECT_EQ(world->NumPlayers(), 5);
  // The body where the server has it.
  ASSERT_EQ(world->DeadBodyCount(), 1u);
  auto* body = engine::GameObject::FindInScenes("World/Bodies/DeadBody" + std::to_string(victim));
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->transform()->position().x, Room()->Bodies()[0].pos.x, 0.01f);
  EXPECT_NEAR(body->transform()->position().y, Room()->Bodies()[0].pos.y, 0.01f);
  // The crew's tasks, the lights, the meetings left.
  auto* tasks = Feature<tasks::TaskManager>();
  EXPECT_EQ(tasks->TasksDone(), Room()->TasksDone());
  EXPECT_EQ(tasks->TotalTasks(), Room()->TotalTasks());
  auto* sabotage = sabotage::SabotageManager::Instance();
  ASSERT_NE(sabotage, nullptr);
  EXPECT_EQ(sabotage->CurrentSabotage(), 1);
  EXPECT_EQ(sabotage->FixStations(), Room()->FixStationsLeft());
  ASSERT_NE(meetings::EmergencyMeetingUI::instance(), nullptr);
  EXPECT_EQ(meetings::EmergencyMeetingUI::instance()->MeetingsLeft(),
            Room()->Settings().maxEmergencyMeetings);

  // The match goes on: the figure walks where the server moves it.
  Game::PlayerController* figure = world->CurrentPlayer();
  const float x0 = figure->transform()->position().x;
  const float serverX0 = Room()->Position(Me()).x;
  present.input().KeyDown(engine::Key::Right);
  Wait(0.8);
  present.input().KeyUp(engine::Key::Right);
  Wait(0.6);
  EXPECT_GT(Room()->Position(Me()).x - serverX0, 0.3f);
  EXPECT_NEAR(Room()->Position(Me()).x, figure->transform()->position().x, 0.05f);
  EXPECT_NE(figure->transform()->position().x, x0);

  // Dropped again while a bot reports the body: back in the meeting's discussion, the body gone.
  relay.blocked = true;
  Wait(1.0);
  const int reporter = agents[2];
  ASSERT_TRUE(Room()->Place(reporter, Room()->Bodies()[0].pos));
  Bot(reporter, GameUDPEndpoints::ReportBody,
      [&](auto& b) { return UDPPackets::CreateReportBody(b, static_cast<std::uint8_t>(victim)); });
  ASSERT_EQ(Room()->GetMeeting(), server::Room::Meeting::Discussion);
  ASSERT_TRUE(RunUntil([&] { return connector.Rejoining(); }, 10));
  relay.blocked = false;
  ASSERT_TRUE(RunUntil([&] { return connector.Rejoins() == rejoinsBefore + 2; }, 30));
  Wait(0.5);
  EXPECT_EQ(world->DeadBodyCount(), 0u);
  ASSERT_NE(meetings::ChatSystemUI::instance(), nullptr);
  EXPECT_TRUE(meetings::ChatSystemUI::instance()->MeetingOpen());
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::Meeting));
}

class ShortWindowRejoinTest : public RejoinMatchTest {
 protected:
  ShortWindowRejoinTest() {
    window = 3;
    secondPerson = true;
  }
};

TEST_F(ShortWindowRejoinTest, LongerThanTheWindowTheSeatIsGivenUpAndTheMatchGoesOnWithoutIt) {
  ASSERT_TRUE(PlayUntilTheMatchRuns());
  ASSERT_FALSE(Game::GameplayManager::i()->GetLocalPlayer()->Imposter)
      << "the seed makes a bot the Skarvel (a departed Skarvel would end the match)";
  const int me = Me();
  const std::string code = Game::GameplayManager::i()->GetGameDetails().RoomID;
  server::GameServer& game = *local.Game();
  relay.blocked = true;
  // Five seconds until the server sees the drop, three more of the window.
  ASSERT_TRUE(RunUntil([&] { return game.FindRoom(code)->FindPlayer(me) == nullptr; }, 15))
      << "the seat is given up";
  EXPECT_EQ(game.FindRoom(code)->GetPhase(), server::Room::Phase::Playing)
      << "the match goes on without it";
  Wait(2.0);
  relay.blocked = false;
  ASSERT_TRUE(RunUntil([] { return DialogShown(); }, 60))
      << "attempts: " << ui::MatchConnector::Instance().RejoinAttempts();
  EXPECT_EQ(ui::MatchConnector::Instance().Rejoins(), 0);
  EXPECT_FALSE(ui::MatchConnector::Instance().Rejoining());
  ASSERT_NE(game.FindRoom(code), nullptr);
  EXPECT_EQ(game.FindRoom(code)->GetPhase(), server::Room::Phase::Playing);
  EXPECT_EQ(game.FindRoom(code)->FindPlayer(me), nullptr);
  bool toldOfTheDeparture = false;
  for (const auto* m : other->On(GameUDPEndpoints::PlayerDisconnect)) {
    const auto* left = other->Read<UDPPackets::PlayerDisconnect>(*m);
    toldOfTheDeparture = toldOfTheDeparture || (left != nullptr && left->Number() == me);
  }
  EXPECT_TRUE(toldOfTheDeparture) << "the others hear of the departure";
}

}  // namespace
