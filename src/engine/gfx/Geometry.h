#pragma once
// Plain value types shared by the drawing backends: pixel-space points, rectangles and 8-bit
// colours. Game-level vectors and float colours convert into these at the drawing boundary.
#include <cstdint>

namespace engine {

struct PointF {
  float x = 0;
  float y = 0;
};

struct RectF {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  bool Contains(PointF p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

struct Rgba8 {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
  std::uint8_t a = 255;

  friend bool operator==(Rgba8, Rgba8) = default;
};

// One corner of a filled triangle: position in output pixels, colour, texture coordinate.
struct Vertex {
  PointF pos;
  Rgba8 color;
  PointF uv;
};

}  // namespace engine
