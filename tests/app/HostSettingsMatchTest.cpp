// The lobby host's settings in a private room, with this program's client (the match scene drawn
// off-screen, router scripted) and a second player of our protocol code against the local game
// server on UDP loopback: the host changes the speed and the kill cooldown from the lobby panel
// and the server applies and broadcasts them; another player's change and an out-of-range value
// are refused and change nothing; a player who is not the host walks at the host's speed after
// the start, its prediction in step with the server.
#include <gtest/gtest.h>

#include <chrono>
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
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/World.h"
#include "meetings/EmergencyMeetingUI.h"
#include "meetings/HostSettingsPanel.h"
#include "net/NetworkManager.h"
#include "net/PacketHelper.h"
#include "net/RouterFixture.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "popups/PopupManager.h"
#include "server/GameServer.h"
#include "server/ScriptedClient.h"
#include "sim/AssetsDir.h"
#include "sim/HostSettings.h"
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
using skarvel::sim::HostSetting;
using skarvel::sim::HostSettingValues;
using UDPPackets::GameUDPEndpoints;

class HostSettingsMatchTest : public ::testing::Test {
 protected:
  // Seconds a lobby with too few players waits before bots fill it (the private room has none).
  std::uint8_t fillAfter = 200;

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
    // The two people and the bots that fill the private lobby make the four the match needs.
    config.roomBots = 2;
    config.settings.minPlayers = 4;
    config.settings.idealWaitTimeInSeconds = fillAfter;
    config.settings.maxPlayers = 6;
    config.settings.startTimeInSeconds = 3;
    config.settings.botMeetings = 0;
    config.settings.botSabotage = 0;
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

  // Frames paced by the wall clock, the server and the second player kept going.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      loop->RunFrame();
      server->Update(Now());
      if (bo) bo->Update(Now());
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

  // Start-up, account "Ada", Play, and the switch to the match scene with our figure in it; the
  // scripted router answers the new-game request with a seat `request` names.
  bool JoinAsAda(const server::GameServer::RoomRequest& request) {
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
    const auto admission = server->AdmitTo("user-ada", "Ada", request);
    if (!admission.ticket) return false;
    roomCode = admission.ticket->roomCode;
    const net::testing::Bytes token(admission.ticket->token.begin(), admission.ticket->token.end());
    router.QueueMessage(Envelope("u", "NG", net::testing::NewGameAnswer(token, server->UnixNow())));
    return RunUntil(
        [&] {
          return loop->scenes().GetActiveScene().name() == "Game" && Game::World::i() != nullptr &&
                 Game::World::i()->CurrentPlayer() != nullptr;
        },
        10);
  }

