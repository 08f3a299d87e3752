/*
 * Keeps a physics body and its object's transform in agreement. Before a step SyncFromTransform
 * pushes over what code changed, and afterwards SyncToTransform writes back what the simulation
 * moved. synced_ holds the last position both sides agreed on, which is how a move by code is told
 * from one by physics. The registry that Simulate walks is implemented here as well.
 */
#include "engine/physics/Rigidbody2D.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsRegistry.h"

namespace engine {

PhysicsRegistry& PhysicsRegistry::Get() {
  static PhysicsRegistry r;
  return r;
}

void PhysicsRegistry::Compact() {
  // Only these two lists need pruning, as Simulate empties the changed list each time it runs.
  std::erase_if(bodies, [](const Handle<Rigidbody2D>& h) { return !h; });
  std::erase_if(carried, [](const Handle<Collider2D>& h) { return !h; });
}

Rigidbody2D::~Rigidbody2D() { Release(); }

void Rigidbody2D::Awake() {
  // A collider may already have called this to get its body, so the regular Awake must not make a
  // second one.
  if (body_) return;
  world_ = Physics2D::World();
  if (!world_) return;
  const Vector3 p = transform()->position();
  layer_ = gameObject()->layer();
  kind_ = bodyType;
  body_ = world_->CreateBody({bodyType, {p.x, p.y}, layer_, 0});
  synced_ = {p.x, p.y};
  // A velocity set or copied before the body existed was only stored; it takes effect here.
  world_->SetVelocity(body_, {velocity_.x, velocity_.y});
  PhysicsRegistry::Get().bodies.emplace_back(this);
}

void Rigidbody2D::OnDestroy() { Release(); }

void Rigidbody2D::Release() {
  if (world_ && body_ && Physics2D::World() == world_) world_->DestroyBody(body_);
  body_ = {};
  world_ = nullptr;
}

Vector2 Rigidbody2D::velocity() const {
  // The world's value is preferred because collisions may have altered it since it was set.
  if (world_ && world_->IsValid(body_)) {
    const PointF v = world_->Velocity(body_);
    return {v.x, v.y};
  }
  return velocity_;
}

void Rigidbody2D::SetVelocity(Vector2 v) {
  velocity_ = v;
  if (world_) world_->SetVelocity(body_, {v.x, v.y});
}

void Rigidbody2D::MovePosition(Vector2 p) {
  Vector3 pos = transform()->position();
  pos.x = p.x;
  pos.y = p.y;
  transform()->SetPosition(pos);
  // Syncing at once puts the body in place without waiting for the next Simulate; z is kept from
  // the transform.
  SyncFromTransform();
}

void Rigidbody2D::SyncFromTransform() {
  if (!world_ || !world_->IsValid(body_)) return;
  // bodyType is a public field without a setter, so a change shows only by comparing it with
  // kind_.
  if (bodyType != kind_) {
    kind_ = bodyType;
    world_->SetKind(body_, kind_);
  }
  if (gameObject()->layer() != layer_) {
    layer_ = gameObject()->layer();
    world_->SetLayer(body_, layer_);
  }
  const Vector3 p = transform()->position();
  if (p.x != synced_.x || p.y != synced_.y) {
    world_->SetPosition(body_, {p.x, p.y});
    synced_ = {p.x, p.y};
  }
}

void Rigidbody2D::SyncToTransform() {
  if (!world_ || !world_->IsValid(body_) || bodyType == BodyKind::Static) return;
  const PointF b = world_->Position(body_);
  Vector3 p = transform()->position();
  if (p.x == b.x && p.y == b.y) return;
  p.x = b.x;
  p.y = b.y;
  transform()->SetPosition(p);
  // Without this the next SyncFromTransform would take the simulated movement for one made by
  // code.
  synced_ = {b.x, b.y};
}

}  // namespace engine
