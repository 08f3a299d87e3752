#pragma once
// A scroll view: its own rectangle is the viewport (children are clipped to it) and `content`
// moves inside it when dragged. Positions are normalised: vertical 1 is the top of the content,
// 0 its bottom; horizontal 0 is its left edge. Content smaller than the viewport does not move.
// The content is expected to hang from the top left of the viewport (anchors and pivot at the
// top for vertical scrolling).
#include "engine/Signal.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class ScrollRect : public Component, public PointerHandler {
 public:
  Handle<RectTransform> content;
  bool horizontal = false;
  bool vertical = true;
  Signal<Vector2> onValueChanged;

  ScrollRect() = default;
  ScrollRect(const ScrollRect& o)
      : Component(o),
        PointerHandler(o),
        content(o.content),
        horizontal(o.horizontal),
        vertical(o.vertical) {}

  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float v);
  float horizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float v);
  Vector2 normalizedPosition() const {
    return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
  }
  // Scroll range in pixels (content size minus viewport size, at least 0), from the latest
  // layout.
  Vector2 ScrollRange() const;

  void OnCloned(const CloneMap& map) override { content = map.Remap(content); }

  bool WantsDrag() const override { return true; }
  void OnDrag(const PointerEvent& e) override;
  bool OnScroll(float notches) override;
  float scrollSensitivity = 40;  // pixels per wheel notch

 private:
  Vector2 ContentSize() const;
  Vector2 ViewportSize() const;
  void Clamp();
};

}  // namespace engine
