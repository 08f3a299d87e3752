#include "hud/Pointer.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/RectTransform.h"

namespace hud {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

}  // namespace

Pointer::Placement Pointer::Place(engine::Vector2 delta, engine::Vector2 target,
                                  engine::Vector2 screen) {
  Placement out;
  const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
  out.offScreen = target.x < kSideMargin || target.y < 0 || target.x > screen.x - kSideMargin ||
                  target.y > screen.y - kTopMargin;
  if (!out.offScreen) {
    out.position = {target.x, target.y + kTopMargin};
    out.scale = 0.1f * length;
    return out;
  }
  float x = length > 0 ? delta.x / length : 0.0f;
  float y = length > 0 ? delta.y / length : 0.0f;
  if (y == 0) {
    x = Sign(x) * kEdgeX;
  } else {
    // The larger component reaches the frame's height; then the point slides along the frame's
    // top or bottom until it meets the side.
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
  out.position = {x, y};
  out.rotation = std::atan2(y, x) * kDegreesPerRadian - 270.0f;
  out.scale = 1.0f;
  return out;
}

void Pointer::SetTask(engine::Transform* task) {
  task_ = task;
  enable_ = true;
}

void Pointer::ResetTask() { enable_ = false; }

void Pointer::LateUpdate() {
  engine::Transform* task = task_.Get();
  engine::Presentation* present = engine::Presentation::Current();
  auto* rect = GetComponent<engine::RectTransform>();
  if (!enable_ || task == nullptr || present == nullptr || rect == nullptr) return;
  const engine::Camera2D& camera = present->camera();
  const engine::Vector3 at = task->position();
  const engine::PointF centre = camera.Centre();
  const engine::RectF view = camera.VisibleWorld();
  const engine::Vector2 screen{view.w * camera.Zoom(), view.h * camera.Zoom()};
  const engine::PointF s = camera.WorldToScreen({at.x, at.y});  // y down
  const Placement p = Place({at.x - centre.x, at.y - centre.y}, {s.x, screen.y - s.y}, screen);
  rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
  rect->anchoredPosition =
      p.offScreen ? p.position
                  : engine::Vector2{p.position.x - screen.x / 2, p.position.y - screen.y / 2};
  transform()->SetLocalRotation(p.rotation);
  transform()->SetLocalScale({p.scale, p.scale, 1});
}

}  // namespace hud
