#include "engine/input/InputState.h"

#include <algorithm>
#include <cmath>

namespace engine {

void InputState::BeginFrame() {
  pressed_ = released_ = false;
  down_.fill(false);
  text_.clear();
  wheel_ = 0;
}

void InputState::Wheel(float notches) {
  if (std::isfinite(notches)) wheel_ = std::clamp(wheel_ + notches, -100.0f, 100.0f);
}

void InputState::PointerMove(PointF p) {
  if (std::isfinite(p.x) && std::isfinite(p.y)) pointer_ = p;
}

void InputState::PointerDown(PointF p) {
  PointerMove(p);
  held_ = pressed_ = true;
}

void InputState::PointerUp(PointF p) {
  PointerMove(p);
  if (held_) released_ = true;
  held_ = false;
}

void InputState::KeyDown(Key k) {
  if (k == Key::None || k == Key::Count) return;
  if (!keys_[Index(k)]) down_[Index(k)] = true;
  keys_[Index(k)] = true;
}

void InputState::KeyUp(Key k) {
  if (k == Key::None || k == Key::Count) return;
  keys_[Index(k)] = false;
}

void InputState::Text(std::string_view utf8) {
  const std::size_t room = kMaxTextPerFrame - text_.size();
  text_.append(utf8.substr(0, std::min(room, utf8.size())));
}

}  // namespace engine
