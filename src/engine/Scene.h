#pragma once
// One loaded scene: its name and its root objects in order. Owned by the SceneManager.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

class Scene {
 public:
  explicit Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  // Distinct for every scene instance of the process (a reloaded scene gets a new one).
  int handle() const { return handle_; }
  const std::vector<GameObject*>& rootObjects() const { return roots_; }
  // First root object with this name that is not being destroyed, or nullptr.
  GameObject* FindRootObject(std::string_view name) const;

 private:
  friend class Runtime;
  friend class SceneManager;
  friend class Transform;
  std::string name_;
  int handle_;
  std::vector<GameObject*> roots_;
};

}  // namespace engine
