#include "engine/gfx/SdlRenderer.h"

#include <SDL.h>

#include <unordered_map>
#include <vector>

namespace engine {

struct SdlRenderer::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unordered_map<TextureId, SDL_Texture*> textures;
  TextureId next = 0;
  std::vector<SDL_Vertex> scratch;
  bool videoInit = false;  // this renderer holds a reference on SDL's video subsystem  // reused by
                           // FillTriangles; no allocation per call

  ~Impl() {
    for (auto& [id, tex] : textures) SDL_DestroyTexture(tex);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void SetColor(Rgba8 c) const { SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a); }
};

namespace {
void Fail(std::string* error, const char* what) {
  if (error) *error = std::string(what) + ": " + SDL_GetError();
}
}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::CreateWindowed(const std::string& title, int width,
                                                         int height, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Fail(error, "SDL video");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->videoInit = true;
  impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_RESIZABLE);
  if (!impl->window) {
    Fail(error, "window");
    return nullptr;
  }
  impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->renderer) {
    Fail(error, "renderer");
    return nullptr;
  }
  SDL_RenderSetLogicalSize(impl->renderer, width, height);
  SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
  return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(impl), width, height));
}

SdlRenderer::SdlRenderer(std::unique_ptr<Impl> impl, int width, int height)
    : impl_(std::move(impl)), width_(width), height_(height) {}

SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::Clear(Rgba8 color) {
  impl_->SetColor(color);
  SDL_RenderClear(impl_->renderer);
}

void SdlRenderer::FillRect(const RectF& rect, Rgba8 color) {
  impl_->SetColor(color);
  const SDL_FRect r{rect.x, rect.y, rect.w, rect.h};
  SDL_RenderFillRectF(impl_->renderer, &r);
}

void SdlRenderer::FillTriangles(std::span<const Vertex> vertices, TextureId texture) {
  if (vertices.size() < 3) return;
  auto& out = impl_->scratch;
  out.resize(vertices.size() - vertices.size() % 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Vertex& v = vertices[i];
    out[i] = SDL_Vertex{
        {v.pos.x, v.pos.y}, {v.color.r, v.color.g, v.color.b, v.color.a}, {v.uv.x, v.uv.y}};
  }
  SDL_Texture* tex = nullptr;
  if (texture != 0) {
    auto it = impl_->textures.find(texture);
    if (it == impl_->textures.end()) return;
    tex = it->second;
  }
  SDL_RenderGeometry(impl_->renderer, tex, out.data(), static_cast<int>(out.size()), nullptr, 0);
}

void SdlRenderer::DrawLine(PointF a, PointF b, Rgba8 color) {
  impl_->SetColor(color);
  SDL_RenderDrawLineF(impl_->renderer, a.x, a.y, b.x, b.y);
}

TextureId SdlRenderer::CreateTexture(int width, int height, std::span<const std::uint8_t> rgba) {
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

void SdlRenderer::DestroyTexture(TextureId id) {
  auto it = impl_->textures.find(id);
  if (it == impl_->textures.end()) return;
  SDL_DestroyTexture(it->second);
  impl_->textures.erase(it);
}

void SdlRenderer::DrawTexture(TextureId id, const RectF& dst, Rgba8 tint) {
  auto it = impl_->textures.find(id);
  if (it == impl_->textures.end()) return;
  SDL_SetTextureColorMod(it->second, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(it->second, tint.a);
  const SDL_FRect r{dst.x, dst.y, dst.w, dst.h};
  SDL_RenderCopyF(impl_->renderer, it->second, nullptr, &r);
}

void SdlRenderer::SetClip(const RectF& rect) {
  const SDL_Rect r{static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.w),
                   static_cast<int>(rect.h)};
  SDL_RenderSetClipRect(impl_->renderer, &r);
}

void SdlRenderer::ClearClip() { SDL_RenderSetClipRect(impl_->renderer, nullptr); }

bool SdlRenderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (SDL_GetRendererOutputSize(impl_->renderer, &width, &height) != 0) return false;
  rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Logical scaling applies to the read rectangle too; read the whole output unscaled.
  int lw = 0;
  int lh = 0;
  SDL_RenderGetLogicalSize(impl_->renderer, &lw, &lh);
  SDL_RenderSetLogicalSize(impl_->renderer, 0, 0);
  const bool ok = SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ABGR8888,
                                       rgba.data(), width * 4) == 0;
  if (lw > 0) SDL_RenderSetLogicalSize(impl_->renderer, lw, lh);
  return ok;
}

void SdlRenderer::Present() { SDL_RenderPresent(impl_->renderer); }

PointF SdlRenderer::WindowToLogical(int x, int y) const {
  float lx = 0;
  float ly = 0;
  SDL_RenderWindowToLogical(impl_->renderer, x, y, &lx, &ly);
  return {lx, ly};
}

}  // namespace engine
