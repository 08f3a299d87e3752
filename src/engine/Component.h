#pragma once
// Base of every behaviour attached to a GameObject. Override only the callbacks you use; the
// runtime calls them at the moments listed in MainLoop.h. Callbacks are public so the runtime
// can see which ones a type overrides; game code does not call them itself.
//
// Lifecycle of one component:
//   Awake      once, when its object is (or first becomes) active in the hierarchy
//   OnEnable   each time it becomes enabled while its object is active
//   Start      once, before its first FixedUpdate/Update, at the next start pass
//   FixedUpdate, Update, LateUpdate   while started, enabled, active and not being destroyed
//   OnDisable  each time it stops being enabled-and-active (also just before OnDestroy)
//   OnDestroy  once, when destroyed, if Awake ran
// Deactivating its object or destroying it stops its step sequences; delayed and repeating
// calls stop when it is destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/Handle.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class GameObject;
class Transform;
class CloneMap;
class Component;

// What the runtime learns about a component type when it is added: which frame callbacks the
// type overrides (so components without an Update cost nothing per frame) and how to copy it
// for Instantiate (copy-constructible types are copied by their copy constructor).
struct ComponentTraits {
  using CloneFn = std::unique_ptr<Component> (*)(const Component&);
  bool update = true;
  bool lateUpdate = true;
  bool fixedUpdate = true;
  CloneFn clone = nullptr;

  template <class T>
  static ComponentTraits Of();
};

class Component : public Object {
 public:
  ~Component() override;

  // Small number of this component's concrete type, the same for every component of that type
  // (0 until the component is attached to an object). GetComponent remembers per number which
  // types are not the one asked for, so a lookup skips them without a dynamic_cast.
  std::uint32_t kind() const { return kind_; }

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Enabled, its object active in the hierarchy, Awake run and not being destroyed.
  bool isActiveAndEnabled() const { return runnable_; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;

  // Runs `routine` now up to its first wait, then from the frame loop (see MainLoop.h). The
  // sequence belongs to this component. A component whose object is inactive cannot start one
  // (returns an empty Coroutine and logs).
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(Coroutine coroutine);
  void StopAllCoroutines();

  // Calls `fn` once after `delaySeconds` of scaled game time (Time::frameTime()), at the
  // earliest in the next frame.
  InvokeId Invoke(std::function<void()> fn, float delaySeconds);
  // Calls `fn` after `delaySeconds`, then every `repeatSeconds` (at most once per frame;
  // repeatSeconds <= 0 means every frame).
  InvokeId InvokeRepeating(std::function<void()> fn, float delaySeconds, float repeatSeconds);
  void CancelInvoke();
  void CancelInvoke(InvokeId id);
  bool IsInvoking() const;

  // Copy used by GameObject::Instantiate. The default copies through the copy constructor of
  // the concrete type when it has one; otherwise returns nullptr (the copy lacks this
  // component and an error is logged).
  virtual std::unique_ptr<Component> Clone() const;
  // Called on a fresh copy, before its Awake, with the map from the template's objects to
  // their copies, so handles into the template's own subtree can be pointed at the copy.
  virtual void OnCloned(const CloneMap& map);

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 protected:
  Component() = default;
  // Copies the enabled flag only; lifecycle state starts fresh.
  Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

 private:
  friend class Runtime;
  friend class GameObject;
  friend class Scheduler;

  GameObject* gameObject_ = nullptr;
  ComponentTraits traits_{};
  std::uint32_t kind_ = 0;
  bool enabled_ = true;
  bool awakened_ = false;
  bool enableCalled_ = false;  // OnEnable ran and no OnDisable since
  bool started_ = false;
  bool startQueued_ = false;
  bool runnable_ = false;
  std::int32_t listIndex_[3] = {-1, -1, -1};
  std::uint32_t routines_ = 0;
  std::uint32_t invokes_ = 0;
};

// The number of a component's concrete type (1, 2, ... in order of first use; main thread).
std::uint32_t ComponentKindOf(const Component& c);

// `c` (of kind `k`, its kind()) as a T, remembering for each component kind whether it is a T:
// a lookup by type costs a table read per component instead of a walk of the class hierarchy,
// and a component whose kind is known not to be a T is not read at all.
template <class T>
T* ComponentAs(Component* c, std::uint32_t k) {
  if constexpr (std::is_base_of_v<T, Component>) {
    return c;
  } else {
    // 0: not asked yet, 1: not a T, 2: a T.
    static std::vector<std::uint8_t> known;
    if (k != 0 && k < known.size()) {
      if (known[k] == 1) return nullptr;
      // A component type is a T by plain derivation: no cast through the class hierarchy.
      // Interfaces beside Component still need the cross cast.
      if constexpr (std::is_base_of_v<Component, T>) {
        if (known[k] == 2) return static_cast<T*>(c);
      }
    }
    T* t = dynamic_cast<T*>(c);
    if (k != 0) {
      if (k >= known.size()) known.resize(k + 1, 0);
      known[k] = t != nullptr ? 2 : 1;
    }
    return t;
  }
}
template <class T>
T* ComponentAs(Component* c) {
  return ComponentAs<T>(c, c->kind());
}

// One component of an object, with its kind beside the pointer (see ComponentAs).
struct ComponentSlot {
  std::unique_ptr<Component> owned;
  std::uint32_t kind = 0;
  Component* get() const { return owned.get(); }
  Component* operator->() const { return owned.get(); }
  Component& operator*() const { return *owned; }
};

// Maps each object of an instantiated template to its copy.
class CloneMap {
 public:
  // The copy of `original`, or `original` itself when it is not part of the template.
  template <class T>
  T* Remap(T* original) const {
    return static_cast<T*>(RemapObject(original));
  }
  template <class T>
  Handle<T> Remap(Handle<T> original) const {
    return Handle<T>(Remap(original.Get()));
  }
  void Add(const Object* original, Object* copy) { copies_[original] = copy; }

 private:
  Object* RemapObject(Object* original) const;
  std::unordered_map<const Object*, Object*> copies_;
};

template <class T>
ComponentTraits ComponentTraits::Of() {
  static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
  ComponentTraits t;
  // A callback provably inherited unchanged from Component is skipped; an inaccessible or
  // overloaded one counts as overridden, which only costs a call.
  if constexpr (requires { &T::Update; }) {
    t.update = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
  }
  if constexpr (requires { &T::LateUpdate; }) {
    t.lateUpdate = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
  }
  if constexpr (requires { &T::FixedUpdate; }) {
    t.fixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
  }
  if constexpr (std::is_copy_constructible_v<T>) {
    t.clone = [](const Component& c) -> std::unique_ptr<Component> {
      return std::make_unique<T>(static_cast<const T&>(c));
    };
  }
  return t;
}

}  // namespace engine

// GameObject completes the inline helpers above (Component::GetComponent).
#include "engine/GameObject.h"
