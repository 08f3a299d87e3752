#pragma once
// The on-screen joystick: pressing inside it and dragging moves the knob up to `handleRange`
// pixels from the centre, giving a direction in [-1, 1] per axis (y up); releasing recentres
// it. WASD and the arrow keys give the same directions while the pointer does not hold it, and
// so does a controller's left stick (past kStickDeadZone, in place of the keys).
// A disabled joystick reads (0, 0).
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class InputState;

class Joystick : public Component, public PointerHandler {
 public:
  float handleRange = 80;  // pixels
  float deadZone = 0.05f;
  // A resting stick reads a little off centre; below this it does not steer.
  static constexpr float kStickDeadZone = 0.25f;
  Handle<RectTransform> knob;  // moved with the direction

  float Horizontal() const { return enabled() ? direction_.x : 0; }
  float Vertical() const { return enabled() ? direction_.y : 0; }
  Vector2 Direction() const { return enabled() ? direction_ : Vector2{}; }

  // Reads the keys of this frame when the pointer does not hold the stick.
  void ApplyKeys(const InputState& input);
  void Update() override;
  void OnDisable() override;
  void OnCloned(const CloneMap& map) override { knob = map.Remap(knob); }

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  bool WantsDrag() const override { return true; }
  void OnDrag(const PointerEvent& e) override;

 private:
  void SetFromPointer(PointF p);
  void Set(Vector2 d);
  Vector2 direction_;
  bool held_ = false;
};

}  // namespace engine
