#pragma once
// A 2D light at its object's position. The vision light (isVision) darkens everything it does
// not see: the shadow casters' segments block it, its size is its reach in world units, and its
// sprite is the falloff drawn inside the lit area (switching the sprite switches the look, as
// the lights sabotage does). Other lights draw a soft glow of their colour.
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/gfx/Sprite.h"

namespace engine {

class Light2D : public Component {
 public:
  float size = 10;  // reach, world units
  std::shared_ptr<const Sprite> sprite;
  Color color{1, 1, 1, 0.35f};
  bool isVision = true;
  float darkness = 0.88f;  // alpha of the unseen area

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
