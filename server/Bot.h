// A server-side player that walks the station's waypoint graph: it picks a random waypoint,
// follows the shortest open route there and picks another, producing one movement input per
// physics step that the room applies with the same rule as a client's input.
#pragma once

#include <cstdint>
#include <random>

#include "sim/BotWalker.h"
#include "sim/MovementWorld.h"
#include "sim/WaypointGraph.h"

namespace server {

namespace sim = skarvel::sim;

class Bot {
 public:
  // `world` supplies the shut doors and blockers; both must outlive the bot.
  Bot(const sim::WaypointGraph& graph, const sim::MovementWorld& world, std::uint64_t seed);

  // The input for the next step of a bot standing at `position`, moving `speed` units a second.
  sim::Vec2 NextInput(sim::Vec2 position, float speed);
  // Forgets the route (after a teleport such as the return to spawn at the start).
  void Reset() { walker_.ClearGoal(); }

 private:
  const sim::WaypointGraph& graph_;
  sim::BotWalker walker_;
  std::mt19937_64 rng_;
  // Steps to stand still between two walks, so bots do not look like a conveyor belt.
  int pauseSteps_ = 0;
};

}  // namespace server
