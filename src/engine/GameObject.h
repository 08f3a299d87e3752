#pragma once
// A named node of the scene tree: a Transform plus an ordered list of components. Objects are
// owned by the Runtime; code holds GameObject* for the current frame or Handle<GameObject>
// across frames. Main thread only.
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace engine {

class Scene;

class GameObject final : public Object {
 public:
  GameObject(const GameObject&) = delete;
  ~GameObject() override;

  // A new active object in the active scene, or under `parent` (local placement at origin).
  static GameObject* Create(std::string name, Transform* parent = nullptr);
  // A template: lives outside every scene, survives scene changes, never active, found by no
  // lookup; its components get no callbacks. Copy it with Instantiate.
  static GameObject* CreateTemplate(std::string name);
  // Deep copy of `original` (its subtree, active flags, local placement, and every component
  // through Component::Clone) under `parent`, or as a root of the active scene. The copy keeps
  // the original's local values. Its components get Awake/OnEnable before this returns when it
  // is active in the hierarchy.
  static GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  static GameObject* Instantiate(const GameObject& original, Vector3 worldPosition,
                                 float worldRotation, Transform* parent = nullptr);
  // Copies the object of `component` as above and returns the copy's counterpart of it.
  template <class T>
  requires std::derived_from<T, Component>
  static T* Instantiate(const T& component, Transform* parent = nullptr) {
    CloneMap map;
    InstantiateAt(*component.gameObject(), parent, nullptr, 0.0F, &map);
    return map.Remap(const_cast<T*>(&component));
  }
  // Root object of the active scene, or of the kept objects, by path ("Canvas/Avatars": root
  // "Canvas", then its child "Avatars"). nullptr when none.
  static GameObject* FindInScenes(std::string_view path);

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Physics/visibility layer index 0..31 (read by the presentation layer).
  int layer() const { return layer_; }
  void SetLayer(int layer) {
    layer_ = layer & 31;
    if (placementWatched_ && placementWatcher != nullptr) placementWatcher(*this);
  }

  // Marks this object watched: from now on `placementWatcher` hears of a change of its layer,
  // and of a change that may move it in the world (its own placement, that of an object above
  // it, its parent) once its world position, rotation or scale has been read since it was last
  // told; a watcher that reads them when it acts hears of every move. The physics uses it to
  // keep colliders on static bodies in place without looking at each of them every step.
  void WatchPlacement() { placementWatched_ = true; }
  static inline void (*placementWatcher)(GameObject&) = nullptr;

  Transform* GetTransform() { return &transform_; }
  const Transform* GetTransform() const { return &transform_; }
  Transform* transform() { return &transform_; }

  // Activation runs OnEnable (and Awake the first time) of the components that become active,
  // parents before children; deactivation runs OnDisable and stops their step sequences.
  void SetActive(bool value);
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  bool IsTemplate() const { return isTemplate_; }

  // Keeps this object's root (and so this object) alive across scene changes.
  void DontDestroyOnLoad();
  Scene* scene() const { return scene_; }

  // Descendant by child path "a/b"; nullptr when missing.
  GameObject* Find(std::string_view path) const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    AttachComponent(std::move(component), ComponentTraits::Of<T>());
    return raw;
  }

  // First component of type T (or derived), skipping components being destroyed.
  template <class T>
  T* GetComponent() const {
    for (const ComponentSlot& c : components_) {
      if (auto* t = ComponentAs<T>(c.get(), c.kind); t != nullptr && !c->IsDestroying()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    GetComponents<T>(out);
    return out;
  }
  // The same into `out` (cleared first), so a caller that asks every frame keeps one buffer.
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    out.clear();
    for (const ComponentSlot& c : components_) {
      if (auto* t = ComponentAs<T>(c.get(), c.kind); t != nullptr && !c->IsDestroying()) {
        out.push_back(t);
      }
    }
  }
  // Depth-first, this object first; inactive objects only with `includeInactive`.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (std::size_t i = 0; i < transform_.childCount(); ++i) {
      if (T* t = transform_.GetChild(i)->gameObject()->GetComponentInChildren<T>(includeInactive)) {
        return t;
      }
    }
    return nullptr;
  }
  std::size_t componentCount() const { return components_.size(); }
  // Appends where this object keeps what a walk over the tree reads first (the object, its
  // component list, its list of children), for a caller that warms the cache ahead of a walk.
  void AppendHotAddresses(std::vector<const void*>& out) const {
    out.push_back(this);
    out.push_back(&transform_);
    if (!components_.empty()) out.push_back(components_.data());
    if (!transform_.children_.empty()) out.push_back(transform_.children_.data());
  }

 private:
  friend class Runtime;
  friend class Transform;
  explicit GameObject(std::string name);
  void AttachComponent(std::unique_ptr<Component> component, ComponentTraits traits);
  static GameObject* CopyTree(const GameObject& original, Transform* parent, CloneMap& map,
                              std::vector<Component*>& copies);
  static GameObject* InstantiateAt(const GameObject& original, Transform* parent,
                                   const Vector3* worldPosition, float worldRotation,
                                   CloneMap* map = nullptr);

  // The fields are in the order the frame's walks touch them: the flags, the layer and the
  // component list share the first cache line, the transform's links the next.
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool isTemplate_ = false;
  bool destroyingNow_ = false;
  bool placementWatched_ = false;
  int layer_ = 0;
  std::vector<ComponentSlot> components_;
  Scene* scene_ = nullptr;
  Transform transform_;
  std::size_t storeIndex_ = 0;
  std::string name_;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace engine
