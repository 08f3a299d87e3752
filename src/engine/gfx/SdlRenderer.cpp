/*
 * Opens an SDL window and draws into it by one of two paths, fixed when the window is created. On
 * one path calls go to an SDL_Renderer, with texture ids looked up in a map; on the other they are
 * handed to a SoftRenderer, and Present() copies its finished frame to the window's surface.
 * Whether impl_->soft is set decides the path in each drawing call. On the in-memory path Fit()
 * places the frame both for showing it and for mapping pointer positions back, so the two agree
 * after a resize.
 */
#include "engine/gfx/SdlRenderer.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Log.h"
#include "engine/gfx/SoftRenderer.h"

namespace engine {

namespace {

// Where a frame of logical size w x h lands in a window of ww x wh: scaled by the larger factor
// that fits, centred, bars on the other axis.
struct Letterbox {
  float scale = 1;
  float x = 0;
  float y = 0;
  int dw = 0;
  int dh = 0;
};
// For 1280 x 720 in a 1000 x 1000 window the factors are 0.78125 and about 1.39; the smaller one
// wins, giving dw 1000, dh 563 (562.5 rounded), x 0 and y 218. A size of zero or less returns the
// default box, whose scale of 1 keeps later divisions by it valid.
Letterbox Fit(int w, int h, int ww, int wh) {
  Letterbox b;
  if (w <= 0 || h <= 0 || ww <= 0 || wh <= 0) return b;
  b.scale = std::min(static_cast<float>(ww) / static_cast<float>(w),
                     static_cast<float>(wh) / static_cast<float>(h));
  b.dw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * b.scale)));
  b.dh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * b.scale)));
  // Integer halves keep the frame on whole pixels; an odd pixel left over goes to the right or
  // bottom bar.
  b.x = static_cast<float>((ww - b.dw) / 2);
  b.y = static_cast<float>((wh - b.dh) / 2);
  return b;
}

// Unset, empty and exactly "0" count as off; any other text, even "false", counts as on.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' && std::string_view(v) != "0";
}

