/*
 * Drains SDL's event queue once per call and replays it on an InputState as pointer, key, text,
 * wheel and stick changes. Controllers live in one list shared by the whole process: device events
 * add and remove entries, and button and axis events look their entry up by instance id. Button
 * presses become ordinary key presses, while the sticks are reduced to one direction each time an
 * axis moves or a controller goes. Window and application events pause or resume the Application
 * directly.
 */
#include "engine/input/InputPump.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/Application.h"
#include "engine/gfx/SdlRenderer.h"

namespace engine {

namespace {
// Several keycodes may give the same Key, and those without a mapping give None, which InputState
// ignores, so callers need no check of their own.
Key Translate(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_a:
      return Key::A;
    case SDLK_d:
      return Key::D;
    case SDLK_w:
      return Key::W;
    case SDLK_s:
      return Key::S;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_1:
    case SDLK_KP_1:
      return Key::Num1;
    case SDLK_2:
    case SDLK_KP_2:
      return Key::Num2;
    case SDLK_3:
    case SDLK_KP_3:
      return Key::Num3;
    case SDLK_e:
      return Key::E;
    case SDLK_q:
      return Key::Q;
    case SDLK_r:
      return Key::R;
    case SDLK_v:
      return Key::V;
    default:
      return Key::None;
  }
}
// One open controller: what each of its buttons pressed (so a release lets go of the same key
// even if A meant Enter when it went down and E now) and its stick.
struct Pad {
  SDL_JoystickID id = -1;
  SDL_GameController* controller = nullptr;
  std::array<Key, SDL_CONTROLLER_BUTTON_MAX> held{};
  float x = 0, y = 0;
};

// Pointers from FindPad point into this vector, so they must not be kept across AddPad or
// RemovePad, which can move its elements.
std::vector<Pad>& Pads() {
  static std::vector<Pad> pads;
  return pads;
}

// At most this many controllers are opened; more are ignored until one is pulled out.
constexpr std::size_t kMaxPads = 8;
constexpr float kAxisMax = 32767.0f;

// Only A depends on menuKeys. A button without a mapping gives None.
Key ButtonKey(Uint8 button, bool menuKeys) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return menuKeys ? Key::Enter : Key::E;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_START:
      return Key::Escape;
    case SDL_CONTROLLER_BUTTON_X:
      return Key::Q;
    case SDL_CONTROLLER_BUTTON_Y:
      return Key::R;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return Key::V;
    case SDL_CONTROLLER_BUTTON_BACK:
      return Key::Tab;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return Key::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return Key::Right;
    default:
      return Key::None;
  }
}

Pad* FindPad(SDL_JoystickID id) {
  for (Pad& p : Pads()) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// The stick of the controller that last moved past the centre steers; several at rest give 0.
void UpdateStick(InputState& input) {
  PointF d;
  for (const Pad& p : Pads()) {
    // The stick pushed farthest from the centre wins, and sticks are not summed: (0.3, 0) and (0,
    // 0.8) give (0, 0.8). On a tie the controller opened earlier keeps the lead.
    if (std::hypot(p.x, p.y) > std::hypot(d.x, d.y)) d = {p.x, p.y};
  }
  input.SetStick(d);
}

void AddPad(int deviceIndex) {
  if (Pads().size() >= kMaxPads || !SDL_IsGameController(deviceIndex)) return;
  // A device index shifts as controllers come and go, while the instance id stays the same for as
  // long as one is connected and is what later events carry, so the id is what gets stored.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || FindPad(id) != nullptr) return;  // already open (added at start-up and again)
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (c == nullptr) return;
  Pad pad;
  pad.id = id;
  pad.controller = c;
  Pads().push_back(pad);
}

void RemovePad(InputState& input, SDL_JoystickID id) {
  std::vector<Pad>& pads = Pads();
  for (std::size_t i = 0; i < pads.size(); ++i) {
    if (pads[i].id != id) continue;
    // Must happen before the entry is erased: button events for an unknown id are ignored, so a
    // key still down here would stay held in the InputState.
    for (Key& k : pads[i].held) {
      if (k != Key::None) input.KeyUp(k);
      k = Key::None;
    }
    SDL_GameControllerClose(pads[i].controller);
    pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
    // InputState keeps the last stick until told otherwise, so without this the removed controller
    // would go on steering.
    UpdateStick(input);
    return;
  }
}

void PadButton(InputState& input, const SDL_ControllerButtonEvent& e, bool down, bool menuKeys) {
  Pad* pad = FindPad(e.which);
  // Events from controllers that were not opened are dropped, and the range check protects the
  // index into held.
  if (pad == nullptr || e.button >= SDL_CONTROLLER_BUTTON_MAX) return;
  Key& held = pad->held[e.button];
  if (down) {
    if (held != Key::None) return;  // a repeated down of a held button
    // For a button without a mapping this stores None. KeyDown ignores it, and the release then
    // finds nothing to let go of.
    held = ButtonKey(e.button, menuKeys);
    input.KeyDown(held);
  } else if (held != Key::None) {
    input.KeyUp(held);
    held = Key::None;
  }
}

void PadAxis(InputState& input, const SDL_ControllerAxisEvent& e) {
  Pad* pad = FindPad(e.which);
  if (pad == nullptr) return;
  // SDL's axis values run from -32768 to 32767, so the lowest one divides to slightly less than -1
  // and needs the clamp.
  const float v = std::clamp(static_cast<float>(e.value) / kAxisMax, -1.0f, 1.0f);
  if (e.axis == SDL_CONTROLLER_AXIS_LEFTX) {
    pad->x = v;
  } else if (e.axis == SDL_CONTROLLER_AXIS_LEFTY) {
    pad->y = -v;  // SDL's y grows downwards; the stick's direction is y up
  } else {
    return;
  }
  UpdateStick(input);
}

}  // namespace

