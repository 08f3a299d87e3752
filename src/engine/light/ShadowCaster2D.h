#pragma once
// Segments that block light, in the object's local space (world units), placed by its
// transform. By default a box of `size` around the object. `castsShadows` switches it off
// without removing it (ghosts see through walls and doors).
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/light/VisibilityPolygon.h"

namespace engine {

class ShadowCaster2D : public Component {
 public:
  bool castsShadows = true;
  Vector2 size{1, 1};
  // Custom outline (closed polygon, local units); when empty the box of `size` is used.
  std::vector<Vector2> outline;
  // Whether the caster darkens itself. Without, only the faces turned away from the viewer
  // block (for a convex outline): the caster is seen lit on the viewer's side and still hides
  // what lies behind it (a shut door reads as a door, not as a dim patch).
  bool selfShadows = true;

  void OnEnable() override;
  void OnDisable() override;

  // Appends this caster's world segments as seen from `viewer` (world units).
  void AppendSegments(std::vector<WallSegment>& out, PointF viewer) const;

 private:
  mutable std::vector<PointF> corners_;  // scratch of AppendSegments, kept for its capacity
};

}  // namespace engine
