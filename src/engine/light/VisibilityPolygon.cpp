#include "engine/light/VisibilityPolygon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

struct Ray {
  float angle;
  float dx;
  float dy;
};

// Distance along the unit ray (ox,oy)+(dx,dy)t to the segment, or `limit` if it misses first.
float Hit(PointF o, float dx, float dy, const WallSegment& s, float limit) {
  const float sx = s.b.x - s.a.x;
  const float sy = s.b.y - s.a.y;
  const float denom = dx * sy - dy * sx;
  if (std::fabs(denom) < 1e-9f) return limit;
  const float ax = s.a.x - o.x;
  const float ay = s.a.y - o.y;
  const float t = (ax * sy - ay * sx) / denom;
  const float u = (ax * dy - ay * dx) / denom;
  if (t < 0 || u < -1e-6f || u > 1 + 1e-6f) return limit;
  return std::min(t, limit);
}

float DistanceToSegment(PointF p, const WallSegment& s) {
  const float sx = s.b.x - s.a.x;
  const float sy = s.b.y - s.a.y;
  const float len2 = sx * sx + sy * sy;
  float t = len2 > 0 ? ((p.x - s.a.x) * sx + (p.y - s.a.y) * sy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const float cx = s.a.x + t * sx - p.x;
  const float cy = s.a.y + t * sy - p.y;
  return std::sqrt(cx * cx + cy * cy);
}

}  // namespace

void VisibilityPolygon::Compute(PointF origin, float radius, std::span<const WallSegment> walls,
                                std::vector<PointF>& out, int circleSteps) {
  out.clear();
  if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(origin.x) ||
      !std::isfinite(origin.y)) {
    return;
  }
  thread_local std::vector<WallSegment> near;
  thread_local std::vector<Ray> rays;
  near.clear();
  rays.clear();
  for (const auto& w : walls) {
    if (DistanceToSegment(origin, w) <= radius) near.push_back(w);
  }
  constexpr float kNudge = 1e-4f;
  auto addAngle = [&](float a) { rays.push_back({a, std::cos(a), std::sin(a)}); };
  const int steps = std::max(circleSteps, 8);
  for (int i = 0; i < steps; ++i) {
    addAngle(static_cast<float>(2 * std::numbers::pi * i / steps) - std::numbers::pi_v<float>);
  }
  for (const auto& w : near) {
    for (PointF p : {w.a, w.b}) {
      const float a = std::atan2(p.y - origin.y, p.x - origin.x);
      addAngle(a - kNudge);
      addAngle(a);
      addAngle(a + kNudge);
    }
  }
  std::sort(rays.begin(), rays.end(), [](const Ray& l, const Ray& r) { return l.angle < r.angle; });
  out.reserve(rays.size());
  for (const Ray& r : rays) {
    float d = radius;
    for (const auto& w : near) d = Hit(origin, r.dx, r.dy, w, d);
    out.push_back({origin.x + r.dx * d, origin.y + r.dy * d});
  }
}

bool VisibilityPolygon::Contains(PointF o, const std::vector<PointF>& poly, PointF p) {
  // Star-shaped around o: p is inside when it lies inside one fan triangle (o, v[i], v[i+1]).
  const std::size_t n = poly.size();
  if (n < 3) return false;
  auto cross = [](PointF a, PointF b, PointF c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const PointF a = poly[i];
    const PointF b = poly[(i + 1) % n];
    const float c1 = cross(o, a, p);
    const float c2 = cross(a, b, p);
    const float c3 = cross(b, o, p);
    const bool neg = c1 < 0 || c2 < 0 || c3 < 0;
    const bool pos = c1 > 0 || c2 > 0 || c3 > 0;
    if (!(neg && pos)) return true;
  }
  return false;
}

}  // namespace engine