bool RenderNodeUsable() {
  // With an error code the constructor reports a missing directory instead of throwing, and that
  // simply means no device.
  std::error_code ec;
  std::filesystem::directory_iterator it("/dev/dri", ec);
  if (ec) return false;
  for (const auto& entry : it) {
    // A node that exists is not enough: the process must also be able to read and write it.
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

// Frames a window drawn in memory could not show, reported once per this many.
constexpr unsigned kPresentFailureReportEvery = 300;

}  // namespace

// Owns the SDL objects of one window. After a successful creation exactly one of `renderer` and
// `soft` is set; a creation that fails halfway leaves the rest null, and the destructor releases
// only what was made.
struct SdlRenderer::Impl {
  SDL_Window* window = nullptr;
  bool videoInit = false;  // this renderer holds a reference on SDL's video subsystem

  // Drawing through SDL's renderer.
  SDL_Renderer* renderer = nullptr;
  std::unordered_map<TextureId, SDL_Texture*> textures;
  // Incremented before use, so the first id is 1 and 0 stays free to mean "none".
  TextureId next = 0;
  std::vector<SDL_Vertex> scratch;  // reused by FillTriangles; no allocation per call

  // Drawing in memory: the frame, and a surface over its pixels for scaled copies.
  std::unique_ptr<SoftRenderer> soft;
  // Borrows the pixels of `soft` rather than copying them, so `soft` must outlive it.
  SDL_Surface* frame = nullptr;
  SDL_Surface* converted = nullptr;  // the frame in a resized window's format, before stretching
  unsigned presentFailures = 0;

  // Order matters: textures go before the renderer that made them, the renderer before its window,
  // and the video subsystem last. `soft` is destroyed after this body, so its pixels are still
  // there when `frame` is freed. The window's own surface belongs to SDL and is not freed here.
  ~Impl() {
    if (converted) SDL_FreeSurface(converted);
    if (frame) SDL_FreeSurface(frame);
    for (auto& [id, tex] : textures) SDL_DestroyTexture(tex);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void SetColor(Rgba8 c) const { SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a); }

  // Asks for the window size on each call, so a resize needs no event handling. Only for the
  // in-memory path, since it reads `soft`.
  Letterbox Box() const {
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    return Fit(soft->Width(), soft->Height(), ww, wh);
  }

  // Copies the frame into `dst` (of the logical size) in its format. The common 32-bit XRGB
  // format is one pass that swaps red and blue; others go through SDL's general blitter.
  bool CopyFrame(SDL_Surface* dst) {
    // Both formats keep red, green and blue in the same bits and differ only in the top byte, so
    // one loop serves both.
    const std::uint32_t fmt = dst->format->format;
    if (fmt != SDL_PIXELFORMAT_XRGB8888 && fmt != SDL_PIXELFORMAT_ARGB8888) {
      return SDL_BlitSurface(frame, nullptr, dst, nullptr) == 0;
    }
    if (SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return false;
    const int w = soft->Width();
    const int h = soft->Height();
    const std::uint32_t* src = soft->Pixels();
    for (int y = 0; y < h; ++y) {
      // Rows of the target are `pitch` bytes apart and may be padded, while the frame's rows are
      // packed at w pixels.
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * dst->pitch);
      const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        // Green and the top byte stay in place while the outer two colours trade places:
        // 0xFF332211 becomes 0xFF112233.
        row[x] = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | ((p >> 16) & 0xFFu);
      }
    }
    if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    return true;
  }

  // Shows the frame in the window. A window of the logical size takes it directly; a resized
  // one gets it converted to the window's format first (so SDL's stretch is a plain copy per
  // pixel, about half the cost of stretching and converting at once) and letter-boxed.
  bool PresentInMemory() {
    // Fetched anew each frame, because SDL invalidates the earlier surface when the window is
    // resized.
    SDL_Surface* dst = SDL_GetWindowSurface(window);
    if (!dst) return false;
    const int w = soft->Width();
    const int h = soft->Height();
    if (dst->w == w && dst->h == h) {
      if (!CopyFrame(dst)) return false;
    } else {
      // Has the logical size, so it survives further resizes and is remade only when the window's
      // pixel format changes.
      if (!converted || converted->format->format != dst->format->format) {
        if (converted) SDL_FreeSurface(converted);
        converted = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, dst->format->format);
        if (!converted) return false;
        // A format with alpha would otherwise be blended over the window's old contents instead of
        // replacing them.
        SDL_SetSurfaceBlendMode(converted, SDL_BLENDMODE_NONE);
      }
      if (!CopyFrame(converted)) return false;
      const Letterbox b = Fit(w, h, dst->w, dst->h);
      const SDL_Rect r{static_cast<int>(b.x), static_cast<int>(b.y), b.dw, b.dh};
      // The bars: above and below, or left and right.
      const Uint32 black = SDL_MapRGB(dst->format, 0, 0, 0);
      // The window surface keeps what was drawn before, so the bars are repainted each time. With
      // y 218 and height 563 in a 1000 pixel high window, the top bar is 218 high and the bottom
      // one 219; the side bars have width 0 and are skipped below.
      const SDL_Rect bars[] = {{0, 0, dst->w, r.y},
                               {0, r.y + r.h, dst->w, dst->h - r.y - r.h},
                               {0, r.y, r.x, r.h},
                               {r.x + r.w, r.y, dst->w - r.x - r.w, r.h}};
      for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(dst, &bar, black);
      }
      // SDL_BlitScaled may write the clipped rectangle back through its argument, so it gets a
      // copy.
      SDL_Rect to = r;
      if (SDL_BlitScaled(converted, nullptr, dst, &to) != 0) return false;
    }
    return SDL_UpdateWindowSurface(window) == 0;
  }
};

namespace {
// Call it right after the failing SDL call, since a later one may replace the text of
// SDL_GetError(). `error` may be null.
void Fail(std::string* error, const char* what) {
  if (error) *error = std::string(what) + ": " + SDL_GetError();
}
}  // namespace

// The order of the tests is the priority: a named render driver wins even when software OpenGL is
// also requested.
SdlRenderer::Drawing SdlRenderer::AutoDrawing() {
  if (EnvSet("SDL_RENDER_DRIVER")) return Drawing::Sdl;
  if (EnvSet("LIBGL_ALWAYS_SOFTWARE")) return Drawing::InMemory;
  return RenderNodeUsable() ? Drawing::Sdl : Drawing::InMemory;
}

