#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Transform.h"
#include "engine/gfx/Geometry.h"

namespace sabotage {

// An arrow on the HUD (a child of a screen canvas, anchored at the centre) that leads the local
// player to one station: at the screen's edge, turned towards the station, while the station is
// off screen; above the station, sized by its distance, while it is on screen.
class FixPointer final : public engine::Component {
 public:
  // Half the box the off-screen arrow keeps to, canvas pixels, and the screen margins.
  static constexpr float kEdgeX = 520.0f;
  static constexpr float kEdgeY = 280.0f;
  static constexpr float kMarginX = 32.0f;
  static constexpr float kMarginTop = 64.0f;

  void SetTask(engine::Transform* task);
  void ResetTask();
  engine::Transform* GetTask() const { return task_.Get(); }
  bool IsEnable() const { return enable_; }

  // Where the arrow goes for a target `d` (world units) from the camera: its place in canvas
  // pixels from the centre and its turn in degrees.
  struct Placement {
    engine::PointF at;
    float degrees = 0;
  };
  static Placement EdgePlacement(engine::PointF d);

  void LateUpdate() override;

 private:
  engine::Handle<engine::Transform> task_;
  bool enable_ = false;
};

}  // namespace sabotage
