#pragma once
// Draws a sprite's shape into a ShapeBatch at a screen rectangle, with rotation, tint and the
// material effects (outline, grey scale). Shared by world sprites and UI images.
#include "engine/gfx/Material.h"
#include "engine/gfx/ShapeBatch.h"
#include "engine/gfx/Sprite.h"

namespace engine {

Rgba8 ToRgba8(Color c, float alphaScale = 1);

class ShapePainter {
 public:
  // `rect` in screen pixels, `degrees` rotation about its centre (counter-clockwise on
  // screen). Texture sprites get only their outline here; the caller draws the texture.
  static void Paint(ShapeBatch& batch, const Sprite* sprite, const RectF& rect, float degrees,
                    Color tint, float alpha, const Material* material, bool flipX = false);
};

}  // namespace engine
