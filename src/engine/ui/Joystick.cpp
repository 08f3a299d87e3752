/*
 * Turns a pointer drag, or the keys and a controller's stick, into one direction vector and moves
 * the knob to match. While held_ is set the pointer handlers own the direction; otherwise Update
 * rewrites it from the keys or stick, or with zero while a widget has the keyboard focus. Every
 * change goes through Set, which keeps knob and direction in step.
 */
#include "engine/ui/Joystick.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/input/InputState.h"

namespace engine {

void Joystick::Set(Vector2 d) {
  direction_ = d;
  if (RectTransform* k = knob.Get()) k->anchoredPosition = d * handleRange;
}

void Joystick::SetFromPointer(PointF p) {
  const auto* rt = GetComponent<RectTransform>();
  if (!rt || handleRange <= 0) return;
  const RectF& r = rt->rect();
  // Offset from the centre in units of handleRange, with y flipped to point up: at range 80, a
  // pointer 40 pixels right and 40 above gives (0.5, 0.5).
  Vector2 d{(p.x - (r.x + r.w / 2)) / handleRange, -(p.y - (r.y + r.h / 2)) / handleRange};
  const float len = d.magnitude();
  if (!std::isfinite(len)) return;
  if (len > 1) d = d / len;
  if (len < deadZone) d = {};
  Set(d);
}

void Joystick::ApplyKeys(const InputState& in) {
  if (held_) return;
  Vector2 d{};
  if (in.KeyHeld(Key::A) || in.KeyHeld(Key::Left)) d.x -= 1;
  if (in.KeyHeld(Key::D) || in.KeyHeld(Key::Right)) d.x += 1;
  if (in.KeyHeld(Key::W) || in.KeyHeld(Key::Up)) d.y += 1;
  if (in.KeyHeld(Key::S) || in.KeyHeld(Key::Down)) d.y -= 1;
  // A controller's stick, past its own dead zone, steers in place of the keys.
  const PointF stick = in.Stick();
  if (std::hypot(stick.x, stick.y) >= kStickDeadZone) d = {stick.x, stick.y};
  const float len = d.magnitude();
  // Keeps diagonals as long as straight directions: D and W give (1, 1), which becomes about
  // (0.71, 0.71).
  Set(len > 1 ? d / len : d);
}

void Joystick::Update() {
  Presentation* p = Presentation::Current();
  if (!p) return;
  if (p->ui().Focused()) {
    // Keys typed into a text field are not steering.
    if (!held_) Set({});
    return;
  }
  ApplyKeys(p->input());
}

void Joystick::OnDisable() {
  held_ = false;
  Set({});
}

void Joystick::OnPointerDown(const PointerEvent& e) {
  if (!e.interactable) return;
  held_ = true;
  SetFromPointer(e.position);
}

void Joystick::OnDrag(const PointerEvent& e) {
  if (held_) SetFromPointer(e.position);
}

void Joystick::OnPointerUp(const PointerEvent&) {
  held_ = false;
  Set({});
}

}  // namespace engine
