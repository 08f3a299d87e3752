#pragma once
// Builds vector shapes as triangles for Renderer::FillTriangles: rectangles, rounded
// rectangles, circles, rings, pie (radial fill) sectors, polygons and outlines. Collects many
// shapes into one vertex buffer, reused between frames so steady drawing allocates nothing.
#include <span>
#include <vector>

#include "engine/gfx/Renderer.h"

namespace engine {

class ShapeBatch {
 public:
  void Clear() { vertices_.clear(); }
  std::span<const Vertex> Vertices() const { return vertices_; }
  bool Empty() const { return vertices_.empty(); }
  // Draws what was collected and clears it.
  void Flush(Renderer& renderer, TextureId texture = 0);

  void Triangle(PointF a, PointF b, PointF c, Rgba8 color);
  // A triangle whose colour blends between its corners.
  void Triangle(PointF a, PointF b, PointF c, Rgba8 ca, Rgba8 cb, Rgba8 cc);
  void Rect(const RectF& r, Rgba8 color);
  // A rectangle rotated by `degrees` around its centre.
  void RotatedRect(PointF centre, PointF size, float degrees, Rgba8 color);
  void RoundedRect(const RectF& r, float radius, Rgba8 color, int cornerSteps = 6);
  void Ellipse(PointF centre, PointF radii, Rgba8 color, int steps = 32);
  void Circle(PointF centre, float radius, Rgba8 color, int steps = 32) {
    Ellipse(centre, {radius, radius}, color, steps);
  }
  // The part of an ellipse from angle `start` sweeping `sweep` degrees clockwise on screen
  // (0 is up); used by radial fills.
  void Sector(PointF centre, PointF radii, float start, float sweep, Rgba8 color, int steps = 32);
  void Ring(PointF centre, float inner, float outer, Rgba8 color, int steps = 32);
  // Any polygon star-shaped around `centre` (a fan of triangles from the centre).
  void Fan(PointF centre, std::span<const PointF> outline, Rgba8 color, bool closed = true);
  // A closed outline of thickness `width` around the polygon.
  void Outline(std::span<const PointF> polygon, float width, Rgba8 color);
  void Line(PointF a, PointF b, float width, Rgba8 color);

 private:
  std::vector<Vertex> vertices_;
  std::vector<PointF> scratch_;
};

// Colour helpers used when drawing with materials.
Rgba8 Grey(Rgba8 c, float amount);           // mixes toward the colour's luminance, amount in [0,1]
Rgba8 WithAlpha(Rgba8 c, float alphaScale);  // multiplies alpha by a factor in [0, 1]

}  // namespace engine
