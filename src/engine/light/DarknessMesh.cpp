/*
 * Walks the polygon's edges once, joining the last corner to the first, and emits triangles for
 * the area outside. Corners move along the ray from the centre, by `feather` for the rim and out
 * to `reach` for the solid part. The solid part starts where the rim ends, so the two do not
 * darken the same pixels twice.
 */
#include "engine/light/DarknessMesh.h"

#include <cmath>

namespace engine {

void DarknessMesh::Build(PointF c, std::span<const PointF> poly, float reach, Rgba8 dark,
                         float feather, ShapeBatch& out, float screenW, float screenH) {
  if (poly.size() < 3) {
    out.Rect({0, 0, screenW, screenH}, dark);
    return;
  }
  const Rgba8 clear{dark.r, dark.g, dark.b, 0};
  auto push = [&](PointF p, float d) {
    const float dx = p.x - c.x;
    const float dy = p.y - c.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A corner on the centre has no direction to move in, and dividing by its length would break
    // down.
    if (len < 1e-3f) return p;
    return PointF{c.x + dx / len * (len + d), c.y + dy / len * (len + d)};
  };
  auto far = [&](PointF p) {
    const float dx = p.x - c.x;
    const float dy = p.y - c.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-3f) return PointF{c.x + reach, c.y};
    // With the centre at (0, 0) and reach 10, corner (3, 4) lands on (6, 8).
    return PointF{c.x + dx / len * reach, c.y + dy / len * reach};
  };
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const PointF a = poly[i];
    const PointF b = poly[(i + 1) % n];
    const PointF a1 = feather > 0 ? push(a, feather) : a;
    const PointF b1 = feather > 0 ? push(b, feather) : b;
    if (feather > 0) {
      // The rim: transparent at the edge of sight, full darkness `feather` pixels out.
      out.Triangle(a, b, b1, clear, clear, dark);
      out.Triangle(a, b1, a1, clear, dark, dark);
    }
    const PointF af = far(a);
    const PointF bf = far(b);
    out.Triangle(a1, b1, bf, dark);
    out.Triangle(a1, bf, af, dark);
  }
}

}  // namespace engine
