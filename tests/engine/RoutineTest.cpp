// Step sequences: when each kind of wait resumes, nesting, and cancellation with the owner.
#include <gmock/gmock.h>

#include <memory>

#include "EngineFixture.h"
#include "engine/Routine.h"
#include "engine/Time.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

// Sequences here record either frame numbers in `marks` or words in the journal, where the owner's
// own callbacks also land, so both timing and order can be checked.
class RoutineTest : public EngineFixture {
 protected:
  engine::Component* Owner(const char* name = "owner") {
    return engine::GameObject::Create(name)->AddComponent<Recorder>(&journal, name);
  }
  // Frame numbers at which `log` got entries, for routines that log Time::frameCount().
  std::vector<std::int64_t> marks;
};

// Counts live frames of a sequence through a local whose destructor runs when the frame dies.
struct LiveCounter {
  // Copying is deleted because a copy would count down without having counted up. The counter must
  // outlive the sequence, as the destructor writes through the pointer.
  explicit LiveCounter(int* n) : count(n) { ++*count; }
  LiveCounter(const LiveCounter&) = delete;
  ~LiveCounter() { --*count; }
  int* count;
};

// The arguments are copied into the coroutine frame, but `marks` is still a pointer, so the vector
// must outlive the sequence.
engine::Routine WaitSeconds(std::vector<std::int64_t>* marks, float seconds) {
  co_await engine::WaitForSeconds{seconds};
  marks->push_back(engine::Time::frameCount());
}

TEST_F(RoutineTest, WaitsResumeAtTheFrameTheyAreDue) {
  struct Case {
    const char* what;
    float seconds;
    float timeScale;
    std::int64_t frame;  // frame at which it resumes when started before frame 1
  };
  // A wait ends in the first frame whose game time has reached the due time. At half speed a frame
  // adds 1/120 s, so 0.5 s takes 60 frames. Even a wait of zero gives up the current frame.
  const Case cases[] = {
      {"zero seconds resumes next frame", 0.0F, 1.0F, 1},
      {"one frame's worth", 1.0F / 60.0F, 1.0F, 1},
      {"half a second is 30 frames", 0.5F, 1.0F, 30},
      {"half speed doubles it", 0.5F, 0.5F, 60},
  };
  for (const Case& c : cases) {
    engine::ManualClock localClock;
    std::vector<std::int64_t> localMarks;
    {
      // A loop of its own makes frame numbers start afresh for each case. It is built before
      // SetTimeScale and Create, which are given no loop and must act on this one.
      engine::MainLoop local(localClock);
      engine::Time::SetTimeScale(c.timeScale);
      auto* owner = engine::GameObject::Create("o")->AddComponent<Plain>();
      owner->StartCoroutine(WaitSeconds(&localMarks, c.seconds));
      // 1/60 s per frame plus a hair, so float rounding of 1/60 cannot shift a frame.
      for (int i = 0; i < 100 && localMarks.empty(); ++i) {
        localClock.Advance(1.0 / 60.0 + 1e-9);
        local.RunFrame();
      }
    }
    // An empty list means the wait did not end within 100 frames, well past the slowest case at
    // 60.
    EXPECT_THAT(localMarks, ElementsAre(c.frame)) << c.what;
  }
}

TEST_F(RoutineTest, WaitStartedInAPhysicsStepCountsFromTheFrameTimeLikeAnyOther) {
  // Physics steps carry their own earlier time; a wait begun in one must still end with the
  // same-length wait begun in Update of that frame.
  struct Starter : engine::Component {
    std::vector<std::int64_t>* fromFixed = nullptr;
    std::vector<std::int64_t>* fromUpdate = nullptr;
    // FixedUpdate runs three times in the first frame, so the flags keep each wait from being
    // started more than once.
    bool fixedDone = false;
    bool updateDone = false;
    void FixedUpdate() override {
      if (!fixedDone) StartCoroutine(WaitSeconds(fromFixed, 0.1F));
      fixedDone = true;
    }
    void Update() override {
      if (!updateDone) StartCoroutine(WaitSeconds(fromUpdate, 0.1F));
      updateDone = true;
    }
  };
  std::vector<std::int64_t> fromUpdate;
  auto* s = engine::GameObject::Create("s")->AddComponent<Starter>();
  // The pointers are set after AddComponent but before the first Step, which is when the callbacks
  // first use them.
  s->fromFixed = &marks;
  s->fromUpdate = &fromUpdate;
  Step(1, 3 * kFrame);  // three physics steps, the first at 1/60 s, the frame at 3/60 s
  Step(8, kFrame + 1e-9);
  // Frame 1 is at 3/60 s, so 0.1 s later is 9/60 s. Frame n is at (n + 2)/60 s, which gives frame
  // 7. Counting from the first physics step at 1/60 s would have ended the fixed wait in frame 5.
  ASSERT_THAT(fromUpdate, ElementsAre(7));
  EXPECT_EQ(marks, fromUpdate);
}

