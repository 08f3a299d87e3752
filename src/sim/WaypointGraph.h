// The bots' road map: the station's waypoints and walkable straight edges, with shortest
// paths between waypoints. Immutable once built; safe to share between bots and threads.
#pragma once

#include <functional>
#include <vector>

#include "sim/Station.h"
#include "sim/Vec2.h"

namespace skarvel::sim {

class WaypointGraph {
 public:
  // Says whether the straight way between two points can be used right now (shut doors).
  using EdgeFilter = std::function<bool(Vec2 from, Vec2 to)>;

  // The station must outlive the graph.
  explicit WaypointGraph(const Station& station);

  int Size() const { return static_cast<int>(positions_.size()); }
  Vec2 Position(int waypoint) const { return positions_[static_cast<std::size_t>(waypoint)]; }
  const std::string& NameOf(int waypoint) const;
  // Index of the waypoint with that name, or -1.
  int Find(std::string_view name) const;

  // The nearest waypoint that a player at p can walk to in a straight line (and that `open`
  // allows); the nearest overall when none is. Checks candidates nearest first, so the cost is
  // usually one or two sight checks of O(length × walls).
  int Nearest(Vec2 p, const EdgeFilter& open = {}) const;

  // Waypoints from `from` to `to`, both included, along the shortest open route (Dijkstra).
  // Empty when `to` cannot be reached; [from] when from == to.
  std::vector<int> ShortestPath(int from, int to, const EdgeFilter& open = {}) const;

 private:
  struct Link {
    int to;
    float length;
  };
  const Station& station_;
  std::vector<Vec2> positions_;
  std::vector<std::vector<Link>> links_;
};

}  // namespace skarvel::sim
