#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace engine
