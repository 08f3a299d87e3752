// Frame timing: physics-step accumulation and its cap, time scale, hooks.
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "engine/Time.h"

namespace enginetest {
namespace {

using MainLoopTest = EngineFixture;

// Every case gets a fresh clock and loop, so time left over from one cannot add a step to the
// next.
TEST_F(MainLoopTest, PhysicsStepsFollowAccumulatedScaledTime) {
  struct Case {
    const char* what;
    float timeScale;
    std::vector<double> frames;  // clock advance before each frame
    std::vector<std::int64_t> steps;
  };
  // Two halves of 1/60 s make one step on the second frame. The 0.25 s stall would be 15 steps
  // uncapped; 4 run, and the following frame runs just 1, so the rest is not caught up.
  const Case cases[] = {
      {"one step per 1/60 frame", 1.0F, {kFrame, kFrame, kFrame}, {1, 1, 1}},
      {"half-length frames step every other frame",
       1.0F,
       {kFrame / 2, kFrame / 2, kFrame / 2, kFrame / 2},
       {0, 1, 0, 1}},
      {"a 30 fps frame runs two steps", 1.0F, {2 * kFrame}, {2}},
      {"a stall is capped and its backlog dropped", 1.0F, {0.25, kFrame}, {4, 1}},
      {"time scale 0 pauses physics", 0.0F, {kFrame, kFrame}, {0, 0}},
      {"time scale 2 doubles the steps", 2.0F, {kFrame}, {2}},
  };
  for (const Case& c : cases) {
    engine::ManualClock localClock;
    engine::MainLoop local(localClock);
    // The scale is static state, so each case sets its own.
    engine::Time::SetTimeScale(c.timeScale);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      localClock.Advance(c.frames[i]);
      local.RunFrame();
      EXPECT_EQ(local.fixedStepsLastFrame(), c.steps[i]) << c.what << ", frame " << i;
    }
  }
}

TEST_F(MainLoopTest, TimeReportsScaledDeltaFrameCountAndCapsLongFrames) {
  engine::Time::SetTimeScale(0.5F);
  Step();
  EXPECT_EQ(engine::Time::frameCount(), 1);
  EXPECT_NEAR(engine::Time::deltaTime(), kFrame * 0.5, 1e-6);
  EXPECT_NEAR(engine::Time::unscaledDeltaTime(), kFrame, 1e-6);
  // The cap applies to the frame's delta only; realtimeSinceStartup still counts the full five
  // seconds.
  Step(1, 5.0);  // a five-second stall counts as the maximum frame length
  EXPECT_NEAR(engine::Time::unscaledDeltaTime(), engine::Time::maximumDeltaTime(), 1e-6);
  EXPECT_NEAR(engine::Time::realtimeSinceStartup(), kFrame + 5.0, 1e-9);
  EXPECT_EQ(engine::Time::frameCount(), 2);
}

TEST_F(MainLoopTest, InsideAPhysicsStepDeltaTimeIsTheFixedStep) {
  struct Probe : engine::Component {
    float seen = 0.0F;
    bool inStep = false;
    void FixedUpdate() override {
      seen = engine::Time::deltaTime();
      inStep = engine::Time::inFixedTimeStep();
    }
  };
  auto* p = engine::GameObject::Create("p")->AddComponent<Probe>();
  // A frame twice the fixed step makes the two lengths differ, otherwise the probe could not tell
  // which one it saw.
  Step(1, 2 * kFrame);
  EXPECT_FLOAT_EQ(p->seen, engine::Time::kFixedDeltaTime);
  EXPECT_TRUE(p->inStep);
  EXPECT_FALSE(engine::Time::inFixedTimeStep());
}

TEST_F(MainLoopTest, RunStopsAtTheFrameLimitOrOnQuitAndPacesOnTheClock) {
  EXPECT_EQ(loop.Run(5), 5);
  // Paced at the default 60 fps: four waits between five frames.
  EXPECT_NEAR(clock.Now(), 4.0 / 60.0, 1e-9);

  int frames = 0;
  // A limit of 0 means no limit, so only this quit in the third frame ends the run.
  loop.AddRenderHook([&frames] {
    if (++frames == 3) engine::Application::Quit();
  });
  EXPECT_EQ(loop.Run(0), 3);
  // The quit request is not held by this loop, so it is cleared before other tests run.
  engine::Application::ResetQuit();
}

TEST_F(MainLoopTest, HookRemovedDuringAFrameIsNotCalledAgain) {
  int calls = 0;
  engine::MainLoop::HookId id = 0;
  // The hook captures id by reference because its value is known only once this call returns.
  id = loop.AddEndOfFrameHook([&] {
    ++calls;
    loop.RemoveHook(id);
  });
  Step(3);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace enginetest
