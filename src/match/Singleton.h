#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Handle.h"

namespace Game {

// Base of the process-wide managers (event bus, match state, sound, account, popups, router
// connection, message channel): one live instance per T, kept across scene changes, reached
// from anywhere on the main thread.
//
// `i()` never creates; `Make()` creates on first use. Once the registered instance has been
// destroyed the process is taken to be shutting down: `Make()` returns nullptr from then on, so
// a manager is never resurrected half-way through teardown. Callers test the result of either
// for null.
//
// Duplicates: managers are made through `Make()` only. Should a second T still appear (a T placed
// in a scene, a copied object), its creation step destroys its whole object; that destruction
// leaves the registered instance and the shutdown flag alone, and the duplicate never runs
// `OnInstanceAwake` / `OnInstanceDestroy`.
//
// T writes its own set-up in `OnInstanceAwake` and its own tear-down in `OnInstanceDestroy`
// (run after the instance is cleared) instead of overriding Awake / OnDestroy.
template <class T>
class Singleton : public engine::Component {
 public:
  // The live instance, or nullptr (none yet, destroyed, or being destroyed).
  static T* i() {
    T* instance = s_Instance.Get();
    if (instance == nullptr || instance->IsDestroying() || instance->gameObject()->IsDestroying()) {
      return nullptr;
    }
    return instance;
  }

  // The live instance, made on a new kept object named after T when there is none; nullptr once
  // the process is shutting down.
  static T* Make() {
    if (s_ApplicationIsQuitting) return nullptr;
    if (T* live = i()) return live;
    engine::GameObject* object = engine::GameObject::Create(ObjectName());
    T* made = object->AddComponent<T>();
    // The creation step registers it. Should it not have run yet, register here so that a
    // second Make() finds this one; the set-up hook still waits for the creation step.
    if (s_Instance.Get() != made) static_cast<Singleton&>(*made).Register();
    return i();
  }

  // Test hook: forgets the instance and the shutdown flag, so a test binary can make T again
  // after a test destroyed it. Never called by the game.
  static void ResetForTests() {
    s_Instance.Reset();
    s_ApplicationIsQuitting = false;
  }

  // The name of the object Make() creates: T's class name without its namespace.
  static const std::string& ObjectName() {
    static const std::string name = [] {
      int status = 0;
      std::unique_ptr<char, void (*)(void*)> demangled(
          abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), &std::free);
      std::string full = status == 0 && demangled ? demangled.get() : typeid(T).name();
      const auto colon = full.rfind("::");
      return colon == std::string::npos ? full : full.substr(colon + 2);
    }();
    return name;
  }

  // The creation step.
  void Awake() final {
    T* const self = static_cast<T*>(this);
    T* const live = i();
    if (live != nullptr && live != self) {
      engine::Object::Destroy(gameObject());
      return;
    }
    if (live != self) Register();
    OnInstanceAwake();
  }

  // The destruction step. For the registered instance: clear it and mark the shutdown. An
  // instance that was replaced while its destruction was pending (Make() after Destroy) only
  // runs its own tear-down. A duplicate does nothing.
  void OnDestroy() final {
    if (!isInstance_) return;
    if (s_Instance.Get() == static_cast<T*>(this)) {
      s_Instance.Reset();
      s_ApplicationIsQuitting = true;
    }
    OnInstanceDestroy();
  }

 protected:
  Singleton() = default;
  // A copy (of a template, say) is a new component and will be a duplicate: it owns nothing of
  // the original's registration.
  Singleton(const Singleton& other) : engine::Component(other) {}

  // Set-up of the registered instance, run once at its creation step.
  virtual void OnInstanceAwake() {}
  // Tear-down of the registered instance, run at its destruction step after the base step.
  virtual void OnInstanceDestroy() {}

 private:
  void Register() {
    isInstance_ = true;
    s_Instance = static_cast<T*>(this);
    gameObject()->DontDestroyOnLoad();
  }

  bool isInstance_ = false;  // registered at some point (destroyed duplicates never are)

  static inline engine::Handle<T> s_Instance;
  static inline bool s_ApplicationIsQuitting = false;
};

}  // namespace Game
