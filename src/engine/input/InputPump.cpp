#include "engine/input/InputPump.h"

#include <SDL.h>

#include "engine/Application.h"
#include "engine/gfx/SdlRenderer.h"

namespace engine {

namespace {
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
}  // namespace

bool InputPump::Poll(InputState& input, const SdlRenderer* renderer) {
  bool open = true;
  SDL_Event e;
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
  auto age = [now](Uint32 stamp) {
    return stamp < now ? static_cast<float>(now - stamp) / 1000.0f : 0.0f;
  };
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_MOUSEMOTION:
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
