/*
 * Keeps a sprite's pixels in memory and turns them into a texture when one is asked for. Width,
 * height and pixels are set together or not at all, so a width of 0 marks a sprite without pixels.
 * The texture is cached with the id of the renderer it was made on.
 */
#include "engine/gfx/Sprite.h"

#include <algorithm>

namespace engine {

std::shared_ptr<Sprite> Sprite::FromPixels(std::string name, int width, int height,
                                           std::vector<std::uint8_t> rgba) {
  auto s = std::make_shared<Sprite>(std::move(name), SpriteShape::Texture);
  if (width > 0 && height > 0 &&
      rgba.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    s->width_ = width;
    s->height_ = height;
    s->rgba_ = std::move(rgba);
  }
  return s;
}

std::vector<Rgba8> Sprite::Profile(int samples) const {
  std::vector<Rgba8> out;
  if (width_ == 0 || samples <= 0) return out;
  const int y = height_ / 2;
  for (int i = 0; i < samples; ++i) {
    // Samples run from the middle column to the right: width 5 with 3 samples reads columns 2, 3
    // and 4.
    const int x = std::min(width_ - 1, width_ / 2 + i * (width_ - width_ / 2) / samples);
    const auto* p = &rgba_[static_cast<std::size_t>((y * width_ + x) * 4)];
    out.push_back({p[0], p[1], p[2], p[3]});
  }
  return out;
}

TextureId Sprite::TextureOn(Renderer& renderer) const {
  if (shape_ != SpriteShape::Texture || width_ == 0) return 0;
  if (madeOn_ != renderer.id()) {
    madeOn_ = renderer.id();
    texture_ = renderer.CreateTexture(width_, height_, rgba_);
  }
  return texture_;
}

}  // namespace engine
