#pragma once

#include "engine/Component.h"

namespace ui {

// Keeps the world camera on the local figure (smoothed by the camera's follow rig).
class CameraFollow final : public engine::Component {
 public:
  void LateUpdate() override;
};

}  // namespace ui
