#include "server/Bot.h"

namespace server {

Bot::Bot(const sim::WaypointGraph& graph, const sim::MovementWorld& world, std::uint64_t seed)
    : graph_(graph), walker_(graph, &world), rng_(seed) {}

sim::Vec2 Bot::NextInput(sim::Vec2 position, float speed) {
  if (walker_.HasGoal()) {
    return walker_.Steer(position, speed);
  }
  if (pauseSteps_ > 0) {
    --pauseSteps_;
    return {};
  }
  if (graph_.Size() == 0) {
    return {};
  }
  std::uniform_int_distribution<int> pick(0, graph_.Size() - 1);
  if (!walker_.SetGoal(position, pick(rng_))) {
    pauseSteps_ = 30;  // nowhere reachable from here now (a shut door); try again shortly
    return {};
  }
  pauseSteps_ = std::uniform_int_distribution<int>(0, 120)(rng_);
  return walker_.Steer(position, speed);
}

}  // namespace server
