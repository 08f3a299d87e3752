// Scene loads: direct loads applied at the next frame start, background loads with held
// activation and their progress, and the two notices.
#include <gmock/gmock.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

// Registers two scenes, each with one root object that records its callbacks. Builders, callbacks
// and both notices write to the same journal, so their order relative to one another can be
// checked.
class SceneManagerTest : public EngineFixture {
 protected:
  void SetUp() override {
    for (const char* name : {"MainMenu", "Game"}) {
      scenes().Register(name, [this, name](engine::Scene& scene) {
        journal.push_back(std::string("build ") + name);
        // The new scene is already the active one when its builder runs, so objects created there
        // without naming a scene end up in it.
        EXPECT_EQ(&scene, &scenes().GetActiveScene());
        engine::GameObject::Create(std::string(name) + "Root")
            ->AddComponent<Recorder>(&journal, name);
      });
    }
    scenes().sceneLoaded.Add([this](engine::Scene& s, engine::LoadSceneMode) {
      journal.push_back("loaded " + s.name());
    });
    scenes().activeSceneChanged.Add([this](engine::Scene& from, engine::Scene& to) {
      journal.push_back("active " + from.name() + "->" + to.name());
    });
  }
  engine::SceneManager& scenes() { return loop.scenes(); }
};

TEST_F(SceneManagerTest, DirectLoadIsAppliedAtTheNextFrameStart) {
  ASSERT_TRUE(scenes().LoadScene("MainMenu"));
  // The request alone builds nothing; the work waits for the next frame.
  EXPECT_THAT(journal, ::testing::IsEmpty());
  Step();
  ASSERT_TRUE(scenes().LoadScene("Game"));
  journal.clear();
  Step();
  // The old scene's objects are gone before the new one is built. Both notices come after Awake
  // and OnEnable but before Start, so a listener may still prepare objects for their Start.
  EXPECT_THAT(journal,
              ElementsAre("MainMenu.OnDisable", "MainMenu.OnDestroy", "build Game", "Game.Awake",
                          "Game.OnEnable", "active MainMenu->Game", "loaded Game", "Game.Start",
                          "Game.FixedUpdate", "Game.Update", "Game.LateUpdate"));
  EXPECT_EQ(scenes().GetActiveScene().name(), "Game");
  EXPECT_EQ(engine::SceneManager::FindRootObject("MainMenuRoot"), nullptr);
  EXPECT_NE(engine::SceneManager::FindRootObject("GameRoot"), nullptr);
}

TEST_F(SceneManagerTest, UnknownSceneIsRefused) {
  EXPECT_FALSE(scenes().LoadScene("Lobby"));
  EXPECT_EQ(scenes().LoadSceneAsync("Lobby"), nullptr);
  Step();
  // The scene that is active before a load has been applied has an empty name.
  EXPECT_EQ(scenes().GetActiveScene().name(), "");
}

TEST_F(SceneManagerTest, HeldBackgroundLoadStopsAtNinetyPercentUntilReleased) {
  scenes().LoadScene("MainMenu");
  Step();
  // Spreads the load over three frames, so each adds a third of the 0.9 that loading can reach:
  // 0.3, 0.6, 0.9.
  scenes().SetLoadFrames(3);
  const auto op = scenes().LoadSceneAsync("Game", false);
  ASSERT_NE(op, nullptr);
  int completed = 0;
  op->completed.Add([&completed](engine::AsyncOperation& o) {
    // The operation must already count as done when listeners are told.
    EXPECT_TRUE(o.isDone());
    ++completed;
  });
  std::vector<float> progress;
  for (int i = 0; i < 5; ++i) {
    Step();
    progress.push_back(op->progress());
  }
  EXPECT_THAT(progress, ElementsAre(::testing::FloatEq(0.3F), ::testing::FloatEq(0.6F),
                                    ::testing::FloatEq(0.9F), ::testing::FloatEq(0.9F),
                                    ::testing::FloatEq(0.9F)));
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(scenes().GetActiveScene().name(), "MainMenu");

  // Activation is picked up in the next frame; the last tenth of the progress stands for it.
  op->allowSceneActivation = true;
  Step();
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.0F);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(scenes().GetActiveScene().name(), "Game");
}

TEST_F(SceneManagerTest, ReleaseBeforeNinetyPercentStillWaitsForTheLoad) {
  scenes().SetLoadFrames(3);
  const auto op = scenes().LoadSceneAsync("Game", false);
  Step();
  op->allowSceneActivation = true;  // released early, like a join accepted before the load
  Step();
  EXPECT_FALSE(op->isDone());
  // Frame 3 reaches 0.9 but does not activate, though release was given after frame 1. Activation
  // takes a frame of its own, the fourth.
  Step();
  EXPECT_FALSE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 0.9F);
  Step();
  EXPECT_TRUE(op->isDone());
}

TEST_F(SceneManagerTest, ReloadGivesTheSceneANewHandleAndFreshObjects) {
  scenes().LoadScene("Game");
  Step();
  const int first = scenes().GetActiveScene().handle();
  // The name cannot tell the two roots apart, as the reloaded scene has a GameRoot too. The handle
  // follows the old object and turns false with it.
  const engine::Handle<engine::GameObject> oldRoot(
      engine::SceneManager::FindRootObject("GameRoot"));
  scenes().LoadScene("Game");
  Step();
  EXPECT_NE(scenes().GetActiveScene().handle(), first);
  EXPECT_FALSE(oldRoot);
  EXPECT_NE(engine::SceneManager::FindRootObject("GameRoot"), nullptr);
}

}  // namespace
}  // namespace enginetest
