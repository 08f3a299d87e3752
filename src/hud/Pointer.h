#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/gfx/Geometry.h"

namespace engine {
class RectTransform;
class Transform;
}  // namespace engine

namespace hud {

// An arrow on the HUD that leads the local player to one station. While the station is off
// screen the arrow sits on an inner frame of the screen (520 by 280 canvas units from the
// centre), turned toward it; once the station is on screen the arrow stands 64 pixels above it,
// unturned, growing with the distance. The arrow's object is a rectangle under a screen canvas
// of the logical size, anchored at the centre; showing and hiding it is its owner's business.
class Pointer final : public engine::Component {
 public:
  // Canvas units of the frame the off-screen arrow runs along.
  static constexpr float kEdgeX = 520.0f;
  static constexpr float kEdgeY = 280.0f;
  // A target closer than these pixels to the screen's sides (32) or top (64) counts as off
  // screen; below the bottom edge too.
  static constexpr float kSideMargin = 32.0f;
  static constexpr float kTopMargin = 64.0f;

  struct Placement {
    bool offScreen = false;
    // Off screen: canvas units from the screen's centre (y up). On screen: screen pixels from
    // the lower left corner (y up).
    engine::Vector2 position;
    float rotation = 0.0f;  // degrees about z
    float scale = 1.0f;
  };

  // Where the arrow goes for a target `delta` (world units) from the camera whose screen
  // position is `target` (pixels, y up) on a screen of `screen` pixels. A zero component counts
  // as positive.
  static Placement Place(engine::Vector2 delta, engine::Vector2 target, engine::Vector2 screen);
  // An off-screen placement that would put the arrow (kHalfSize around its position) over
  // `keepOut` (canvas units from the screen's centre, y up, x/y its lower left corner) moves in
  // along its line towards the centre until it is clear of it; its turn stays.
  static constexpr float kHalfSize = 24.0f;
  static void KeepClear(Placement& p, const engine::RectF& keepOut);

  // A panel the off-screen arrow keeps clear of (the task panel), when set.
  engine::Handle<engine::RectTransform> keepClearOf;

  // Leads to `task` from the main camera, from the next frame on.
  void SetTask(engine::Transform* task);
  // Stops leading; the target stays set.
  void ResetTask();
  engine::Transform* GetTask() const { return task_.Get(); }
  bool IsEnable() const { return enable_; }

  void LateUpdate() override;

 private:
  engine::Handle<engine::Transform> task_;
  bool enable_ = false;
};

}  // namespace hud
