#pragma once
// Resources looked up by path ("Popups/Settings", "Sprites/gfx_light2"), registered by code at
// start-up: object templates, sprites and audio clips. Paths are plain keys; nothing is read
// from disk, so a path from anywhere can only find what was registered.
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class AudioClip;
class GameObject;
class Sprite;

class Resources {
 public:
  // A template object (GameObject::CreateTemplate); held by handle, so a destroyed template is
  // simply not found.
  static void RegisterTemplate(std::string path, GameObject* tmpl);
  static GameObject* LoadTemplate(std::string_view path);
  static void RegisterSprite(std::string path, std::shared_ptr<const Sprite> sprite);
  static std::shared_ptr<const Sprite> LoadSprite(std::string_view path);
  static void RegisterClip(std::string path, std::shared_ptr<const AudioClip> clip);
  static std::shared_ptr<const AudioClip> LoadClip(std::string_view path);
  static void Clear();

  // Registers the built-in sprites: "Sprites/gfx_light" (the normal vision falloff) and
  // "Sprites/gfx_light2" (the narrow, dim one of the lights sabotage), and shapes under
  // "Sprites/Shapes/<Rect|RoundedRect|Circle|Figure|Diamond|Triangle>".
  static void RegisterBuiltins();
};

}  // namespace engine
