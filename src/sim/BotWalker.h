// Walks a bot along the waypoint graph: plans the shortest open route to a goal waypoint
// and turns it, step by step, into movement inputs for MovementWorld::Move (each component
// in −1..1), the same rule the players' inputs go through. A bot that makes no progress for
// a second (a door shut in its way) plans again around the shut doors.
#pragma once

#include <vector>

#include "sim/MovementWorld.h"
#include "sim/WaypointGraph.h"

namespace skarvel::sim {

class BotWalker {
 public:
  // Distance at which a waypoint counts as reached, world units.
  static constexpr float kArriveDistance = 0.05f;
  // Physics steps without progress before the route is planned again.
  static constexpr int kStuckSteps = 60;

  // `world`, when given, supplies the shut doors and blockers to route around.
  explicit BotWalker(const WaypointGraph& graph, const MovementWorld* world = nullptr);

  // Plans from `from` to waypoint `goal`. False (and no goal) when it cannot be reached now.
  bool SetGoal(Vec2 from, int goal);
  void ClearGoal();

  // The input for the next step from `position` at `speed` units per second; zero when there
  // is no goal or it has been reached.
  Vec2 Steer(Vec2 position, float speed);

  bool HasGoal() const { return next_ < path_.size(); }
  int Goal() const { return goal_; }
  // The last waypoint reached, or -1.
  int LastReached() const { return lastReached_; }
  const std::vector<int>& Path() const { return path_; }

 private:
  bool Plan(Vec2 from);
  WaypointGraph::EdgeFilter Filter() const;

  const WaypointGraph& graph_;
  const MovementWorld* world_;
  std::vector<int> path_;
  std::size_t next_ = 0;
  int goal_ = -1;
  int lastReached_ = -1;
  float bestDistance_ = 0.0f;
  int stuckSteps_ = 0;
};

}  // namespace skarvel::sim
