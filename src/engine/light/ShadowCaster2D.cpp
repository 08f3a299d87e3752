#include "engine/light/ShadowCaster2D.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"

namespace engine {

void ShadowCaster2D::OnEnable() {
  if (auto* p = Presentation::Current()) p->Register(this);
}

void ShadowCaster2D::OnDisable() {
  if (auto* p = Presentation::Current()) p->Unregister(this);
}

bool ShadowCaster2D::MayReach(PointF p, float radius) const {
  float scale = 1;
  for (const Transform* t = transform(); t != nullptr; t = t->parent()) {
    const Vector3 s = t->localScale();
    scale *= std::max(std::fabs(s.x), std::fabs(s.y));
  }
  float extent = 0;
  if (outline.size() >= 2) {
    for (const Vector2 v : outline) extent = std::max(extent, std::sqrt(v.x * v.x + v.y * v.y));
  } else {
    extent = std::sqrt(size.x * size.x + size.y * size.y) / 2;
  }
  const Vector3 c = transform()->position();
  const float dx = c.x - p.x;
  const float dy = c.y - p.y;
  // A margin for rounding: only what is clearly out of reach is skipped (NaN is not).
  const float reach = (radius + extent * scale) * 1.001f + 1e-3f;
  return !(dx * dx + dy * dy > reach * reach);
}

void ShadowCaster2D::AppendSegments(std::vector<WallSegment>& out, PointF viewer) const {
  const Transform* t = transform();
  auto world = [&](Vector2 local) {
    const Vector3 w = t->TransformPoint(Vector3(local.x, local.y, 0));
    return PointF{w.x, w.y};
  };
  corners_.clear();
  if (outline.size() >= 2) {
    for (const Vector2& p : outline) corners_.push_back(world(p));
  } else {
    const float hx = size.x / 2;
    const float hy = size.y / 2;
    for (const Vector2 p :
         {Vector2{-hx, -hy}, Vector2{hx, -hy}, Vector2{hx, hy}, Vector2{-hx, hy}}) {
      corners_.push_back(world(p));
    }
  }
  const std::size_t n = corners_.size();
  // The winding (a mirrored transform turns it) tells which side of an edge is outside.
  float twiceArea = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const PointF a = corners_[i];
    const PointF b = corners_[(i + 1) % n];
    twiceArea += a.x * b.y - b.x * a.y;
  }
  const float outward = twiceArea >= 0 ? 1.0f : -1.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const PointF a = corners_[i];
    const PointF b = corners_[(i + 1) % n];
    if (!selfShadows && n >= 3) {
      // Outward normal of a counter-clockwise edge: (dy, -dx). A face the viewer stands in
      // front of is left out.
      const float nx = (b.y - a.y) * outward;
      const float ny = -(b.x - a.x) * outward;
      if (nx * (viewer.x - a.x) + ny * (viewer.y - a.y) > 0) continue;
    }
    out.push_back({a, b});
  }
}

}  // namespace engine