bool InputPump::StartControllers() {
  // The initialiser runs on the first call only and its result is kept, so a failed start is not
  // tried again. A subsystem that is already running is accepted as it is.
  static const bool started = [] {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) return true;
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }();
  return started;
}

std::size_t InputPump::Controllers() { return Pads().size(); }

// InputState::BeginFrame has to run before this, once per frame. Poll only adds to the state, so
// the previous frame's edges, text and events would otherwise be mixed with the new ones.
bool InputPump::Poll(InputState& input, const SdlRenderer* renderer, bool menuKeys) {
  // Has to precede the event loop: once the subsystem runs, SDL announces controllers that are
  // already plugged in as added devices, so they reach AddPad without a separate scan.
  StartControllers();
  bool open = true;
  SDL_Event e;
  // SDL gives finger positions as fractions of the window, so they are scaled to window pixels
  // before the renderer maps them: 0.5 in a window 1280 wide becomes 640. With no renderer the
  // fractions are passed on unchanged.
  auto touch = [&](float nx, float ny) {
    if (!renderer) return PointF{nx, ny};
    int w = 0;
    int h = 0;
    SDL_Window* win = SDL_GetMouseFocus();
    if (win) SDL_GetWindowSize(win, &w, &h);
    return renderer->WindowToLogical(static_cast<int>(nx * static_cast<float>(w)),
                                     static_cast<int>(ny * static_cast<float>(h)));
  };
  auto mouse = [&](int x, int y) {
    return renderer ? renderer->MouseToLogical(x, y)
                    : PointF{static_cast<float>(x), static_cast<float>(y)};
  };
  // How long ago an event happened, from its timestamp (milliseconds on SDL's clock).
  const Uint32 now = SDL_GetTicks();
  // A stamp of 4980 read at 5000 gives 0.02 seconds. Events can still arrive while the loop runs
  // and be stamped later than `now`; the comparison gives them 0 instead of letting the unsigned
  // subtraction wrap round.
  auto age = [now](Uint32 stamp) {
    return stamp < now ? static_cast<float>(now - stamp) / 1000.0f : 0.0f;
  };
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // The loop goes on after a close request, so events queued behind it are still delivered.
        open = false;
        break;
      case SDL_MOUSEMOTION:
        // SDL also makes mouse events out of touches. They are skipped here and for the buttons
        // below, because the finger events already move the pointer and each touch would count
        // twice.
        if (e.motion.which != SDL_TOUCH_MOUSEID) input.PointerMove(mouse(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
          input.PointerDown(mouse(e.button.x, e.button.y), age(e.button.timestamp));
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
          input.PointerUp(mouse(e.button.x, e.button.y), age(e.button.timestamp));
        }
        break;
      case SDL_FINGERDOWN:
        input.PointerDown(touch(e.tfinger.x, e.tfinger.y), age(e.tfinger.timestamp));
        break;
      case SDL_FINGERMOTION:
        input.PointerMove(touch(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        input.PointerUp(touch(e.tfinger.x, e.tfinger.y), age(e.tfinger.timestamp));
        break;
      case SDL_KEYDOWN:
        // A held key's auto-repeat arrives as further key-downs marked as repeats.
        if (e.key.repeat != 0) {
          input.KeyRepeat(Translate(e.key.keysym.sym));
        } else {
          input.KeyDown(Translate(e.key.keysym.sym));
        }
        break;
      case SDL_KEYUP:
        input.KeyUp(Translate(e.key.keysym.sym));
        break;
      case SDL_MOUSEWHEEL:
        input.Wheel(e.wheel.preciseY);
        break;
      case SDL_TEXTINPUT:
        input.Text(e.text.text);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        AddPad(e.cdevice.which);  // a device index here
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        RemovePad(input, e.cdevice.which);  // an instance id here
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        PadButton(input, e.cbutton, true, menuKeys);
        break;
      case SDL_CONTROLLERBUTTONUP:
        PadButton(input, e.cbutton, false, menuKeys);
        break;
      case SDL_CONTROLLERAXISMOTION:
        PadAxis(input, e.caxis);
        break;
      // A minimised window, or an application sent to the background, pauses until it is back.
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) Application::SetPaused(true);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) Application::SetPaused(false);
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        Application::SetPaused(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        Application::SetPaused(false);
        break;
      default:
        break;
    }
  }
  return open;
}

void InputPump::SetTextInput(bool on) {
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

}  // namespace engine
