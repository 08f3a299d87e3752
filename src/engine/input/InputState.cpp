/*
 * Gathers one frame of input from calls made in the order things happened. BeginFrame clears what
 * belongs to a single frame, while held keys, the held pointer, its position and the stick carry
 * over. Key changes update the per-key flags and also go through Push into a fixed array, which
 * counts what no longer fits.
 */
#include "engine/input/InputState.h"

#include <algorithm>
#include <cmath>

namespace engine {

void InputState::BeginFrame() {
  pressed_ = released_ = false;
  pressAge_ = releaseAge_ = 0;
  down_.fill(false);
  text_.clear();
  wheel_ = 0;
  eventCount_ = 0;
}

void InputState::Wheel(float notches) {
  if (std::isfinite(notches)) wheel_ = std::clamp(wheel_ + notches, -100.0f, 100.0f);
}

void InputState::SetStick(PointF d) {
  auto axis = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
  stick_ = {axis(d.x), axis(d.y)};
}

void InputState::PointerMove(PointF p) {
  if (std::isfinite(p.x) && std::isfinite(p.y)) pointer_ = p;
}

namespace {
// Limits an age to between 0 and 1 second: 2.5 becomes 1, and negative or not finite values become
// 0.
float ValidAge(float age) { return std::isfinite(age) && age > 0 ? std::min(age, 1.0f) : 0.0f; }
}  // namespace

void InputState::PointerDown(PointF p, float age) {
  PointerMove(p);
  held_ = pressed_ = true;
  pressAge_ = ValidAge(age);
}

void InputState::PointerUp(PointF p, float age) {
  PointerMove(p);
  // A release without a press before it gives no released edge.
  if (held_) {
    released_ = true;
    releaseAge_ = ValidAge(age);
  }
  held_ = false;
}

void InputState::Push(const KeyEvent& e) {
  if (eventCount_ < events_.size()) {
    events_[eventCount_++] = e;
  } else {
    ++dropped_;
  }
}

void InputState::KeyDown(Key k) {
  if (k == Key::None || k == Key::Count) return;
  if (keys_[Index(k)]) {
    KeyRepeat(k);
    return;
  }
  down_[Index(k)] = true;
  keys_[Index(k)] = true;
  Push({KeyEvent::Kind::Press, k, 0, 0});
}

void InputState::KeyRepeat(Key k) {
  if (k == Key::None || k == Key::Count) return;
  keys_[Index(k)] = true;
  Push({KeyEvent::Kind::Repeat, k, 0, 0});
}

void InputState::KeyUp(Key k) {
  if (k == Key::None || k == Key::Count) return;
  keys_[Index(k)] = false;
  Push({KeyEvent::Kind::Release, k, 0, 0});
}

void InputState::Text(std::string_view utf8) {
  // text_ never exceeds the limit, so the subtraction cannot wrap. With 255 bytes stored, a
  // two-byte character leaves take at 1, the loop backs up to 0 and nothing is added.
  std::size_t take = std::min(kMaxTextPerFrame - text_.size(), utf8.size());
  // Never keep half of a character: back up to the start of the one that does not fit.
  if (take < utf8.size()) {
    while (take > 0 && (static_cast<unsigned char>(utf8[take]) & 0xC0) == 0x80) --take;
  }
  if (take == 0) return;
  // Checked before appending, so that text_ never holds bytes no event refers to.
  if (eventCount_ >= events_.size()) {
    ++dropped_;
    return;
  }
  const auto begin = static_cast<std::uint16_t>(text_.size());
  text_.append(utf8.substr(0, take));
  Push({KeyEvent::Kind::Text, Key::None, begin, static_cast<std::uint16_t>(take)});
}

}  // namespace engine