  // The second player, "Bo", connected and joined to the room `request` names.
  bool JoinAsBo(const server::GameServer::RoomRequest& request) {
    const auto admission = server->AdmitTo("user-bo", "Bo", request);
    if (!admission.ticket) return false;
    roomCode = admission.ticket->roomCode;
    std::string error;
    auto transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    if (transport == nullptr) return false;
    bo = std::make_unique<server::test::ScriptedClient>(std::move(transport));
    bo->Connect(admission.ticket->token, Now());
    if (!RunUntil([&] { return bo->Connected(); }, 5)) return false;
    bo->SendJoin();
    return RunUntil([&] { return !bo->On(GameUDPEndpoints::JoinMatch).empty(); }, 5);
  }
  void BoAsks(const HostSettingValues& v) {
    flatbuffers::FlatBufferBuilder f(64);
    f.Finish(UDPPackets::CreateRoomSettings(f, 0, v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
    bo->Send(GameUDPEndpoints::RoomSettings, f, true);
  }
  // What Bo last heard of the room's settings.
  const UDPPackets::RoomSettings* BoHeard() {
    return bo->Last<UDPPackets::RoomSettings>(GameUDPEndpoints::RoomSettings);
  }

  server::Room& TheRoom() { return *server->FindRoom(roomCode); }
  meetings::HostSettingsPanel* Panel() {
    auto* features = Game::World::i()->GetComponent<Game::MatchFeatures>();
    return features != nullptr ? features->Find<meetings::HostSettingsPanel>() : nullptr;
  }
  static void Press(engine::Button* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsInteractable());
    button->onClick.Invoke();
  }

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<skarvel::sim::Station> station;
  std::unique_ptr<netcode::UdpTransport> serverTransport;
  std::unique_ptr<server::GameServer> server;
  std::unique_ptr<server::test::ScriptedClient> bo;
  std::string roomCode;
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

TEST_F(HostSettingsMatchTest, TheHostSetsSpeedAndKillCooldownAndNobodyElseNorAnOutOfRangeValue) {
  ASSERT_TRUE(JoinAsAda({.code = {}, .openPrivate = true}));
  Game::GameplayManager* match = Game::GameplayManager::i();
  meetings::HostSettingsPanel* panel = Panel();
  ASSERT_NE(panel, nullptr);
  // The first person in a private room is its host: the panel shows with the host's buttons.
  ASSERT_TRUE(RunUntil([&] { return panel->Panel()->ActiveInHierarchy(); }, 5));
  EXPECT_TRUE(match->IsLocalPlayerHost());
  EXPECT_EQ(panel->ValueLabel(HostSetting::Speed)->text(), "5");
  EXPECT_EQ(panel->ValueLabel(HostSetting::KillCooldown)->text(), "30 s");

  // Speed up twice and the kill cooldown one step, from the panel: applied once the server
  // says so, on both sides.
  Press(panel->Plus(HostSetting::Speed));
  ASSERT_TRUE(RunUntil([&] { return match->GetGameDetails().MovementSpeed == 6; }, 5));
  Press(panel->Plus(HostSetting::Speed));
  ASSERT_TRUE(RunUntil([&] { return match->GetGameDetails().MovementSpeed == 7; }, 5));
  Press(panel->Plus(HostSetting::KillCooldown));
  ASSERT_TRUE(RunUntil([&] { return match->GetGameDetails().KillCooldownTime == 35; }, 5));
  RunUntil([] { return false; }, 0.1);
  EXPECT_EQ(panel->ValueLabel(HostSetting::Speed)->text(), "7");
  EXPECT_EQ(panel->ValueLabel(HostSetting::KillCooldown)->text(), "35 s");
  EXPECT_EQ(TheRoom().Settings().movementSpeed, 7);
  EXPECT_EQ(TheRoom().Settings().killCooldownTime, 35);
  EXPECT_EQ(Game::World::i()->CurrentPlayer()->MovementSpeed(), 7.0f);

  // Bo joins by the code and hears the host and the settings in force.
  ASSERT_TRUE(JoinAsBo({.code = roomCode}));
  ASSERT_TRUE(RunUntil([&] { return BoHeard() != nullptr; }, 5));
  EXPECT_EQ(BoHeard()->Host(), match->GetMyPlayerNumber());
  EXPECT_EQ(BoHeard()->MovementSpeed(), 7);
  EXPECT_EQ(BoHeard()->KillCooldownTime(), 35);
  const auto* boJoin = bo->Last<UDPPackets::JoinMatchAck>(GameUDPEndpoints::JoinMatch);
  ASSERT_NE(boJoin, nullptr);
  EXPECT_EQ(boJoin->GameSettings()->MovementSpeed(), 7);

  // Bo is not the host: its change is refused and counted, nothing changes anywhere.
  HostSettingValues wanted = TheRoom().HostValues();
  wanted[static_cast<std::size_t>(HostSetting::Speed)] = 9;
  const std::uint64_t refusedBefore = TheRoom().Refusals().Total();
  BoAsks(wanted);
  ASSERT_TRUE(RunUntil([&] { return TheRoom().Refusals().Total() > refusedBefore; }, 5));
  // An out-of-range value from the host, through the client's own request: dropped, counted.
  const std::uint64_t droppedBefore = TheRoom().Drops().Total();
  HostSettingValues tooFast = TheRoom().HostValues();
  tooFast[static_cast<std::size_t>(HostSetting::Speed)] = 11;
  net::PacketHelper::SendRoomSettings(tooFast);
  ASSERT_TRUE(RunUntil([&] { return TheRoom().Drops().Total() > droppedBefore; }, 5));
  RunUntil([] { return false; }, 0.3);
  EXPECT_EQ(TheRoom().Settings().movementSpeed, 7);
  EXPECT_EQ(match->GetGameDetails().MovementSpeed, 7);
  EXPECT_EQ(BoHeard()->MovementSpeed(), 7);
  EXPECT_EQ(panel->ValueLabel(HostSetting::Speed)->text(), "7");
}

// The lobby fills with bots soon, and the match starts.
class HostSettingsStartTest : public HostSettingsMatchTest {
 protected:
  HostSettingsStartTest() { fillAfter = 3; }
};

TEST_F(HostSettingsStartTest, AnotherPlayersPredictionWalksAtTheSpeedTheHostSet) {
  // Bo opens the private room and is its host; Ada joins by its code, at the speed of then.
  ASSERT_TRUE(JoinAsBo({.code = {}, .openPrivate = true}));
  ASSERT_TRUE(JoinAsAda({.code = roomCode}));
  Game::GameplayManager* match = Game::GameplayManager::i();
  meetings::HostSettingsPanel* panel = Panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(RunUntil([&] { return panel->Panel()->ActiveInHierarchy(); }, 5));
  EXPECT_FALSE(match->IsLocalPlayerHost());
  EXPECT_FALSE(panel->Plus(HostSetting::Speed)->gameObject()->ActiveInHierarchy())
      << "only the host gets the buttons";
  Game::PlayerController* figure = Game::World::i()->CurrentPlayer();
  ASSERT_EQ(figure->MovementSpeed(), 5.0f);

  // The host doubles the speed and gives everyone three meetings before the start.
  HostSettingValues wanted = TheRoom().HostValues();
  wanted[static_cast<std::size_t>(HostSetting::Speed)] = 10;
  wanted[static_cast<std::size_t>(HostSetting::Meetings)] = 3;
  BoAsks(wanted);
  ASSERT_TRUE(RunUntil([&] { return match->GetGameDetails().MovementSpeed == 10; }, 5));
  RunUntil([] { return false; }, 0.1);
  EXPECT_EQ(panel->ValueLabel(HostSetting::Speed)->text(), "10");
  EXPECT_EQ(panel->ValueLabel(HostSetting::Meetings)->text(), "3");

  // After the start, walking: the prediction moves as fast as the server does, so the server
  // confirms every step without a correction and both agree where the figure stands.
  ASSERT_TRUE(RunUntil(
      [&] {
        return match->GetState() == Game::GameplayManager::State::Playing &&
               !figure->InputDisabled();
      },
      20));
  EXPECT_FALSE(panel->Panel()->ActiveInHierarchy()) << "the panel goes with the start";
  ASSERT_NE(meetings::EmergencyMeetingUI::instance(), nullptr);
  EXPECT_EQ(meetings::EmergencyMeetingUI::instance()->MeetingsLeft(), 3);
  const std::uint64_t correctionsBefore = figure->Corrections();
  const float startX = figure->transform()->position().x;
  const double walkStart = Now();
  present.input().KeyDown(engine::Key::Right);
  RunUntil([] { return false; }, 0.5);
  present.input().KeyUp(engine::Key::Right);
  const double walkSeconds = Now() - walkStart;
  RunUntil([] { return false; }, 0.5);
  const float walked = figure->transform()->position().x - startX;
  EXPECT_GT(walked, 1.0f);
  EXPECT_LE(walked, 10.0f * static_cast<float>(walkSeconds) + 0.2f);
  EXPECT_EQ(figure->Corrections(), correctionsBefore);
  const skarvel::sim::Vec2 serverSide = TheRoom().Position(match->GetMyPlayerNumber());
  EXPECT_NEAR(serverSide.x, figure->transform()->position().x, 0.01f);
  EXPECT_NEAR(serverSide.y, figure->transform()->position().y, 0.01f);
}

}  // namespace
