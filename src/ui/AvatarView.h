#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"

namespace ui {

// Draws one figure as its PlayerController describes it: tint, facing, ghost look and draw
// order on the figure's sprite. A living local player sees other figures only where the vision
// light reaches (the local figure always, and a ghost sees everyone), so a figure behind a wall
// or out in the dark is not drawn. Runs after every frame's updates; NameTags places the
// figure's name tag (a HUD label) from what this decided.
class AvatarView final : public engine::Component {
 public:
  // World units from the figure's centre to its name tag.
  static constexpr float kTagHeight = 0.85f;
  static constexpr float kGhostAlpha = 0.45f;
  // Base draw order of a living figure's height sorter (a ghost's is the figure's own order).
  static constexpr int kLivingSortingBase = 5000;

  engine::Handle<engine::Text> nameTag;

  void LateUpdate() override;
  void OnDisable() override;

  // Whether the local player sees this figure in the frame being drawn.
  bool Seen() const { return seen_; }

 private:
  bool seen_ = true;
};

}  // namespace ui
