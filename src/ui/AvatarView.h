#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"

namespace Game {

// Draws one figure as its PlayerController describes it: tint, facing, ghost look and draw
// order on the figure's sprite, and the name tag (a HUD label kept above the figure on screen,
// red for a known Skarvel). Runs after every frame's updates.
class AvatarView final : public engine::Component {
 public:
  // World units from the figure's centre to its name tag.
  static constexpr float kTagHeight = 0.85f;
  static constexpr float kGhostAlpha = 0.45f;

  engine::Handle<engine::Text> nameTag;

  void LateUpdate() override;
  void OnDisable() override;
};

}  // namespace Game
