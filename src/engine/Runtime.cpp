/*
 * Owns the game objects and drives their components through activation, frame callbacks and
 * teardown. Attach enters a component in the lists of the phases it wants, and Activate queues its
 * Start; RunPhase skips it until RunStarts has handled that queue. Destruction has two steps:
 * RequestDestroy marks and queues, then FlushDestroys sends the last callbacks and frees.
 * Callbacks can change almost anything here, so loops use indices, flags are set before calls, and
 * handles are checked after them.
 */
#include "engine/Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"

namespace engine {
namespace {
Runtime* g_current = nullptr;
}  // namespace

// `g_current` is set first, so Current() already answers while the SceneManager is constructed.
// Runtimes can nest, but must end in reverse order for `previous_` to stay valid.
Runtime::Runtime() : previous_(g_current) {
  g_current = this;
  scenes_ = std::make_unique<SceneManager>(*this);
}

// Callbacks run by the unloading can still reach Current() and the scenes, which is why both are
// given up last.
Runtime::~Runtime() {
  UnloadScene(scenes_->GetActiveScene());
  UnloadScene(scenes_->DontDestroyOnLoadScene());
  UnloadScene(scenes_->TemplateScene());
  FlushDestroys();
  scenes_.reset();
  g_current = previous_;
}

Runtime& Runtime::Current() {
  if (g_current == nullptr) {
    std::fputs("skarvel error: no engine runtime exists (create a MainLoop first)\n", stderr);
    std::abort();
  }
  return *g_current;
}

Runtime* Runtime::TryCurrent() { return g_current; }

// `scene` counts only without a parent and must then not be null; a child takes its parent's
// scene. RefreshActive comes last because it needs the parent link and the template flag.
GameObject* Runtime::NewObject(std::string name, Scene* scene, Transform* parent) {
  auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* go = owned.get();
  go->storeIndex_ = objects_.size();
  objects_.push_back(std::move(owned));
  if (parent != nullptr) {
    go->transform_.parent_ = parent;
    parent->children_.push_back(&go->transform_);
    SetScene(*go, parent->gameObject()->scene_);
  } else {
    SetScene(*go, scene);
    AddRoot(*scene, *go);
  }
  RefreshActive(*go);
  return go;
}

// Updates the flags of the whole subtree but does not refresh activity; the caller must do that.
void Runtime::SetScene(GameObject& root, Scene* scene) {
  root.scene_ = scene;
  root.isTemplate_ = scene == &scenes_->TemplateScene();
  for (Transform* child : root.transform_.children_) SetScene(*child->owner_, scene);
}

void Runtime::AddRoot(Scene& scene, GameObject& go) { scene.roots_.push_back(&go); }

void Runtime::RemoveRoot(GameObject& go) {
  if (go.scene_ == nullptr || go.transform_.parent_ != nullptr) return;
  auto& roots = go.scene_->roots_;
  auto it = std::find(roots.begin(), roots.end(), &go);
  if (it != roots.end()) roots.erase(it);
}

void Runtime::Attach(GameObject& go, std::unique_ptr<Component> c, const ComponentTraits& traits,
                     bool activate) {
  Component* raw = c.get();
  raw->gameObject_ = &go;
  raw->traits_ = traits;
  raw->kind_ = ComponentKindOf(*raw);
  // Added to an object already on its way out: it shares the object's fate, no callbacks.
  if (go.IsDestroying()) raw->destroying_ = true;
  // This order must match the Phase values, since RunPhase uses them to index the same lists.
  const bool wants[3] = {traits.fixedUpdate, traits.update, traits.lateUpdate};
  for (int k = 0; k < 3; ++k) {
    if (!wants[k]) continue;
    raw->listIndex_[k] = static_cast<std::int32_t>(lists_[k].size());
    lists_[k].push_back(raw);
  }
  go.components_.push_back({std::move(c), raw->kind_});
  if (activate && go.activeInHierarchy_) Activate(*raw);
}

// Unlike Deactivate, this leaves running sequences alone: disabling a component does not end them.
// The flags are cleared before OnDisable so that a nested call cannot send it twice.
void Runtime::RefreshComponent(Component& c) {
  const bool active = c.gameObject_->activeInHierarchy_ && !c.IsDestroying();
  if (active && c.enabled_) {
    Activate(c);
    return;
  }
  if (c.enableCalled_) {
    c.enableCalled_ = false;
    c.runnable_ = false;
    c.OnDisable();
  }
  c.runnable_ = false;
}

// Sends Awake once, even to a disabled component, then OnEnable if it is enabled. Awake may
// destroy the component or switch it off, so the handle and all conditions are checked again after
// it.
void Runtime::Activate(Component& c) {
  if (c.IsDestroying()) return;
  const Handle<Component> alive(&c);
  if (!c.awakened_) {
    c.awakened_ = true;
    c.Awake();
    if (!alive) return;
  }
  if (c.enabled_ && c.gameObject_->activeInHierarchy_ && !c.enableCalled_ && !c.IsDestroying()) {
    c.enableCalled_ = true;
    c.runnable_ = true;
    // `startQueued_` prevents a second entry when a component is disabled and enabled again before
    // its Start.
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      startQueue_.push_back(&c);
    }
    c.OnEnable();
  }
}

