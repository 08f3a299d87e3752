/*
 * Passes the target's position to the presentation's camera and advances its easing by the frame's
 * game time.
 */
#include "engine/gfx/FollowCamera.h"

#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/gfx/Presentation.h"

namespace engine {

void FollowCamera::LateUpdate() {
  Presentation* p = Presentation::Current();
  const Transform* t = target.Get();
  if (!p || !t) return;
  Camera2D& cam = p->camera();
  // Zero or less leaves the camera's zoom alone.
  if (zoom > 0) cam.SetZoom(zoom);
  const Vector3 pos = t->position();
  cam.SetFollowTarget({pos.x, pos.y});
  cam.SetSmoothTime(smoothTime);
  cam.Follow(Time::deltaTime());
}

}  // namespace engine
