#pragma once
// The object world of the process: owns every GameObject, the per-phase call lists, the
// deferred-destroy queue, the scheduler and the scene manager. One Runtime is current at a
// time (the MainLoop's; tests may make their own). Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "engine/Scheduler.h"

namespace engine {

class Component;
class GameObject;
class Object;
class Scene;
class Transform;
class SceneManager;
struct ComponentTraits;

class Runtime {
 public:
  Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Destroys every object (kept objects and templates too), with OnDisable/OnDestroy.
  ~Runtime();

  static Runtime& Current();
  static Runtime* TryCurrent();

  Scheduler& scheduler() { return scheduler_; }
  SceneManager& scenes() { return *scenes_; }

  // Frame phases, in the order MainLoop calls them (see MainLoop.h).
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  // Destroys everything whose destruction was requested, including objects whose destruction
  // is requested by OnDisable/OnDestroy during this flush.
  void FlushDestroys();

  std::size_t objectCount() const { return objects_.size(); }

  // Used by GameObject, Component and Object.
  GameObject* NewObject(std::string name, Scene* scene, Transform* parent);
  void RequestDestroy(Object* object, float delaySeconds);
  void DestroyImmediate(GameObject* go);
  void Attach(GameObject& go, std::unique_ptr<Component> c, const ComponentTraits& traits,
              bool activate);
  void RefreshActive(GameObject& go);
  void RefreshComponent(Component& c);
  void SetScene(GameObject& root, Scene* scene);
  void AddRoot(Scene& scene, GameObject& go);
  void RemoveRoot(GameObject& go);
  void UnloadScene(Scene& scene);

 private:
  enum Phase : std::uint8_t { kFixed = 0, kUpdate = 1, kLate = 2 };

  void Activate(Component& c);
  void Deactivate(Component& c);
  void DestroyComponentNow(Component& c);
  void DisableTree(GameObject& go);
  void DestroyCallbacks(GameObject& go);
  void FreeTree(GameObject* go);
  void MarkDestroying(GameObject& go);
  void RemoveFromLists(Component& c);
  void CompactLists();
  template <class Fn>
  void RunPhase(Phase phase, Fn call);

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> lists_[3];
  std::vector<Handle<Component>> startQueue_;
  std::vector<Handle<Component>> startScratch_;
  std::vector<Handle<Object>> destroyQueue_;
  std::vector<Handle<Object>> destroyScratch_;
  Scheduler scheduler_;
  std::unique_ptr<SceneManager> scenes_;
  Runtime* previous_ = nullptr;
  bool listsDirty_ = false;
  int phaseDepth_ = 0;
};

}  // namespace engine
