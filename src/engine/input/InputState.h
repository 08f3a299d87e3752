#pragma once
// What the player did this frame: the pointer (mouse or one touch) and the keys, plus typed
// text. Filled by the SDL event pump (InputPump) or by tests and bots; read by the UI event
// system and the joystick. Coordinates are logical output pixels. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/gfx/Geometry.h"

namespace engine {

enum class Key : std::uint8_t {
  None,
  Left,
  Right,
  Up,
  Down,
  A,
  D,
  W,
  S,
  Enter,
  Escape,
  Backspace,
  Tab,
  Space,
  Count
};

class InputState {
 public:
  // Text typed in one frame is cut at this many bytes.
  static constexpr std::size_t kMaxTextPerFrame = 256;

  // Starts a new frame: edges (pressed/released this frame) and typed text are cleared.
  void BeginFrame();

  void PointerMove(PointF p);
  void PointerDown(PointF p);
  void PointerUp(PointF p);
  void KeyDown(Key k);
  void KeyUp(Key k);
  void Text(std::string_view utf8);
  // Wheel notches this frame (positive: away from the user, scrolling up).
  void Wheel(float notches);

  PointF Pointer() const { return pointer_; }
  bool PointerHeld() const { return held_; }
  bool PointerPressed() const { return pressed_; }    // went down this frame
  bool PointerReleased() const { return released_; }  // went up this frame
  bool KeyHeld(Key k) const { return keys_[Index(k)]; }
  bool KeyPressed(Key k) const { return down_[Index(k)]; }
  const std::string& TypedText() const { return text_; }
  float WheelDelta() const { return wheel_; }

 private:
  static std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
  PointF pointer_;
  bool held_ = false;
  bool pressed_ = false;
  bool released_ = false;
  std::array<bool, static_cast<std::size_t>(Key::Count)> keys_{};
  std::array<bool, static_cast<std::size_t>(Key::Count)> down_{};
  std::string text_;
  float wheel_ = 0;
};

}  // namespace engine