// Each early return drops `impl`, whose destructor undoes the steps already taken. The window
// opens at the logical size, so the in-memory path can start with direct, unscaled copies.
std::unique_ptr<SdlRenderer> SdlRenderer::CreateWindowed(const std::string& title, int width,
                                                         int height, std::string* error,
                                                         Drawing drawing) {
  if (drawing == Drawing::Auto) drawing = AutoDrawing();
  // The hint has to be in place before the first SDL_GetWindowSurface() below, when SDL decides
  // what backs the surface.
  if (drawing == Drawing::InMemory) {
    // The window's surface is then plain memory shared with the X server, not a texture of an
    // OpenGL renderer SDL would make behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Fail(error, "SDL video");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // Set as soon as the subsystem is up, so that every later failure gives the reference back.
  impl->videoInit = true;
  impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_RESIZABLE);
  if (!impl->window) {
    Fail(error, "window");
    return nullptr;
  }
  if (drawing == Drawing::InMemory) {
    impl->soft = std::make_unique<SoftRenderer>(width, height);
    // The surface keeps this pointer for good, so the SoftRenderer must not move its pixel buffer.
    // The const_cast only satisfies SDL's signature: the surface is used as a copy source.
    impl->frame = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(impl->soft->Pixels()), impl->soft->Width(), impl->soft->Height(),
        32, impl->soft->Width() * 4, SDL_PIXELFORMAT_RGBA32);
    // Asking for the window surface now turns a failure into a creation error rather than a failed
    // first frame.
    if (!impl->frame || !SDL_GetWindowSurface(impl->window)) {
      Fail(error, "window surface");
      return nullptr;
    }
    // The frame has an alpha channel, which SDL would blend by default; showing it must be a plain
    // copy.
    SDL_SetSurfaceBlendMode(impl->frame, SDL_BLENDMODE_NONE);
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl), width, height));
  }
  impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->renderer) {
    Fail(error, "renderer");
    return nullptr;
  }
  // From here on SDL scales and letter-boxes drawing itself and converts mouse events, which
  // MouseToLogical() relies on.
  SDL_RenderSetLogicalSize(impl->renderer, width, height);
  // Applies to rectangles, lines and untextured triangles; textures carry their own blend mode,
  // set in CreateTexture().
  SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl), width, height));
}

SdlRenderer::SdlRenderer(std::unique_ptr<Impl> impl, int width, int height)
    : impl_(std::move(impl)), width_(width), height_(height) {}

// Defaulted here, where Impl is a complete type that unique_ptr can delete.
SdlRenderer::~SdlRenderer() = default;

SdlRenderer::Drawing SdlRenderer::drawing() const {
  return impl_->soft ? Drawing::InMemory : Drawing::Sdl;
}

void SdlRenderer::Clear(Rgba8 color) {
  if (impl_->soft) return impl_->soft->Clear(color);
  impl_->SetColor(color);
  SDL_RenderClear(impl_->renderer);
}

void SdlRenderer::FillRect(const RectF& rect, Rgba8 color) {
  if (impl_->soft) return impl_->soft->FillRect(rect, color);
  impl_->SetColor(color);
  const SDL_FRect r{rect.x, rect.y, rect.w, rect.h};
  SDL_RenderFillRectF(impl_->renderer, &r);
}

void SdlRenderer::FillTriangles(std::span<const Vertex> vertices, TextureId texture) {
  if (impl_->soft) return impl_->soft->FillTriangles(vertices, texture);
  if (vertices.size() < 3) return;
  auto& out = impl_->scratch;
  // Leftover vertices that make no whole triangle are dropped: 8 vertices draw 6.
  out.resize(vertices.size() - vertices.size() % 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Vertex& v = vertices[i];
    out[i] = SDL_Vertex{
        {v.pos.x, v.pos.y}, {v.color.r, v.color.g, v.color.b, v.color.a}, {v.uv.x, v.uv.y}};
  }
  SDL_Texture* tex = nullptr;
  if (texture != 0) {
    auto it = impl_->textures.find(texture);
    // An unknown id draws nothing; going on with a null texture would paint plain coloured
    // triangles.
    if (it == impl_->textures.end()) return;
    tex = it->second;
  }
  SDL_RenderGeometry(impl_->renderer, tex, out.data(), static_cast<int>(out.size()), nullptr, 0);
}

void SdlRenderer::DrawLine(PointF a, PointF b, Rgba8 color) {
  if (impl_->soft) return impl_->soft->DrawLine(a, b, color);
  impl_->SetColor(color);
  SDL_RenderDrawLineF(impl_->renderer, a.x, a.y, b.x, b.y);
}