TEST_F(RoutineTest, RealtimeWaitIgnoresTimeScale) {
  // State is passed as parameters and not captured, because a lambda coroutine keeps its captures
  // in the closure object, not in its frame.
  auto body = [](std::vector<std::int64_t>* m) -> engine::Routine {
    co_await engine::WaitForSecondsRealtime{0.1F};
    m->push_back(engine::Time::frameCount());
  };
  // Game time stands still from here, while frames go on being counted. The wait of 0.1 s
  // therefore ends in frame 6, the first one 0.1 s of clock time after the start.
  engine::Time::SetTimeScale(0.0F);
  Owner()->StartCoroutine(body(&marks));
  Step(5, 1.0 / 60.0 + 1e-9);
  EXPECT_TRUE(marks.empty());
  Step(2, 1.0 / 60.0 + 1e-9);
  EXPECT_THAT(marks, ElementsAre(6));
}

TEST_F(RoutineTest, RunsSynchronouslyToItsFirstWaitAndThenAfterUpdate) {
  auto body = [](Journal* j) -> engine::Routine {
    j->push_back("seq.begin");
    co_await engine::NextFrame{};
    j->push_back("seq.resumed");
  };
  engine::Component* owner = Owner();
  // Drops what the owner logged while it was created, so the journal begins with the sequence.
  journal.clear();
  owner->StartCoroutine(body(&journal));
  EXPECT_THAT(journal, ElementsAre("seq.begin"));
  Step();
  // NextFrame resumes between Update and LateUpdate, so LateUpdate already sees what the sequence
  // did.
  EXPECT_THAT(journal, ElementsAre("seq.begin", "owner.Start", "owner.FixedUpdate", "owner.Update",
                                   "seq.resumed", "owner.LateUpdate"));
}

TEST_F(RoutineTest, EndOfFrameWaitResumesAfterLateUpdateAndTheEndOfFrameQueue) {
  auto body = [](Journal* j) -> engine::Routine {
    co_await engine::WaitForEndOfFrame{};
    j->push_back("seq.end-of-frame");
    // Awaited while the end-of-frame pass is running, this must not be resumed in that same pass
    // but one frame later.
    co_await engine::WaitForEndOfFrame{};
    j->push_back("seq.next-end-of-frame");
  };
  loop.AddEndOfFrameHook([this] { journal.push_back("queue"); });
  loop.AddRenderHook([this] { journal.push_back("render"); });
  engine::Component* owner = Owner();
  // Lets the owner's Start happen first, so that it is not in the journals compared below.
  Step();
  journal.clear();
  owner->StartCoroutine(body(&journal));
  Step();
  EXPECT_THAT(journal, ElementsAre("owner.FixedUpdate", "owner.Update", "owner.LateUpdate", "queue",
                                   "seq.end-of-frame", "render"));
  journal.clear();
  Step();
  EXPECT_THAT(journal, ElementsAre("owner.FixedUpdate", "owner.Update", "owner.LateUpdate", "queue",
                                   "seq.next-end-of-frame", "render"));
}

TEST_F(RoutineTest, WaitUntilChecksOncePerFrame) {
  int checks = 0;
  bool open = false;
  auto body = [](int* n, bool* flag, std::vector<std::int64_t>* m) -> engine::Routine {
    co_await engine::WaitUntil{[n, flag] {
      ++*n;
      return *flag;
    }};
    m->push_back(engine::Time::frameCount());
  };
  Owner()->StartCoroutine(body(&checks, &open, &marks));
  EXPECT_EQ(checks, 1);  // checked once when first awaited
  Step(3);
  // One check when awaited plus one in each of three frames makes 4. Frame 4 makes the fifth and
  // finds the flag set; frame 5 adds none, as the wait is over.
  EXPECT_EQ(checks, 4);
  open = true;
  Step(2);
  EXPECT_THAT(marks, ElementsAre(4));
  EXPECT_EQ(checks, 5);
}

