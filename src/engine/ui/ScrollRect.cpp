/*
 * Scrolls by changing the content's anchoredPosition within a range worked out on demand from the
 * content and viewport sizes. Dragging and the wheel shift the position, call Clamp and then
 * compare it with the old one, so onValueChanged is raised only for a real move; the normalised
 * setters clamp their input instead.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"

namespace engine {

Vector2 ScrollRect::ContentSize() const {
  const RectTransform* c = content.Get();
  if (!c) return {};
  // Content sized by its own sizeDelta along the scrolled axes (anchors closed on them), or by
  // its laid-out rectangle.
  const RectF& r = c->rect();
  // With equal anchors the parent's width adds nothing, so sizeDelta is the whole size and a
  // change to it counts before the next layout pass.
  const float w = c->anchorMin.x == c->anchorMax.x ? c->sizeDelta.x : r.w;
  const float h = c->anchorMin.y == c->anchorMax.y ? c->sizeDelta.y : r.h;
  return {w, h};
}

Vector2 ScrollRect::ViewportSize() const {
  const auto* rt = GetComponent<RectTransform>();
  if (!rt) return {};
  return {rt->rect().w, rt->rect().h};
}

Vector2 ScrollRect::ScrollRange() const {
  const Vector2 c = ContentSize();
  const Vector2 v = ViewportSize();
  return {std::max(0.0f, c.x - v.x), std::max(0.0f, c.y - v.y)};
}

float ScrollRect::verticalNormalizedPosition() const {
  const RectTransform* c = content.Get();
  const float range = ScrollRange().y;
  // Without a range the content reads as being at the top, and the division below is avoided.
  if (!c || range <= 0) return 1;
  return std::clamp(1 - c->anchoredPosition.y / range, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
  RectTransform* c = content.Get();
  if (!c || !std::isfinite(v)) return;
  const float before = c->anchoredPosition.y;
  // The offset grows from 0 at the top to the full range at the bottom: with a range of 300, v =
  // 0.75 gives 75.
  c->anchoredPosition.y = (1 - std::clamp(v, 0.0f, 1.0f)) * ScrollRange().y;
  if (c->anchoredPosition.y != before) onValueChanged.Invoke(normalizedPosition());
}

float ScrollRect::horizontalNormalizedPosition() const {
  const RectTransform* c = content.Get();
  const float range = ScrollRange().x;
  if (!c || range <= 0) return 0;
  return std::clamp(-c->anchoredPosition.x / range, 0.0f, 1.0f);
}

void ScrollRect::SetHorizontalNormalizedPosition(float v) {
  RectTransform* c = content.Get();
  if (!c || !std::isfinite(v)) return;
  const float before = c->anchoredPosition.x;
  c->anchoredPosition.x = -std::clamp(v, 0.0f, 1.0f) * ScrollRange().x;
  if (c->anchoredPosition.x != before) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::Clamp() {
  RectTransform* c = content.Get();
  if (!c) return;
  const Vector2 range = ScrollRange();
  // Content moves left from 0 to -range.x and up from 0 to range.y. Both axes are limited,
  // whichever are enabled; an axis without range is pinned at 0.
  c->anchoredPosition.x = std::clamp(c->anchoredPosition.x, -range.x, 0.0f);
  c->anchoredPosition.y = std::clamp(c->anchoredPosition.y, 0.0f, range.y);
}

bool ScrollRect::OnScroll(float notches) {
  RectTransform* c = content.Get();
  if (!c || !vertical || !std::isfinite(notches)) return false;
  const Vector2 before = c->anchoredPosition;
  c->anchoredPosition.y -= notches * scrollSensitivity;  // wheel up shows what is above
  Clamp();
  if (!(c->anchoredPosition == before)) onValueChanged.Invoke(normalizedPosition());
  // The wheel counts as used even at the end of the range, where nothing moved.
  return true;
}

void ScrollRect::OnDrag(const PointerEvent& e) {
  RectTransform* c = content.Get();
  if (!c) return;
  const Vector2 before = c->anchoredPosition;
  if (horizontal) c->anchoredPosition.x += e.delta.x;
  if (vertical) c->anchoredPosition.y -= e.delta.y;  // screen y grows downwards
  Clamp();
  if (!(c->anchoredPosition == before)) onValueChanged.Invoke(normalizedPosition());
}

}  // namespace engine
