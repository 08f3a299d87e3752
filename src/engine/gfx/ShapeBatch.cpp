/*
 * Breaks shapes down into triangles and appends them to one vertex list, which Flush hands to the
 * renderer and empties. The solid shapes all end in the one-colour Triangle, directly or through
 * Rect, Fan or Sector, so a fully transparent colour adds no vertices there; the blended overload
 * has no such test. Angles work in a y-down space, where a growing angle turns clockwise.
 */
#include "engine/gfx/ShapeBatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180;
}

// Moves each channel toward the luminance l by the fraction a and leaves alpha alone; a non-finite
// amount counts as 0. Pure red with amount 1 has l = 76.245, so all three channels become 76.
Rgba8 Grey(Rgba8 c, float amount) {
  const float a = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0;
  const float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  auto mix = [&](std::uint8_t v) { return static_cast<std::uint8_t>(v + (l - v) * a + 0.5f); };
  return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

Rgba8 WithAlpha(Rgba8 c, float k) {
  // A non-finite factor gives alpha 0, which keeps it out of the integer cast below. Alpha 255 at
  // 0.5 becomes 128.
  k = std::isfinite(k) ? std::clamp(k, 0.0f, 1.0f) : 0;
  c.a = static_cast<std::uint8_t>(c.a * k + 0.5f);
  return c;
}

void ShapeBatch::Flush(Renderer& renderer, TextureId texture) {
  if (!vertices_.empty()) renderer.FillTriangles(vertices_, texture);
  vertices_.clear();
}

void ShapeBatch::Triangle(PointF a, PointF b, PointF c, Rgba8 color) {
  if (color.a == 0) return;
  vertices_.push_back({a, color, {}});
  vertices_.push_back({b, color, {}});
  vertices_.push_back({c, color, {}});
}

void ShapeBatch::Triangle(PointF a, PointF b, PointF c, Rgba8 ca, Rgba8 cb, Rgba8 cc) {
  vertices_.push_back({a, ca, {}});
  vertices_.push_back({b, cb, {}});
  vertices_.push_back({c, cc, {}});
}

void ShapeBatch::Rect(const RectF& r, Rgba8 color) {
  const PointF a{r.x, r.y};
  const PointF b{r.x + r.w, r.y};
  const PointF c{r.x + r.w, r.y + r.h};
  const PointF d{r.x, r.y + r.h};
  Triangle(a, b, c, color);
  Triangle(a, c, d, color);
}

void ShapeBatch::RotatedRect(PointF o, PointF size, float degrees, Rgba8 color) {
  const float c = std::cos(degrees * kDegToRad);
  const float s = std::sin(degrees * kDegToRad);
  const float hx = size.x / 2;
  const float hy = size.y / 2;
  // With y down, positive degrees turn clockwise: at 90 the offset (1, 0) lands on (0, 1), below
  // the centre.
  auto at = [&](float x, float y) { return PointF{o.x + x * c - y * s, o.y + x * s + y * c}; };
  const PointF a = at(-hx, -hy);
  const PointF b = at(hx, -hy);
  const PointF d = at(hx, hy);
  const PointF e = at(-hx, hy);
  Triangle(a, b, d, color);
  Triangle(a, d, e, color);
}

void ShapeBatch::RoundedRect(const RectF& r, float radius, Rgba8 color, int steps) {
  // The radius stops at half the shorter side so that corner arcs can't overlap: 100 by 40 with
  // radius 30 uses 20.
  radius = std::clamp(radius, 0.0f, std::min(r.w, r.h) / 2);
  if (radius < 0.5f) {
    Rect(r, color);
    return;
  }
  scratch_.clear();
  const PointF corners[4] = {{r.x + r.w - radius, r.y + radius},
                             {r.x + r.w - radius, r.y + r.h - radius},
                             {r.x + radius, r.y + r.h - radius},
                             {r.x + radius, r.y + radius}};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i <= steps; ++i) {
      // Corner k sweeps 90 degrees from -90 + 90k, starting at the top right, so the arcs join
      // into one clockwise outline. Both arc ends are included, which gives 4 * (steps + 1)
      // points.
      const float a =
          (-90 + 90 * k + 90.0f * static_cast<float>(i) / static_cast<float>(steps)) * kDegToRad;
      scratch_.push_back(
          {corners[k].x + radius * std::cos(a), corners[k].y + radius * std::sin(a)});
    }
  }
  const std::vector<PointF> outline = scratch_;
  Fan({r.x + r.w / 2, r.y + r.h / 2}, outline, color);
}

