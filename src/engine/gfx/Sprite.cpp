#include "engine/gfx/Sprite.h"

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

TextureId Sprite::TextureOn(Renderer& renderer) const {
  if (shape_ != SpriteShape::Texture || width_ == 0) return 0;
  if (madeOn_ != renderer.id()) {
    madeOn_ = renderer.id();
    texture_ = renderer.CreateTexture(width_, height_, rgba_);
  }
  return texture_;
}

}  // namespace engine
