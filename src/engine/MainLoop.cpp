#include "engine/MainLoop.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "engine/Application.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

namespace engine {
namespace {
MainLoop* g_loop = nullptr;
// One physics step in double precision; a step is due when the accumulator is within this
// tolerance of it, so a clock advancing by exactly 1/60 gives one step per frame.
constexpr double kStep = 1.0 / 60.0;
constexpr double kStepTolerance = 1e-7;

// What ends a loop's wait between frames early. Process-wide and never destroyed, so another
// thread may wake at any moment, also while loops are made and torn down.
struct BetweenFramesSignal {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> pending{false};
};

BetweenFramesSignal& WaitSignal() {
  static BetweenFramesSignal* const signal = new BetweenFramesSignal();
  return *signal;
}
}  // namespace

MainLoop::MainLoop(Clock& clock, MainLoopSettings settings)
    : clock_(clock), settings_(settings), previous_(g_loop), previousTime_(Time::s_) {
  if (settings_.maxFixedStepsPerFrame < 1) settings_.maxFixedStepsPerFrame = 1;
  Time::s_ = Time::State{};
  Time::s_.realtime = &MainLoop::ReadClock;
  Time::s_.realtimeContext = this;
  start_ = clock_.Now();
  last_ = start_;
  g_loop = this;
  runtime_ = std::make_unique<Runtime>();
}

MainLoop::~MainLoop() {
  runtime_.reset();
  g_loop = previous_;
  Time::s_ = previousTime_;
}

MainLoop* MainLoop::Current() { return g_loop; }

SceneManager& MainLoop::scenes() { return runtime_->scenes(); }

double MainLoop::ReadClock(void* self) {
  auto* loop = static_cast<MainLoop*>(self);
  return loop->clock_.Now() - loop->start_;
}

MainLoop::HookId MainLoop::AddHook(std::vector<HookSlot>& list, Hook hook) {
  list.push_back({++lastHook_, std::move(hook)});
  return lastHook_;
}

void MainLoop::RemoveHook(HookId id) {
  for (auto* list : {&input_, &fixed_, &endOfFrame_, &render_, &between_}) {
    for (HookSlot& h : *list) {
      if (h.id == id) h.id = 0;
    }
  }
}

void MainLoop::RunHooks(std::vector<HookSlot>& list) {
  const std::size_t n = list.size();
  bool holes = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (list[i].id == 0) {
      holes = true;
      continue;
    }
    Hook fn = list[i].fn;  // a hook may add hooks
    fn();
  }
  if (holes) std::erase_if(list, [](const HookSlot& h) { return h.id == 0; });
}

void MainLoop::RunFrame() {
  Time::State& t = Time::s_;
  const double now = clock_.Now();
  double dt = now - last_;
  last_ = now;
  if (dt < 0.0) dt = 0.0;
  if (dt > t.maximumDelta) dt = t.maximumDelta;
  t.unscaledDelta = dt;
  t.delta = dt * static_cast<double>(t.timeScale);
  t.time += t.delta;
  t.unscaledTime += dt;
  ++t.frameCount;

  RunHooks(input_);
  runtime_->scenes().Tick();
  runtime_->RunStarts();

  accumulator_ += t.delta;
  std::int64_t steps = 0;
  while (accumulator_ + kStepTolerance >= kStep && steps < settings_.maxFixedStepsPerFrame) {
    accumulator_ -= kStep;
    ++steps;
    t.fixedTime += kStep;
    t.inFixedStep = true;
    runtime_->RunFixedUpdate();
    RunHooks(fixed_);
    t.inFixedStep = false;
  }
  if (accumulator_ + kStepTolerance >= kStep) accumulator_ = std::fmod(accumulator_, kStep);
  if (accumulator_ < 0.0) accumulator_ = 0.0;
  fixedStepsLastFrame_ = steps;

  runtime_->RunStarts();
  runtime_->RunUpdate();
  runtime_->scheduler().RunFramePass();
  runtime_->RunLateUpdate();
  RunHooks(endOfFrame_);
  runtime_->scheduler().RunEndOfFramePass();
  runtime_->FlushDestroys();
  RunHooks(render_);
  runtime_->FlushDestroys();
}

void MainLoop::WakeBetweenFrames() {
  BetweenFramesSignal& signal = WaitSignal();
  // Only the first wake after the loop began a pass needs to reach it.
  if (signal.pending.exchange(true, std::memory_order_acq_rel)) return;
  { std::lock_guard lock(signal.mutex); }
  signal.changed.notify_all();
}

void MainLoop::WaitBetweenFrames(double next) {
  const auto until = clock_.SteadyTime(next);
  BetweenFramesSignal& signal = WaitSignal();
  for (;;) {
    // Cleared before the hooks run: work handed over while they run wakes the next pass.
    signal.pending.store(false, std::memory_order_release);
    if (!between_.empty()) {
      RunHooks(between_);
      runtime_->FlushDestroys();
    }
    if (Application::isQuitting()) return;
    if (!until) break;
    std::unique_lock lock(signal.mutex);
    if (!signal.changed.wait_until(
            lock, *until, [&] { return signal.pending.load(std::memory_order_acquire); })) {
      return;  // the frame time came
    }
  }
  clock_.SleepUntil(next);
}

std::int64_t MainLoop::Run(std::int64_t maxFrames) {
  std::int64_t frames = 0;
  double next = clock_.Now();
  while (!Application::isQuitting() && (maxFrames <= 0 || frames < maxFrames)) {
    RunFrame();
    ++frames;
    Application::ReapLaunchers();
    if (Application::isQuitting() || (maxFrames > 0 && frames >= maxFrames)) break;
    if (externalPacing_) {
      if (!between_.empty()) {
        RunHooks(between_);
        runtime_->FlushDestroys();
      }
      continue;
    }
    const int fps = Application::targetFrameRate() > 0 ? Application::targetFrameRate() : 60;
    next += 1.0 / fps;
    const double now = clock_.Now();
    if (next < now - 0.25) next = now;  // after a long stall, do not rush to catch up
    WaitBetweenFrames(next);
  }
  return frames;
}

}  // namespace engine
