#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/light/VisibilityPolygon.h"

namespace engine {
namespace {

TEST(VisibilityPolygonTest, WallCastsAShadowAndTheRestIsLitUpToTheRadius) {
  // A wall from (2,-1) to (2,1) right of the light at the origin.
  const std::vector<WallSegment> walls = {{{2, -1}, {2, 1}}};
  std::vector<PointF> poly;
  VisibilityPolygon::Compute({0, 0}, 10, walls, poly);
  ASSERT_GE(poly.size(), 64u);

  struct Case {
    PointF p;
    bool lit;
  };
  const Case cases[] = {
      {{1.5f, 0}, true},    // in front of the wall
      {{3, 0}, false},      // straight behind it
      {{5, 1}, false},      // inside the widening shadow
      {{5, 4}, true},       // beside the shadow
      {{-5, 0}, true},      // the other way, nothing in the way
      {{0, 9.5f}, true},    // just inside the radius
      {{0, 10.5f}, false},  // beyond it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(VisibilityPolygon::Contains({0, 0}, poly, c.p), c.lit);
  }
}

TEST(VisibilityPolygonTest, ClosedRoomBoundsTheLightAndBadInputGivesNothing) {
  const std::vector<WallSegment> room = {
      {{-1, -1}, {1, -1}}, {{1, -1}, {1, 1}}, {{1, 1}, {-1, 1}}, {{-1, 1}, {-1, -1}}};
  std::vector<PointF> poly;
  VisibilityPolygon::Compute({0, 0}, 10, room, poly);
  for (PointF p : poly) {
    EXPECT_LE(std::fabs(p.x), 1.001f);
    EXPECT_LE(std::fabs(p.y), 1.001f);
  }
  EXPECT_TRUE(VisibilityPolygon::Contains({0, 0}, poly, {0.9f, 0.9f}));

  for (float radius : {0.0f, -1.0f, NAN, INFINITY}) {
    VisibilityPolygon::Compute({0, 0}, radius, room, poly);
    EXPECT_TRUE(poly.empty());
  }
}

float DistanceToWall(PointF p, const WallSegment& s) {
  const float sx = s.b.x - s.a.x;
  const float sy = s.b.y - s.a.y;
  const float len2 = sx * sx + sy * sy;
  const float t = std::clamp(((p.x - s.a.x) * sx + (p.y - s.a.y) * sy) / len2, 0.0f, 1.0f);
  return std::hypot(s.a.x + t * sx - p.x, s.a.y + t * sy - p.y);
}

TEST(VisibilityPolygonTest, EveryRayEndsOnAWallOrAtTheReachAlsoWhereBoxesShareCorners) {
  // Two boxes side by side (they share two corners) and a third below them: each corner is the
  // end of two of a box's segments, so its rays come twice.
  auto box = [](float x0, float y0, float x1, float y1) {
    return std::vector<WallSegment>{
        {{x0, y0}, {x1, y0}}, {{x1, y0}, {x1, y1}}, {{x1, y1}, {x0, y1}}, {{x0, y1}, {x0, y0}}};
  };
  std::vector<WallSegment> walls;
  for (const auto& b : {box(2, -1, 3, 1), box(3, -1, 4, 1), box(-1, -4, 1, -3)}) {
    walls.insert(walls.end(), b.begin(), b.end());
  }
  constexpr float kRadius = 8;
  std::vector<PointF> poly;
  VisibilityPolygon::Compute({0.5f, 0.25f}, kRadius, walls, poly);
  ASSERT_GE(poly.size(), 64u + 6 * walls.size());
  int onWalls = 0;
  for (PointF p : poly) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
    float nearest = INFINITY;
    for (const auto& w : walls) nearest = std::min(nearest, DistanceToWall(p, w));
    const float reach = std::hypot(p.x - 0.5f, p.y - 0.25f);
    // Exactly: a ray that took a neighbour's length would end a little off every wall.
    EXPECT_TRUE(nearest < 5e-5f || std::fabs(reach - kRadius) < 1e-4f) << nearest << " from a wall";
    if (nearest < 5e-5f) ++onWalls;
  }
  EXPECT_GT(onWalls, 0);
  EXPECT_FALSE(VisibilityPolygon::Contains({0.5f, 0.25f}, poly, {5, 0})) << "behind the boxes";
  EXPECT_TRUE(VisibilityPolygon::Contains({0.5f, 0.25f}, poly, {-5, 0}));
}

}  // namespace
}  // namespace engine
