#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/physics/Physics2D.h"

namespace engine {
class Material;
}

namespace hud {

// Outlines the wardrobe more strongly while the local figure (or its reach) stands at it: a thin
// bright outline at full tilt there, a thick soft one otherwise. Other figures change nothing.
// The outline is drawn on the wardrobe's first child sprite, or on its own sprite without one.
class WardrobeSensor final : public engine::Component, public engine::TriggerHandler {
 public:
  static constexpr float kIdleThickness = 10.0f;
  static constexpr float kIdleTilt = 1.0f;
  static constexpr float kNearThickness = 1.0f;
  static constexpr float kNearTilt = 0.6f;

  const std::shared_ptr<engine::Material>& OutlineMaterial() const {
    return _wardrobeOutlineMaterial;
  }

  void Awake() override;
  void OnTriggerEnter2D(engine::Collider2D* other) override;
  void OnTriggerExit2D(engine::Collider2D* other) override;

 private:
  static bool IsLocalFigure(const engine::Collider2D* other);
  void Outline(float thickness, float tilt);

  std::shared_ptr<engine::Material> _wardrobeOutlineMaterial;
  int localTouches_ = 0;  // the local figure's colliders inside, the figure's and its reach's
};

}  // namespace hud
