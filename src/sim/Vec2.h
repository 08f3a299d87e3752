// Plain 2D value types of the station, in world units (y up).
#pragma once

#include <algorithm>
#include <cmath>

namespace skarvel::sim {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
};

inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(Vec2 a) { return std::sqrt(Dot(a, a)); }
inline float Distance(Vec2 a, Vec2 b) { return Length(a - b); }

// Axis-aligned box from its lower-left (x0, y0) to its upper-right (x1, y1) corner.
struct Rect {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;

  constexpr bool Contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  constexpr bool Overlaps(const Rect& o) const {
    return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  constexpr Vec2 Center() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }
  constexpr Rect Inflated(float by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
  // Distance from p to the box; 0 inside.
  float DistanceTo(Vec2 p) const {
    const float dx = std::max({x0 - p.x, 0.0f, p.x - x1});
    const float dy = std::max({y0 - p.y, 0.0f, p.y - y1});
    return std::sqrt(dx * dx + dy * dy);
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A wall piece. Walking from a to b, the floor lies on the left.
struct Segment {
  Vec2 a;
  Vec2 b;
};

inline float DistanceToSegment(Vec2 p, const Segment& s) {
  const Vec2 ab = s.b - s.a;
  const float len2 = Dot(ab, ab);
  const float t = len2 > 0.0f ? std::clamp(Dot(p - s.a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return Distance(p, s.a + ab * t);
}

inline float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Shortest distance between two segments; 0 when they cross.
inline float SegmentDistance(const Segment& p, const Segment& q) {
  const Vec2 r = p.b - p.a;
  const Vec2 s = q.b - q.a;
  const float denom = Cross(r, s);
  if (denom != 0.0f) {
    const float t = Cross(q.a - p.a, s) / denom;
    const float u = Cross(q.a - p.a, r) / denom;
    if (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f) return 0.0f;
  }
  return std::min({DistanceToSegment(p.a, q), DistanceToSegment(p.b, q), DistanceToSegment(q.a, p),
                   DistanceToSegment(q.b, p)});
}

// True when the segment a-b passes through the box (slab test).
inline bool SegmentHitsRect(Vec2 a, Vec2 b, const Rect& r) {
  float t0 = 0.0f;
  float t1 = 1.0f;
  const float d[2] = {b.x - a.x, b.y - a.y};
  const float o[2] = {a.x, a.y};
  const float lo[2] = {r.x0, r.y0};
  const float hi[2] = {r.x1, r.y1};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0.0f) {
      if (o[k] < lo[k] || o[k] > hi[k]) return false;
      continue;
    }
    float ta = (lo[k] - o[k]) / d[k];
    float tb = (hi[k] - o[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace skarvel::sim
