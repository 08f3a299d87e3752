/*
 * Tracks an accepted press until its release and picks the tint, where disabled takes precedence
 * over pressed.
 */
#include "engine/ui/Selectable.h"

namespace engine {

Color Selectable::StateTint() const {
  if (!IsInteractable()) return disabledColor;
  if (pressed_) return pressedColor;
  return Color::White();
}

void Selectable::OnPointerDown(const PointerEvent& e) { pressed_ = Accepts(e); }

void Selectable::OnPointerUp(const PointerEvent&) { pressed_ = false; }

}  // namespace engine
