/*
 * Drives the animation state machine directly, with hand-picked time steps and a callback for its
 * events, so no running loop is needed. A fresh core gets the small shared set of states, and each
 * update advances the playhead, calls back for the events it passes and may change state. The
 * tests then read the state name, time and pose.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimatorCore.h"

namespace engine {
namespace {

AnimatorState State(std::string name, float length, bool loop, Motion motion = Motion::None,
                    float amount = 0) {
  AnimatorState s;
  s.name = std::move(name);
  s.length = length;
  s.loop = loop;
  s.motion = motion;
  s.amount = amount;
  return s;
}

AnimatorTransition When(std::string from, std::string to, std::string trigger,
                        std::string parameter = "", bool greater = true, float threshold = 0) {
  return {std::move(from),      std::move(to), std::move(trigger),
          std::move(parameter), greater,       threshold};
}

std::shared_ptr<AnimatorController> Controller() {
  auto c = std::make_shared<AnimatorController>();
  auto screen = State("ScreenRed", 1, false);
  screen.events = {{0.5f, "Half"}, {1.0f, "OnAnimationFinished"}};
  screen.next = "Idle";
  c->states = {State("Idle", 1, true, Motion::Bob, 0.1f), State("Walk", 0.5f, true), screen,
               State("Death", 2, false, Motion::Fade, 0)};
  // Both Speed transitions use the threshold 0.1 in opposite directions, so 5 starts Walk and 0
  // returns to Idle. The one to Death names no source state, yet it is taken from Idle.
  c->transitions = {When("Idle", "Walk", "", "Speed", true, 0.1f),
                    When("Walk", "Idle", "", "Speed", false, 0.1f), When("", "Death", "Die")};
  return c;
}

TEST(AnimatorCoreTest, EventsFireOnceWhenThePlayheadPassesThemThenTheStateMovesOn) {
  AnimatorCore a;
  a.SetController(Controller());
  std::vector<std::pair<std::string, float>> fired;
  auto sink = [&](const std::string& f) { fired.emplace_back(f, a.Time()); };
  ASSERT_TRUE(a.Play("ScreenRed"));
  a.Update(0.4f, sink);
  EXPECT_TRUE(fired.empty());
  a.Update(0.2f, sink);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].first, "Half");
  a.Update(0.6f, sink);  // passes the end: the last event, then "Idle" for the remaining 0.2 s
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].first, "OnAnimationFinished");
  EXPECT_EQ(a.CurrentName(), "Idle");
  EXPECT_NEAR(a.Time(), 0.2f, 1e-5f);

  // Speed scales time: at 2x the 1 s state lasts 0.5 s.
  a.SetSpeed(2);
  a.Play("ScreenRed");
  EXPECT_FLOAT_EQ(a.CurrentLength(), 0.5f);
  // 0.3 s at double speed covers 0.6 s of the state, past "Half" at 0.5 but short of the end at 1,
  // so only one event is added.
  a.Update(0.3f, sink);
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_FALSE(a.Play("NoSuchState"));
  EXPECT_EQ(a.CurrentName(), "ScreenRed");
}

TEST(AnimatorCoreTest, FloatParametersAndTriggersTakeTransitions) {
  AnimatorCore a;
  a.SetController(Controller());
  auto none = [](const std::string&) {};
  EXPECT_EQ(a.CurrentName(), "Idle");
  a.SetFloat("Speed", 5);
  a.Update(0.01f, none);
  EXPECT_EQ(a.CurrentName(), "Walk");
  a.SetFloat("Speed", 0);
  a.Update(0.01f, none);
  EXPECT_EQ(a.CurrentName(), "Idle");
  a.SetTrigger("Die");
  // The trigger is taken before the time is spent, so the whole second counts in Death: halfway
  // through its 2 s fade from 1 to 0, alpha is 0.5.
  a.Update(1, none);
  EXPECT_EQ(a.CurrentName(), "Death");
  EXPECT_NEAR(a.Pose().alpha, 0.5f, 1e-5f);
  a.Update(5, none);
  EXPECT_EQ(a.CurrentName(), "Death") << "a state without a next one holds its last pose";
  EXPECT_FLOAT_EQ(a.Pose().alpha, 0);
}

TEST(AnimatorCoreTest, AnEventThatPlaysAnotherStateEndsTheStep) {
  AnimatorCore a;
  a.SetController(Controller());
  a.Play("ScreenRed");
  int calls = 0;
  // Two seconds would pass both events. The first callback changes state, so the second event is
  // dropped and the 1.5 s left over is not spent in Death, whose time stays 0.
  a.Update(2, [&](const std::string&) {
    ++calls;
    a.Play("Death");
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(a.CurrentName(), "Death");
  EXPECT_FLOAT_EQ(a.Time(), 0);
}

}  // namespace
}  // namespace engine
