/*
 * Runs the game's start-up in two halves and keeps the process-wide choices that feed it. Awake
 * applies the stored frame rate and registers the low-memory handler; Start then runs the table
 * from StartupSteps() from first to last. The setters only store their argument in one shared
 * Hooks object, which the steps read when they run, so a maker, router command line or socket
 * factory must be set before Start to count there. The router step uses either the embedded
 * server's settings or the resolved ones, and both routes end in ConnectWith.
 */
#include "ui/GameSystem.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/Accessibility.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/text/Font.h"
#include "engine/text/FontLocator.h"
#include "match/EventManager.h"
#include "match/MainThreadExecuter.h"
#include "net/Network.h"
#include "net/NetworkManager.h"
#include "net/PlatformManager.h"
#include "net/UserManager.h"
#include "ui/PopupViews.h"

namespace ui {

namespace {

// Pixel size the fallback fonts are opened at; the chat list scales them to its own size.
constexpr int kFallbackFontPixels = 24;

// What the setters have stored. A member nobody set stays empty, and the code that reads it
// handles that case.
struct Hooks {
  std::function<void()> sound;
  std::function<void()> popups;
  GameSystem::LocalServerStarter localServer;
  net::RouterCommandLine commandLine;
  std::shared_ptr<net::RouterSocketFactory> sockets;
};

// Created on first use, so a setter may be called before any GameSystem exists.
Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

// StartupStep::run is a plain function pointer and cannot carry a captured maker, so the sound and
// popup wrappers look theirs up in TheHooks() when the step runs.
void MakeEventBus() { Game::EventManager::Make(); }
void MakePlatform() { net::PlatformManager::Make(); }
void MakeAccount() { net::UserManager::Make(); }
// The result is dropped: refused settings are logged inside, and the sound and popup steps still
// run.
void OpenRouter() { GameSystem::OpenRouterConnection(); }
void MakeSound() {
  if (TheHooks().sound) TheHooks().sound();
}
void MakePopups() {
  if (TheHooks().popups) {
    TheHooks().popups();
  } else {
    PopupViews::Install();
  }
}

}  // namespace

const std::array<GameSystem::StartupStep, 6>& GameSystem::StartupSteps() {
  static const std::array<StartupStep, 6> steps = {{
      {"event bus", &MakeEventBus},
      {"platform", &MakePlatform},
      {"account", &MakeAccount},
      {"router connection", &OpenRouter},
      {"sound service", &MakeSound},
      {"popup manager", &MakePopups},
  }};
  return steps;
}

void GameSystem::SetSoundServiceMaker(std::function<void()> maker) {
  TheHooks().sound = std::move(maker);
}
void GameSystem::SetPopupManagerMaker(std::function<void()> maker) {
  TheHooks().popups = std::move(maker);
}
void GameSystem::SetLocalServerStarter(LocalServerStarter starter) {
  TheHooks().localServer = std::move(starter);
}
void GameSystem::UseSocketFactory(std::shared_ptr<net::RouterSocketFactory> factory) {
  TheHooks().sockets = std::move(factory);
}
void GameSystem::SetRouterCommandLine(net::RouterCommandLine commandLine) {
  TheHooks().commandLine = std::move(commandLine);
}

// One source is enough: a non-empty command-line URL or a stored key. Only the key's presence is
// tested, so even an unusable stored value keeps the embedded server from being started.
bool GameSystem::RouterConfigured() {
  return !TheHooks().commandLine.url.empty() ||
         engine::Prefs::Shared().HasKey(net::RouterSettings::kUrlKey);
}

namespace {
// The stored factory is assigned after Apply and before Connect, so it is the one in place when
// the connection opens.
void ConnectWith(const net::RouterSettings& settings) {
  settings.Apply();
  if (TheHooks().sockets) net::NetworkManager::SocketFactory = TheHooks().sockets;
  net::Network::Connect();
}
}  // namespace

bool GameSystem::OpenRouterConnection() {
  if (!RouterConfigured() && TheHooks().localServer) {
    if (std::optional<net::RouterSettings> local = TheHooks().localServer()) {
      ConnectWith(*local);
      return true;
    }
    engine::Log::Warning("GameSystem: the local server did not start; trying the default router");
  }
  std::string error;
  std::optional<net::RouterSettings> settings =
      net::RouterSettings::Resolve(TheHooks().commandLine, error);
  if (!settings) {
    engine::Log::Error("GameSystem: router settings refused: %s", error.c_str());
    return false;
  }
  ConnectWith(*settings);
  return true;
}

void GameSystem::ResetForTests() {
  s_Initialized = false;
  s_Created = false;
  SystemFontCJK.reset();
  SystemFontArabic.reset();
  s_LowMemoryReleases = 0;
  // The id is needed for the removal, so it is zeroed only afterwards; 0 means no handler is
  // registered.
  if (s_LowMemoryHandler != 0) engine::Application::lowMemory().Remove(s_LowMemoryHandler);
  s_LowMemoryHandler = 0;
  TheHooks() = Hooks{};
}

void GameSystem::Awake() {
  // s_Initialized turns true only at the end of Start, so s_Created is what stops a second object
  // that wakes before then.
  if (s_Initialized || s_Created) return;
  s_Created = true;
  engine::Application::SetVSyncCount(0);
  int fps = engine::Prefs::Shared().GetInt(kFpsKey, kDefaultFps);
  // An out-of-range rate falls back to the default and is not clamped: a stored 500 gives 30, not
  // 240.
  if (fps < kMinFps || fps > kMaxFps) fps = kDefaultFps;
  engine::Application::SetTargetFrameRate(fps);
  engine::Accessibility::Load(engine::Prefs::Shared());
  gameObject()->DontDestroyOnLoad();
  Game::MainThreadExecuter::Create();
  s_LowMemoryHandler = engine::Application::lowMemory().Add([] { OnLowMemory(); });
}

void GameSystem::Start() {
  if (s_Initialized) return;
  engine::Application::SetKeepScreenOn(true);
  for (const StartupStep& step : StartupSteps()) step.run();
  s_Initialized = true;
  FindSystemFonts();
}

void GameSystem::OnLowMemory() {
  // Sprites, clips and templates are made by code and stay referenced; what can go are the
  // fallback fonts when no label holds them any more (they are found again on the next start).
  ++s_LowMemoryReleases;
  // A count of 1 means this field is the last owner; resetting a font that a label still holds
  // would free no memory.
  if (SystemFontCJK && SystemFontCJK.use_count() == 1) SystemFontCJK.reset();
  if (SystemFontArabic && SystemFontArabic.use_count() == 1) SystemFontArabic.reset();
}

void GameSystem::FindSystemFonts() {
  const std::vector<std::string> files = engine::FontLocator::SystemFontFiles();
  const std::string cjk = engine::FontLocator::FindCjk(files);
  const std::string arabic = engine::FontLocator::FindArabic(files);
  // A font that fails to open leaves its field empty, silently: the labels then show what the
  // default font has.
  if (!cjk.empty()) SystemFontCJK = engine::Font::Open(cjk, kFallbackFontPixels);
  if (!arabic.empty()) SystemFontArabic = engine::Font::Open(arabic, kFallbackFontPixels);
}

}  // namespace ui
