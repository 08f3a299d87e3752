#pragma once
// Placement of a GameObject in the tree: parent, ordered children, and local position,
// rotation (degrees about Z, counter-clockwise) and scale relative to the parent. World values
// are composed by walking up the parents (cost: depth of the object) and kept until this object
// or one above it changes, so an object that stays put answers from memory. A non-uniform
// parent scale under a rotated child is approximated by the product of scales (no skew).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class GameObject;

class Transform final : public Object {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;

  GameObject* gameObject() const { return owner_; }

  Transform* parent() const { return parent_; }
  Transform* root();
  // Moves this object under `parent` (nullptr: to the root of its scene), appended as the last
  // child. With `worldPositionStays` the world position, rotation and scale are kept by
  // rewriting the local ones; otherwise the local values are kept. Refuses (false) a parent
  // that is this object or one of its descendants.
  bool SetParent(Transform* parent, bool worldPositionStays = true);
  bool IsChildOf(const Transform* ancestor) const;

  std::size_t childCount() const { return children_.size(); }
  Transform* GetChild(std::size_t index) const;
  std::size_t GetSiblingIndex() const;
  void SetSiblingIndex(std::size_t index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Descendant by a path of child names separated by '/', e.g. "tip/yes_btn"; the first child
  // with a matching name wins at each step. nullptr when any step is missing or empty. Objects
  // pending destruction are skipped.
  Transform* Find(std::string_view path) const;

  Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    Moved();
  }
  float localRotation() const { return localRotation_; }
  void SetLocalRotation(float degrees) {
    localRotation_ = degrees;
    Moved();
  }
  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 s) {
    localScale_ = s;
    Moved();
  }

  Vector3 position() const;
  void SetPosition(Vector3 worldPosition);
  float rotation() const;
  void SetRotation(float worldDegrees);
  Vector3 lossyScale() const;

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }

 private:
  friend class GameObject;
  friend class Runtime;
  void DetachFromParent();
  Vector3 RotateByLocal(Vector3 p) const;
  // Forgets the kept world values of this object and everything under it, and tells the
  // watcher of each watched object among them (GameObject::WatchPlacement).
  void Moved() {
    if (kept_ != 0) Forget();
  }
  void Forget();

  // The fields are in the order a walk over the tree and a read of world values touch them:
  // what most frames read shares the object's first cache lines.
  // World values kept from the last walk up the parents. A value is kept on an object only
  // while its parent keeps it too, so forgetting stops at an object that keeps nothing.
  enum Kept : std::uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };
  mutable std::uint8_t kept_ = 0;
  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable Vector3 worldPosition_{};
  mutable Vector3 worldScale_ = Vector3::One();
  mutable float worldRotation_ = 0.0F;
  Vector3 localPosition_{};
  float localRotation_ = 0.0F;
  Vector3 localScale_ = Vector3::One();
  // Cosine and sine of trigDegrees_ (the last local rotation turned through).
  mutable float trigDegrees_ = 0.0F;
  mutable float trigCos_ = 1.0F;
  mutable float trigSin_ = 0.0F;
};

}  // namespace engine
