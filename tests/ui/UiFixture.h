#pragma once
// A main loop on a manual clock with a headless presentation (tweens and UI routing run), fresh
// process-wide managers, in-memory preferences and a scripted router socket factory.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Presentation.h"
#include "match/EventManager.h"
#include "net/NetworkManager.h"
#include "net/ScriptedSocket.h"
#include "net/UserManager.h"
#include "ui/GameSystem.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuUI.h"

namespace uitest {

class UiFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  UiFixture() {
    Game::EventManager::ResetForTests();
    net::NetworkManager::ResetForTests();
    net::UserManager::ResetForTests();
    ui::GameSystem::ResetForTests();
    ui::LevelLoader::GameReady = false;
    ui::MainMenuUI::services() = {};
    engine::Prefs::UseFile({});
    engine::Application::SetTargetFrameRate(0);
    engine::Application::SetVSyncCount(1);
    ui::GameSystem::UseSocketFactory(factory);
    present.Attach(*loop);
  }
  ~UiFixture() override {
    loop.reset();
    net::NetworkManager::SocketFactory.reset();
    ui::GameSystem::ResetForTests();
    ui::MainMenuUI::services() = {};
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(kFrame);
      loop->RunFrame();
    }
  }
  void RunFor(double seconds) { Step(static_cast<int>(seconds / kFrame + 0.5)); }
  // Long waits in quarter-second frames (below the loop's cap on one frame's time).
  void Skip(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 4 + 0.5); ++i) {
      clock.Advance(0.25);
      loop->RunFrame();
    }
  }

  engine::Presentation present{engine::Presentation::Options{}};  // outlives the loop
  engine::ManualClock clock;
  std::unique_ptr<engine::MainLoop> loop = std::make_unique<engine::MainLoop>(clock);
  std::shared_ptr<net::testing::ScriptedFactory> factory =
      std::make_shared<net::testing::ScriptedFactory>();
};

}  // namespace uitest
