#pragma once
// The follow rig: keeps the world camera on a target object (the local avatar), smoothed by
// `smoothTime` seconds (0 snaps), after every frame's updates.
#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {

class FollowCamera : public Component {
 public:
  Handle<Transform> target;
  float smoothTime = 0.12f;
  float zoom = 0;  // pixels per world unit; 0 leaves the camera's zoom alone

  void LateUpdate() override;
};

}  // namespace engine
