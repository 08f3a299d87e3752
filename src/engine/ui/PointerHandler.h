#pragma once
// Interfaces a UI component implements to take part in pointer and keyboard routing. The event
// system finds them on the object hit by the pointer and its parents.
#include <string_view>

#include "engine/gfx/Geometry.h"
#include "engine/input/InputState.h"

namespace engine {

struct PointerEvent {
  PointF position;  // logical pixels, y down
  PointF pressPosition;
  PointF delta;              // since the previous drag event
  bool interactable = true;  // false inside a non-interactable canvas group
  // Scaled game time at which the press or release happened (for moves and drags: the frame's
  // time): from the event's timestamp, within this frame's interval. Minigames that judge by
  // time read this, so the outcome does not depend on the frame rate.
  double time = 0;
};

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  // Pressed and released over the same handler without a drag in between.
  virtual void OnPointerClick(const PointerEvent&) {}
  // True when this handler takes drags (sliders, scroll views, joysticks).
  virtual bool WantsDrag() const { return false; }
  virtual void OnBeginDrag(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnEndDrag(const PointerEvent&) {}
  // Mouse wheel over the handler, in notches (positive: scroll up). True when it was used.
  virtual bool OnScroll(float /*notches*/) { return false; }
};

// Receives typed text and keys while it holds the keyboard focus.
class KeyboardHandler {
 public:
  virtual ~KeyboardHandler() = default;
  virtual void OnFocus() {}
  virtual void OnText(std::string_view utf8) = 0;
  virtual void OnKey(Key key) = 0;
  virtual void OnFocusLost() {}
};

}  // namespace engine
