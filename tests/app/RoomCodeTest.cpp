// Rooms by code against the local server, end to end. In one process: the real client (start-up,
// main menu, router over a real WebSocket, game channel, match scene) against
// `server::LocalServer`, ticked by the test so rooms can be put in the state a case needs: a
// private room's code and its copy button in the lobby, and every refusal of a typed code shown on
// the main panel. As separate programs: `skarvel-server` and three headless clients, one opening a
// private room, one joining it by the code, one pressing Play, which must not land in it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ChildProgram.h"
#include "engine/Application.h"
#include "engine/Clipboard.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "net/NetworkManager.h"
#include "net/RouterSettings.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "popups/PopupManager.h"
#include "server/GameServer.h"
#include "server/LocalServer.h"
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

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class RoomCodeTest : public ::testing::Test {
 protected:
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

    server::LocalServerConfig config;
    config.ownThread = false;  // ticked here, so the test may arrange its rooms
    config.bots = 2;           // public rooms start with bots, private ones do not
    config.settings.maxPlayers = 3;
    config.settings.minPlayers = 2;
    config.settings.startTimeInSeconds = 2;
    std::string error;
    ASSERT_TRUE(local.Start(config, error)) << error;

    ui::MatchConnector::Install();
    ui::GameSystem::SetLocalServerStarter([this]() -> std::optional<net::RouterSettings> {
      net::RouterSettings settings;
      std::string why;
      if (!settings.SetUrl(local.RouterUrl(), why)) return std::nullopt;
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
    local.Stop();
    ui::GameSystem::ResetForTests();
    ui::MainMenuUI::services() = {};
    net::UserManager::SetChannelHandOver({});
  }

  // Frames paced by the wall clock, the server ticked between them, until `done` holds.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      loop->RunFrame();
      if (early) early->Update(SteadySeconds());
      local.Tick(SteadySeconds());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
  }
  static bool Shown(const char* path) {
    engine::GameObject* go = engine::GameObject::FindInScenes(path);
    return go != nullptr && go->ActiveInHierarchy();
  }
  static std::string Label(const char* path) {
    engine::GameObject* go = engine::GameObject::FindInScenes(path);
    engine::Text* text = go != nullptr ? go->GetComponent<engine::Text>() : nullptr;
    return text != nullptr ? text->text() : "<missing>";
  }
  ui::MainMenuUI* Menu() {
    engine::GameObject* go = engine::GameObject::FindInScenes("MainMenu");
    return go != nullptr ? go->GetComponent<ui::MainMenuUI>() : nullptr;
  }
  // Start-up through the real router until the main panel shows the account.
  bool ReachMainPanel() {
    return RunUntil([] { return Shown("Canvas/MainView") && !Shown("Canvas/LoadingView"); }, 20);
  }
  // The code typed into the join boxes, one character per box as the keyboard's text arrives.
  void TypeCode(const std::string& code) {
    ui::MainMenuUI* menu = Menu();
    ASSERT_NE(menu, nullptr);
    menu->OnClickPlayWithFriends();
    for (const char c : code) {
      const int at = menu->m_ActiveFieldIndex;
      ASSERT_GE(at, 0);
      ASSERT_LT(at, ui::MainMenuUI::kRoomCodeLength);
      menu->m_InputFields[static_cast<std::size_t>(at)].Get()->OnText(std::string(1, c));
    }
  }
  server::GameServer& Game() { return *local.Game(); }

  std::optional<skarvel::sim::Station> station;
  server::LocalServer local;
  // Another player's client end (a scripted peer: one process holds one real client).
  std::unique_ptr<server::test::ScriptedClient> early;
  engine::Presentation present{engine::Presentation::Options{}};
  engine::SteadyClock clock;
  std::unique_ptr<engine::MainLoop> loop = [this] {
    auto l = std::make_unique<engine::MainLoop>(clock);
    present.Attach(*l);
    return l;
  }();
};

