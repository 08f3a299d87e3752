#pragma once
// A body moved by setting its velocity (world units per second); its colliders move with it.
// Kinematic bodies are not pushed by others; static ones never move. The body follows its
// object's layer (for the collision matrix) and the object's transform when code moves it.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class Rigidbody2D : public Component {
 public:
  BodyKind bodyType = BodyKind::Dynamic;

  Rigidbody2D() = default;
  Rigidbody2D(const Rigidbody2D& o) : Component(o), bodyType(o.bodyType), velocity_(o.velocity_) {}
  ~Rigidbody2D() override;

  Vector2 velocity() const;
  void SetVelocity(Vector2 v);
  // Places the body (and the object) at p at once.
  void MovePosition(Vector2 p);

  void Awake() override;
  void OnDestroy() override;

  // Used by colliders and Physics2D.
  BodyHandle body() const { return body_; }
  void SyncFromTransform();
  void SyncToTransform();

 private:
  void Release();
  BodyHandle body_;
  PhysicsWorld* world_ = nullptr;
  Vector2 velocity_;
  Vector2 synced_;
  int layer_ = 0;
  BodyKind kind_ = BodyKind::Dynamic;  // what the body was made or last set as
};

}  // namespace engine
