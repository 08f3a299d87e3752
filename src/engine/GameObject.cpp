/*
 * Makes, copies, finds and re-homes objects of the scene tree, asking the current Runtime to
 * create and register them. Both Instantiate overloads go through InstantiateAt: CopyTree builds
 * the whole copy in the template scene, then each cloned component receives the finished map, and
 * the copy moves to its real scene. Activation comes last, once parent and placement are set.
 */
#include "engine/GameObject.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"

namespace engine {

GameObject::GameObject(std::string name) : transform_(*this), name_(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
  Runtime& rt = Runtime::Current();
  return rt.NewObject(std::move(name), &rt.scenes().GetActiveScene(), parent);
}

GameObject* GameObject::CreateTemplate(std::string name) {
  Runtime& rt = Runtime::Current();
  return rt.NewObject(std::move(name), &rt.scenes().TemplateScene(), nullptr);
}

// Copies one object, then recurses into its children. The map pairs each copied object, transform
// and component with its original. Children and components already being destroyed are skipped, as
// are components whose Clone returns null, so they have no entry. `copies` keeps raw pointers
// because ownership passes to the copy in Attach.
GameObject* GameObject::CopyTree(const GameObject& original, Transform* parent, CloneMap& map,
                                 std::vector<Component*>& copies) {
  Runtime& rt = Runtime::Current();
  GameObject* copy = rt.NewObject(original.name_, &rt.scenes().TemplateScene(), parent);
  copy->layer_ = original.layer_;
  copy->activeSelf_ = original.activeSelf_;
  copy->transform_.localPosition_ = original.transform_.localPosition_;
  copy->transform_.localRotation_ = original.transform_.localRotation_;
  copy->transform_.localScale_ = original.transform_.localScale_;
  map.Add(&original, copy);
  map.Add(&original.transform_, &copy->transform_);
  for (const auto& c : original.components_) {
    if (c->IsDestroying()) continue;
    std::unique_ptr<Component> cc = c->Clone();
    if (!cc) {
      Log::Error("Instantiate: a component of \"%s\" cannot be copied; the copy lacks it",
                 original.name_.c_str());
      continue;
    }
    map.Add(c.get(), cc.get());
    copies.push_back(cc.get());
    rt.Attach(*copy, std::move(cc), c->traits_, false);
  }
  for (const Transform* child : original.transform_.children_) {
    if (child->owner_->IsDestroying()) continue;
    CopyTree(*child->owner_, &copy->transform_, map, copies);
  }
  return copy;
}

GameObject* GameObject::InstantiateAt(const GameObject& original, Transform* parent,
                                      const Vector3* worldPosition, float worldRotation,
                                      CloneMap* outMap) {
  Runtime& rt = Runtime::Current();
  CloneMap localMap;
  CloneMap& map = outMap != nullptr ? *outMap : localMap;
  std::vector<Component*> copies;
  GameObject* copy = CopyTree(original, nullptr, map, copies);
  // Waits until the whole tree is copied, so a component can look up a counterpart even in a
  // branch copied after its own.
  for (Component* c : copies) c->OnCloned(map);
  // The finished copy leaves the template scene and activates in one pass, parents first.
  rt.RemoveRoot(*copy);
  copy->transform_.Moved();  // its world values were the template's
  if (parent != nullptr) {
    // The link is written directly and leaves the local values alone: a copy with local x 2 keeps
    // local x 2 under its new parent.
    copy->transform_.parent_ = parent;
    parent->children_.push_back(&copy->transform_);
    rt.SetScene(*copy, parent->gameObject()->scene());
  } else {
    Scene& active = rt.scenes().GetActiveScene();
    rt.SetScene(*copy, &active);
    rt.AddRoot(active, *copy);
  }
  // World placement depends on the parent, so it follows the linking; it precedes RefreshActive so
  // that Awake and OnEnable run with the final position.
  if (worldPosition != nullptr) {
    copy->transform_.SetPosition(*worldPosition);
    copy->transform_.SetRotation(worldRotation);
  }
  rt.RefreshActive(*copy);
  return copy;
}

GameObject* GameObject::Instantiate(const GameObject& original, Transform* parent) {
  return InstantiateAt(original, parent, nullptr, 0.0F);
}

GameObject* GameObject::Instantiate(const GameObject& original, Vector3 worldPosition,
                                    float worldRotation, Transform* parent) {
  return InstantiateAt(original, parent, &worldPosition, worldRotation);
}

// Searches the active scene before the kept objects. For "Canvas/Avatars", roots named "Canvas"
// are asked for "Avatars"; if one lacks it, the search moves on to the next root of that name.
// Without a slash, the whole path is the root name. An empty path or a leading slash gives
// nullptr.
GameObject* GameObject::FindInScenes(std::string_view path) {
  const std::size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  if (rootName.empty()) return nullptr;
  SceneManager& sm = Runtime::Current().scenes();
  for (Scene* scene : {&sm.GetActiveScene(), &sm.DontDestroyOnLoadScene()}) {
    for (GameObject* root : scene->rootObjects()) {
      if (root->name() != rootName || root->IsDestroying()) continue;
      if (slash == std::string_view::npos) return root;
      if (GameObject* found = root->Find(path.substr(slash + 1))) return found;
    }
  }
  return nullptr;
}

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  Runtime::Current().RefreshActive(*this);
}

// Moves the whole root, not just this object. Templates and roots already kept are left as they
// are, so repeated calls do nothing.
void GameObject::DontDestroyOnLoad() {
  GameObject* root = transform_.root()->gameObject();
  if (root->isTemplate_) return;
  Runtime& rt = Runtime::Current();
  Scene& kept = rt.scenes().DontDestroyOnLoadScene();
  if (root->scene_ == &kept) return;
  rt.RemoveRoot(*root);
  rt.SetScene(*root, &kept);
  rt.AddRoot(kept, *root);
}

GameObject* GameObject::Find(std::string_view path) const {
  Transform* t = transform_.Find(path);
  return t != nullptr ? t->gameObject() : nullptr;
}

void GameObject::AttachComponent(std::unique_ptr<Component> component, ComponentTraits traits) {
  Runtime::Current().Attach(*this, std::move(component), traits, true);
}

}  // namespace engine
