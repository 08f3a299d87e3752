#pragma once
// Placement of a UI object inside its parent's rectangle: anchors (fractions of the parent,
// (0,0) lower left), pivot, anchored position (pixels from the anchor point to the pivot, y up)
// and size delta (pixels added to the anchor area). The object's transform scale scales the
// rectangle about the pivot and everything below it. Rotation turns images about their centre.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/gfx/Geometry.h"

namespace engine {

class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};

  // Anchors, pivot and size in one call: a fixed-size rectangle around an anchor point.
  void Place(Vector2 anchor, Vector2 position, Vector2 size) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
  }
  // Fills the parent, inset by `inset` pixels on every side.
  void Stretch(float inset = 0) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {};
    sizeDelta = {-2 * inset, -2 * inset};
  }

  // The rectangle in screen pixels (y down) inside `parent`, given the accumulated scale of the
  // parents; `scale` is this object's own scale (x, y) and comes back accumulated.
  RectF Compute(const RectF& parent, Vector2& scale) const;

  // The rectangle of the latest layout pass (screen pixels, y down).
  const RectF& rect() const { return rect_; }
  void SetLaidOut(const RectF& r) { rect_ = r; }

 private:
  RectF rect_;
};

}  // namespace engine
