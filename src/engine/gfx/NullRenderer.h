#pragma once
// Headless renderer: draws nothing, counts what it was asked to draw so tests can check that a
// scene produced work, and hands out texture ids like a real backend.
#include <unordered_set>

#include "engine/gfx/Renderer.h"

namespace engine {

class NullRenderer final : public Renderer {
 public:
  struct Counts {
    int rects = 0;
    int triangles = 0;
    int lines = 0;
    int textures = 0;
    int frames = 0;
  };

  NullRenderer(int width, int height) : width_(width), height_(height) {}

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Clear(Rgba8) override { counts_ = Counts{.frames = counts_.frames}; }
  void FillRect(const RectF&, Rgba8) override { ++counts_.rects; }
  void FillTriangles(std::span<const Vertex> v, TextureId) override {
    counts_.triangles += static_cast<int>(v.size() / 3);
  }
  void DrawLine(PointF, PointF, Rgba8) override { ++counts_.lines; }
  TextureId CreateTexture(int, int, std::span<const std::uint8_t>) override {
    live_.insert(++next_);
    return next_;
  }
  void DestroyTexture(TextureId id) override { live_.erase(id); }
  void DrawTexture(TextureId id, const RectF&, Rgba8) override {
    if (live_.contains(id)) ++counts_.textures;
  }
  void SetClip(const RectF&) override {}
  void ClearClip() override {}
  bool ReadPixels(std::vector<std::uint8_t>&, int&, int&) override { return false; }
  void Present() override { ++counts_.frames; }

  // What the frame since the last Clear() drew.
  const Counts& Drawn() const { return counts_; }
  std::size_t LiveTextures() const { return live_.size(); }

 private:
  int width_;
  int height_;
  Counts counts_;
  TextureId next_ = 0;
  std::unordered_set<TextureId> live_;
};

}  // namespace engine
