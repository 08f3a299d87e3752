#pragma once
// Lays coloured runs out in lines: word wrap at spaces to a maximum width, hard breaks at '\n',
// words longer than a line broken between characters, glyphs missing from the font taken from
// its fallbacks. Measurement and drawing use the same layout, so a measured size is exact.
#include <string>
#include <vector>

#include "engine/text/Font.h"
#include "engine/text/RichText.h"

namespace engine {

struct TextSegment {
  std::string text;
  Rgba8 color;
  const Font* font = nullptr;
  int x = 0;  // pixels from the line start
  int width = 0;
};

struct TextLine {
  std::vector<TextSegment> segments;
  int width = 0;
};

struct TextLayoutResult {
  std::vector<TextLine> lines;
  int width = 0;   // widest line, pixels
  int height = 0;  // lines x line height, pixels
  int lineHeight = 0;
};

class TextLayout {
 public:
  // Texts longer than this many bytes are cut; bounds the cost of text from outside.
  static constexpr std::size_t kMaxBytes = 16 * 1024;

  // maxWidth <= 0: no wrapping (lines end only at '\n').
  static TextLayoutResult Layout(const std::vector<TextRun>& runs, const Font& font, int maxWidth);
};

}  // namespace engine
