#pragma once
// The scenes of the program, built by code: each name is registered with a builder that
// creates its objects. Loads are applied at the start of a frame (see MainLoop.h), never in
// the middle of a callback, so the caller's own scene is still intact when LoadScene returns.
// A single load replaces the active scene: its objects (except kept ones) get OnDisable and
// OnDestroy, the new scene becomes active, its builder runs, then "active scene changed" and
// "scene loaded" are raised in that order.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/AsyncOperation.h"
#include "engine/Scene.h"
#include "engine/Signal.h"

namespace engine {

class GameObject;
class Runtime;

enum class LoadSceneMode { Single };

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;

  explicit SceneManager(Runtime& runtime);
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;
  ~SceneManager();

  static SceneManager& Get();

  void Register(std::string name, Builder builder);
  bool IsRegistered(std::string_view name) const;

  // Queues a direct load; false (and a log line) for an unknown name.
  bool LoadScene(const std::string& name);
  // Starts a background load; nullptr (and a log line) for an unknown name. Loads are served
  // one after another in request order.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                 bool allowSceneActivation = true);
  // Frames a background load takes to reach 0.9 (at least 1; default 3).
  void SetLoadFrames(int frames) { loadFrames_ = frames < 1 ? 1 : frames; }

  Scene& GetActiveScene() { return *active_; }
  // The scene of the objects kept across scene changes.
  Scene& DontDestroyOnLoadScene() { return *kept_; }
  // Where templates live: outside play, never unloaded.
  Scene& TemplateScene() { return *templates_; }
  // Root object of the active scene by name.
  static GameObject* FindRootObject(std::string_view name);

  // Applies pending loads; called by the MainLoop at the start of each frame.
  void Tick();
  // A change of the active scene is under way: the next load in line is a direct one or a
  // background one allowed to activate, or the switch itself is running (old objects torn down,
  // new ones built). What is shown now would be destroyed by it.
  bool IsChangingScene() const;

  Signal<Scene&, LoadSceneMode> sceneLoaded;
  Signal<Scene&, Scene&> activeSceneChanged;  // (previous, new)

 private:
  struct Pending {
    std::string name;
    std::shared_ptr<AsyncOperation> op;  // null for a direct load
  };
  void Activate(const std::string& name);

  Runtime& runtime_;
  std::unordered_map<std::string, Builder> builders_;
  std::deque<Pending> pending_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> kept_;
  std::unique_ptr<Scene> templates_;
  int nextHandle_ = 4;  // 1..3: the first scene, the kept objects, the templates
  int loadFrames_ = 3;
  bool activating_ = false;
};

}  // namespace engine
