#pragma once
// The system clipboard's text, through SDL (which needs its video subsystem; a program without a
// display has no clipboard). Main thread only.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Clipboard {
 public:
  // Puts `text` on the clipboard; false when there is no clipboard or the system refused.
  static bool SetText(std::string_view text);
  // The clipboard's text; nothing when there is no clipboard.
  static std::optional<std::string> GetText();
};

}  // namespace engine
