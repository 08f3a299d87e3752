#pragma once
// The drawing interface every backend implements. Coordinates are logical output pixels
// (origin top left, y down); a backend maps them onto its real output, letter-boxed.
// All calls are main-thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/gfx/Geometry.h"

namespace engine {

// A texture owned by a renderer; 0 is "none". Ids are never reused within one renderer, so a
// stale id draws nothing instead of another texture.
using TextureId = std::uint32_t;

class Renderer {
 public:
  Renderer();
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // A number naming this renderer for the life of the process (never reused), so that holders
  // of its textures can tell whether it still exists.
  std::uint64_t id() const { return id_; }
  static bool Alive(std::uint64_t id);

  // Logical output size in pixels (the fixed UI resolution).
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  virtual void Clear(Rgba8 color) = 0;
  virtual void FillRect(const RectF& rect, Rgba8 color) = 0;
  // Triangles as consecutive vertex triples, alpha-blended. With a texture the vertex uv
  // coordinates sample it and the vertex colours tint it.
  virtual void FillTriangles(std::span<const Vertex> vertices, TextureId texture = 0) = 0;
  virtual void DrawLine(PointF a, PointF b, Rgba8 color) = 0;

  // Pixels are RGBA8, row-major, tightly packed; width * height * 4 bytes.
  virtual TextureId CreateTexture(int width, int height, std::span<const std::uint8_t> rgba) = 0;
  virtual void DestroyTexture(TextureId id) = 0;
  // Draws the texture stretched over dst, modulated by tint.
  virtual void DrawTexture(TextureId id, const RectF& dst, Rgba8 tint) = 0;

  // Restricts drawing to rect until ClearClip().
  virtual void SetClip(const RectF& rect) = 0;
  virtual void ClearClip() = 0;

  // The vision light in one call, for backends that can do it faster than triangles: darkens
  // everything outside `polygon` (star-shaped around `centre`) with `dark`, and blends inside it
  // the colour `falloff[i]`, where i runs from the centre (0) to `radius` (the last entry).
  // Backends without it return false and the caller draws triangles instead.
  virtual bool DrawLightMask(PointF /*centre*/, std::span<const PointF> /*polygon*/, Rgba8 /*dark*/,
                             float /*radius*/, std::span<const Rgba8> /*falloff*/) {
    return false;
  }

  // Reads the drawn frame back as RGBA8 at the real output size (before Present()). False when
  // the backend has no pixels (the null backend).
  virtual bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) = 0;
  virtual void Present() = 0;

 private:
  std::uint64_t id_;
};

}  // namespace engine
