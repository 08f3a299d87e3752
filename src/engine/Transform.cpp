/*
 * Keeps the parent/child tree and converts between local and world space. Local values are what is
 * stored; world position, rotation and scale are worked out by walking up the parents and kept
 * until Forget clears the kept_ bits and passes the change on to the children. World setters turn
 * their value into a local one through the parent. An object without a parent is listed in its
 * scene's roots instead, so reparenting has to move it between the two kinds of list.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"

namespace engine {
namespace {

// Turns p about the z axis: (1, 0, 0) by 90 degrees gives about (0, 1, 0); z is unchanged.
Vector3 Rotate(Vector3 p, float degrees) {
  if (degrees == 0.0F) return p;
  const double rad = static_cast<double>(degrees) * std::numbers::pi / 180.0;
  const auto c = static_cast<float>(std::cos(rad));
  const auto s = static_cast<float>(std::sin(rad));
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

// A zero scale cannot be undone; 0 stands in for the infinity or NaN that would spread into
// positions.
float SafeDiv(float a, float b) { return b == 0.0F ? 0.0F : a / b; }

}  // namespace

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_ != nullptr) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->parent_) {
    if (t == ancestor) return true;
  }
  return false;
}

void Transform::Forget() {
  kept_ = 0;
  if (owner_->placementWatched_ && GameObject::placementWatcher != nullptr) {
    GameObject::placementWatcher(*owner_);
  }
  for (Transform* child : children_) child->Moved();
}

// Leaves the object in no list, so the caller must then give it a parent or make it a root. It has
// to be in parent_->children_, as erasing end() is undefined.
void Transform::DetachFromParent() {
  if (parent_ == nullptr) return;
  Moved();
  auto& siblings = parent_->children_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  parent_ = nullptr;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent != nullptr && parent->IsChildOf(this)) {
    Log::Warning("SetParent refused: \"%s\" cannot become a child of itself or its descendant",
                 owner_->name().c_str());
    return false;
  }
  if (parent == parent_) return true;
  // Read before detaching, while the old parents still define them.
  const Vector3 worldPos = position();
  const float worldRot = rotation();
  const Vector3 worldScale = lossyScale();
  Runtime& rt = Runtime::Current();
  if (parent_ != nullptr) {
    DetachFromParent();
  } else {
    rt.RemoveRoot(*owner_);
  }
  Moved();
  if (parent != nullptr) {
    parent_ = parent;
    parent->children_.push_back(this);
    rt.SetScene(*owner_, parent->owner_->scene());
  } else {
    rt.AddRoot(*owner_->scene(), *owner_);
  }
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const Vector3 ps = parent_ != nullptr ? parent_->lossyScale() : Vector3::One();
    // World scale 6 under a parent scale of 3 becomes local 2; a parent scale of 0 gives 0.
    SetLocalScale(
        {SafeDiv(worldScale.x, ps.x), SafeDiv(worldScale.y, ps.y), SafeDiv(worldScale.z, ps.z)});
  }
  // Done last, when parent, scene and placement are settled.
  rt.RefreshActive(*owner_);
  return true;
}

Transform* Transform::GetChild(std::size_t index) const {
  return index < children_.size() ? children_[index] : nullptr;
}

std::size_t Transform::GetSiblingIndex() const {
  if (parent_ != nullptr) {
    const auto& s = parent_->children_;
    return static_cast<std::size_t>(std::find(s.begin(), s.end(), this) - s.begin());
  }
  const Scene* scene = owner_->scene();
  if (scene == nullptr) return 0;
  const auto& roots = scene->rootObjects();
  return static_cast<std::size_t>(std::find(roots.begin(), roots.end(), owner_) - roots.begin());
}

void Transform::SetSiblingIndex(std::size_t index) {
  // The index counts positions after removal: moving A to 2 in A, B, C first leaves B, C, then
  // gives B, C, A. Larger indexes are clamped to the end.
  auto move = [index](auto& list, auto* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), item);
  };
  if (parent_ != nullptr) {
    move(parent_->children_, this);
  } else if (owner_->scene() != nullptr) {
    move(owner_->scene()->roots_, owner_);
  }
}

void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<std::size_t>(-1)); }

// Goes down one level per path part, taking the first child of that name not being destroyed,
// without backtracking: if the first "a" has no "b", "a/b" fails even if a second "a" has one. An
// empty path or part gives nullptr.
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part.empty()) return nullptr;
    const Transform* next = nullptr;
    for (const Transform* c : at->children_) {
      if (c->owner_->name() == part && !c->owner_->IsDestroying()) {
        next = c;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    at = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    if (path.empty()) return nullptr;  // trailing '/'
  }
  return at == this ? nullptr : const_cast<Transform*>(at);
}

Vector3 Transform::RotateByLocal(Vector3 p) const {
  if (localRotation_ == 0.0F) return p;
  if (localRotation_ != trigDegrees_) {
    // The same cosine and sine Rotate() takes, kept while the rotation stays: static objects
    // (walls, their shadow outlines) are placed every frame.
    const double rad = static_cast<double>(localRotation_) * std::numbers::pi / 180.0;
    trigCos_ = static_cast<float>(std::cos(rad));
    trigSin_ = static_cast<float>(std::sin(rad));
    trigDegrees_ = localRotation_;
  }
  return {p.x * trigCos_ - p.y * trigSin_, p.x * trigSin_ + p.y * trigCos_, p.z};
}

// Scale, rotate, move, then the parents. With scale 2, rotation 90 and position (5, 0, 0), the
// point (1, 0, 0) becomes (2, 0, 0), about (0, 2, 0), then (5, 2, 0).
Vector3 Transform::TransformPoint(Vector3 local) const {
  Vector3 p = RotateByLocal(Vector3::Scale(local, localScale_)) + localPosition_;
  return parent_ != nullptr ? parent_->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse, outermost parent first; an axis with scale 0 comes back as 0.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  const Vector3 inParent = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
  const Vector3 r = Rotate(inParent - localPosition_, -localRotation_);
  return {SafeDiv(r.x, localScale_.x), SafeDiv(r.y, localScale_.y), SafeDiv(r.z, localScale_.z)};
}

// Each world value is worked out by the same walk up the parents as without keeping it (so
// it comes out the same to the last bit); the parent's value is kept first, which is what lets
// forgetting stop early.
Vector3 Transform::position() const {
  if ((kept_ & kPosition) == 0) {
    if (parent_ != nullptr) parent_->position();
    worldPosition_ = parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_;
    kept_ |= kPosition;
  }
  return worldPosition_;
}

void Transform::SetPosition(Vector3 worldPosition) {
  SetLocalPosition(parent_ != nullptr ? parent_->InverseTransformPoint(worldPosition)
                                      : worldPosition);
}

float Transform::rotation() const {
  if ((kept_ & kRotation) == 0) {
    if (parent_ != nullptr) parent_->rotation();
    float r = 0.0F;
    // The sum is not wrapped: 350 under a parent at 20 gives 370.
    for (const Transform* t = this; t != nullptr; t = t->parent_) r += t->localRotation_;
    worldRotation_ = r;
    kept_ |= kRotation;
  }
  return worldRotation_;
}

void Transform::SetRotation(float worldDegrees) {
  SetLocalRotation(worldDegrees - (parent_ != nullptr ? parent_->rotation() : 0.0F));
}

Vector3 Transform::lossyScale() const {
  if ((kept_ & kScale) == 0) {
    if (parent_ != nullptr) parent_->lossyScale();
    Vector3 s = Vector3::One();
    // Multiplied per axis without regard to rotation, so (3, 3, 1) under (2, 1, 1) gives (6, 3,
    // 1).
    for (const Transform* t = this; t != nullptr; t = t->parent_)
      s = Vector3::Scale(s, t->localScale_);
    worldScale_ = s;
    kept_ |= kScale;
  }
  return worldScale_;
}

}  // namespace engine
