// Order of component callbacks within frames, including objects created, disabled and
// destroyed from inside a callback.
#include <gmock/gmock.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ComponentTest = EngineFixture;

TEST_F(ComponentTest, OneFrameRunsEveryPhaseInTheDocumentedOrder) {
  loop.AddInputHook([this] { journal.push_back("input"); });
  loop.AddFixedStepHook([this] { journal.push_back("fixed-hook"); });
  loop.AddEndOfFrameHook([this] { journal.push_back("end-of-frame-hook"); });
  loop.AddRenderHook([this] { journal.push_back("render"); });
  engine::GameObject::Create("a")->AddComponent<Recorder>(&journal, "a");
  // Both calls come from within AddComponent, before a frame has run.
  EXPECT_THAT(journal, ElementsAre("a.Awake", "a.OnEnable"));
  journal.clear();

  Step();
  // Start comes ahead of the first fixed step, so FixedUpdate can rely on it. Each hook follows
  // the component calls of its phase, and rendering comes last.
  EXPECT_THAT(journal, ElementsAre("input", "a.Start", "a.FixedUpdate", "fixed-hook", "a.Update",
                                   "a.LateUpdate", "end-of-frame-hook", "render"));
}

TEST_F(ComponentTest, ComponentsRunInCreationOrderAndStartOnlyOnce) {
  auto* go = engine::GameObject::Create("x");
  go->AddComponent<Recorder>(&journal, "first");
  engine::GameObject::Create("y")->AddComponent<Recorder>(&journal, "second");
  // The first frame uses up both Start calls, so the next one shows only what repeats.
  Step();
  journal.clear();
  Step();
  // The order holds phase by phase: both components finish one phase before either begins the
  // next, even though they sit on different objects.
  EXPECT_THAT(journal, ElementsAre("first.FixedUpdate", "second.FixedUpdate", "first.Update",
                                   "second.Update", "first.LateUpdate", "second.LateUpdate"));
}

TEST_F(ComponentTest, CreatedDuringUpdateStartsNextFrameBeforeItsFirstCalls) {
  auto* spawner = engine::GameObject::Create("spawner")->AddComponent<Recorder>(&journal, "s");
  Step();
  spawner->onUpdate = [this, spawner] {
    spawner->onUpdate = nullptr;
    engine::GameObject::Create("child")->AddComponent<Recorder>(&journal, "c");
  };
  journal.clear();
  Step();
  // The child is awake and enabled at once, but it has not started, so it gets no LateUpdate in
  // the frame that created it.
  EXPECT_THAT(journal,
              ElementsAre("s.FixedUpdate", "s.Update", "c.Awake", "c.OnEnable", "s.LateUpdate"));
  journal.clear();
  Step();
  // Start is called ahead of the fixed step, so the child then takes part in a full frame, after
  // the older spawner in each phase.
  EXPECT_THAT(journal, ElementsAre("c.Start", "s.FixedUpdate", "c.FixedUpdate", "s.Update",
                                   "c.Update", "s.LateUpdate", "c.LateUpdate"));
}

TEST_F(ComponentTest, DestroyedDuringUpdateIsSkippedThenTornDownAtTheEndOfTheFrame) {
  auto* killer = engine::GameObject::Create("killer")->AddComponent<Recorder>(&journal, "k");
  auto* victimGo = engine::GameObject::Create("victim");
  victimGo->AddComponent<Recorder>(&journal, "v");
  loop.AddEndOfFrameHook([this] { journal.push_back("end-of-frame-hook"); });
  loop.AddRenderHook([this] { journal.push_back("render"); });
  Step();
  // The raw pointer must not be used once the object is gone, while a handle can still be tested
  // and then reads as empty.
  const engine::Handle<engine::GameObject> victim(victimGo);
  killer->onUpdate = [killer, victimGo] {
    killer->onUpdate = nullptr;
    engine::Object::Destroy(victimGo);
  };
  journal.clear();
  Step();
  // The victim had its FixedUpdate before the killer's Update marked it, and it is passed over
  // from then on. Its teardown falls between the end-of-frame hooks and rendering, so it is gone
  // before the frame is drawn.
  EXPECT_THAT(journal, ElementsAre("k.FixedUpdate", "v.FixedUpdate", "k.Update", "k.LateUpdate",
                                   "end-of-frame-hook", "v.OnDisable", "v.OnDestroy", "render"));
  EXPECT_FALSE(victim);
  EXPECT_EQ(engine::SceneManager::FindRootObject("victim"), nullptr);
}

TEST_F(ComponentTest, DestroyIsDeferredButHidesTheObjectFromLookupsAtOnce) {
  auto* go = engine::GameObject::Create("doomed");
  go->AddComponent<Recorder>(&journal, "d");
  engine::Object::Destroy(go);
  // The object itself lives until the end of the frame, so existing handles still hold it while
  // lookups by name or type already skip it.
  EXPECT_TRUE(engine::Handle<engine::GameObject>(go));
  EXPECT_EQ(engine::SceneManager::FindRootObject("doomed"), nullptr);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  journal.clear();
  Step();
  // It never started, so it gets no frame calls; it was awake, so it gets its teardown.
  EXPECT_THAT(journal, ElementsAre("d.OnDisable", "d.OnDestroy"));
}

TEST_F(ComponentTest, TeardownDisablesTheWholeTreeBeforeDestroyingParentsFirst) {
  auto* parent = engine::GameObject::Create("p");
  parent->AddComponent<Recorder>(&journal, "p");
  engine::GameObject::Create("c", parent->GetTransform())->AddComponent<Recorder>(&journal, "c");
  Step();
  journal.clear();
  engine::Object::Destroy(parent);
  Step();
  // Teardown makes two passes over the tree, so during each OnDisable here neither component has
  // had its OnDestroy yet.
  EXPECT_THAT(journal, ElementsAre("p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"));
  EXPECT_EQ(loop.runtime().objectCount(), 0U);
}