// "Create private room" opens a private room on the server and leads into its lobby, which shows
// the room's code with a button that puts the code on the clipboard.
TEST_F(RoomCodeTest, PrivateRoomShowsItsCodeInTheLobbyAndCopiesIt) {
  // The clipboard is the video subsystem's (SDL's dummy driver keeps it in memory).
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_TRUE(ReachMainPanel());
  Menu()->OnClickCreatePrivateRoom();
  ASSERT_TRUE(RunUntil(
      [] {
        return engine::SceneManager::Get().GetActiveScene().name() == "Game" &&
               Game::World::i() != nullptr && Game::World::i()->CurrentPlayer() != nullptr;
      },
      20));
  const std::string code = Game::GameplayManager::i()->GetGameDetails().RoomID;
  server::Room* room = Game().FindRoom(code);
  ASSERT_NE(room, nullptr) << code;
  EXPECT_TRUE(room->IsPrivate());
  EXPECT_EQ(room->HumanCount(), 1);
  EXPECT_EQ(room->PlayerCount(), 1) << "a private room starts without bots";

  RunUntil([] { return false; }, 0.2);
  EXPECT_EQ(Label("Canvas/HUD/WaitUI/RoomCode"), code);
  ASSERT_TRUE(Shown("Canvas/HUD/WaitUI/CopyCodeButton"));
  engine::GameObject* copy = engine::GameObject::FindInScenes("Canvas/HUD/WaitUI/CopyCodeButton");
  engine::Clipboard::SetText("something else");
  copy->GetComponent<engine::Button>()->onClick.Invoke();
  EXPECT_EQ(engine::Clipboard::GetText().value_or("<none>"), code);
  EXPECT_TRUE(Shown("Canvas/HUD/Notice"));
  EXPECT_EQ(Label("Canvas/HUD/Notice"), "Room code copied");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Every code that cannot take us is refused by the router with its own text, shown on the main
// panel the menu goes back to; the menu stays usable for the next code. A malformed code gets
// the answer of an unknown one.
TEST_F(RoomCodeTest, RefusedCodesShowTheirTextOnTheMainPanel) {
  ASSERT_TRUE(ReachMainPanel());
  // A full private room: its owner and two seats held for friends on their way.
  const auto full = Game().AdmitTo("user-owner", "Owner", {"", true});
  ASSERT_TRUE(full.ticket.has_value());
  for (const char* friendId : {"user-f1", "user-f2"}) {
    ASSERT_TRUE(Game().AdmitTo(friendId, "Friend", {full.ticket->roomCode, false}).ticket);
  }
  // A private room whose match has begun: another player in it, and bots to make a match.
  const auto begun = Game().AdmitTo("user-early", "Early", {"", true});
  ASSERT_TRUE(begun.ticket.has_value());
  std::string error;
  auto transport = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  ASSERT_NE(transport, nullptr) << error;
  early = std::make_unique<server::test::ScriptedClient>(std::move(transport));
  early->Connect(begun.ticket->token, SteadySeconds());
  ASSERT_TRUE(RunUntil([&] { return early->Connected(); }, 5));
  early->SendJoin();
  server::Room* begunRoom = Game().FindRoom(begun.ticket->roomCode);
  ASSERT_TRUE(RunUntil([&] { return begunRoom->HumanCount() == 1; }, 5));
  const double now = SteadySeconds();
  ASSERT_TRUE(begunRoom->AddBot(now) && begunRoom->AddBot(now));
  ASSERT_TRUE(begunRoom->StartNow(now));
  std::string unknown = "ZZZZZZ";
  while (Game().FindRoom(unknown) != nullptr) unknown[0] = static_cast<char>(unknown[0] - 1);

  struct Case {
    const char* name;
    std::string typed;
    const char* shown;
  };
  const Case cases[] = {
      {"begun match", begun.ticket->roomCode, "That match has started"},
      {"unknown code", unknown, "No room with that code"},
      {"malformed code (digits the alphabet leaves out)", "AB10O1", "No room with that code"},
      {"full room", full.ticket->roomCode, "That room is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeCode(c.typed);
    EXPECT_TRUE(Shown("Canvas/LoadingView"));
    ASSERT_TRUE(RunUntil([] { return Shown("Canvas/MainView/JoinRefusal"); }, 10));
    EXPECT_EQ(Label("Canvas/MainView/JoinRefusal/Text"), c.shown);
    EXPECT_TRUE(Shown("Canvas/MainView"));
    EXPECT_FALSE(Shown("Canvas/LoadingView"));
    EXPECT_FALSE(Shown("Canvas/JoinView"));
    EXPECT_EQ(Menu()->CurrentView(), ui::MainMenuUI::View::Main);
    EXPECT_EQ(engine::SceneManager::Get().GetActiveScene().name(), "MainMenu");
    RunUntil([] { return false; }, 2.1);  // the router's request allowance refills
  }
}

using child_program::Child;
using child_program::Events;
using child_program::Find;

constexpr auto kStepDeadline = std::chrono::seconds(60);

bool WaitFor(const std::function<bool()>& done) {
  return child_program::WaitFor(done, kStepDeadline);
}

std::string LastWith(const std::vector<std::string>& events, std::string_view start) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->rfind(start, 0) == 0) return it->substr(start.size());
  }
  return {};
}

