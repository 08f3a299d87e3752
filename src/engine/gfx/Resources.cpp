#include "engine/gfx/Resources.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "engine/audio/AudioClip.h"
#include "engine/gfx/Sprite.h"

namespace engine {

namespace {

struct Tables {
  std::map<std::string, Handle<GameObject>, std::less<>> templates;
  std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> sprites;
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips;
};

Tables& T() {
  static Tables t;
  return t;
}

template <class Map>
auto Find(const Map& m, std::string_view path) -> typename Map::mapped_type {
  const auto it = m.find(path);
  return it == m.end() ? typename Map::mapped_type{} : it->second;
}

// A radial falloff: clear out to `inner` of the radius, then darkening to `edge` alpha along
// the curve k^power. Drawn stretched over the light's reach (hundreds of pixels), so it has a
// texel for about every pixel and a half of radius: fewer show as rings in the fade.
std::shared_ptr<Sprite> Falloff(std::string name, float inner, float edgeAlpha, float power,
                                Rgba8 tint) {
  constexpr int kSize = 512;
  std::vector<std::uint8_t> px(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1;
      const float dy = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
      const float d = std::sqrt(dx * dx + dy * dy);
      const float k = std::clamp((d - inner) / (1 - inner), 0.0f, 1.0f);
      auto* p = &px[static_cast<std::size_t>((y * kSize + x) * 4)];
      p[0] = tint.r;
      p[1] = tint.g;
      p[2] = tint.b;
      p[3] = static_cast<std::uint8_t>(255 * edgeAlpha * std::pow(k, power));
    }
  }
  return Sprite::FromPixels(std::move(name), kSize, kSize, std::move(px));
}

}  // namespace

void Resources::RegisterTemplate(std::string path, GameObject* tmpl) {
  T().templates[std::move(path)] = Handle<GameObject>(tmpl);
}

GameObject* Resources::LoadTemplate(std::string_view path) {
  return Find(T().templates, path).Get();
}

void Resources::RegisterSprite(std::string path, std::shared_ptr<const Sprite> sprite) {
  T().sprites[std::move(path)] = std::move(sprite);
}

std::shared_ptr<const Sprite> Resources::LoadSprite(std::string_view path) {
  return Find(T().sprites, path);
}

void Resources::RegisterClip(std::string path, std::shared_ptr<const AudioClip> clip) {
  T().clips[std::move(path)] = std::move(clip);
}

std::shared_ptr<const AudioClip> Resources::LoadClip(std::string_view path) {
  return Find(T().clips, path);
}

void Resources::Clear() { T() = Tables{}; }

void Resources::RegisterBuiltins() {
  // The normal falloff ends in the darkness of the unseen area (a vision light's default,
  // alpha 0.88 of the presentation's darkness colour), so the edge of sight has no seam.
  RegisterSprite("Sprites/gfx_light", Falloff("gfx_light", 0.55f, 0.88f, 2, {0, 0, 5, 255}));
  RegisterSprite("Sprites/gfx_light2", Falloff("gfx_light2", 0.1f, 0.97f, 1, {0, 0, 8, 255}));
  const std::pair<const char*, SpriteShape> shapes[] = {
      {"Rect", SpriteShape::Rect},       {"RoundedRect", SpriteShape::RoundedRect},
      {"Circle", SpriteShape::Circle},   {"Figure", SpriteShape::Figure},
      {"Diamond", SpriteShape::Diamond}, {"Triangle", SpriteShape::Triangle}};
  for (const auto& [name, shape] : shapes) {
    RegisterSprite(std::string("Sprites/Shapes/") + name, std::make_shared<Sprite>(name, shape));
  }
}

}  // namespace engine
