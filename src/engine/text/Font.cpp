/*
 * Opens fonts through SDL_ttf, measures single lines and renders them into RGBA pixels. It also
 * decodes UTF-8 and picks, for a code point, the font or fallback that has a glyph for it.
 * MeasureSingle and RenderSingle use this font alone, so a caller that wants fallbacks has to
 * split the text by FontFor first.
 */
#include "engine/text/Font.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <map>

#include "engine/text/FontLocator.h"

namespace engine {

namespace {
bool EnsureTtf() {
  // Tried once per process; a failure is remembered and makes every later Open return null.
  static const bool ok = TTF_WasInit() || TTF_Init() == 0;
  return ok;
}
TTF_Font* Ttf(void* p) { return static_cast<TTF_Font*>(p); }
}  // namespace

// i must be below s.size() on entry and moves on by at least one byte, so a decoding loop ends
// even on broken input. The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so the next call starts with it and a valid character
    // after a cut sequence survives.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp > 0x10FFFF ? 0xFFFD : cp;
}

std::shared_ptr<Font> Font::Open(const std::string& path, int pixelSize) {
  if (!EnsureTtf() || path.empty() || pixelSize <= 0) return nullptr;
  TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
  if (!f) return nullptr;
  return std::shared_ptr<Font>(new Font(f, path, pixelSize));
}

std::shared_ptr<Font> Font::Default(int pixelSize) {
  static const std::string path = [] {
    std::string p = FontLocator::Match("sans");
    return p.empty() ? FontLocator::Match("DejaVu Sans") : p;
  }();
  static std::map<int, std::shared_ptr<Font>> cache;
  // The cache shares ownership, so a default font stays open after its users let go. A failed open
  // leaves the entry null and is tried again on the next call.
  auto& slot = cache[pixelSize];
  if (!slot) slot = Open(path, pixelSize);
  return slot;
}

Font::Font(void* ttf, std::string path, int size)
    : ttf_(ttf), path_(std::move(path)), size_(size) {}

Font::~Font() { TTF_CloseFont(Ttf(ttf_)); }

int Font::LineHeight() const { return TTF_FontLineSkip(Ttf(ttf_)); }

bool Font::HasGlyph(char32_t cp) const { return TTF_GlyphIsProvided32(Ttf(ttf_), cp) != 0; }

void Font::AddFallback(std::shared_ptr<Font> font) {
  if (!font || font.get() == this || HasFallback(*font)) return;
  fallbacks_.push_back(std::move(font));
}

bool Font::HasFallback(const Font& font) const {
  for (const auto& f : fallbacks_) {
    // Two separately opened fonts count as the same when path and size agree.
    if (f.get() == &font || (f->path_ == font.path_ && f->size_ == font.size_)) return true;
  }
  return false;
}

const Font& Font::FontFor(char32_t cp) const {
  // ASCII stays with this font even if it lacks the glyph. Fallbacks are asked in the order they
  // were added, without looking into their own fallbacks.
  if (cp < 0x80 || HasGlyph(cp)) return *this;
  for (const auto& f : fallbacks_) {
    if (f->HasGlyph(cp)) return *f;
  }
  return *this;
}

int Font::MeasureSingle(std::string_view utf8) const {
  if (utf8.empty()) return 0;
  // SDL_ttf wants a terminated string, which a string_view does not promise.
  const std::string s(utf8);
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(Ttf(ttf_), s.c_str(), &w, &h) != 0) return 0;
  return w;
}

int Font::RenderSingle(std::string_view utf8, Rgba8 color, std::vector<std::uint8_t>& rgba,
                       int& height) const {
  if (utf8.empty()) return 0;
  const std::string s(utf8);
  SDL_Surface* src =
      TTF_RenderUTF8_Blended(Ttf(ttf_), s.c_str(), {color.r, color.g, color.b, color.a});
  if (!src) return 0;
  // On a little-endian machine this format lies in memory as R, G, B, A.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(src);
  if (!conv) return 0;
  const int w = conv->w;
  const int h = conv->h;
  height = h;
  rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  SDL_LockSurface(conv);
  for (int y = 0; y < h; ++y) {
    // A surface row may be padded, so rows are copied one by one into a tight buffer: at width 3,
    // row 2 starts at byte 24 whatever the pitch is.
    const auto* row = static_cast<const std::uint8_t*>(conv->pixels) + y * conv->pitch;
    std::copy(row, row + w * 4, rgba.begin() + static_cast<std::ptrdiff_t>(y) * w * 4);
  }
  SDL_UnlockSurface(conv);
  SDL_FreeSurface(conv);
  return w;
}

}  // namespace engine
