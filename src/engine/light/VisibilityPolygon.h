#pragma once
// What a light at one point sees among wall segments, within a radius: a star-shaped polygon
// around the origin whose corners are sorted by angle. Rays go to every segment end (and just
// past it on both sides) and to evenly spaced directions, so the outline is round where no wall
// is near. Cost: O(rays x segments); 200 segments and 64 directions take well under a
// millisecond. Segments farther than the radius are skipped first.
#include <span>
#include <vector>

#include "engine/gfx/Geometry.h"

namespace engine {

struct WallSegment {
  PointF a;
  PointF b;
};

class VisibilityPolygon {
 public:
  // Computes into `out` (reused between frames; cleared first). `circleSteps` spaced rays keep
  // the outline round; radius <= 0 gives an empty polygon.
  static void Compute(PointF origin, float radius, std::span<const WallSegment> walls,
                      std::vector<PointF>& out, int circleSteps = 64);

  // True when p lies inside the star-shaped polygon around origin (tests and queries).
  static bool Contains(PointF origin, const std::vector<PointF>& polygon, PointF p);
};

}  // namespace engine
