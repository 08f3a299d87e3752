/*
 * Exercises the lifetime of a singleton component: creation on demand, survival across a scene
 * load, removal of duplicates, and the end of creation once the instance has been destroyed. A
 * test manager counts its awake and destroy hooks in static counters, which the fixture zeroes
 * along with the singleton's own state. Destruction has two stages, a mark set at once and a
 * teardown carried out by the next frame, so the tests look at the state on both sides of Frame().
 * The final test applies the same pattern to the event bus.
 */
#include <gtest/gtest.h>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"
#include "match/EventManager.h"
#include "match/Singleton.h"

namespace {

struct Steps {
  int awake = 0;
  int destroyed = 0;
};

class TestManager final : public Game::Singleton<TestManager> {
 public:
  // Static because the counts must outlive the instances: `destroyed` is read after the component
  // is gone.
  static inline Steps steps;

 protected:
  void OnInstanceAwake() override { ++steps.awake; }
  void OnInstanceDestroy() override { ++steps.destroyed; }
};

class SingletonTest : public testing::Test {
 protected:
  void SetUp() override {
    // The singleton's state is static and outlives a test. Without this reset, a test that ended
    // with a destroyed instance would leave Make() returning null in the next one. The counters
    // are zeroed afterwards, so nothing the reset does to a leftover instance can show up in them.
    TestManager::ResetForTests();
    TestManager::steps = {};
  }
  void TearDown() override { TestManager::ResetForTests(); }

  engine::ManualClock clock;
  engine::MainLoop loop{clock};

  void Frame() {
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }
};

TEST_F(SingletonTest, MakeCreatesOneKeptInstanceAndINeverCreates) {
  EXPECT_EQ(TestManager::i(), nullptr);
  EXPECT_EQ(TestManager::i(), nullptr) << "i() must not create";

  TestManager* made = TestManager::Make();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(TestManager::Make(), made);
  EXPECT_EQ(TestManager::i(), made);
  EXPECT_EQ(made->gameObject()->name(), "TestManager");
  EXPECT_EQ(made->gameObject()->scene(), &loop.scenes().DontDestroyOnLoadScene());
  EXPECT_EQ(TestManager::steps.awake, 1);
}

TEST_F(SingletonTest, InstanceSurvivesASceneChange) {
  loop.scenes().Register("Game", [](engine::Scene&) {});
  TestManager* made = TestManager::Make();
  ASSERT_TRUE(loop.scenes().LoadScene("Game"));
  Frame();
  Frame();
  EXPECT_EQ(loop.scenes().GetActiveScene().name(), "Game");
  EXPECT_EQ(TestManager::i(), made);
  EXPECT_EQ(TestManager::steps.destroyed, 0);
}

TEST_F(SingletonTest, DuplicateIsDestroyedAndLeavesTheFirstInstanceInPlace) {
  TestManager* first = TestManager::Make();
  struct Way {
    const char* what;
    engine::GameObject* (*make)(TestManager& first);
  } const ways[] = {
      {"placed in a scene",
       [](TestManager&) {
         engine::GameObject* other = engine::GameObject::Create("Placed");
         other->AddComponent<TestManager>();
         return other;
       }},
      {"copied from the instance's object",
       [](TestManager& f) { return engine::GameObject::Instantiate(*f.gameObject()); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    engine::GameObject* other = way.make(*first);
    // The handle turns empty once its object is gone, while the raw pointer `other` must not be
    // used after Frame().
    engine::Handle<engine::GameObject> otherHandle(other);
    EXPECT_TRUE(other->IsDestroying()) << "the duplicate's object goes at its creation step";
    Frame();

    EXPECT_FALSE(otherHandle) << "the duplicate's object is gone after the frame";
    EXPECT_EQ(TestManager::i(), first);
    EXPECT_EQ(TestManager::Make(), first) << "the duplicate's end must not mark a shutdown";
    // Still 1 after both ways: a duplicate runs neither hook.
    EXPECT_EQ(TestManager::steps.awake, 1);
    EXPECT_EQ(TestManager::steps.destroyed, 0);
  }
}

TEST_F(SingletonTest, MakeDuringAPendingDestructionReplacesTheInstance) {
  TestManager* old = TestManager::Make();
  engine::Object::Destroy(old->gameObject());
  // The old object is marked but still exists here, so the new one cannot reuse its address and
  // comparing the pointers is meaningful.
  TestManager* replacement = TestManager::Make();
  ASSERT_NE(replacement, nullptr);
  EXPECT_NE(replacement, old);
  Frame();
  EXPECT_EQ(TestManager::steps.destroyed, 1) << "the old instance still tears itself down";
  EXPECT_EQ(TestManager::i(), replacement);
  EXPECT_EQ(TestManager::Make(), replacement);
}

TEST_F(SingletonTest, DestroyingTheInstanceEndsMakeForTheProcess) {
  TestManager* made = TestManager::Make();
  engine::Object::Destroy(made->gameObject());
  EXPECT_EQ(TestManager::i(), nullptr) << "an instance on its way out counts as none";
  Frame();
  EXPECT_EQ(TestManager::steps.destroyed, 1);
  EXPECT_EQ(TestManager::i(), nullptr);
  // No replacement was made before the frame this time, so the instance's end is final and Make()
  // keeps returning null until ResetForTests().
  EXPECT_EQ(TestManager::Make(), nullptr);
  EXPECT_EQ(TestManager::Make(), nullptr);

  TestManager::ResetForTests();
  EXPECT_NE(TestManager::Make(), nullptr);
}

TEST_F(SingletonTest, EventManagerIsASingletonBus) {
  // The fixture resets TestManager but not the bus, so this test resets the bus at both ends.
  Game::EventManager::ResetForTests();
  Game::EventManager* bus = Game::EventManager::Make();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->gameObject()->name(), "EventManager");
  struct Listener {
    int value = 0;
    void On(const Game::EventData* d) { value = Game::EventCast<Game::EventDataInt>(d)->value; }
  } listener;
  Game::EventManager::i()->Listen(Game::EventNames::PlayerJoined, &listener, &Listener::On);
  Game::EventManager::i()->Dispatch(Game::EventNames::PlayerJoined, 4);
  EXPECT_EQ(listener.value, 4);
  Game::EventManager::ResetForTests();
}

}  // namespace
