/*
 * Drives coroutine tasks and timed calls from two passes per frame. Entries that end are only
 * marked cancelled; Compact erases them when a pass brings passDepth_ back to 0. New entries are
 * appended, so indexes stay valid during a pass, and the counts taken at its start keep new
 * entries out of it. An owner's routines_ and invokes_ count its live entries and drop when one is
 * cancelled, not when it is erased.
 */
#include "engine/Scheduler.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Time.h"

namespace engine {

Scheduler::~Scheduler() {
  ++passDepth_;
  for (auto& t : tasks_) Finish(*t);
  --passDepth_;
  tasks_.clear();
  timers_.clear();
}

// Runs the sequence at once up to its first wait, so it may already be finished when the handle is
// returned. An empty or finished routine gets a default handle and no task.
Coroutine Scheduler::Start(Component* owner, Routine routine) {
  if (!routine.valid() || routine.done()) return {};
  auto task = std::make_unique<Task>();
  Task* t = task.get();
  t->id = ++lastTaskId_;
  t->owner = owner;
  t->root = std::move(routine);
  // The promise points at the task's state, which stays put because the task is on the heap:
  // growing tasks_ moves only the pointers.
  t->root.handle_.promise().state = &t->state;
  t->state.leaf = t->root.handle_;
  tasks_.push_back(std::move(task));
  if (owner != nullptr) ++owner->routines_;
  const Coroutine handle{t->id};
  Resume(*t);
  return handle;
}

void Scheduler::Resume(Task& t) {
  ++passDepth_;
  t.running = true;
  t.state.leaf.resume();
  t.running = false;
  // A task stopped from inside its own step was only marked by Finish; this second call destroys
  // its frame now that it is no longer executing.
  if (t.root.done() || t.cancelled) Finish(t);
  --passDepth_;
}

void Scheduler::Finish(Task& t) {
  // The owner is cleared along with its count, so a second Finish on the same task cannot lower it
  // twice.
  if (t.owner != nullptr) {
    --t.owner->routines_;
    t.owner = nullptr;
  }
  t.cancelled = true;
  tasksDirty_ = true;
  if (t.running) return;  // destroyed by Resume once it returns
  // Destroying the frame runs the destructors of its locals, which may start or stop others.
  Routine dead = std::move(t.root);
  t.state.predicate = nullptr;
}

void Scheduler::Stop(Coroutine coroutine) {
  if (!coroutine) return;
  for (auto& t : tasks_) {
    if (t->id == coroutine.id) {
      if (!t->cancelled) Finish(*t);
      return;
    }
  }
}

void Scheduler::StopAll(const Component* owner) {
  if (owner == nullptr) return;
  // Indexed because destructors run by Finish can make tasks_ grow; the loop ends early once the
  // owner has no live routines left.
  for (std::size_t i = 0; i < tasks_.size() && owner->routines_ > 0; ++i) {
    Task& t = *tasks_[i];
    if (t.owner == owner && !t.cancelled) Finish(t);
  }
}

bool Scheduler::IsRunning(Coroutine coroutine) const {
  if (!coroutine) return false;
  for (const auto& t : tasks_) {
    if (t->id == coroutine.id) return !t->cancelled;
  }
  return false;
}

// A negative repeat means a single call, 0 a call every frame. setFrame keeps even a zero delay
// from firing before the next frame. An empty function gives id 0, which no timer has.
InvokeId Scheduler::Invoke(Component* owner, std::function<void()> fn, double delay,
                           double repeat) {
  if (!fn) return 0;
  Timer timer;
  timer.id = ++lastInvokeId_;
  timer.owner = owner;
  timer.due = Time::frameTime() + std::max(delay, 0.0);
  timer.repeat = repeat;
  timer.setFrame = Time::frameCount();
  timer.fn = std::move(fn);
  timers_.push_back(std::move(timer));
  if (owner != nullptr) ++owner->invokes_;
  return lastInvokeId_;
}

void Scheduler::CancelInvoke(InvokeId id) {
  for (Timer& t : timers_) {
    if (t.id != id || t.cancelled) continue;
    t.cancelled = true;
    if (t.owner != nullptr) --t.owner->invokes_;
    timersDirty_ = true;
    return;
  }
}

void Scheduler::CancelInvokes(const Component* owner) {
  if (owner == nullptr) return;
  for (Timer& t : timers_) {
    if (t.owner != owner || t.cancelled) continue;
    t.cancelled = true;
    --t.owner->invokes_;
    timersDirty_ = true;
  }
}

bool Scheduler::IsInvoking(const Component* owner) const {
  return std::any_of(timers_.begin(), timers_.end(),
                     [owner](const Timer& t) { return t.owner == owner && !t.cancelled; });
}

// End-of-frame waits ignore setFrame and can end in the frame they began; the other waits need a
// later frame, even one of zero seconds.
bool Scheduler::Ready(const Task& t, bool endOfFrame) const {
  if (t.cancelled || t.running) return false;
  if (t.owner != nullptr && t.owner->IsDestroying()) return false;
  const SequenceState& s = t.state;
  if (s.wait == SequenceState::Wait::EndOfFrame) return endOfFrame;
  if (endOfFrame || s.setFrame >= Time::frameCount()) return false;
  switch (s.wait) {
    case SequenceState::Wait::NextFrame:
      return true;
    case SequenceState::Wait::Seconds:
      return Time::frameTime() >= s.until;
    case SequenceState::Wait::SecondsRealtime:
      return Time::realtimeSinceStartup() >= s.until;
    case SequenceState::Wait::Until:
      return !s.predicate || s.predicate();
    case SequenceState::Wait::Other:
      return !IsRunning(Coroutine{s.other});
    case SequenceState::Wait::EndOfFrame:
      break;
  }
  return false;
}

void Scheduler::RunFramePass() {
  ++passDepth_;
  const double now = Time::frameTime();
  const std::int64_t frame = Time::frameCount();
  const std::size_t timerCount = timers_.size();
  for (std::size_t i = 0; i < timerCount; ++i) {
    {
      const Timer& t = timers_[i];
      if (t.cancelled || t.setFrame >= frame || now < t.due) continue;
      if (t.owner != nullptr && t.owner->IsDestroying()) continue;
    }
    // The call may add timers (growing the vector), so nothing refers into it across the call.
    std::function<void()> fn = std::move(timers_[i].fn);
    const bool repeating = timers_[i].repeat >= 0.0;
    if (repeating) {
      Timer& t = timers_[i];
      t.due += t.repeat;
      // With due 1.0, repeat 0.5 and now 2.2, due becomes 1.5, still in the past, so it is set to
      // 2.7.
      if (t.due <= now) t.due = now + t.repeat;  // missed periods are skipped, not replayed
      t.setFrame = frame;
    } else {
      Timer& t = timers_[i];
      // Ended before the call, so inside it CancelInvoke finds nothing to cancel and IsInvoking no
      // longer counts this timer.
      t.cancelled = true;
      if (t.owner != nullptr) --t.owner->invokes_;
      timersDirty_ = true;
    }
    fn();
    // Looked up again by index, as the call may have moved the vector; a timer cancelled by its
    // own call does not get its function back.
    if (repeating && !timers_[i].cancelled) timers_[i].fn = std::move(fn);
  }
  const std::size_t taskCount = tasks_.size();
  for (std::size_t i = 0; i < taskCount; ++i) {
    Task& t = *tasks_[i];
    if (Ready(t, false)) Resume(t);
  }
  --passDepth_;
  if (passDepth_ == 0) Compact();
}

void Scheduler::RunEndOfFramePass() {
  ++passDepth_;
  const std::size_t taskCount = tasks_.size();
  for (std::size_t i = 0; i < taskCount; ++i) {
    Task& t = *tasks_[i];
    if (Ready(t, true)) Resume(t);
  }
  --passDepth_;
  if (passDepth_ == 0) Compact();
}

void Scheduler::Compact() {
  if (tasksDirty_) {
    std::erase_if(tasks_,
                  [](const std::unique_ptr<Task>& t) { return t->cancelled && !t->running; });
    tasksDirty_ = false;
  }
  if (timersDirty_) {
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled; });
    timersDirty_ = false;
  }
}

std::size_t Scheduler::runningSequences() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->cancelled; }));
}

std::size_t Scheduler::pendingInvokes() const {
  return static_cast<std::size_t>(
      std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.cancelled; }));
}

}  // namespace engine
