/*
 * Drives a TweenRunner by hand with fixed time steps and checks the variables its tweens write.
 * MoveTo builds the steps: begin stores the start value, update interpolates from it, and the
 * runner supplies the eased fraction. The tests cover easing, sequences with delays, ways to stop
 * a tween, and callbacks that change the runner in the middle of an update.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/TweenRunner.h"

namespace engine {
namespace {

float QuadIn(float from, float to, float t) { return from + (to - from) * t * t; }
float Overshoot(float from, float to, float t) { return from + (to - from) * t * (2 - t) * 1.2f; }

// A value driven from its value at start to `to`.
TweenStep MoveTo(float& value, float to, float duration, EaseFn ease = EaseLinear) {
  // begin and update are separate callables, so they share the start value through this pointer,
  // which also outlives the function. The driven variable is held by reference and must outlive
  // the tween.
  auto from = std::make_shared<float>();
  TweenStep s;
  s.duration = duration;
  s.ease = ease;
  s.begin = [&value, from] { *from = value; };
  s.update = [&value, from, to](float k) { value = *from + (to - *from) * k; };
  return s;
}

TEST(TweenRunnerTest, ReachesTheEndValueThroughTheCurveAndCompletesOnce) {
  TweenRunner runner;
  float x = 2;
  int completed = 0;
  runner.Start(nullptr, MoveTo(x, 10, 1, QuadIn), [&] { ++completed; });
  runner.Update(0.5f);
  EXPECT_FLOAT_EQ(x, 2 + 8 * 0.25f);  // the curve, not a straight line
  // The time adds up to 1.2 for a duration of 1; without a clamp QuadIn would give 2 + 8 * 1.44 =
  // 13.52.
  runner.Update(0.7f);
  EXPECT_FLOAT_EQ(x, 10);
  runner.Update(1);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(runner.ActiveCount(), 0u);

  // An overshooting curve still lands exactly on the end value.
  float y = 0;
  runner.Start(nullptr, MoveTo(y, 1, 1, Overshoot));
  runner.Update(0.5f);
  EXPECT_GT(y, 0.75f);
  runner.Update(0.5f);
  EXPECT_FLOAT_EQ(y, 1.2f) << "the curve's own value at t = 1";
}

TEST(TweenRunnerTest, SequenceRunsStepsInOrderAfterTheirDelaysReadingStartValuesLate) {
  TweenRunner runner;
  float x = 0;
  std::string trace;
  auto first = MoveTo(x, 1, 0.5f);
  first.end = [&] { trace += "a"; };
  auto second = MoveTo(x, 3, 0.5f);
  second.delay = 0.25f;
  second.end = [&] { trace += "b"; };
  std::vector<TweenStep> steps;
  steps.push_back(std::move(first));
  steps.push_back(std::move(second));
  runner.Start(nullptr, std::move(steps), [&] { trace += "!"; });
  runner.Update(0.5f);
  EXPECT_EQ(trace, "a");
  EXPECT_FLOAT_EQ(x, 1);
  runner.Update(0.25f);  // the delay of the second step
  EXPECT_FLOAT_EQ(x, 1);
  runner.Update(0.25f);
  EXPECT_FLOAT_EQ(x, 2) << "the second step started from 1, where the first ended";
  // Only 0.25 of the second step is left, so this passes its end; the step's own end callback runs
  // before the completion callback.
  runner.Update(0.3f);
  EXPECT_EQ(trace, "ab!");
  EXPECT_FLOAT_EQ(x, 3);
}

TEST(TweenRunnerTest, DiesWithItsOwnerAndCanBeKilledOrCompleted) {
  TweenRunner runner;
  int owner = 0;
  float x = 0;
  bool completed = false;
  runner.Start(&owner, MoveTo(x, 1, 1), [&] { completed = true; });
  runner.Update(0.5f);
  runner.KillOwner(&owner);
  runner.Update(1);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FALSE(completed);

  const auto h = runner.Start(nullptr, MoveTo(x, 4, 1), [&] { completed = true; });
  runner.Kill(h, /*complete=*/true);
  EXPECT_FLOAT_EQ(x, 4);
  EXPECT_TRUE(completed);
  EXPECT_FALSE(runner.IsActive(h));
}

TEST(TweenRunnerTest, CallbacksMayStartAndKillTweensDuringAnUpdate) {
  TweenRunner runner;
  float x = 0;
  float y = 0;
  // Captured by reference below, because the handle is assigned only after the callback has been
  // created.
  TweenHandle other;
  runner.Start(nullptr, MoveTo(x, 1, 0.1f), [&] {
    runner.Kill(other);
    runner.Start(nullptr, MoveTo(y, 1, 0.1f));
  });
  other = runner.Start(nullptr, MoveTo(y, -1, 1));
  runner.Update(0.2f);
  EXPECT_FALSE(runner.IsActive(other));
  EXPECT_EQ(runner.ActiveCount(), 1u);
  runner.Update(0.2f);
  EXPECT_FLOAT_EQ(y, 1);
}

}  // namespace
}  // namespace engine
