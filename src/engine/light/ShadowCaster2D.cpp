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

void ShadowCaster2D::AppendSegments(std::vector<WallSegment>& out) const {
  const Transform* t = transform();
  auto world = [&](Vector2 local) {
    const Vector3 w = t->TransformPoint(Vector3(local.x, local.y, 0));
    return PointF{w.x, w.y};
  };
  if (outline.size() >= 2) {
    for (std::size_t i = 0; i < outline.size(); ++i) {
      out.push_back({world(outline[i]), world(outline[(i + 1) % outline.size()])});
    }
    return;
  }
  const float hx = size.x / 2;
  const float hy = size.y / 2;
  const PointF c[4] = {world({-hx, -hy}), world({hx, -hy}), world({hx, hy}), world({-hx, hy})};
  for (int i = 0; i < 4; ++i) out.push_back({c[i], c[(i + 1) % 4]});
}

}  // namespace engine