void Runtime::Deactivate(Component& c) {
  if (c.enableCalled_) {
    c.enableCalled_ = false;
    c.runnable_ = false;
    c.OnDisable();
  }
  // Step sequences belong to an active object; they end when it is deactivated.
  if (c.routines_ > 0) scheduler_.StopAll(&c);
}

void Runtime::RefreshActive(GameObject& go) {
  const Transform* parent = go.transform_.parent_;
  const bool now = go.activeSelf_ && !go.isTemplate_ && !go.destroyingNow_ &&
                   (parent == nullptr || parent->owner_->activeInHierarchy_);
  // The children depend on this object only through this flag, so an unchanged flag ends the walk.
  if (now == go.activeInHierarchy_) return;
  go.activeInHierarchy_ = now;
  // Callbacks may add components or children, or flip this object again; indices are re-read
  // each step and a flip hands the rest of the walk to the nested call.
  for (std::size_t i = 0; i < go.components_.size(); ++i) {
    Component& c = *go.components_[i];
    if (now) {
      Activate(c);
    } else {
      Deactivate(c);
    }
    if (go.activeInHierarchy_ != now) return;
  }
  for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) {
    RefreshActive(*go.transform_.children_[i]->owner_);
    if (go.activeInHierarchy_ != now) return;
  }
}

void Runtime::RequestDestroy(Object* object, float delaySeconds) {
  if (object->IsDestroying()) return;
  if (delaySeconds > 0.0F) {
    const Handle<Object> target(object);
    // The call holds a handle, so an object that is freed before the delay ends is simply skipped.
    scheduler_.Invoke(
        nullptr,
        [this, target] {
          if (Object* o = target.Get()) RequestDestroy(o, 0.0F);
        },
        static_cast<double>(delaySeconds), -1.0);
    return;
  }
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    MarkDestroying(*go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    c->destroying_ = true;
    c->runnable_ = false;
  } else {
    Log::Error("Destroy ignored: only a GameObject or a Component can be destroyed");
    return;
  }
  destroyQueue_.push_back(object);
}

// Stops frame callbacks for the whole subtree at once. `enableCalled_` stays set so that the later
// teardown still sends OnDisable.
void Runtime::MarkDestroying(GameObject& go) {
  go.destroying_ = true;
  for (auto& c : go.components_) {
    c->destroying_ = true;
    c->runnable_ = false;
  }
  for (Transform* child : go.transform_.children_) MarkDestroying(*child->owner_);
}

void Runtime::DisableTree(GameObject& go) {
  for (std::size_t i = 0; i < go.components_.size(); ++i) {
    Component& c = *go.components_[i];
    if (c.enableCalled_) {
      c.enableCalled_ = false;
      c.OnDisable();
    }
  }
  for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) {
    DisableTree(*go.transform_.children_[i]->owner_);
  }
}

