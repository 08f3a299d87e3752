#pragma once
// Draws a sprite at its object's world position in the world camera: size in world units
// (times the object's scale), tint colour, flip, material, and draw order by sorting layer then
// order (higher on top; ties keep the order in which renderers were enabled).
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/anim/AnimatorController.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Sprite.h"

namespace engine {

class SpriteRenderer : public Component {
 public:
  std::shared_ptr<const Sprite> sprite;
  Color color = Color::White();
  Vector2 size{1, 1};
  bool flipX = false;
  std::shared_ptr<Material> material;
  int sortingLayerID = 0;  // SortingLayers index
  int sortingOrder = 0;
  // Set by an Animator: offset (world units), alpha, scale and rotation on top of the above.
  AnimationPose pose;

  void OnEnable() override;
  void OnDisable() override;

  std::uint64_t enableSerial() const { return serial_; }

 private:
  std::uint64_t serial_ = 0;
};

}  // namespace engine
