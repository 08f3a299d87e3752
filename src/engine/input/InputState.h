#pragma once
// What the player did this frame: the pointer (mouse or one touch) and the keys, plus typed
// text. Filled by the SDL event pump (InputPump) or by tests and bots; read by the UI event
// system and the joystick. Coordinates are logical output pixels. Main thread only.
//
// Besides the per-key state (held, pressed this frame), the frame keeps its key presses,
// releases, key repeats and typed text as events in the order they happened, so that a text
// field sees every character and every Backspace however many arrive within one frame.
#include <array>
#include <cstdint>
#include <span>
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
  Num1,
  Num2,
  Num3,
  E,  // use
  Q,  // kill
  R,  // report
  V,  // vent
  Count
};

// One keyboard event of the frame. Text events refer to a range of the frame's typed text.
struct KeyEvent {
  enum class Kind : std::uint8_t { Press, Release, Repeat, Text };
  Kind kind = Kind::Press;
  Key key = Key::None;          // Press, Release, Repeat
  std::uint16_t textBegin = 0;  // Text: byte range in TypedText()
  std::uint16_t textLength = 0;
};

class InputState {
 public:
  // Text typed in one frame is cut at this many bytes (at a character boundary).
  static constexpr std::size_t kMaxTextPerFrame = 256;
  // Keyboard events kept per frame; later ones in the same frame are dropped.
  static constexpr std::size_t kMaxEventsPerFrame = 128;

  // Starts a new frame: edges (pressed/released this frame), events and typed text are cleared.
  void BeginFrame();

  void PointerMove(PointF p);
  // `age`: how many real seconds before the frame read its input the press or release happened
  // (the event's own timestamp), so that what is judged by time is judged at the event.
  void PointerDown(PointF p, float age = 0);
  void PointerUp(PointF p, float age = 0);
  // A key went down; while it is held already this counts as a repeat.
  void KeyDown(Key k);
  // The system's key repeat of a held key.
  void KeyRepeat(Key k);
  void KeyUp(Key k);
  void Text(std::string_view utf8);
  // Wheel notches this frame (positive: away from the user, scrolling up).
  void Wheel(float notches);
  // A controller's left stick, each axis in [-1, 1] (y up); kept until changed. Not finite
  // values read as 0.
  void SetStick(PointF direction);

  PointF Pointer() const { return pointer_; }
  bool PointerHeld() const { return held_; }
  bool PointerPressed() const { return pressed_; }    // went down this frame
  bool PointerReleased() const { return released_; }  // went up this frame
  float PressAge() const { return pressAge_; }        // of this frame's press, seconds
  float ReleaseAge() const { return releaseAge_; }    // of this frame's release, seconds
  bool KeyHeld(Key k) const { return keys_[Index(k)]; }
  bool KeyPressed(Key k) const { return down_[Index(k)]; }
  const std::string& TypedText() const { return text_; }
  float WheelDelta() const { return wheel_; }
  PointF Stick() const { return stick_; }
  // The frame's keyboard events in order.
  std::span<const KeyEvent> Events() const { return {events_.data(), eventCount_}; }
  std::string_view TextOf(const KeyEvent& e) const {
    return std::string_view(text_).substr(e.textBegin, e.textLength);
  }
  // Events dropped over the limit since the start (not reset per frame).
  std::uint64_t droppedEvents() const { return dropped_; }

 private:
  static std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
  void Push(const KeyEvent& e);
  PointF pointer_;
  bool held_ = false;
  bool pressed_ = false;
  bool released_ = false;
  float pressAge_ = 0;
  float releaseAge_ = 0;
  std::array<bool, static_cast<std::size_t>(Key::Count)> keys_{};
  std::array<bool, static_cast<std::size_t>(Key::Count)> down_{};
  std::string text_;
  float wheel_ = 0;
  PointF stick_;
  std::array<KeyEvent, kMaxEventsPerFrame> events_{};
  std::size_t eventCount_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace engine
