#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/gfx/Geometry.h"

namespace ui {

class AvatarView;

// Places the figures' name tags (HUD labels) above the figures the local player sees, after the
// camera has followed for the frame. A tag is as wide as its name; a tag that would cover
// another tag or a figure is moved up (the tag of the figure lower on the screen is placed
// first), so the names of figures standing together stay readable. Runs after every frame's
// updates, after the figures' views and the camera.
class NameTags final : public engine::Component {
 public:
  static constexpr float kTagBoxHeight = 28;
  static constexpr float kTagPadding = 8;
  static constexpr float kTagGap = 2;

  void LateUpdate() override;

 private:
  struct Placed {
    AvatarView* view;
    int number;
    engine::RectF box;  // y up, pixels of the HUD
  };
  std::vector<Placed> placed_;
  std::vector<engine::RectF> bodies_;  // the drawn figures, y up, pixels of the HUD
};

}  // namespace ui
