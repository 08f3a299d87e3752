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