// Runs after DisableTree has covered the whole tree, so OnDisable calls come before the first
// OnDestroy. The flags are set again for components that callbacks added meanwhile. A component
// that never had Awake gets no OnDestroy.
void Runtime::DestroyCallbacks(GameObject& go) {
  for (std::size_t i = 0; i < go.components_.size(); ++i) {
    Component& c = *go.components_[i];
    c.destroying_ = true;
    c.runnable_ = false;
    if (c.routines_ > 0) scheduler_.StopAll(&c);
    if (c.invokes_ > 0) scheduler_.CancelInvokes(&c);
    if (c.awakened_) c.OnDestroy();
  }
  for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) {
    DestroyCallbacks(*go.transform_.children_[i]->owner_);
  }
}

// Sends no callbacks. The caller must first unlink `go` from its parent or scene roots, which
// would otherwise keep a dangling pointer.
void Runtime::FreeTree(GameObject* go) {
  while (!go->transform_.children_.empty()) {
    Transform* child = go->transform_.children_.back();
    go->transform_.children_.pop_back();
    child->parent_ = nullptr;
    FreeTree(child->owner_);
  }
  for (auto& c : go->components_) {
    // Callbacks that ran during this teardown may have started sequences or calls again.
    if (c->routines_ > 0) scheduler_.StopAll(c.get());
    if (c->invokes_ > 0) scheduler_.CancelInvokes(c.get());
    RemoveFromLists(*c);
  }
  // Read only after the children are freed, because each removal can move this object to another
  // index.
  const std::size_t index = go->storeIndex_;
  // Fills the gap with the last object instead of shifting the rest: with five objects, removing
  // index 1 moves the one at 4 there and updates its `storeIndex_` to 1.
  if (index != objects_.size() - 1) {
    std::swap(objects_[index], objects_.back());
    objects_[index]->storeIndex_ = index;
  }
  objects_.pop_back();  // frees the object and its components
}

void Runtime::DestroyImmediate(GameObject* go) {
  // Stops a callback from starting a second teardown of the same object.
  if (go->destroyingNow_) return;
  const Handle<GameObject> alive(go);
  MarkDestroying(*go);
  go->destroyingNow_ = true;
  DisableTree(*go);
  DestroyCallbacks(*go);
  if (!alive) return;
  if (go->transform_.parent_ != nullptr) {
    go->transform_.DetachFromParent();
  } else {
    RemoveRoot(*go);
  }
  FreeTree(go);
}

void Runtime::DestroyComponentNow(Component& c) {
  if (c.enableCalled_) {
    c.enableCalled_ = false;
    c.OnDisable();
  }
  if (c.routines_ > 0) scheduler_.StopAll(&c);
  if (c.invokes_ > 0) scheduler_.CancelInvokes(&c);
  if (c.awakened_) c.OnDestroy();
  // OnDestroy may have started sequences or calls again, and these would outlive the component.
  if (c.routines_ > 0) scheduler_.StopAll(&c);
  if (c.invokes_ > 0) scheduler_.CancelInvokes(&c);
  RemoveFromLists(c);
  auto& list = c.gameObject_->components_;
  auto it = std::find_if(list.begin(), list.end(), [&c](const auto& p) { return p.get() == &c; });
  // Frees the component, so `c` must not be used after this.
  if (it != list.end()) list.erase(it);
}

// Empties the slot instead of erasing it, because a running phase walks these lists by index.
// Compaction waits until no phase is active.
void Runtime::RemoveFromLists(Component& c) {
  for (auto& index : c.listIndex_) {
    if (index < 0) continue;
    const auto k = static_cast<std::size_t>(&index - c.listIndex_);
    lists_[k][static_cast<std::size_t>(index)] = nullptr;
    index = -1;
    listsDirty_ = true;
  }
  if (phaseDepth_ == 0 && listsDirty_) CompactLists();
}