TEST_F(RoutineTest, NestedRoutineRunsInPlaceAndWaitForFollowsAnotherSequence) {
  auto inner = [](Journal* j) -> engine::Routine {
    j->push_back("inner.begin");
    co_await engine::NextFrame{};
    j->push_back("inner.end");
  };
  // Captures `inner` by copy, and that copy lives in the closure, not in the coroutine frame.
  // `outer` must therefore still exist when the body reaches the call to inner.
  auto outer = [inner](Journal* j) -> engine::Routine {
    j->push_back("outer.begin");
    // Awaiting a routine directly costs no frame of its own: inner begins at once, and outer goes
    // on in the same frame in which inner ends.
    co_await inner(j);
    j->push_back("outer.end");
  };
  auto follower = [](Journal* j, engine::Coroutine other) -> engine::Routine {
    co_await engine::WaitFor{other};
    j->push_back("follower.after");
  };
  engine::Component* owner = Owner();
  Step();
  journal.clear();
  const engine::Coroutine first = owner->StartCoroutine(outer(&journal));
  // Started second on purpose, since the order of starting decides the order within the resume
  // pass.
  owner->StartCoroutine(follower(&journal, first));
  EXPECT_THAT(journal, ElementsAre("outer.begin", "inner.begin"));
  journal.clear();
  Step();
  // The follower comes later in the same pass, so it continues in the frame the other ended.
  EXPECT_THAT(journal, ElementsAre("owner.FixedUpdate", "owner.Update", "inner.end", "outer.end",
                                   "follower.after", "owner.LateUpdate"));
}

// Does not return by itself, so `live` falls back to 0 only when the frame is destroyed from
// outside. `steps` counts the run up to the first wait as well as the resumptions.
engine::Routine Forever(int* live, int* steps) {
  LiveCounter guard(live);
  for (;;) {
    ++*steps;
    co_await engine::NextFrame{};
  }
}

TEST_F(RoutineTest, SequencesEndWithTheirOwner) {
  struct Case {
    const char* what;
    void (*end)(engine::Component*);
    bool stopsAtOnce;  // else at the end of the frame (deferred destroy)
  };
  const Case cases[] = {
      {"object destroyed", [](engine::Component* c) { engine::Object::Destroy(c->gameObject()); },
       false},
      {"component destroyed", [](engine::Component* c) { engine::Object::Destroy(c); }, false},
      {"object deactivated", [](engine::Component* c) { c->gameObject()->SetActive(false); }, true},
      {"parent deactivated",
       [](engine::Component* c) { c->transform()->parent()->gameObject()->SetActive(false); },
       true},
      {"all stopped", [](engine::Component* c) { c->StopAllCoroutines(); }, true},
  };
  for (const Case& c : cases) {
    // Declared outside the block, because frames still alive when the local loop is torn down
    // write to these counters.
    int live = 0;
    int steps = 0;
    {
      engine::ManualClock localClock;
      engine::MainLoop local(localClock);
      // The owner gets a parent so that one case can deactivate the parent and leave the owner's
      // own setting alone.
      auto* parent = engine::GameObject::Create("parent");
      auto* owner =
          engine::GameObject::Create("owner", parent->GetTransform())->AddComponent<Plain>();
      owner->StartCoroutine(Forever(&live, &steps));
      localClock.Advance(kFrame);
      local.RunFrame();
      ASSERT_EQ(live, 1) << c.what;
      c.end(owner);
      EXPECT_EQ(live, c.stopsAtOnce ? 0 : 1) << c.what;
      // After a deferred destroy the coroutine frame may live on into the next loop frame, but it
      // must not be resumed there: `live` drops to 0 while `steps` stays put.
      const int before = steps;
      localClock.Advance(kFrame);
      local.RunFrame();
      EXPECT_EQ(live, 0) << c.what;
      EXPECT_EQ(steps, before) << c.what << ": resumed after its owner ended";
      // The scheduler must also have dropped its entry, not just destroyed the coroutine frame.
      EXPECT_EQ(local.runtime().scheduler().runningSequences(), 0U) << c.what;
    }
  }
}

