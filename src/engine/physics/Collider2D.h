#pragma once
// Box and circle colliders. On an object with a Rigidbody2D (on it or a parent) they move with
// that body; otherwise they get a static body of their own, which follows the object when it is
// moved. A trigger does not block but reports enter and leave. Disabling the component (or its
// object) switches the collider off, which also ends the trigger contacts it had. A change of
// shape, size, offset, trigger flag, layer or place reaches the physics before its next step.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class Rigidbody2D;

class Collider2D : public Component {
 public:
  Collider2D() = default;
  Collider2D(const Collider2D& o) : Component(o), isTrigger_(o.isTrigger_), offset_(o.offset_) {}
  ~Collider2D() override;

  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool value);
  Vector2 offset() const { return offset_; }
  void SetOffset(Vector2 value);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  Rigidbody2D* attachedRigidbody() const;
  ColliderHandle handle() const { return collider_; }
  // Brings changes over to the world: a changed shape, size, offset or trigger flag makes the
  // collider anew, and one on its own body moves that body to its transform. Physics2D::Simulate
  // calls it before each step for colliders carried by a rigid body (they move with it), and
  // for those on their own body only after something may have changed them (Changed()).
  void Refresh();
  // The value the world hands back in notices: this component's identity.
  std::uintptr_t OwnerToken() const;
  static Collider2D* FromToken(std::uintptr_t token);

 protected:
  virtual ColliderDef Shape() const = 0;
  // Something Refresh() brings over may have changed: a collider on its own body is refreshed
  // before the next step.
  void Changed();

 private:
  static void PlacementChanged(GameObject& go);
  void Create();
  void Release();
  bool isTrigger_ = false;
  Vector2 offset_;
  PhysicsWorld* world_ = nullptr;
  ColliderHandle collider_;
  ColliderDef made_;    // what collider_ was made from
  BodyHandle ownBody_;  // when there is no rigid body
  Vector2 synced_;
  int layer_ = 0;
  bool awakeDone_ = false;
  bool queued_ = false;  // waits in the physics' list of changed colliders
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 size() const { return size_; }
  void SetSize(Vector2 value) {
    size_ = value;
    Changed();
  }

 protected:
  ColliderDef Shape() const override;

 private:
  Vector2 size_{1, 1};
};

class CircleCollider2D : public Collider2D {
 public:
  float radius() const { return radius_; }
  void SetRadius(float value) {
    radius_ = value;
    Changed();
  }

 protected:
  ColliderDef Shape() const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace engine
