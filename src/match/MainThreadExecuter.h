#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Log.h"
#include "engine/MainLoop.h"
#include "util/MainThreadQueue.h"

namespace Game {

// The dispatcher of the two main-thread work queues, the only way work crosses from the
// network's tick thread to the main thread:
//   - the physics-step queue, drained at every physics step (after the components' FixedUpdate,
//     so a message received now is seen by the next step's gliding and prediction);
//   - the end-of-frame queue, drained after every frame's updates (the loop's end-of-frame
//     point, after all LateUpdates);
//   - and both, physics-step queue first, while the main loop waits between frames, each time
//     something is posted (see engine::MainLoop): a message that arrives between frames is
//     taken in at once instead of at the next frame, which keeps the join and every answer
//     from waiting for frames. Such a drain runs outside a physics step, with the time of the
//     last frame.
// Each drain runs the actions queued before it began, in posting order; an action posted during
// a drain runs at the next one (see Utils::MainThreadQueue).
//
// The queues themselves live for the whole process, so posting from any thread is safe at any
// moment, even while the dispatcher object is being created, disabled or destroyed. The
// dispatcher sits on a hidden object "MainThreadExecuter" kept across scene changes; while it is
// disabled nothing drains and queued actions wait in the queues.
class MainThreadExecuter final : public engine::Component {
 public:
  static constexpr std::string_view kObjectName = "MainThreadExecuter";

  MainThreadExecuter() = default;
  // Not copyable: a copy would carry the original's hook registrations.
  MainThreadExecuter(const MainThreadExecuter&) = delete;
  MainThreadExecuter& operator=(const MainThreadExecuter&) = delete;

  // Main thread. Makes the dispatcher object once per process; later calls return the existing
  // dispatcher (also when it is disabled). Drains hook into the loop current when it is enabled.
  static MainThreadExecuter* Create();

  // The enabled dispatcher, or nullptr.
  static MainThreadExecuter* Current();

  // Any thread. False when the queue is full: the action is dropped and counted, and the
  // dispatcher writes a rate-limited log line about it on the main thread.
  static bool PostFixedUpdate(Utils::MainThreadQueue::Action action);
  static bool PostEndOfFrame(Utils::MainThreadQueue::Action action);

  static Utils::MainThreadQueue& FixedUpdateQueue();
  static Utils::MainThreadQueue& EndOfFrameQueue();

  // The two drains, as the loop's hooks run them. Main thread, never from inside an action.
  void DrainFixedStep();
  void DrainEndOfFrame();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Unhook();
  // Logs refusals counted since the last look (main thread; the log is not thread-safe).
  void ReportRefusals(const Utils::MainThreadQueue& queue, const char* what, std::uint64_t& seen);

  engine::MainLoop* loop_ = nullptr;  // the loop the hooks are registered with
  engine::MainLoop::HookId fixedHook_ = 0;
  engine::MainLoop::HookId endOfFrameHook_ = 0;
  engine::MainLoop::HookId betweenFramesHook_ = 0;
  engine::LogLimiter refusalLog_{5.0};  // at most one line per 5 s

  // Like the queues, process-wide: a new dispatcher does not report old refusals again.
  static inline std::uint64_t s_FixedRefusalsSeen = 0;
  static inline std::uint64_t s_EndOfFrameRefusalsSeen = 0;

  static inline engine::Handle<MainThreadExecuter> s_Created;
  static inline engine::Handle<MainThreadExecuter> s_Current;
};

}  // namespace Game
