#include "engine/light/ShadowCaster2D.h"

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"

namespace engine {

void ShadowCaster2D::OnEnable() {
  if (auto* p = Presentation::Current()) p->Register(this);
}

void ShadowCaster2D::OnDisable() {
  if (auto* p = Presentation::Current()) p->Unregister(this);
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
