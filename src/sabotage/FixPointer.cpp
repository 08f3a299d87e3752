/*
 * Places a HUD arrow for one target each frame. LateUpdate projects the target to the screen and
 * either hands its direction from the camera to EdgePlacement, or puts the arrow just above the
 * target. SetTask and ResetTask switch this on and off.
 */
#include "sabotage/FixPointer.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/RectTransform.h"

namespace sabotage {

namespace {
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }
}  // namespace

void FixPointer::SetTask(engine::Transform* task) {
  task_ = task;
  enable_ = true;
}

// The last target stays readable through GetTask; only the flag stops LateUpdate.
void FixPointer::ResetTask() { enable_ = false; }

// The longer axis is first stretched to 280, then a flat direction is widened until y would reach
// 280. For d = (4, 3) that gives (280, 210), then x = 373.3, which is inside 520, so the arrow
// sits at (373.3, 280). A zero d lands on the right edge.
FixPointer::Placement FixPointer::EdgePlacement(engine::PointF d) {
  const float len = std::hypot(d.x, d.y);
  float x = len > 0 ? d.x / len : 0.0f;
  float y = len > 0 ? d.y / len : 0.0f;
  if (y == 0) {
    x = Sign(x) * kEdgeX;
  } else {
    const float k = kEdgeY / std::max(std::fabs(x), std::fabs(y));
    x *= k;
    y *= k;
    if (std::fabs(y) < kEdgeY) {
      x = Sign(x) * std::fabs(x) * kEdgeY / std::fabs(y);
      if (x > -kEdgeX && x < kEdgeX) {
        y = Sign(y) * kEdgeY;
      } else {
        x = std::clamp(x, -kEdgeX, kEdgeX);
      }
    }
  }
  return {{x, y}, std::atan2(y, x) * 57.29578f - 270.0f};
}

void FixPointer::LateUpdate() {
  engine::Transform* task = task_.Get();
  engine::Presentation* present = engine::Presentation::Current();
  auto* rect = GetComponent<engine::RectTransform>();
  if (!enable_ || task == nullptr || present == nullptr || rect == nullptr) return;
  const engine::Vector3 p = task->position();
  const engine::PointF c = present->camera().Centre();
  const engine::PointF d{p.x - c.x, p.y - c.y};
  const engine::PointF s = present->camera().WorldToScreen({p.x, p.y});
  const auto w = static_cast<float>(present->renderer().Width());
  const auto h = static_cast<float>(present->renderer().Height());
  const float up = h - s.y;  // screen y counted upwards, as the canvas counts it
  if (s.x < kMarginX || up < 0 || s.x > w - kMarginX || up > h - kMarginTop) {
    const Placement at = EdgePlacement(d);
    rect->anchoredPosition = {at.at.x, at.at.y};
    transform()->SetLocalRotation(at.degrees);
    transform()->SetLocalScale({1, 1, 1});
  } else {
    rect->anchoredPosition = {s.x - w / 2, up + 64 - h / 2};
    transform()->SetLocalRotation(0);
    // A target 5 world units from the camera centre gives a scale of 0.5.
    const float scale = 0.1f * std::hypot(d.x, d.y);
    transform()->SetLocalScale({scale, scale, scale});
  }
}

}  // namespace sabotage
