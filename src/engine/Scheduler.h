#pragma once
// Runs the step sequences and the delayed/repeating calls of all components. Owned by the
// Runtime; components reach it through their StartCoroutine/Invoke operations.
// Cost per frame: one pass over the running sequences and one over the pending calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Routine.h"

namespace engine {

class Component;

class Scheduler {
 public:
  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  Coroutine Start(Component* owner, Routine routine);
  void Stop(Coroutine coroutine);
  void StopAll(const Component* owner);
  bool IsRunning(Coroutine coroutine) const;

  InvokeId Invoke(Component* owner, std::function<void()> fn, double delay, double repeat);
  void CancelInvoke(InvokeId id);
  void CancelInvokes(const Component* owner);
  bool IsInvoking(const Component* owner) const;

  // Due delayed calls, then the sequences whose waits are over (except end-of-frame waits).
  void RunFramePass();
  // Sequences waiting for the end of this frame.
  void RunEndOfFramePass();

  std::size_t runningSequences() const;
  std::size_t pendingInvokes() const;

 private:
  struct Task {
    std::uint64_t id = 0;
    Component* owner = nullptr;
    Routine root;
    SequenceState state;
    bool running = false;
    bool cancelled = false;
  };
  struct Timer {
    InvokeId id = 0;
    Component* owner = nullptr;
    double due = 0.0;
    double repeat = -1.0;
    std::int64_t setFrame = 0;
    std::function<void()> fn;
    bool cancelled = false;
  };

  bool Ready(const Task& t, bool endOfFrame) const;
  void Resume(Task& t);
  void Finish(Task& t);
  void Compact();

  std::vector<std::unique_ptr<Task>> tasks_;
  std::vector<Timer> timers_;
  std::uint64_t lastTaskId_ = 0;
  InvokeId lastInvokeId_ = 0;
  int passDepth_ = 0;
  bool tasksDirty_ = false;
  bool timersDirty_ = false;
};

}  // namespace engine
