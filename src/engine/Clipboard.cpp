/*
 * Carries text between C++ strings and SDL's zero-terminated ones, giving up early when the video
 * subsystem is not running.
 */
#include "engine/Clipboard.h"

#include <SDL.h>

namespace engine {

bool Clipboard::SetText(std::string_view text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const std::string copy(text);  // SDL wants it terminated
  return SDL_SetClipboardText(copy.c_str()) == 0;
}

std::optional<std::string> Clipboard::GetText() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return std::nullopt;
  std::string out(text);
  // SDL allocated the buffer, so SDL_free must release it, once copied.
  SDL_free(text);
  return out;
}

}  // namespace engine
