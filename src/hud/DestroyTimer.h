#pragma once

#include "engine/Component.h"

namespace hud {

// Removes its object once more than two seconds (unscaled) have passed since its first frame.
class DestroyTimer final : public engine::Component {
 public:
  static constexpr float kLifetimeSeconds = 2.0f;

  void Start() override;
  void Update() override;

 private:
  float startedAt_ = 0.0f;
};

}  // namespace hud
