#pragma once
// Markup of labels. Supported: <color=#RRGGBB>, <color=#RRGGBBAA>, <color=name> ... </color>
// (nested), and <noparse> ... </noparse> whose content is shown as it stands. Anything else
// that looks like a tag is shown literally, so a stray '<' never hides text.
#include <string>
#include <string_view>
#include <vector>

#include "engine/gfx/Geometry.h"

namespace engine {

struct TextRun {
  std::string text;  // UTF-8
  Rgba8 color;
};

class RichText {
 public:
  // Splits markup into runs of one colour; adjacent runs of the same colour are merged.
  // `base` is the colour outside any tag. Unclosed tags run to the end.
  static std::vector<TextRun> Parse(std::string_view markup, Rgba8 base);

  // Wraps text from outside (another player's name or message) so that Parse shows it exactly
  // as received: no tag inside it can change colours or end the protection early.
  static std::string Escape(std::string_view untrusted);

  // Parses a colour value as written in a tag: "#RGB", "#RRGGBB", "#RRGGBBAA" or one of the
  // usual names (red, green, blue, white, black, yellow, cyan, magenta, grey/gray, orange).
  static bool ParseColor(std::string_view value, Rgba8& out);
};

}  // namespace engine