// Three people's programs: the host opens a private room; a stranger presses Play while the
// private room has free seats and lands in a public room of its own; a friend types the host's
// code (in lower case) and joins the host's room; host and friend reach the match's start.
TEST(PrivateRoomMatchTest, AFriendJoinsByTheCodeAndBothPlayWhilePlayGoesElsewhere) {
  const std::string bin = SKARVEL_BINARY_DIR;
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-rooms-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Child server(bin + "/server/skarvel-server",
               {"--bind", "127.0.0.1", "--router-port", "0", "--game-port", "0", "--bots", "0",
                "--imposters", "1", "--max-players", "4", "--min-players", "2", "--start-time", "2",
                "--seed", "5"},
               dir / "server.out");
  ASSERT_TRUE(server.Started());
  std::string url;
  ASSERT_TRUE(WaitFor([&] {
    const auto found = child_program::RouterUrl(server.Output());
    if (found) url = *found;
    return found.has_value();
  })) << server.Output()
      << server.Errors();
  const auto client = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args{"--headless", "--autoplay", "--router",
                                  url,          "--prefs",    (dir / name / "prefs").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto child = std::make_unique<Child>(bin + "/src/skarvel", args, dir / (name + ".out"));
    EXPECT_TRUE(child->Started());
    return child;
  };
  const auto dump = [&](const Child& c) { return c.Output() + "\n--- stderr ---\n" + c.Errors(); };

  auto host = client("host", {"--autoplay-room", "private"});
  std::string code;
  ASSERT_TRUE(WaitFor([&] {
    code = LastWith(Events(host->Output()), "room ");
    return !code.empty();
  })) << dump(*host);

  auto stranger = client("stranger", {});
  std::string publicRoom;
  ASSERT_TRUE(WaitFor([&] {
    publicRoom = LastWith(Events(stranger->Output()), "room ");
    return !publicRoom.empty();
  })) << dump(*stranger);
  EXPECT_NE(publicRoom, code) << "Play must not seat anyone in a private room";

  std::string typed = code;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto friendClient = client("friend", {"--autoplay-room", typed});
  ASSERT_TRUE(WaitFor([&] {
    return Find(Events(host->Output()), "reveal ") &&
           Find(Events(friendClient->Output()), "reveal ");
  })) << dump(*host)
      << "\n=== friend ===\n"
      << dump(*friendClient);
  const auto friendEvents = Events(friendClient->Output());
  EXPECT_EQ(LastWith(friendEvents, "room "), code);
  EXPECT_FALSE(Find(friendEvents, "refused "));
  // The host's lobby saw the friend arrive: both in one roster of two.
  const std::string roster = LastWith(Events(host->Output()), "roster ");
  EXPECT_EQ(std::count(roster.begin(), roster.end(), ','), 1) << roster;
  EXPECT_FALSE(Find(Events(stranger->Output()), "reveal ")) << "alone in its public room";

  for (auto* c : {host.get(), stranger.get(), friendClient.get()}) {
    EXPECT_EQ(c->Stop(kStepDeadline), 0);
  }
  EXPECT_EQ(server.Stop(kStepDeadline), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
