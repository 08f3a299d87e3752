/*
 * Tests that shut doors and lobby blockers really enclose their rooms, by flood filling the
 * positions a player's centre can take. Reach samples the station's walkable floor once, then each
 * Escapes call searches that lattice with its own set of barriers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestStation.h"
#include "sim/Station.h"

namespace skarvel::sim {
namespace {

using test::TestStation;

// Where a player's centre can get from `start` on a 0.25 lattice, with `barriers` in place.
class Reach {
 public:
  static constexpr float kPitch = 0.25f;

  explicit Reach(const Station& s) : s_(s), b_(s.Bounds()) {
    // The extra one counts the point on the starting edge: a width of 10 gives 41 points.
    nx_ = static_cast<int>((b_.x1 - b_.x0) / kPitch) + 1;
    ny_ = static_cast<int>((b_.y1 - b_.y0) / kPitch) + 1;
    open_.resize(static_cast<std::size_t>(nx_ * ny_));
    for (int j = 0; j < ny_; ++j) {
      for (int i = 0; i < nx_; ++i)
        open_[Cell(i, j)] = s.IsWalkable(At(i, j), Station::kPlayerRadius);
    }
  }

  // True when some reachable point lies outside `area`.
  bool Escapes(Vec2 start, const std::vector<Rect>& barriers, const Rect& area) const {
    std::vector<char> seen(open_.size(), 0);
    // Adding 0.5 rounds to the nearest lattice point: 1.2 from the edge gives 4.8, then 5.3, so
    // index 5. The start must lie within the station's bounds, as the index is not checked.
    const int si = static_cast<int>((start.x - b_.x0) / kPitch + 0.5f);
    const int sj = static_cast<int>((start.y - b_.y0) / kPitch + 0.5f);
    std::vector<std::pair<int, int>> todo{{si, sj}};
    seen[Cell(si, sj)] = 1;
    while (!todo.empty()) {
      const auto [i, j] = todo.back();
      todo.pop_back();
      if (!area.Contains(At(i, j))) return true;
      const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& d : step) {
        const int ni = i + d[0];
        const int nj = j + d[1];
        if (ni < 0 || nj < 0 || ni >= nx_ || nj >= ny_) continue;
        if (!open_[Cell(ni, nj)] || seen[Cell(ni, nj)]) continue;
        bool blocked = false;
        for (const Rect& r : barriers) {
          // Growing the barrier by the player's radius lets the player be treated as a point.
          // Testing the whole step, not just its ends, catches barriers thinner than the pitch.
          blocked =
              blocked || SegmentHitsRect(At(i, j), At(ni, nj), r.Inflated(Station::kPlayerRadius));
        }
        if (blocked) continue;
        seen[Cell(ni, nj)] = 1;
        todo.push_back({ni, nj});
      }
    }
    return false;
  }

 private:
  std::size_t Cell(int i, int j) const { return static_cast<std::size_t>(j * nx_ + i); }
  Vec2 At(int i, int j) const {
    return {b_.x0 + static_cast<float>(i) * kPitch, b_.y0 + static_cast<float>(j) * kPitch};
  }
  const Station& s_;
  Rect b_;
  int nx_ = 0;
  int ny_ = 0;
  std::vector<char> open_;
};

// A door jam must shut every way out of its room, and open doors must let players out.
TEST(StationDoors, ShutDoorsSealTheirRoomAndBlockersSealTheLobby) {
  const Station& s = TestStation();
  const Reach reach(s);
  for (const DoorSet& doors : s.Doors()) {
    const Room* room = s.FindRoom(doors.room);
    ASSERT_NE(room, nullptr);
    // The last waypoint found in the room becomes the start, so a room with doors needs at least
    // one.
    Vec2 inside{};
    for (const Waypoint& w : s.Waypoints()) {
      if (room->rect.Contains(w.pos)) inside = w.pos;
    }
    EXPECT_FALSE(reach.Escapes(inside, doors.boxes, room->rect)) << doors.room << " leaks";
    // The same search without barriers must get out; otherwise the sealed result could come merely
    // from a start that leads nowhere.
    EXPECT_TRUE(reach.Escapes(inside, {}, room->rect)) << doors.room;
  }
  const Rect lobby = s.FindRoom("Lobby")->rect;
  for (const Vec2& spawn : s.Spawns()) {
    EXPECT_FALSE(reach.Escapes(spawn, s.LobbyBlockers(), lobby));
  }
}

}  // namespace
}  // namespace skarvel::sim
