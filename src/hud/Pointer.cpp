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

void Pointer::KeepClear(Placement& p, const engine::RectF& keepOut) {
  if (!p.offScreen) return;
  const float x0 = keepOut.x - kHalfSize;
  const float x1 = keepOut.x + keepOut.w + kHalfSize;
  const float y0 = keepOut.y - kHalfSize;
  const float y1 = keepOut.y + keepOut.h + kHalfSize;
  const engine::Vector2 at = p.position;
  if (at.x <= x0 || at.x >= x1 || at.y <= y0 || at.y >= y1) return;
  // The ray from the centre enters the grown panel at the largest of its slab entries; the arrow
  // stops just before it. A centre inside the panel leaves the arrow where it is.
  float enter = 0.0f;
  if (at.x != 0) enter = std::max(enter, ((at.x > 0 ? x0 : x1) / at.x));
  if (at.y != 0) enter = std::max(enter, ((at.y > 0 ? y0 : y1) / at.y));
  if (enter <= 0.0f || enter >= 1.0f) return;
  p.position = {at.x * enter, at.y * enter};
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
  Placement p = Place({at.x - centre.x, at.y - centre.y}, {s.x, screen.y - s.y}, screen);
  if (const engine::RectTransform* panel = keepClearOf.Get()) {
    if (panel->gameObject()->ActiveInHierarchy()) {
      // The panel's rectangle is in screen pixels from the upper left (y down).
      const engine::RectF r = panel->rect();
      KeepClear(p, {r.x - screen.x / 2, screen.y / 2 - (r.y + r.h), r.w, r.h});
    }
  }
  rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
  rect->anchoredPosition =
      p.offScreen ? p.position
                  : engine::Vector2{p.position.x - screen.x / 2, p.position.y - screen.y / 2};
  transform()->SetLocalRotation(p.rotation);
  transform()->SetLocalScale({p.scale, p.scale, 1});
}

}  // namespace hud
