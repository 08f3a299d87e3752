/*
 * Scans the scene's roots in order, comparing whole names, without descending into children.
 */
#include "engine/Scene.h"

#include "engine/GameObject.h"

namespace engine {

GameObject* Scene::FindRootObject(std::string_view name) const {
  for (GameObject* go : roots_) {
    if (go->name() == name && !go->IsDestroying()) return go;
  }
  return nullptr;
}

}  // namespace engine
