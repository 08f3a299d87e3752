// Cost of one publication on the event bus, by number of listeners of the name.
#include <benchmark/benchmark.h>

#include <vector>

#include "match/EventBus.h"
#include "match/EventNames.h"

namespace {

struct Counter {
  long count = 0;
  // Adds 1 for a payload and 2 for null, so the result depends on the pointer received.
  void On(const Game::EventData* data) { count += data != nullptr ? 1 : 2; }
};

void BM_DispatchInt(benchmark::State& state) {
  Game::EventBus bus;
  // Sized once and never grown: the bus is handed each element's address, which a reallocation
  // would invalidate.
  std::vector<Counter> listeners(static_cast<std::size_t>(state.range(0)));
  for (Counter& c : listeners) bus.Listen(Game::EventNames::PlayerJoined, &c, &Counter::On);
  for (auto _ : state) bus.Dispatch(Game::EventNames::PlayerJoined, 3);
  benchmark::DoNotOptimize(listeners.front().count);
  // Counts deliveries, not dispatches: 1,000 iterations with 64 listeners make 64,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DispatchInt)->Arg(1)->Arg(8)->Arg(64);

void BM_DispatchUnsubscribedName(benchmark::State& state) {
  Game::EventBus bus;
  Counter c;
  // Listens to a different name from the one dispatched, so the bus is not empty yet the lookup
  // finds no listener.
  bus.Listen(Game::EventNames::PlayerJoined, &c, &Counter::On);
  for (auto _ : state) bus.Dispatch(Game::EventNames::EjectionStarted, Game::EventData{});
}
BENCHMARK(BM_DispatchUnsubscribedName);

}  // namespace
