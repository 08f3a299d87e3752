#pragma once
// SDL2 backend of the renderer: a resizable window whose fixed logical resolution is
// letter-boxed into it. It draws in one of two ways:
//  - Sdl: through an SDL_Renderer (OpenGL and the like), for machines with a graphics device;
//  - InMemory: the frame is drawn in memory by a SoftRenderer on the calling thread and copied
//    into the window's surface at Present(). Where OpenGL would only be a software rasterizer
//    (no GPU, a virtual X server) this costs a fraction of the memory and CPU: no shader
//    compiler is loaded and no pool of rasterizer threads runs, and the vision light is one
//    scanline pass instead of a full-screen mesh.
// Auto picks Sdl when SDL_RENDER_DRIVER names a driver, or when the machine has a DRM render
// node (/dev/dri/renderD*) it may open and LIBGL_ALWAYS_SOFTWARE is unset; else InMemory.
#include <memory>
#include <string>

#include "engine/gfx/Renderer.h"

namespace engine {

class SdlRenderer final : public Renderer {
 public:
  enum class Drawing { Auto, Sdl, InMemory };

  // Opens a window titled `title` of logical size width x height. Null on failure, with the
  // reason in *error.
  static std::unique_ptr<SdlRenderer> CreateWindowed(const std::string& title, int width,
                                                     int height, std::string* error,
                                                     Drawing drawing = Drawing::Auto);
  // What Auto resolves to on this machine now.
  static Drawing AutoDrawing();
  // How this window draws (never Auto).
  Drawing drawing() const;

  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Clear(Rgba8 color) override;
  void FillRect(const RectF& rect, Rgba8 color) override;
  void FillTriangles(std::span<const Vertex> vertices, TextureId texture) override;
  void DrawLine(PointF a, PointF b, Rgba8 color) override;
  TextureId CreateTexture(int width, int height, std::span<const std::uint8_t> rgba) override;
  void DestroyTexture(TextureId id) override;
  void DrawTexture(TextureId id, const RectF& dst, Rgba8 tint) override;
  void SetClip(const RectF& rect) override;
  void ClearClip() override;
  bool DrawLightMask(PointF centre, std::span<const PointF> polygon, Rgba8 dark, float radius,
                     std::span<const Rgba8> falloff) override;
  // Sdl: the output at its real size. InMemory: the logical frame (what is letter-boxed into
  // the window).
  bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) override;
  void Present() override;

  // Maps a window pixel position to logical coordinates (touch input).
  PointF WindowToLogical(int x, int y) const;
  // Maps the position of a mouse event to logical coordinates (SDL's renderer has already
  // mapped it; a window drawn in memory has not).
  PointF MouseToLogical(int x, int y) const;

 private:
  struct Impl;
  explicit SdlRenderer(std::unique_ptr<Impl> impl, int width, int height);
  std::unique_ptr<Impl> impl_;
  int width_;
  int height_;
};

}  // namespace engine