TextureId SdlRenderer::CreateTexture(int width, int height, std::span<const std::uint8_t> rgba) {
  if (impl_->soft) return impl_->soft->CreateTexture(width, height, rgba);
  // A short buffer is refused here because SDL_UpdateTexture() reads width * height * 4 bytes
  // without knowing its length.
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return 0;
  }
  SDL_Texture* tex = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_ABGR8888,
                                       SDL_TEXTUREACCESS_STATIC, width, height);
  if (!tex) return 0;
  SDL_UpdateTexture(tex, nullptr, rgba.data(), width * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  const TextureId id = ++impl_->next;
  impl_->textures.emplace(id, tex);
  return id;
}

// Unknown ids, including 0 and ones already destroyed, are ignored.
void SdlRenderer::DestroyTexture(TextureId id) {
  if (impl_->soft) return impl_->soft->DestroyTexture(id);
  auto it = impl_->textures.find(id);
  if (it == impl_->textures.end()) return;
  SDL_DestroyTexture(it->second);
  impl_->textures.erase(it);
}

void SdlRenderer::DrawTexture(TextureId id, const RectF& dst, Rgba8 tint) {
  if (impl_->soft) return impl_->soft->DrawTexture(id, dst, tint);
  auto it = impl_->textures.find(id);
  if (it == impl_->textures.end()) return;
  // The tint stays on the texture between calls, so both parts are set for each draw.
  SDL_SetTextureColorMod(it->second, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(it->second, tint.a);
  const SDL_FRect r{dst.x, dst.y, dst.w, dst.h};
  SDL_RenderCopyF(impl_->renderer, it->second, nullptr, &r);
}

void SdlRenderer::SetClip(const RectF& rect) {
  if (impl_->soft) return impl_->soft->SetClip(rect);
  const SDL_Rect r{static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.w),
                   static_cast<int>(rect.h)};
  SDL_RenderSetClipRect(impl_->renderer, &r);
}

void SdlRenderer::ClearClip() {
  if (impl_->soft) return impl_->soft->ClearClip();
  SDL_RenderSetClipRect(impl_->renderer, nullptr);
}

// On the SDL path this is false, which tells the caller to draw the light as triangles.
bool SdlRenderer::DrawLightMask(PointF centre, std::span<const PointF> polygon, Rgba8 dark,
                                float radius, std::span<const Rgba8> falloff) {
  return impl_->soft && impl_->soft->DrawLightMask(centre, polygon, dark, radius, falloff);
}

bool SdlRenderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (impl_->soft) return impl_->soft->ReadPixels(rgba, width, height);
  if (SDL_GetRendererOutputSize(impl_->renderer, &width, &height) != 0) return false;
  rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Logical scaling applies to the read rectangle too; read the whole output unscaled.
  int lw = 0;
  int lh = 0;
  SDL_RenderGetLogicalSize(impl_->renderer, &lw, &lh);
  SDL_RenderSetLogicalSize(impl_->renderer, 0, 0);
  const bool ok = SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ABGR8888,
                                       rgba.data(), width * 4) == 0;
  // Restored even when the read failed, or later frames would be drawn unscaled. A width of 0
  // means no logical size was set.
  if (lw > 0) SDL_RenderSetLogicalSize(impl_->renderer, lw, lh);
  return ok;
}

void SdlRenderer::Present() {
  if (!impl_->soft) {
    SDL_RenderPresent(impl_->renderer);
    return;
  }
  // Only failed frames raise the count, and it is tested before it is raised, so the 1st, 301st
  // and 601st failures are logged.
  if (!impl_->PresentInMemory() && impl_->presentFailures++ % kPresentFailureReportEvery == 0) {
    Log::Warning("window: a frame could not be shown (%u so far): %s", impl_->presentFailures,
                 SDL_GetError());
  }
}

// Undoes the letter-boxing: with 1280 x 720 in a 1000 x 1000 window, (500, 499) becomes (640,
// 359.68). Points on the bars are not clamped and fall outside the logical area; y 0 there gives
// -279.04.
PointF SdlRenderer::WindowToLogical(int x, int y) const {
  if (impl_->soft) {
    const Letterbox b = impl_->Box();
    return {(static_cast<float>(x) - b.x) / b.scale, (static_cast<float>(y) - b.y) / b.scale};
  }
  float lx = 0;
  float ly = 0;
  SDL_RenderWindowToLogical(impl_->renderer, x, y, &lx, &ly);
  return {lx, ly};
}

// Sending SDL's already mapped position through WindowToLogical() would scale it twice.
PointF SdlRenderer::MouseToLogical(int x, int y) const {
  if (impl_->soft) return WindowToLogical(x, y);
  return {static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace engine
