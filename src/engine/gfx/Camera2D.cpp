/*
 * Converts between world and screen around a centre, and eases that centre toward a target.
 */
#include "engine/gfx/Camera2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Camera2D::SetZoom(float z) {
  // A non-finite zoom keeps the old one; the lower bound keeps the divisions by zoom_ away from 0.
  if (std::isfinite(z)) zoom_ = std::clamp(z, 1.0f, 10000.0f);
}

PointF Camera2D::WorldToScreen(PointF w) const {
  return {(w.x - centre_.x) * zoom_ + width_ / 2, height_ / 2 - (w.y - centre_.y) * zoom_};
}

PointF Camera2D::ScreenToWorld(PointF s) const {
  return {(s.x - width_ / 2) / zoom_ + centre_.x, (height_ / 2 - s.y) / zoom_ + centre_.y};
}

RectF Camera2D::VisibleWorld() const {
  const float w = width_ / zoom_;
  const float h = height_ / zoom_;
  return {centre_.x - w / 2, centre_.y - h / 2, w, h};
}

void Camera2D::Follow(float dt) {
  if (!hasTarget_ || !std::isfinite(target_.x) || !std::isfinite(target_.y)) return;
  if (smooth_ <= 0 || !std::isfinite(dt)) {
    centre_ = target_;
    return;
  }
  // With dt and smooth_ both 0.1, k is about 0.632; two steps of 0.05 end at the same place.
  const float k = 1 - std::exp(-std::max(dt, 0.0f) / smooth_);
  centre_.x += (target_.x - centre_.x) * k;
  centre_.y += (target_.y - centre_.y) * k;
}

}  // namespace engine
