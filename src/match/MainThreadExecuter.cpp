/*
 * Runs actions posted from other code on the main thread, at fixed points of the main loop. Two
 * queues shared by the whole process hold the actions, one for the fixed step and one for the end
 * of the frame, so posting works even while no executer exists. The enabled executer hooks itself
 * into the loop and drains them; disabling or destroying it takes the hooks out again, and what is
 * still queued waits for the next one.
 */
#include "match/MainThreadExecuter.h"

#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace Game {
namespace {

struct Queues {
  Utils::MainThreadQueue fixedStep;
  Utils::MainThreadQueue endOfFrame;
};

// Never destroyed: the tick thread may still post while static destructors run at exit.
Queues& ProcessQueues() {
  static Queues* const queues = new Queues();
  return *queues;
}

}  // namespace

MainThreadExecuter* MainThreadExecuter::Create() {
  // An executer that is being destroyed, or whose object is, does not count as existing; it would
  // soon stop draining.
  if (MainThreadExecuter* existing = s_Created.Get();
      existing != nullptr && !existing->IsDestroying() && !existing->gameObject()->IsDestroying()) {
    return existing;
  }
  engine::GameObject* object = engine::GameObject::Create(std::string(kObjectName));
  // Keeps the object across scene changes, so draining does not stop when a scene unloads.
  object->DontDestroyOnLoad();
  MainThreadExecuter* executer = object->AddComponent<MainThreadExecuter>();
  s_Created = executer;
  return executer;
}

MainThreadExecuter* MainThreadExecuter::Current() { return s_Current.Get(); }

bool MainThreadExecuter::PostFixedUpdate(Utils::MainThreadQueue::Action action) {
  const bool posted = ProcessQueues().fixedStep.Post(std::move(action));
  // Wakes the loop only after the action is queued; the other way round it could wake, find
  // nothing and leave the action for later. A refused action needs no wake.
  if (posted) engine::MainLoop::WakeBetweenFrames();
  return posted;
}

bool MainThreadExecuter::PostEndOfFrame(Utils::MainThreadQueue::Action action) {
  const bool posted = ProcessQueues().endOfFrame.Post(std::move(action));
  if (posted) engine::MainLoop::WakeBetweenFrames();
  return posted;
}

Utils::MainThreadQueue& MainThreadExecuter::FixedUpdateQueue() { return ProcessQueues().fixedStep; }

Utils::MainThreadQueue& MainThreadExecuter::EndOfFrameQueue() { return ProcessQueues().endOfFrame; }

void MainThreadExecuter::DrainFixedStep() {
  Utils::MainThreadQueue& queue = ProcessQueues().fixedStep;
  ReportRefusals(queue, "physics-step", s_FixedRefusalsSeen);
  queue.Drain();
}

void MainThreadExecuter::DrainEndOfFrame() {
  Utils::MainThreadQueue& queue = ProcessQueues().endOfFrame;
  ReportRefusals(queue, "end-of-frame", s_EndOfFrameRefusalsSeen);
  queue.Drain();
}

void MainThreadExecuter::ReportRefusals(const Utils::MainThreadQueue& queue, const char* what,
                                        std::uint64_t& seen) {
  const std::uint64_t total = queue.RefusedCount();
  if (total == seen) return;
  std::uint64_t folded = 0;
  if (refusalLog_.Allow(engine::Time::realtimeSinceStartup(), &folded)) {
    engine::Log::Warning("%s queue full: %llu actions dropped in all", what,
                         static_cast<unsigned long long>(total));
  }
  // Updated even when the limiter held the line back. The log gives the running total, so with 3
  // seen and 5 now it says 5, and refusals that went unlogged appear in a later total.
  seen = total;
}

void MainThreadExecuter::OnEnable() {
  // One dispatcher drains at a time; a second enabled one stays idle.
  if (MainThreadExecuter* current = s_Current.Get(); current != nullptr && current != this) {
    return;
  }
  // Claimed before the loop is checked: without a loop this executer is current but has no hooks,
  // and nothing drains through it.
  s_Current = this;
  loop_ = engine::MainLoop::Current();
  if (loop_ == nullptr) return;
  fixedHook_ = loop_->AddFixedStepHook([this] { DrainFixedStep(); });
  endOfFrameHook_ = loop_->AddEndOfFrameHook([this] { DrainEndOfFrame(); });
  // Serves posts that wake the loop between frames; both queues are emptied, fixed step first. The
  // hooks capture this object, so they must be removed before it goes.
  betweenFramesHook_ = loop_->AddBetweenFramesHook([this] {
    DrainFixedStep();
    DrainEndOfFrame();
  });
}

void MainThreadExecuter::OnDisable() {
  if (s_Current.Get() == this) s_Current.Reset();
  Unhook();
}

void MainThreadExecuter::OnDestroy() {
  // Repeats the steps of OnDisable without harm, because Unhook clears loop_ and a second call
  // then removes nothing.
  if (s_Current.Get() == this) s_Current.Reset();
  Unhook();
}

void MainThreadExecuter::Unhook() {
  // Only while the loop that took the hooks is still the current one: a loop being torn down
  // destroys its objects and needs no removals.
  if (loop_ != nullptr && loop_ == engine::MainLoop::Current()) {
    loop_->RemoveHook(fixedHook_);
    loop_->RemoveHook(endOfFrameHook_);
    loop_->RemoveHook(betweenFramesHook_);
  }
  loop_ = nullptr;
  fixedHook_ = 0;
  endOfFrameHook_ = 0;
  betweenFramesHook_ = 0;
}

}  // namespace Game