TEST_F(RoutineTest, SequenceMayStopItselfOrDestroyItsOwnObject) {
  int live = 0;
  auto selfStop = [](engine::Component* owner, int* n) -> engine::Routine {
    LiveCounter guard(n);
    co_await engine::NextFrame{};
    // The sequence is running while it is stopped, and a coroutine may be destroyed only while
    // suspended. It therefore carries on to its next wait and must not come back from it.
    owner->StopAllCoroutines();
    co_await engine::NextFrame{};
    ADD_FAILURE() << "ran past its own stop";
  };
  auto selfDestroy = [](engine::Component* owner, int* n) -> engine::Routine {
    LiveCounter guard(n);
    co_await engine::NextFrame{};
    // Destruction is deferred, so the code up to the next wait still runs.
    engine::Object::Destroy(owner->gameObject());
    co_await engine::NextFrame{};
    ADD_FAILURE() << "ran past its owner's destruction";
  };
  engine::Component* a = Owner("a");
  engine::Component* b = Owner("b");
  a->StartCoroutine(selfStop(a, &live));
  b->StartCoroutine(selfDestroy(b, &live));
  EXPECT_EQ(live, 2);
  // The first frame reaches the stop and the destroy; the others would expose a sequence that is
  // resumed afterwards.
  Step(3);
  EXPECT_EQ(live, 0);
}

TEST_F(RoutineTest, InactiveObjectCannotStartASequence) {
  engine::Component* owner = Owner();
  owner->gameObject()->SetActive(false);
  int live = 0;
  int steps = 0;
  // Forever would add to `steps` before its first wait, so 0 shows that the body was not entered
  // at all.
  EXPECT_FALSE(owner->StartCoroutine(Forever(&live, &steps)));
  EXPECT_EQ(live, 0);
  EXPECT_EQ(steps, 0);
}

TEST_F(RoutineTest, InvokeFiresOnceWhenDueAndRepeatingFiresPerPeriod) {
  engine::Component* owner = Owner();
  std::vector<std::int64_t> once;
  std::vector<std::int64_t> repeated;
  owner->Invoke([&once] { once.push_back(engine::Time::frameCount()); }, 0.1F);
  // Due times follow from the start and the period, not from the frame that fired. The first call
  // is due at 0 and fires in frame 1, the next at 0.05 s in frame 3. Adding the period to the
  // firing time would give 1, 4, 7 instead.
  const engine::InvokeId rep = owner->InvokeRepeating(
      [&repeated] { repeated.push_back(engine::Time::frameCount()); }, 0.0F, 0.05F);
  Step(12, 1.0 / 60.0 + 1e-9);
  EXPECT_THAT(once, ElementsAre(6));
  // Period 0.05 s = 3 frames: game time 1/60, 0.05, 0.10, 0.15, 0.20.
  EXPECT_THAT(repeated, ElementsAre(1, 3, 6, 9, 12));
  owner->CancelInvoke(rep);
  // Six more frames would bring calls in frames 15 and 18 if the repeat were still pending.
  Step(6);
  EXPECT_EQ(repeated.size(), 5U);
  EXPECT_FALSE(owner->IsInvoking());
}

TEST_F(RoutineTest, PendingCallsAreDroppedWithTheirOwner) {
  engine::Component* owner = Owner();
  int calls = 0;
  owner->Invoke([&calls] { ++calls; }, 0.05F);
  // With no delay and no period this is due in the very first frame. The count of 0 shows that
  // calls are dropped before they can fire, even though the destroy is deferred.
  owner->InvokeRepeating([&calls] { ++calls; }, 0.0F, 0.0F);
  engine::Object::Destroy(owner->gameObject());
  Step(10);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(loop.runtime().scheduler().pendingInvokes(), 0U);
}

TEST_F(RoutineTest, DelayedDestroyHappensAfterItsDelay) {
  engine::GameObject* go = engine::GameObject::Create("later");
  const engine::Handle<engine::GameObject> h(go);
  engine::Object::Destroy(go, 0.1F);
  // Five frames are about 0.083 s, short of the delay; the sixth reaches 0.1 s, and the handle
  // turns false by the end of that frame.
  Step(5, 1.0 / 60.0 + 1e-9);
  EXPECT_TRUE(h);
  Step(1, 1.0 / 60.0 + 1e-9);
  EXPECT_FALSE(h);
}

}  // namespace
}  // namespace enginetest
