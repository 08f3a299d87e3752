#pragma once
// SDL2 backend of the renderer: a resizable window whose fixed logical resolution is
// letter-boxed into it. (Off-screen drawing is SoftRenderer's.)
#include <memory>
#include <string>

#include "engine/gfx/Renderer.h"

namespace engine {

class SdlRenderer final : public Renderer {
 public:
  // Opens a window titled `title` of logical size width x height. Null on failure, with the
  // reason in *error.
  static std::unique_ptr<SdlRenderer> CreateWindowed(const std::string& title, int width,
                                                     int height, std::string* error);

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
  bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) override;
  void Present() override;

  // Maps a window pixel position to logical coordinates (pointer input).
  PointF WindowToLogical(int x, int y) const;

 private:
  struct Impl;
  explicit SdlRenderer(std::unique_ptr<Impl> impl, int width, int height);
  std::unique_ptr<Impl> impl_;
  int width_;
  int height_;
};

}  // namespace engine
