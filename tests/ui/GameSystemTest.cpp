/*
 * Runs the GameSystem component's start-up with its outside steps replaced by callbacks and its
 * sockets by the fixture's recording factory. The callbacks note which managers exist when they
 * are called, and the factory's records show which router address was opened. Start-up state is
 * held in statics, so tests that start more than once in a loop reset it between cases, while
 * others rely on it to show that a second component does not start again.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "match/MainThreadExecuter.h"
#include "net/PlatformManager.h"
#include "ui/GameSystem.h"

namespace uitest {
namespace {

using ui::GameSystem;

class GameSystemTest : public UiFixture {
 protected:
  // Callbacks have to be installed before this call, because start-up is what invokes them.
  void StartUp() {
    engine::GameObject::Create("GameSystem")->AddComponent<GameSystem>();
    Step();
  }

  // What exists at each moment a later start-up step runs.
  struct Seen {
    bool bus = false, account = false, router = false, popupsMade = false;
  };
  static Seen Look(bool popupsMade) {
    return {Game::EventManager::i() != nullptr && net::PlatformManager::i() != nullptr,
            net::UserManager::i() != nullptr, net::NetworkManager::i() != nullptr, popupsMade};
  }
};

TEST_F(GameSystemTest, MakesTheManagersInOrderAndOpensTheEmbeddedRouter) {
  bool popups = false;
  // These begin all false, so the positive checks below also prove that each callback ran.
  Seen atLocalServer, atSound, atPopups;
  GameSystem::SetLocalServerStarter([&]() -> std::optional<net::RouterSettings> {
    atLocalServer = Look(popups);
    net::RouterSettings local;
    local.host = "127.0.0.1";
    local.port = local.altPort = 40123;
    return local;
  });
  GameSystem::SetSoundServiceMaker([&] { atSound = Look(popups); });
  GameSystem::SetPopupManagerMaker([&] {
    // The look comes before the flag is set, so it records the state on entry to this step.
    atPopups = Look(popups);
    popups = true;
  });
  StartUp();

  EXPECT_TRUE(atLocalServer.bus && atLocalServer.account);
  // The embedded server has to be started before the router connection exists, since the port it
  // returns goes into the address that is opened.
  EXPECT_FALSE(atLocalServer.router || atLocalServer.popupsMade);
  EXPECT_TRUE(atSound.router && !atSound.popupsMade);
  EXPECT_TRUE(atPopups.router);
  EXPECT_TRUE(GameSystem::s_Initialized);
  ASSERT_EQ(factory->records.size(), 1U);
  EXPECT_EQ(factory->Last().address, "ws://127.0.0.1:40123/ws");
  EXPECT_NE(Game::MainThreadExecuter::Current(), nullptr);
  EXPECT_TRUE(engine::Application::keepScreenOn());
}

TEST_F(GameSystemTest, ConfiguredRouterWinsOverTheEmbeddedServer) {
  // At most one source is set per case; a null one means that source gives no address.
  struct Case {
    const char* commandLine;
    const char* stored;
    const char* address;  // nullptr: nothing opened
  };
  const Case cases[] = {
      {"ws://192.168.1.20:9000/r", nullptr, "ws://192.168.1.20:9000/r"},
      {nullptr, "ws://10.0.0.2:7000/ws", "ws://10.0.0.2:7000/ws"},
      // Cleartext to a host outside the LAN carries game keys in the open: refused.
      {"ws://router.example.com/ws", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "refused");
    net::NetworkManager::ResetForTests();
    GameSystem::ResetForTests();
    // Put in again after each reset so that the sockets opened in this case land in the records
    // counted below.
    GameSystem::UseSocketFactory(factory);
    factory->records.clear();
    // Without this the address stored by the second case would still be there for the third.
    engine::Prefs::Shared().DeleteAll();
    bool localStarted = false;
    GameSystem::SetLocalServerStarter([&]() -> std::optional<net::RouterSettings> {
      localStarted = true;
      return std::nullopt;
    });
    net::RouterCommandLine line;
    if (c.commandLine) line.url = c.commandLine;
    if (c.stored) engine::Prefs::Shared().SetString(net::RouterSettings::kUrlKey, c.stored);
    // Set even when empty, so a case without a command line does not depend on what an earlier one
    // left.
    GameSystem::SetRouterCommandLine(line);

    EXPECT_EQ(GameSystem::OpenRouterConnection(), c.address != nullptr);
    // Holds for the refused address too: it yields false and no socket, not a fall back to the
    // embedded server.
    EXPECT_FALSE(localStarted);
    if (c.address) {
      ASSERT_EQ(factory->records.size(), 1U);
      EXPECT_EQ(factory->Last().address, c.address);
    } else {
      EXPECT_TRUE(factory->records.empty());
    }
  }
}

TEST_F(GameSystemTest, StoredFrameRateIsAppliedWhenSane) {
  struct Case {
    int stored;  // 0: none stored
    int applied;
  };
  // Out-of-range values, -5 and 100000, end at the same 30 as no stored value at all.
  for (const Case c : {Case{0, 30}, Case{60, 60}, Case{30, 30}, Case{-5, 30}, Case{100000, 30}}) {
    SCOPED_TRACE(c.stored);
    GameSystem::ResetForTests();
    engine::Prefs::Shared().DeleteAll();
    if (c.stored != 0) engine::Prefs::Shared().SetInt(GameSystem::kFpsKey, c.stored);
    // Starts from 1 so that the 0 checked below must come from the component.
    engine::Application::SetVSyncCount(1);
    engine::GameObject::Create("GameSystem")->AddComponent<GameSystem>();
    // Read without a Step in between, so the rate has to be applied while the component is being
    // added.
    EXPECT_EQ(engine::Application::targetFrameRate(), c.applied);
    EXPECT_EQ(engine::Application::vSyncCount(), 0);
  }
}

TEST_F(GameSystemTest, SurvivesSceneChangesAndRunsOncePerProcess) {
  int starts = 0;
  GameSystem::SetLocalServerStarter([&]() -> std::optional<net::RouterSettings> {
    ++starts;
    return std::nullopt;
  });
  auto& scenes = loop->scenes();
  scenes.Register("MainMenu", [](engine::Scene&) {
    engine::GameObject::Create("GameSystem")->AddComponent<GameSystem>();
  });
  scenes.LoadScene("MainMenu");
  Step();
  // The scene builder makes a second GameSystem here while the first lives on; the extra one must
  // neither start again nor remain among the persistent roots.
  scenes.LoadScene("MainMenu");  // back from a match
  Step(2);
  EXPECT_EQ(starts, 1);
  int kept = 0;
  for (engine::GameObject* root : scenes.DontDestroyOnLoadScene().rootObjects()) {
    if (root->name() == "GameSystem") ++kept;
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(GameSystemTest, LowMemoryRunsTheReleaseHandlerOnce) {
  StartUp();
  engine::GameObject::Create("GameSystem")->AddComponent<GameSystem>();  // a second one
  engine::Application::NotifyLowMemory();
  // The duplicate must not add a handler of its own, or one notice would count two releases.
  EXPECT_EQ(GameSystem::s_LowMemoryReleases, 1);
}

}  // namespace
}  // namespace uitest
