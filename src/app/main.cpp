// Skarvel client entry point: command line, scene registration, the frame loop.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "BuildInfo.h"
#include "app/AutoPlay.h"
#include "app/LanHost.h"
#include "app/Preview.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/DisplayOptions.h"
#include "engine/gfx/Gallery.h"
#include "match/EventManager.h"
#include "match/GameplayManager.h"
#include "net/RouterCommandLine.h"
#include "net/RouterSettings.h"
#include "server/AccountStore.h"
#include "server/LocalServer.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"
#include "ui/GameSystem.h"
#include "ui/LanRooms.h"
#include "ui/MainMenuScene.h"
#include "ui/MatchConnector.h"
#include "ui/SoundHooks.h"

namespace {

// Bots every room of the local server starts with, so a practice match needs nobody else.
constexpr int kPracticeBots = 5;

// Ctrl-C and a polite kill end the loop after its frame, so objects are torn down and the
// stored preferences reach the disk.
void RequestQuit(int /*signal*/) { engine::Application::Quit(); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Skarvel: a social-deduction game on a space station.\n"
      "Opens the main menu in a window (or, with --headless, without one). With no router\n"
      "configured it plays against a local server of its own, which keeps its accounts in\n"
      "$XDG_DATA_HOME/skarvel/practice-accounts (~/.local/share/skarvel/ when unset);\n"
      "--router names a remote one.\n"
      "--gallery shows the drawing and widget gallery instead."};
  app.set_version_flag("--version", skarvel::build::kVersion);
  bool headless = false;
  std::int64_t frames = 0;
  std::string prefsFile;
  app.add_flag("--headless", headless, "Run without a window or audio device");
  app.add_option("--frames", frames, "Run this many frames, then exit 0 (0: run until quit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--prefs", prefsFile,
                 "Keep stored preferences in this file instead of the user's config folder");
  net::RouterCommandLine router;
  app.add_option("--router", router.url, "Router address ws[s]://host[:port][/path]");
  app.add_option("--router-alt-port", router.altPort, "Second router port to alternate with")
      ->check(CLI::Range(1, 65535));
  app.add_flag("--router-insecure", router.allowInsecure,
               "Allow an unencrypted ws:// router outside this machine and the local network");
  bool autoplay = false;
  app.add_flag("--autoplay", autoplay,
               "A built-in player presses Play and walks the local figure through the real input "
               "path; prints where it got to at the end");
  std::string autoplayRoom;
  app.add_option("--autoplay-room", autoplayRoom,
                 "With --autoplay: instead of Play, \"private\" presses Create private room, "
                 "and a room code (up to six letters or digits) is typed into the join boxes")
      ->check([](const std::string& room) {
        return app::AutoPlay::ValidRoomChoice(room) ? std::string()
                                                    : std::string("not \"private\" nor a code");
      });
  std::string autoplayMenu = "play";
  app.add_option("--autoplay-menu", autoplayMenu,
                 "What the built-in player presses in the main menu: \"play\", \"host\" (Host on "
                 "this network) or \"lan\" (the first room listed in Rooms on this network)")
      ->check(CLI::IsMember({"play", "host", "lan"}))
      ->capture_default_str();
  std::uint16_t lanPort = ui::LanRooms::Port();
  app.add_option("--lan-port", lanPort,
                 "UDP port on which rooms are announced on the local network and listed "
                 "(hosts and players must agree)")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  std::string preview;
  int previewPlayers = 6;
  app.add_option(
         "--preview", preview,
         "Show a still of a scene without a server: \"menu\", \"lobby\", \"reveal\"\n"
         "(the role reveal at the start of a match), \"cameras\", \"map\" or \"admin\"\n"
         "(a match with the camera view, the player's map or the admin map open),\n"
         "\"hud-agent\" or \"hud-imposter\" (the controls of either side in a match),\n"
         "\"hud-rejoin\" (a match while the connection comes back),\n"
         "a minigame half played (\"pipes\", \"code\", \"switches\", \"wires\", \"rhythm\",\n"
         "\"tubes\", \"power\", \"cooling\"), \"tasks\" (the task panel with a tick), or a\n"
         "dialog: \"settings\", \"rateus\", \"disconnected\", \"update\", \"servererror\",\n"
         "\"yesno\" (over the menu) or \"colours\" (over the lobby), a meeting held at\n"
         "its \"discussion\", \"voting\" or \"ejection\", or a sabotage: \"sabotage-map\",\n"
         "\"lights-out\", \"reactor\", \"blackout\", \"door-jam\"; for screenshots")
      ->check([](const std::string& v) {
        return app::Preview::IsKnown(v)
                   ? std::string()
                   : std::string(
                         "menu, lobby, reveal, cameras, map, admin, hud-agent, hud-imposter, "
                         "hud-rejoin, "
                         "a minigame's name, tasks, a meeting's still, a sabotage's or a "
                         "dialog's name");
      });
  app.add_option("--preview-players", previewPlayers, "Players in the lobby preview")
      ->check(CLI::Range(1, 10));
  engine::DisplayOptions display;
  display.AddTo(app);
  CLI11_PARSE(app, argc, argv);