TEST_F(ComponentTest, ObjectsDestroyedFromOnDestroyGoInTheSameFlush) {
  auto* a = engine::GameObject::Create("a")->AddComponent<Recorder>(&journal, "a");
  auto* bGo = engine::GameObject::Create("b");
  bGo->AddComponent<Recorder>(&journal, "b");
  // This runs while the end-of-frame teardown is already under way and adds another object to it.
  a->onDestroy = [bGo] { engine::Object::Destroy(bGo); };
  Step();
  journal.clear();
  engine::Object::Destroy(a->gameObject());
  Step();
  // The second object was not yet marked during the frame and gets its usual calls. The teardown
  // then goes on until nothing is waiting, rather than leaving it for the next frame.
  EXPECT_THAT(journal, ElementsAre("b.FixedUpdate", "b.Update", "b.LateUpdate", "a.OnDisable",
                                   "a.OnDestroy", "b.OnDisable", "b.OnDestroy"));
  EXPECT_EQ(loop.runtime().objectCount(), 0U);
}

TEST_F(ComponentTest, InactiveObjectAwakesOnlyWhenFirstActivated) {
  auto* parent = engine::GameObject::Create("p");
  parent->SetActive(false);
  auto* child = engine::GameObject::Create("c", parent->GetTransform());
  child->AddComponent<Recorder>(&journal, "c");
  Step();
  EXPECT_THAT(journal, IsEmpty());
  // The child's own switch is on; it is inactive only because its parent is. That is why its
  // component has not been awakened.
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());

  parent->SetActive(true);
  EXPECT_THAT(journal, ElementsAre("c.Awake", "c.OnEnable"));
  journal.clear();
  // Going off and on again repeats OnDisable and OnEnable but not Awake. Start is still due, and
  // waits for the next frame.
  parent->SetActive(false);
  parent->SetActive(true);
  Step();
  EXPECT_THAT(journal, ElementsAre("c.OnDisable", "c.OnEnable", "c.Start", "c.FixedUpdate",
                                   "c.Update", "c.LateUpdate"));
}

TEST_F(ComponentTest, DisabledComponentGetsNoFrameCallsAndStartsOnceWhenEnabled) {
  auto* r = engine::GameObject::Create("x")->AddComponent<Recorder>(&journal, "r");
  // Switched off before its first frame, the component has its Start put off, not lost.
  r->SetEnabled(false);
  Step();
  EXPECT_THAT(journal, ElementsAre("r.Awake", "r.OnEnable", "r.OnDisable"));
  journal.clear();
  r->SetEnabled(true);
  Step();
  // Having started once, it must not start again when it is switched back on.
  r->SetEnabled(false);
  r->SetEnabled(true);
  journal.clear();
  Step();
  EXPECT_THAT(journal, ElementsAre("r.FixedUpdate", "r.Update", "r.LateUpdate"));
}

TEST_F(ComponentTest, DeactivatingFromInsideOnEnableLeavesAConsistentState) {
  // An OnEnable that switches its own object off again: the component ends disabled and
  // receives no frame calls.
  struct SelfOff : engine::Component {
    int updates = 0;
    // This runs inside AddComponent, while the component is still being enabled, so switching off
    // happens in the middle of switching on.
    void OnEnable() override { gameObject()->SetActive(false); }
    void Update() override { ++updates; }
  };
  auto* c = engine::GameObject::Create("x")->AddComponent<SelfOff>();
  Step();
  EXPECT_FALSE(c->gameObject()->ActiveInHierarchy());
  EXPECT_FALSE(c->isActiveAndEnabled());
  EXPECT_EQ(c->updates, 0);
}

TEST_F(ComponentTest, OverridesAreCalledWhateverTheirAccessOrTheDepthOfTheOverride) {
  // Types that skip Update cost nothing per frame; that shortcut must not drop an override that
  // is private, or one made in an intermediate base.
  class Hidden : public engine::Component {
   public:
    int updates = 0;

   private:
    // A virtual function can be overridden as private and still be called through the base class.
    void Update() override { ++updates; }
  };
  struct Base : engine::Component {
    int lates = 0;
    void LateUpdate() override { ++lates; }
  };
  // Declares nothing itself, so the override has to be found in the class between it and
  // Component.
  struct Derived : Base {};
  auto* hidden = engine::GameObject::Create("h")->AddComponent<Hidden>();
  auto* derived = engine::GameObject::Create("d")->AddComponent<Derived>();
  Step(2);
  EXPECT_EQ(hidden->updates, 2);
  EXPECT_EQ(derived->lates, 2);
}

TEST_F(ComponentTest, ShutdownTearsDownKeptObjectsToo) {
  // Declared outside the block because the component still writes to it while the loop is being
  // destroyed.
  Journal outer;
  {
    // The loop refers to the clock, so the clock comes first and is destroyed last.
    engine::ManualClock localClock;
    engine::MainLoop local(localClock);
    auto* keeper = engine::GameObject::Create("keeper");
    keeper->AddComponent<Recorder>(&outer, "k");
    // Keeping an object across scene changes does not let it outlive the loop, which tears it down
    // when the block ends.
    keeper->DontDestroyOnLoad();
    outer.clear();
  }
  EXPECT_THAT(outer, ElementsAre("k.OnDisable", "k.OnDestroy"));
}

}  // namespace
}  // namespace enginetest
