#pragma once
// Reads SDL's event queue into an InputState: mouse and touch as the pointer, keys, typed text,
// game controllers, and the window's close request.
//
// Game controllers (SDL's game-controller mapping, opened as they are plugged in and closed
// when pulled out) work as the keyboard does: the left stick steers (InputState::Stick), the
// D-pad gives the arrow keys, A is the use key E in play and Enter in a menu or dialog (the
// caller says which), X kill (Q), Y report (R), either shoulder vent (V), Back the map (Tab),
// and B and Start back out (Escape). A controller pulled out lets go of what it held.
#include <cstddef>

#include "engine/input/InputState.h"

namespace engine {

class SdlRenderer;

class InputPump {
 public:
  // Drains pending events. `renderer` (may be null) maps touch positions to logical pixels.
  // Returns false when the user asked to close the window.
  // `menuKeys`: a menu or dialog has the keyboard now, so A presses Enter rather than E.
  static bool Poll(InputState& input, const SdlRenderer* renderer, bool menuKeys = false);
  // Starts SDL's game-controller support (once; false when it is not available). Poll calls it.
  static bool StartControllers();
  // Controllers open now.
  static std::size_t Controllers();
  // Switches SDL's text input (and the on-screen keyboard where there is one).
  static void SetTextInput(bool on);
};

}  // namespace engine
