// Cost of one frame of the main loop with many active components and running step sequences.
// Reported: time per frame, and per_component = frame time / component count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Routine.h"

namespace {

// Typical per-frame work of a small behaviour: read its own state, move a little.
class Spinner : public engine::Component {
 public:
  void Update() override {
    angle_ += 1.5F;
    if (angle_ > 360.0F) angle_ -= 360.0F;
    ++frames_;
  }
  std::uint64_t frames_ = 0;

 private:
  float angle_ = 0.0F;
};

class SequenceOwner : public engine::Component {};

engine::Routine Blink(std::uint64_t* counter, int phase) {
  for (;;) {
    if (phase % 2 == 0) {
      co_await engine::NextFrame{};
    } else {
      co_await engine::WaitForSeconds{0.05F};
    }
    ++*counter;
  }
}

void BM_FrameLoop(benchmark::State& state) {
  const auto components = static_cast<int>(state.range(0));
  const auto sequences = static_cast<int>(state.range(1));
  engine::ManualClock clock;
  engine::MainLoop loop(clock);
  std::uint64_t resumed = 0;
  for (int i = 0; i < components; ++i) {
    engine::GameObject::Create("spinner")->AddComponent<Spinner>();
  }
  auto* owner = engine::GameObject::Create("sequences")->AddComponent<SequenceOwner>();
  for (int i = 0; i < sequences; ++i) owner->StartCoroutine(Blink(&resumed, i));
  for (int i = 0; i < 3; ++i) {  // past every Start
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }
  for (auto _ : state) {
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }
  benchmark::DoNotOptimize(resumed);
  // Seconds of frame per component, printed with an SI prefix (e.g. "6.2ns").
  state.counters["per_component"] = benchmark::Counter(
      components, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameLoop)->Args({10000, 1000})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace
