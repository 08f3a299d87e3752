/*
 * Builds an adjacency list from the station's waypoints and edges and answers route queries on it.
 * Nearest turns a free position into a waypoint index, and ShortestPath runs between two such
 * indices. Both consult the optional filter at query time, so a shut door changes the answer
 * without a rebuild.
 */
#include "sim/WaypointGraph.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace skarvel::sim {

WaypointGraph::WaypointGraph(const Station& station) : station_(station) {
  for (const Waypoint& w : station.Waypoints()) positions_.push_back(w.pos);
  links_.resize(positions_.size());
  for (const WaypointEdge& e : station.WaypointEdges()) {
    const float length = Distance(Position(e.a), Position(e.b));
    // Stored in both directions, so an edge can be walked either way. Edge indices must lie in
    // 0..Size()-1.
    links_[static_cast<std::size_t>(e.a)].push_back({e.b, length});
    links_[static_cast<std::size_t>(e.b)].push_back({e.a, length});
  }
}

const std::string& WaypointGraph::NameOf(int waypoint) const {
  return station_.Waypoints()[static_cast<std::size_t>(waypoint)].name;
}

int WaypointGraph::Find(std::string_view name) const {
  for (int i = 0; i < Size(); ++i) {
    if (NameOf(i) == name) return i;
  }
  return -1;
}

int WaypointGraph::Nearest(Vec2 p, const EdgeFilter& open) const {
  if (positions_.empty()) return -1;
  std::vector<std::pair<float, int>> order;
  order.reserve(positions_.size());
  for (int i = 0; i < Size(); ++i) order.push_back({Distance(p, Position(i)), i});
  // Pairs compare by distance first, so equal distances go to the lower index.
  std::sort(order.begin(), order.end());
  for (const auto& [d, i] : order) {
    // With a little slack: a player pressed against a wall stands just inside the clearance.
    if (station_.IsSegmentWalkable(p, Position(i), Station::kPlayerRadius * 0.8f) &&
        (!open || open(p, Position(i)))) {
      return i;
    }
  }
  // The way to this one is blocked, so a result other than -1 doesn't prove that p can reach it.
  return order.front().second;
}

std::vector<int> WaypointGraph::ShortestPath(int from, int to, const EdgeFilter& open) const {
  if (from < 0 || to < 0 || from >= Size() || to >= Size()) return {};
  const std::size_t n = positions_.size();
  std::vector<float> dist(n, std::numeric_limits<float>::max());
  std::vector<int> prev(n, -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  dist[static_cast<std::size_t>(from)] = 0.0f;
  queue.push({0.0f, from});
  while (!queue.empty()) {
    const auto [d, v] = queue.top();
    queue.pop();
    if (v == to) break;
    // An improved waypoint is pushed again, not updated: if queued at 5 and then at 4, the entry
    // at 5 is skipped here.
    if (d > dist[static_cast<std::size_t>(v)]) continue;
    for (const Link& link : links_[static_cast<std::size_t>(v)]) {
      const float nd = d + link.length;
      // Tested before the filter, which then runs only for links that would shorten a route.
      if (nd >= dist[static_cast<std::size_t>(link.to)]) continue;
      if (open && !open(Position(v), Position(link.to))) continue;
      dist[static_cast<std::size_t>(link.to)] = nd;
      prev[static_cast<std::size_t>(link.to)] = v;
      queue.push({nd, link.to});
    }
  }
  if (from != to && prev[static_cast<std::size_t>(to)] < 0) return {};
  std::vector<int> path;
  // `from` keeps prev -1, which ends the walk back; the list is then reversed.
  for (int v = to; v != -1; v = prev[static_cast<std::size_t>(v)]) path.push_back(v);
  return {path.rbegin(), path.rend()};
}

}  // namespace skarvel::sim
