#pragma once
// One font file opened at one pixel size (SDL_ttf), with an ordered list of fallback fonts that
// supply glyphs it lacks (CJK, Arabic). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gfx/Geometry.h"

namespace engine {

class Font {
 public:
  // Null when the file cannot be opened as a font.
  static std::shared_ptr<Font> Open(const std::string& path, int pixelSize);
  // The default interface font ("sans" through fontconfig), opened once per size and shared.
  static std::shared_ptr<Font> Default(int pixelSize);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& Path() const { return path_; }
  int PixelSize() const { return size_; }
  int LineHeight() const;
  bool HasGlyph(char32_t codepoint) const;

  // Fallbacks are tried in order for glyphs this font lacks; a font already present is not
  // added twice.
  void AddFallback(std::shared_ptr<Font> font);
  bool HasFallback(const Font& font) const;
  const std::vector<std::shared_ptr<Font>>& Fallbacks() const { return fallbacks_; }

  // The font that draws `codepoint`: this one, else the first fallback that has it, else this.
  const Font& FontFor(char32_t codepoint) const;

  // Advance width in pixels of a UTF-8 string drawn with this font alone.
  int MeasureSingle(std::string_view utf8) const;
  // Draws a UTF-8 string with this font alone into an RGBA8 buffer of width x height pixels.
  // Returns the width; 0 means nothing was drawn.
  int RenderSingle(std::string_view utf8, Rgba8 color, std::vector<std::uint8_t>& rgba,
                   int& height) const;

 private:
  Font(void* ttf, std::string path, int size);
  void* ttf_;  // TTF_Font; kept opaque so callers never see SDL_ttf
  std::string path_;
  int size_;
  std::vector<std::shared_ptr<Font>> fallbacks_;
};

// Decodes one UTF-8 code point at s[i], advancing i; malformed bytes decode as U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i);

}  // namespace engine
