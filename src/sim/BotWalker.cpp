/*
 * Keeps a planned path and an index into it. Each steering call skips waypoints already reached
 * and returns an input towards the next. Too many calls without getting closer trigger a new plan
 * from the current position.
 */
#include "sim/BotWalker.h"

#include <limits>

namespace skarvel::sim {

BotWalker::BotWalker(const WaypointGraph& graph, const MovementWorld* world)
    : graph_(graph), world_(world) {}

WaypointGraph::EdgeFilter BotWalker::Filter() const {
  if (world_ == nullptr) return {};
  return [world = world_](Vec2 a, Vec2 b) { return world->IsPathOpen(a, b); };
}

bool BotWalker::SetGoal(Vec2 from, int goal) {
  goal_ = goal;
  if (!Plan(from)) {
    ClearGoal();
    return false;
  }
  return true;
}

void BotWalker::ClearGoal() {
  path_.clear();
  next_ = 0;
  goal_ = -1;
}

bool BotWalker::Plan(Vec2 from) {
  const WaypointGraph::EdgeFilter open = Filter();
  const int start = graph_.Nearest(from, open);
  path_ = graph_.ShortestPath(start, goal_, open);
  next_ = 0;
  bestDistance_ = std::numeric_limits<float>::max();
  stuckSteps_ = 0;
  return !path_.empty();
}

Vec2 BotWalker::Steer(Vec2 position, float speed) {
  while (HasGoal()) {
    const Vec2 d = graph_.Position(path_[next_]) - position;
    const float distance = Length(d);
    if (distance <= kArriveDistance) {
      lastReached_ = path_[next_];
      ++next_;
      bestDistance_ = std::numeric_limits<float>::max();
      stuckSteps_ = 0;
      continue;
    }
    // Progress is measured against the best distance so far, so swaying back and forth before a
    // shut door still counts as stuck.
    if (distance < bestDistance_ - 0.01f) {
      bestDistance_ = distance;
      stuckSteps_ = 0;
    } else if (++stuckSteps_ > kStuckSteps) {
      if (!Plan(position)) {
        ClearGoal();
        break;
      }
      continue;
    }
    // Full speed towards the waypoint, or exactly onto it when it is closer than one step.
    const float step = speed * MovementWorld::kStepSeconds;
    // With step 0.1 and distance 0.08 the scale is 10, so the input has length 0.8 and lands on
    // the waypoint. Distance exceeds kArriveDistance here, so it is never zero.
    const float scale = distance > step || step <= 0.0f ? 1.0f / distance : 1.0f / step;
    return d * scale;
  }
  if (!HasGoal() && goal_ >= 0 && lastReached_ == goal_) goal_ = -1;
  return {};
}

}  // namespace skarvel::sim