// Closes the gaps in place and keeps the order: [A, null, B] becomes [A, B], and B's index changes
// from 2 to 1.
void Runtime::CompactLists() {
  for (std::size_t k = 0; k < 3; ++k) {
    auto& list = lists_[k];
    std::size_t out = 0;
    for (Component* c : list) {
      if (c == nullptr) continue;
      c->listIndex_[k] = static_cast<std::int32_t>(out);
      list[out++] = c;
    }
    list.resize(out);
  }
  listsDirty_ = false;
}

template <class Fn>
void Runtime::RunPhase(Phase phase, Fn call) {
  ++phaseDepth_;
  const std::vector<Component*>& list = lists_[phase];
  const std::size_t n = list.size();  // components added during the phase wait for their Start
  // The components of a phase lie all over the heap and each call waits for its own first
  // read; asked for all at once they arrive together (a hint only, nothing is read here).
  for (std::size_t i = 0; i < n; ++i) __builtin_prefetch(list[i]);
  for (std::size_t i = 0; i < n; ++i) {
    // Read afresh each time, since an earlier call in this phase may have removed the component
    // and emptied its slot.
    Component* c = list[i];
    if (c != nullptr && c->runnable_ && c->started_) call(*c);
  }
  --phaseDepth_;
  if (phaseDepth_ == 0 && listsDirty_) CompactLists();
}

void Runtime::RunStarts() {
  // After the swap, components activated by a Start go into the other list and wait for the next
  // RunStarts.
  startScratch_.swap(startQueue_);
  for (const Handle<Component>& h : startScratch_) {
    Component* c = h.Get();
    if (c == nullptr) continue;
    // Cleared even when Start is skipped, so a component disabled in the meantime is queued again
    // once it is enabled.
    c->startQueued_ = false;
    if (c->runnable_ && !c->started_) {
      c->started_ = true;
      c->Start();
    }
  }
  startScratch_.clear();
}

void Runtime::RunFixedUpdate() {
  RunPhase(kFixed, [](Component& c) { c.FixedUpdate(); });
}

void Runtime::RunUpdate() {
  RunPhase(kUpdate, [](Component& c) { c.Update(); });
}

void Runtime::RunLateUpdate() {
  RunPhase(kLate, [](Component& c) { c.LateUpdate(); });
}

void Runtime::FlushDestroys() {
  // OnDestroy may destroy further objects; they go in the same flush, up to a bound that only
  // an endless destroy-and-create chain reaches (the rest then waits for the next frame).
  for (int round = 0; round < 64 && !destroyQueue_.empty(); ++round) {
    destroyScratch_.swap(destroyQueue_);
    for (const Handle<Object>& h : destroyScratch_) {
      // Empty when an earlier entry already freed it, for example a child queued along with its
      // parent.
      Object* o = h.Get();
      if (o == nullptr) continue;
      if (auto* go = dynamic_cast<GameObject*>(o)) {
        DestroyImmediate(go);
      } else if (auto* c = dynamic_cast<Component*>(o)) {
        DestroyComponentNow(*c);
      }
    }
    destroyScratch_.clear();
  }
}

void Runtime::UnloadScene(Scene& scene) {
  for (int round = 0; round < 64 && !scene.roots_.empty(); ++round) {
    // DestroyImmediate edits `roots_`, so the walk uses a copy. Handles and the scene check skip
    // roots that a callback has freed or moved to another scene.
    const std::vector<GameObject*> roots = scene.roots_;
    std::vector<Handle<GameObject>> handles(roots.begin(), roots.end());
    for (const auto& h : handles) {
      if (GameObject* go = h.Get(); go != nullptr && go->scene_ == &scene) DestroyImmediate(go);
    }
  }
  // Only a teardown that keeps creating roots gets here: free the rest without callbacks.
  while (!scene.roots_.empty()) {
    GameObject* go = scene.roots_.back();
    scene.roots_.pop_back();
    go->destroyingNow_ = true;
    FreeTree(go);
  }
}

}  // namespace engine