  if (!prefsFile.empty()) engine::Prefs::UseFile(prefsFile);
  {
    // Refuse a router we must not talk to before any window opens.
    std::string error;
    if (!net::RouterSettings::Resolve(router, error)) {
      std::fprintf(stderr, "skarvel: %s\n", error.c_str());
      return 2;
    }
  }
  ui::GameSystem::SetRouterCommandLine(router);
  ui::LanRooms::SetPort(lanPort);
  app::AutoPlay::SetMenuChoice(autoplayMenu == "host"  ? app::AutoPlay::MenuChoice::HostOnNetwork
                               : autoplayMenu == "lan" ? app::AutoPlay::MenuChoice::FirstLanRoom
                                                       : app::AutoPlay::MenuChoice::Play);

  const std::filesystem::path stationFile = skarvel::sim::AssetsDir() / "station.json";
  skarvel::sim::StationLoad station = skarvel::sim::Station::LoadFile(stationFile);
  if (!station.station) {
    std::fprintf(stderr, "skarvel: cannot use the station %s: %s\n", stationFile.c_str(),
                 station.error.c_str());
    return 1;
  }
  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);

  // The presentation outlives the loop: the objects' colliders, lights and sprites leave its
  // physics world and draw lists when the loop's objects are destroyed.
  engine::Presentation present(display.For(headless));
  engine::SteadyClock clock;
  engine::MainLoop loop(clock);
  if (!present.ok())
    std::fprintf(stderr, "skarvel: no display (%s); running without one\n",
                 present.error().c_str());
  present.Attach(loop);
  if (!display.screenshot.empty()) present.RequestScreenshot(display.screenshot, frames);
  // With no router configured the client plays against a local server of its own: router and
  // game server on loopback, on their own thread, each new room filled with bots.
  server::LocalServer localServer;
  ui::GameSystem::SetLocalServerStarter([&localServer]() -> std::optional<net::RouterSettings> {
    server::LocalServerConfig config;
    config.bots = kPracticeBots;
    config.seed.reset();  // fresh from the system's random source on every launch
    // The practice accounts outlive the process, so a relaunch finds the player's account
    // (and name) again; they are only this player's, so they never expire.
    config.accountsFile = server::AccountStore::DefaultPracticeFile();
    config.accountIdleSeconds = 0.0;
    std::string error;
    if (!localServer.Start(config, error)) {
      std::fprintf(stderr, "skarvel: the local server did not start: %s\n", error.c_str());
      return std::nullopt;
    }
    net::RouterSettings local;
    if (!local.SetUrl(localServer.RouterUrl(), error)) {
      std::fprintf(stderr, "skarvel: the local server's address is unusable: %s\n", error.c_str());
      return std::nullopt;
    }
    return local;
  });
  // "Host on this network": a second embedded server, on the machine's LAN address.
  server::LocalServer lanServer;
  app::LanHost::Install(lanServer);
  ui::MatchConnector::Install();
  ui::InstallSoundService();
  engine::SceneManager& scenes = loop.scenes();
  const bool previewMenu = app::Preview::OverMenu(preview);
  const bool previewLobby = app::Preview::OverLobby(preview);
  scenes.Register("MainMenu", [&](engine::Scene& s) {
    ui::MainMenuScene::Build(s);
    if (previewMenu) app::Preview::Add(preview, 0);
    if (autoplay) app::AutoPlay::Add();
  });
  scenes.Register("Game", [&](engine::Scene& s) {
    // A still of the match scene starts without the menu's start-up: its bus and its match
    // state come first, so the scene's features attach to the match state's messages.
    if (previewLobby) {
      Game::EventManager::Make();
      Game::GameplayManager::Make();
    }
    ui::GameScene::Build(s, *station.station, Game::GameplayManager::kMaxPlayers);
    if (previewLobby) app::Preview::Add(preview, previewPlayers);
    if (autoplay) app::AutoPlay::Add();
  });
  scenes.Register("Gallery", [](engine::Scene& s) { engine::Gallery::Build(s); });
  app::AutoPlay::SetRoomChoice(autoplayRoom);
  scenes.LoadScene(display.gallery ? "Gallery" : previewLobby ? "Game" : "MainMenu");
  loop.Run(frames);
  if (autoplay) app::AutoPlay::PrintSummary();
  if (!display.screenshot.empty() && !present.screenshotWritten()) {
    std::fprintf(stderr, "skarvel: no screenshot written (give --frames N > 0)\n");
    return 1;
  }
  return 0;
}