void ShapeBatch::Ellipse(PointF o, PointF radii, Rgba8 color, int steps) {
  Sector(o, radii, 0, 360, color, steps);
}

void ShapeBatch::Sector(PointF o, PointF radii, float start, float sweep, Rgba8 color, int steps) {
  sweep = std::clamp(sweep, -360.0f, 360.0f);
  // The segment count follows the sweep, so a narrow sector is as smooth as a full ellipse: 32
  // steps over 90 degrees give 8.
  const int n =
      std::max(2, static_cast<int>(std::ceil(static_cast<float>(steps) * std::fabs(sweep) / 360)));
  PointF prev{};
  for (int i = 0; i <= n; ++i) {
    const float deg = start + sweep * static_cast<float>(i) / static_cast<float>(n) - 90;
    const PointF p{o.x + radii.x * std::cos(deg * kDegToRad),
                   o.y + radii.y * std::sin(deg * kDegToRad)};
    if (i > 0) Triangle(o, prev, p, color);
    prev = p;
  }
}

void ShapeBatch::Ring(PointF o, float inner, float outer, Rgba8 color, int steps) {
  for (int i = 0; i < steps; ++i) {
    const float a0 =
        2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(steps);
    const float a1 =
        2 * std::numbers::pi_v<float> * static_cast<float>(i + 1) / static_cast<float>(steps);
    const PointF p0{o.x + inner * std::cos(a0), o.y + inner * std::sin(a0)};
    const PointF p1{o.x + outer * std::cos(a0), o.y + outer * std::sin(a0)};
    const PointF p2{o.x + outer * std::cos(a1), o.y + outer * std::sin(a1)};
    const PointF p3{o.x + inner * std::cos(a1), o.y + inner * std::sin(a1)};
    Triangle(p0, p1, p2, color);
    Triangle(p0, p2, p3, color);
  }
}

void ShapeBatch::Fan(PointF centre, std::span<const PointF> outline, Rgba8 color, bool closed) {
  const std::size_t n = outline.size();
  if (n < 2) return;
  for (std::size_t i = 0; i + 1 < n; ++i) Triangle(centre, outline[i], outline[i + 1], color);
  // The closing triangle joins the last point to the first. An open fan leaves that wedge out, so
  // four points give three triangles instead of four.
  if (closed) Triangle(centre, outline[n - 1], outline[0], color);
}

void ShapeBatch::Line(PointF a, PointF b, float width, Rgba8 color) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A zero-length line has no direction to divide by, so it draws nothing. Otherwise the quad
  // reaches width / 2 to each side: (0, 0) to (10, 0) at width 4 spans y from -2 to 2.
  if (len <= 0) return;
  const float nx = -dy / len * width / 2;
  const float ny = dx / len * width / 2;
  const PointF p0{a.x + nx, a.y + ny};
  const PointF p1{b.x + nx, b.y + ny};
  const PointF p2{b.x - nx, b.y - ny};
  const PointF p3{a.x - nx, a.y - ny};
  Triangle(p0, p1, p2, color);
  Triangle(p0, p2, p3, color);
}

void ShapeBatch::Outline(std::span<const PointF> poly, float width, Rgba8 color) {
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) Line(poly[i], poly[(i + 1) % n], width, color);
}

}  // namespace engine
