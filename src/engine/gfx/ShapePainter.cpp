/*
 * Turns a sprite's shape into a polygon in a unit box centred on 0, then scales, mirrors, rotates
 * and moves its points onto the target rectangle and adds them to the batch as fans. Paint works
 * back to front: an enlarged outline copy, the body, then the extra parts of a Figure. The point
 * buffers are per thread and reused between calls.
 */
#include "engine/gfx/ShapePainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

// Alpha is scaled before the clamp, so alpha 2 with k 0.5 gives 255. Non-finite values become 0,
// and 0.5 rounds to 128.
Rgba8 ToRgba8(Color c, float k) {
  auto ch = [](float v) {
    if (!std::isfinite(v)) return std::uint8_t{0};
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a * k)};
}

namespace {

// Outline polygon of a shape in unit space [-0.5, 0.5]^2 (y down), appended to out.
void UnitOutline(SpriteShape shape, float rounding, float aspect, std::vector<PointF>& out) {
  out.clear();
  constexpr float kPi = std::numbers::pi_v<float>;
  switch (shape) {
    case SpriteShape::Circle:
      for (int i = 0; i < 32; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / 32;
        out.push_back({0.5f * std::cos(a), 0.5f * std::sin(a)});
      }
      break;
    case SpriteShape::Diamond:
      out = {{0, -0.5f}, {0.5f, 0}, {0, 0.5f}, {-0.5f, 0}};
      break;
    case SpriteShape::Triangle:
      out = {{0, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
      break;
    case SpriteShape::RoundedRect:
    case SpriteShape::Figure: {
      // Rounded corners; radius in unit space corrected for the aspect ratio.
      const float r = std::clamp(shape == SpriteShape::Figure ? 0.45f : rounding, 0.0f, 0.5f);
      // Shrinking the radius along the longer axis keeps corners round once the unit box is
      // stretched: r 0.2 at aspect 2 gives rx 0.1 and ry 0.2, both 20 pixels on a 200 by 100
      // rectangle.
      const float rx = aspect >= 1 ? r / aspect : r;
      const float ry = aspect >= 1 ? r : r * aspect;
      const PointF c[4] = {{0.5f - rx, -0.5f + ry},
                           {0.5f - rx, 0.5f - ry},
                           {-0.5f + rx, 0.5f - ry},
                           {-0.5f + rx, -0.5f + ry}};
      for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= 5; ++i) {
          const float a =
              (-90.0f + 90.0f * static_cast<float>(k) + 18.0f * static_cast<float>(i)) * kPi / 180;
          out.push_back({c[k].x + rx * std::cos(a), c[k].y + ry * std::sin(a)});
        }
      }
      break;
    }
    case SpriteShape::Rect:
    case SpriteShape::Texture:
      out = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
      break;
  }
}

}  // namespace

void ShapePainter::Paint(ShapeBatch& batch, const Sprite* sprite, const RectF& rect, float degrees,
                         Color tint, float alpha, const Material* material, bool flipX) {
  // A zero side has no area to fill, and a zero height would also break the aspect division below.
  if (rect.w == 0 || rect.h == 0) return;
  const SpriteShape shape = sprite ? sprite->shape() : SpriteShape::Rect;
  float grey = 0;
  float thickness = 0;
  Color outline;
  if (material) {
    grey = material->GetFloat("_EffectAmount");
    thickness = std::clamp(material->GetFloat("_Thickness"), 0.0f, 64.0f);
    outline = material->GetColor("_OutlineColor");
    // A material without _Tilt keeps its outline alpha unscaled.
    if (material->HasProperty("_Tilt")) {
      outline.a *= std::clamp(material->GetFloat("_Tilt"), 0.0f, 1.0f);
    }
  }
  // Negated because y points down, where a positive angle would turn clockwise.
  const float rad = -degrees * std::numbers::pi_v<float> / 180;
  const float cs = std::cos(rad);
  const float sn = std::sin(rad);
  const PointF centre{rect.x + rect.w / 2, rect.y + rect.h / 2};
  const float sx = flipX ? -1.0f : 1.0f;
  auto place = [&](PointF u, float grow) {
    // Mirroring comes before rotation, so the flip is about the shape's own axis. grow is added to
    // the whole size, half of it on each side.
    float x = (u.x * sx) * (rect.w + grow);
    float y = u.y * (rect.h + grow);
    return PointF{centre.x + x * cs - y * sn, centre.y + x * sn + y * cs};
  };
  thread_local std::vector<PointF> unit;
  thread_local std::vector<PointF> pts;
  UnitOutline(shape, sprite ? sprite->rounding() : 0, std::fabs(rect.w / rect.h), unit);

  auto fill = [&](const std::vector<PointF>& u, float grow, Rgba8 c) {
    pts.clear();
    for (PointF p : u) pts.push_back(place(p, grow));
    batch.Fan(place({0, 0}, grow), pts, c);
  };
  // Twice the thickness leaves one thickness on each side: 100 by 50 at thickness 3 becomes 106 by
  // 56. The copy is a solid fill, so it has to go in before the body.
  if (thickness > 0 && outline.a > 0)
    fill(unit, 2 * thickness, Grey(ToRgba8(outline, alpha), grey));
  const Rgba8 body = Grey(ToRgba8(tint, alpha), grey);
  if (shape == SpriteShape::Texture) return;  // the caller draws the texture over this
  fill(unit, 0, body);

  if (shape == SpriteShape::Figure) {
    // Visor (light blue, grey-scaled with the body) and backpack (the body colour, darker).
    const Color shade{tint.r * 0.7f, tint.g * 0.7f, tint.b * 0.7f, tint.a};
    thread_local std::vector<PointF> part;
    part.clear();
    for (int i = 0; i < 20; ++i) {
      const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 20;
      part.push_back({0.12f + 0.24f * std::cos(a), -0.18f + 0.11f * std::sin(a)});
    }
    fill(part, 0, Grey(ToRgba8({0.62f, 0.86f, 0.95f, tint.a}, alpha), grey));
    // The backpack starts at -0.62, beyond the box edge at -0.5, so it sticks out 12 pixels on a
    // figure 100 pixels wide.
    part = {{-0.62f, -0.2f}, {-0.45f, -0.2f}, {-0.45f, 0.22f}, {-0.62f, 0.22f}};
    fill(part, 0, Grey(ToRgba8(shade, alpha), grey));
  }
}

}  // namespace engine
