#pragma once
// Box and circle colliders. On an object with a Rigidbody2D (on it or a parent) they move with
// that body; otherwise they get a static body of their own. A trigger does not block but
// reports enter and leave. Disabling the component (or its object) switches the collider off,
// which also ends the trigger contacts it had.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class Rigidbody2D;

class Collider2D : public Component {
 public:
  bool isTrigger = false;
  Vector2 offset;

  Collider2D() = default;
  Collider2D(const Collider2D& o) : Component(o), isTrigger(o.isTrigger), offset(o.offset) {}
  ~Collider2D() override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  Rigidbody2D* attachedRigidbody() const;
  ColliderHandle handle() const { return collider_; }
  // Before each step: a changed shape, size, offset or trigger flag makes the collider anew,
  // and a collider without a rigid body follows its transform.
  void Refresh();
  // The value the world hands back in notices: this component's identity.
  std::uintptr_t OwnerToken() const;
  static Collider2D* FromToken(std::uintptr_t token);

 protected:
  virtual ColliderDef Shape() const = 0;

 private:
  void Create();
  void Release();
  PhysicsWorld* world_ = nullptr;
  ColliderHandle collider_;
  ColliderDef made_;    // what collider_ was made from
  BodyHandle ownBody_;  // when there is no rigid body
  Vector2 synced_;
  int layer_ = 0;
  bool awakeDone_ = false;
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 size{1, 1};

 protected:
  ColliderDef Shape() const override;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;

 protected:
  ColliderDef Shape() const override;
};

}  // namespace engine
