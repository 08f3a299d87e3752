// Cost of the shared movement rule and the bot walker on the shipped station.
//   bench_sim [--benchmark_repetitions=5]   (run in a release build: scripts/bench)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "sim/AssetsDir.h"
#include "sim/BotWalker.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"
#include "sim/WaypointGraph.h"

namespace {

using skarvel::sim::BotWalker;
using skarvel::sim::MovementWorld;
using skarvel::sim::Station;
using skarvel::sim::Vec2;
using skarvel::sim::WaypointGraph;

const Station& TheStation() {
  static const Station station = [] {
    skarvel::sim::StationLoad load = Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    if (!load.station) {
      std::fprintf(stderr, "%s\n", load.error.c_str());
      std::exit(1);
    }
    return std::move(*load.station);
  }();
  return station;
}

// One input step on open floor: the disc meets no wall.
void BM_MoveOpenFloor(benchmark::State& state) {
  MovementWorld world(TheStation());
  int dir = 1;
  int steps = 0;
  for (auto _ : state) {
    world.Move(1, {static_cast<float>(dir), 0.0f}, 5.0f);
    if (++steps % 60 == 0) dir = -dir;  // back and forth across the lobby's north side
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveOpenFloor);

// One input step sliding along a wall into a corner (contacts every step).
void BM_MoveAgainstWalls(benchmark::State& state) {
  MovementWorld world(TheStation());
  world.SetPosition(1, {60, 42});
  for (auto _ : state) world.Move(1, {1.0f, 1.0f}, 5.0f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveAgainstWalls);

// A full server tick of movement: 12 players, one input each.
void BM_MoveTwelvePlayers(benchmark::State& state) {
  MovementWorld world(TheStation());
  world.SetLobbyBlockers(false);
  int steps = 0;
  for (auto _ : state) {
    const float dir = (++steps / 60) % 2 == 0 ? 1.0f : -1.0f;
    for (int p = 1; p <= 12; ++p) world.Move(p, {dir, p % 2 == 0 ? dir : -dir}, 5.0f);
  }
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_MoveTwelvePlayers);

// A bot's step: steering plus its move; goals are replanned as they are reached.
void BM_BotStep(benchmark::State& state) {
  const WaypointGraph graph(TheStation());
  MovementWorld world(TheStation());
  world.SetLobbyBlockers(false);
  BotWalker bot(graph, &world);
  int goal = 0;
  for (auto _ : state) {
    if (!bot.HasGoal()) {
      goal = (goal + 37) % graph.Size();
      bot.SetGoal(world.Position(1), goal);
    }
    world.Move(1, bot.Steer(world.Position(1), 5.0f), 5.0f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BotStep);

void BM_LoadStation(benchmark::State& state) {
  const std::filesystem::path path = skarvel::sim::AssetsDir() / "station.json";
  for (auto _ : state) benchmark::DoNotOptimize(Station::LoadFile(path));
}
BENCHMARK(BM_LoadStation)->Unit(benchmark::kMillisecond);

}  // namespace
