/*
 * Draws a sprite shape or a partly filled area in the element's colour times the state tint. A
 * partial fill returns early as a sector or a shortened rectangle and doesn't use the sprite;
 * everything else paints the full shape, with the texture on top if the sprite has one.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/ShapePainter.h"

namespace engine {

void Image::SetFillAmount(float v) {
  // std::clamp would let NaN through, so NaN and both infinities become 0.
  fillAmount_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0;
}

void Image::Draw(UiDrawContext& ctx, const RectF& rect, Color tint) {
  const Color c{color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
  const float rotation = transform() ? transform()->localRotation() : 0;
  if (type == Type::Filled && fillAmount_ < 1) {
    if (fillAmount_ <= 0) return;
    if (fillMethod == FillMethod::Radial360) {
      // The sign gives the direction: a quarter fill sweeps 90 degrees clockwise or -90 the other
      // way.
      const float sweep = 360 * fillAmount_ * (fillClockwise ? 1.0f : -1.0f);
      ctx.batch.Sector(
          {rect.x + rect.w / 2, rect.y + rect.h / 2}, {rect.w / 2, rect.h / 2}, 0, sweep,
          Grey(ToRgba8(c, ctx.alpha), material ? material->GetFloat("_EffectAmount") : 0), 48);
      return;
    }
    RectF part = rect;
    if (fillMethod == FillMethod::Horizontal) {
      part.w = rect.w * fillAmount_;
      // Keeps the right edge fixed: x 10, width 200 and fill 0.25 give a part 50 wide at x 160.
      if (fillOrigin == 1) part.x = rect.x + rect.w - part.w;
    } else {
      part.h = rect.h * fillAmount_;
      if (fillOrigin == 0) part.y = rect.y + rect.h - part.h;
    }
    ShapePainter::Paint(ctx.batch, nullptr, part, rotation, c, ctx.alpha, material.get());
    return;
  }
  ShapePainter::Paint(ctx.batch, sprite.get(), rect, rotation, c, ctx.alpha, material.get());
  if (sprite && sprite->shape() == SpriteShape::Texture) {
    const TextureId tex = sprite->TextureOn(ctx.renderer);
    if (tex != 0) {
      // Shapes collected so far must be drawn first, or they would land on top of the texture.
      ctx.batch.Flush(ctx.renderer);
      ctx.renderer.DrawTexture(tex, rect, ToRgba8(c, ctx.alpha));
    }
  }
}

}  // namespace engine
