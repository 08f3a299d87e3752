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

// A segment as the rays from one origin see it: its direction, its start relative to the
// origin and the part of the crossing that does not depend on the ray.
struct NearWall {
  float sx, sy;  // b - a
  float ax, ay;  // a - origin
  float across;  // ax * sy - ay * sx
};

NearWall Prepare(PointF o, const WallSegment& s) {
  NearWall w{s.b.x - s.a.x, s.b.y - s.a.y, s.a.x - o.x, s.a.y - o.y, 0};
  w.across = w.ax * w.sy - w.ay * w.sx;
  return w;
}

// Distance along the unit ray origin+(dx,dy)t to the segment, or `limit` if it misses first.
// A crossing behind the origin or beyond `limit` changes nothing, so the position along the
// segment is only worked out for one that would be nearer.
float Hit(float dx, float dy, const NearWall& w, float limit) {
  const float denom = dx * w.sy - dy * w.sx;
  if (std::fabs(denom) < 1e-9f) return limit;
  const float t = w.across / denom;
  if (t < 0 || !(t < limit)) return limit;
  const float u = (w.ax * dy - w.ay * dx) / denom;
  if (u < -1e-6f || u > 1 + 1e-6f) return limit;
  return t;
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
  thread_local std::vector<NearWall> prepared;
  thread_local std::vector<Ray> rays;
  near.clear();
  prepared.clear();
  rays.clear();
  for (const auto& w : walls) {
    if (DistanceToSegment(origin, w) <= radius) {
      near.push_back(w);
      prepared.push_back(Prepare(origin, w));
    }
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
  // Corners shared by two segments give the same rays twice; after the sort they are
  // neighbours, and a repeated ray reaches exactly as far as its twin.
  const Ray* last = nullptr;
  float lastD = radius;
  for (const Ray& r : rays) {
    float d = radius;
    if (last != nullptr && last->angle == r.angle && last->dx == r.dx && last->dy == r.dy) {
      d = lastD;
    } else {
      for (const NearWall& w : prepared) d = Hit(r.dx, r.dy, w, d);
    }
    last = &r;
    lastD = d;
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
