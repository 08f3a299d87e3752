#pragma once
// A renderer that draws into memory on the calling thread: the off-screen target of
// screenshots and benchmarks, needing no display and no GPU. Triangles are filled by scanlines
// (pixel centres, top-left rule) with alpha blending; textures are drawn nearest-sampled with a
// tint; the vision light is one scanline pass over the frame (DrawLightMask).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/gfx/Renderer.h"

namespace engine {

class SoftRenderer final : public Renderer {
 public:
  SoftRenderer(int width, int height);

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
  bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) override;
  void Present() override {}

  // The colour at a pixel (tests).
  Rgba8 At(int x, int y) const;
  // The frame, width x height pixels, row-major, RGBA8 in memory order (R lowest byte).
  const std::uint32_t* Pixels() const { return px_.data(); }

 private:
  struct Texture {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> px;
  };
  void Span(int y, int x0, int x1, std::uint32_t color, std::uint32_t alpha);
  void FlatTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
  void ShadedTriangle(const Vertex& a, const Vertex& b, const Vertex& c, const Texture* tex);

  int width_;
  int height_;
  std::vector<std::uint32_t> px_;      // RGBA8 in memory order (R lowest byte)
  int cx0_ = 0, cy0_ = 0, cx1_, cy1_;  // clip, exclusive ends
  std::unordered_map<TextureId, Texture> textures_;
  TextureId next_ = 0;
  std::vector<std::pair<float, int>> crossings_;  // scratch of DrawLightMask
};

}  // namespace engine
