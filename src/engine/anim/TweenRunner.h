#pragma once
// Runs tweens: timed steps that drive a value from 0 to 1 through an easing curve, with delays,
// sequences of steps, completion callbacks, and killing by owner so that a tween never touches
// an object after it is gone. Driven by Update(dt) once per frame. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

// An easing curve as (from, to, t in [0, 1]) -> value.
using EaseFn = float (*)(float from, float to, float t);

float EaseLinear(float from, float to, float t);

struct TweenHandle {
  std::uint64_t id = 0;  // 0: none; ids are never reused
  explicit operator bool() const { return id != 0; }
};

// One step of a tween. `begin` runs when the step starts (after its delay) and is where a step
// reads its start value; `update` receives the eased fraction (which may leave [0, 1] for
// overshooting curves); `end` runs once when the step has reached its end.
struct TweenStep {
  float delay = 0;     // seconds before the step starts
  float duration = 0;  // seconds; 0 jumps to the end at once
  EaseFn ease = EaseLinear;
  std::function<void()> begin;
  std::function<void(float)> update;
  std::function<void()> end;
};

class TweenRunner {
 public:
  // Starts a sequence of steps, run one after the other. `onComplete` runs after the last.
  // `owner` identifies what the steps touch (KillOwner), may be null.
  TweenHandle Start(const void* owner, std::vector<TweenStep> steps,
                    std::function<void()> onComplete = {});
  TweenHandle Start(const void* owner, TweenStep step, std::function<void()> onComplete = {});

  // Advances every tween by dt seconds. Tweens started during the call first advance on the next
  // call; a tween killed during the call does not run again.
  void Update(float dt);

  // Stops a tween. With `complete` it first jumps to its end values and runs its callbacks.
  void Kill(TweenHandle handle, bool complete = false);
  // Stops every tween of owner without running callbacks (the owner is being destroyed).
  void KillOwner(const void* owner);
  bool IsActive(TweenHandle handle) const;
  std::size_t ActiveCount() const;

 private:
  struct Running {
    std::uint64_t id;
    const void* owner;
    std::vector<TweenStep> steps;
    std::function<void()> onComplete;
    std::size_t step = 0;
    float time = 0;  // within the current step, delay included
    bool begun = false;
    bool dead = false;
  };
  // Runs r forward by dt; false when it has finished.
  bool Advance(Running& r, float dt);

  std::vector<Running> running_;
  std::vector<Running> added_;  // started during Update
  std::uint64_t next_ = 0;
  bool updating_ = false;
};

}  // namespace engine
