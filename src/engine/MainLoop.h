#pragma once
// The frame loop, on the main thread (the other threads and what crosses to this one: the thread
// map in the README). Order of calls within one frame (RunFrame), a contract other code relies on:
//
//   1. Time: unscaledDeltaTime = clock delta capped at Time::maximumDeltaTime() (1/3 s);
//      deltaTime = that x timeScale; frameCount += 1 (the first frame is 1).
//   2. Input hooks, in registration order.
//   3. Scenes: a pending direct load is applied, or the head background load advances one stage
//      or, when held activation is released, activates (old scene: OnDisable, OnDestroy;
//      new scene built; "active scene changed", "scene loaded", then the operation's
//      `completed`).
//   4. Start pass: Start() of every component that is enabled and active and has not started,
//      in the order they became so.
//   5. Physics steps: accumulated scaled time / Time::kFixedDeltaTime steps, at most
//      maxFixedStepsPerFrame (default 4; any further backlog is dropped, so a stalled game
//      slows down instead of spiralling). Each step: FixedUpdate of every component (in
//      creation order), then the fixed-step hooks (registration order). Inside a step
//      Time::deltaTime() is the fixed step and Time::time() the step's time.
//   6. Start pass again (components created during the physics steps).
//   7. Update of every component, in creation order.
//   8. Delayed and repeating calls that are due, then step sequences whose waits are over.
//   9. LateUpdate of every component, in creation order.
//  10. End-of-frame hooks (registration order): the main-thread work queue is drained here.
//  11. Step sequences waiting for the end of this frame.
//  12. Deferred destroys: OnDisable then OnDestroy, parents before children, then freed.
//  13. Render hooks; then destroys requested during rendering.
//
// Between frames (Run only): while Run waits for the next frame time, the between-frames hooks
// (registration order) run once when the wait begins and again whenever WakeBetweenFrames() is
// called during it, followed each time by the destroys they requested. This is where work that
// other threads hand to the main thread can run as it arrives instead of at the next frame's
// drain points; component updates and drawing still happen only inside frames, at the frame
// rate. With external pacing, or on a clock other than the wall clock, the hooks run once per
// wait and the wait is not ended early.
//
// A component gets FixedUpdate/Update/LateUpdate only after its Start ran, and none of them once
// its destruction was requested. A component created during a phase is first called in the
// next phase that follows its Start. A component destroyed during a phase is skipped for the
// rest of the frame and gets OnDisable/OnDestroy at step 12.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Clock.h"
#include "engine/Runtime.h"
#include "engine/Time.h"

namespace engine {

class SceneManager;

struct MainLoopSettings {
  int maxFixedStepsPerFrame = 4;
};

class MainLoop {
 public:
  using Hook = std::function<void()>;
  using HookId = std::uint64_t;

  // `clock` must outlive the loop. The loop's Runtime and Time become the current ones until
  // it is destroyed, which restores those of an enclosing loop.
  explicit MainLoop(Clock& clock, MainLoopSettings settings = {});
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;
  ~MainLoop();

  static MainLoop* Current();

  Runtime& runtime() { return *runtime_; }
  SceneManager& scenes();
  Clock& clock() { return clock_; }

  HookId AddInputHook(Hook hook) { return AddHook(input_, std::move(hook)); }
  HookId AddFixedStepHook(Hook hook) { return AddHook(fixed_, std::move(hook)); }
  HookId AddEndOfFrameHook(Hook hook) { return AddHook(endOfFrame_, std::move(hook)); }
  HookId AddRenderHook(Hook hook) { return AddHook(render_, std::move(hook)); }
  HookId AddBetweenFramesHook(Hook hook) { return AddHook(between_, std::move(hook)); }
  // Any thread: a waiting loop runs its between-frames hooks now (see above); a loop inside a
  // frame runs them as soon as its wait begins. Cheap when called again before that.
  static void WakeBetweenFrames();
  void RemoveHook(HookId id);

  // One frame, as listed above.
  void RunFrame();
  // Runs frames until Application::Quit() or, when maxFrames > 0, until that many frames ran.
  // Between frames it waits for the next frame time of Application::targetFrameRate() (60 when
  // not set), unless SetExternalPacing(true). Returns the frames run.
  std::int64_t Run(std::int64_t maxFrames = 0);

  // The presenter waits for the display (vertical sync), so Run does not sleep between frames.
  void SetExternalPacing(bool value) { externalPacing_ = value; }

  std::int64_t fixedStepsLastFrame() const { return fixedStepsLastFrame_; }

 private:
  struct HookSlot {
    HookId id;
    Hook fn;
  };
  HookId AddHook(std::vector<HookSlot>& list, Hook hook);
  void RunHooks(std::vector<HookSlot>& list);
  static double ReadClock(void* self);
  // Waits until `next` on the clock, running the between-frames hooks on every wake.
  void WaitBetweenFrames(double next);

  Clock& clock_;
  MainLoopSettings settings_;
  std::unique_ptr<Runtime> runtime_;
  std::vector<HookSlot> input_, fixed_, endOfFrame_, render_, between_;
  HookId lastHook_ = 0;
  double start_ = 0.0;
  double last_ = 0.0;
  double accumulator_ = 0.0;
  std::int64_t fixedStepsLastFrame_ = 0;
  MainLoop* previous_ = nullptr;
  Time::State previousTime_;
  bool externalPacing_ = false;
};

}  // namespace engine
