#pragma once
// A value between minValue and maxValue set by pressing or dragging along the widget; the fill
// and the handle follow it. onValueChanged is raised once per actual change.
#include "engine/Signal.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Slider : public Selectable {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Signal<float> onValueChanged;
  Handle<RectTransform> fillRect;    // its anchorMax (or anchorMin) follows the value
  Handle<RectTransform> handleRect;  // its anchors sit at the value
  Direction direction = Direction::LeftToRight;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;

  Slider() = default;
  Slider(const Slider& o)
      : Selectable(o),
        fillRect(o.fillRect),
        handleRect(o.handleRect),
        direction(o.direction),
        minValue(o.minValue),
        maxValue(o.maxValue),
        wholeNumbers(o.wholeNumbers),
        value_(o.value_) {}

  float value() const { return value_; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;

  void Start() override { SetValueWithoutNotify(value_); }
  void OnCloned(const CloneMap& map) override {
    Selectable::OnCloned(map);
    fillRect = map.Remap(fillRect);
    handleRect = map.Remap(handleRect);
  }
  void OnPointerDown(const PointerEvent& e) override;
  bool WantsDrag() const override { return true; }
  void OnDrag(const PointerEvent& e) override;

 private:
  void SetFromPointer(PointF p);
  void UpdateVisuals();
  float value_ = 0;
};

}  // namespace engine
