// Cost of handing work to the main thread: posting to a MainThreadQueue and draining it, with a
// capture the size of what the message channel posts (a shared buffer plus a few numbers).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "util/MainThreadQueue.h"

namespace {

struct Message {
  std::shared_ptr<const std::vector<std::uint8_t>> payload;
  std::uint16_t sequence;
  std::uint8_t endpoint;
};

// One frame's worth: `batch` posts, then one drain.
void BM_PostAndDrain(benchmark::State& state) {
  Utils::MainThreadQueue queue;
  const auto batch = static_cast<int>(state.range(0));
  auto buffer = std::make_shared<const std::vector<std::uint8_t>>(64, 1);
  std::uint64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      Message m{buffer, static_cast<std::uint16_t>(i), 7};
      queue.Post([m, &sum] { sum += m.sequence + m.endpoint + m.payload->size(); });
    }
    queue.Drain();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostAndDrain)->Arg(1)->Arg(16)->Arg(256);

// Drain of an empty queue: what every physics step and frame pays when nothing arrived.
void BM_DrainEmpty(benchmark::State& state) {
  Utils::MainThreadQueue queue;
  for (auto _ : state) benchmark::DoNotOptimize(queue.Drain());
}
BENCHMARK(BM_DrainEmpty);

}  // namespace
