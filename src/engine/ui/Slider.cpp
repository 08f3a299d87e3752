/*
 * Keeps a value between two bounds and shows it through the anchors of the fill and handle.
 * Pointer positions become a fraction along the direction, then a value passed to SetValue, which
 * has SetValueWithoutNotify limit, round and store it before deciding whether to raise the signal.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"

namespace engine {

float Slider::normalizedValue() const {
  return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

void Slider::SetValueWithoutNotify(float v) {
  if (!std::isfinite(v)) return;
  // The bounds may be given in reverse, but std::clamp needs them in order.
  const float lo = std::min(minValue, maxValue);
  const float hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  value_ = v;
  UpdateVisuals();
}

void Slider::SetValue(float v) {
  const float before = value_;
  SetValueWithoutNotify(v);
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
  const float n = normalizedValue();
  const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  const float at = reversed ? 1 - n : n;
  if (RectTransform* f = fillRect.Get()) {
    if (vertical) {
      // Reversed directions fill from the far end: a fraction of 0.3 spans anchors 0.7 to 1.
      f->anchorMin.y = reversed ? at : 0;
      f->anchorMax.y = reversed ? 1 : at;
    } else {
      f->anchorMin.x = reversed ? at : 0;
      f->anchorMax.x = reversed ? 1 : at;
    }
  }
  if (RectTransform* h = handleRect.Get()) {
    if (vertical) {
      h->anchorMin.y = h->anchorMax.y = at;
    } else {
      h->anchorMin.x = h->anchorMax.x = at;
    }
  }
}

void Slider::SetFromPointer(PointF p) {
  const auto* rt = GetComponent<RectTransform>();
  if (!rt) return;
  const RectF& r = rt->rect();
  float n = 0;
  switch (direction) {
    case Direction::LeftToRight:
      n = r.w > 0 ? (p.x - r.x) / r.w : 0;
      break;
    case Direction::RightToLeft:
      n = r.w > 0 ? 1 - (p.x - r.x) / r.w : 0;
      break;
    case Direction::BottomToTop:
      // Screen y grows downwards, so a press a quarter of the way down reads 0.75.
      n = r.h > 0 ? 1 - (p.y - r.y) / r.h : 0;
      break;
    case Direction::TopToBottom:
      n = r.h > 0 ? (p.y - r.y) / r.h : 0;
      break;
  }
  SetValue(minValue + std::clamp(n, 0.0f, 1.0f) * (maxValue - minValue));
}

void Slider::OnPointerDown(const PointerEvent& e) {
  Selectable::OnPointerDown(e);
  if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEvent& e) {
  // Accepts takes the canvas group's state from this event, so dragging has no effect once the
  // group is non-interactable.
  if (Accepts(e)) SetFromPointer(e.position);
}

}  // namespace engine
