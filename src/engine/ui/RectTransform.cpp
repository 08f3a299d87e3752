/*
 * Places a rectangle inside its parent's, turning y-up anchors and offsets into y-down pixels and
 * scaling the size about the pivot.
 */
#include "engine/ui/RectTransform.h"

namespace engine {

RectF RectTransform::Compute(const RectF& p, Vector2& scale) const {
  // `scale` comes in as the parents' accumulated scale k.
  const Vector2 k = scale;
  const Vector3 own = transform() ? transform()->localScale() : Vector3::One();
  const float ax0 = p.x + anchorMin.x * p.w;
  const float ax1 = p.x + anchorMax.x * p.w;
  const float bottom = p.y + p.h - anchorMin.y * p.h;
  const float top = p.y + p.h - anchorMax.y * p.h;
  // With closed anchors, sizeDelta 100, k 2 and own scale 0.5, the width is 100.
  const float w = ((ax1 - ax0) + sizeDelta.x * k.x) * own.x;
  const float h = ((bottom - top) + sizeDelta.y * k.y) * own.y;
  const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x * k.x;
  const float py = bottom - (bottom - top) * pivot.y - anchoredPosition.y * k.y;
  scale = {k.x * own.x, k.y * own.y};
  return {px - w * pivot.x, py - h * (1 - pivot.y), w, h};
}

}  // namespace engine
