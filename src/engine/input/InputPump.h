#pragma once
// Reads SDL's event queue into an InputState: mouse and touch as the pointer, keys, typed text,
// and the window's close request.
#include "engine/input/InputState.h"

namespace engine {

class SdlRenderer;

class InputPump {
 public:
  // Drains pending events. `renderer` (may be null) maps touch positions to logical pixels.
  // Returns false when the user asked to close the window.
  static bool Poll(InputState& input, const SdlRenderer* renderer);
  // Switches SDL's text input (and the on-screen keyboard where there is one).
  static void SetTextInput(bool on);
};

}  // namespace engine
