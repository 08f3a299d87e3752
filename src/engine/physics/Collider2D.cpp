/*
 * Ties a collider component to a fixture in the current physics world. Awake chooses the body:
 * that of the nearest Rigidbody2D up the parent chain, or else a static body made and owned here.
 * Setters and placement changes only queue a collider on its own body; Refresh later compares the
 * wanted shape, layer and position with those last handed over and passes on what differs.
 * Subclasses supply the geometry through Shape().
 */
#include "engine/physics/Collider2D.h"

#include <cmath>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsRegistry.h"
#include "engine/physics/Rigidbody2D.h"

namespace engine {

Collider2D::~Collider2D() { Release(); }

// Puts the generation above the instance id: generation 2 and id 5 give 0x200000005, which
// FromToken splits again. This relies on a 64-bit std::uintptr_t.
std::uintptr_t Collider2D::OwnerToken() const {
  return (static_cast<std::uintptr_t>(Generation()) << 32) | InstanceId();
}

Collider2D* Collider2D::FromToken(std::uintptr_t token) {
  if (token == 0) return nullptr;
  Object* o = Object::Lookup(static_cast<std::uint32_t>(token & 0xFFFFFFFFu),
                             static_cast<std::uint32_t>(token >> 32));
  return dynamic_cast<Collider2D*>(o);
}

// The search starts at the object itself, so its own body wins over a parent's.
Rigidbody2D* Collider2D::attachedRigidbody() const {
  for (const Transform* t = transform(); t; t = t->parent()) {
    if (auto* rb = t->gameObject()->GetComponent<Rigidbody2D>()) return rb;
  }
  return nullptr;
}

void Collider2D::Awake() {
  Create();
  awakeDone_ = true;
}

void Collider2D::Create() {
  if (collider_) return;
  world_ = Physics2D::World();
  if (!world_) return;
  ColliderDef def = Shape();
  def.isTrigger = isTrigger_;
  def.owner = OwnerToken();
  BodyHandle body;
  if (Rigidbody2D* rb = attachedRigidbody()) {
    rb->Awake();  // makes its body if its own Awake has not run yet
    body = rb->body();
    // The fixture's offset counts from the rigid body's position. With the body at (2, 0), this
    // object at (3, 1) and an own offset of (0.5, 0), it becomes (1.5, 1).
    const Vector3 d = transform()->position() - rb->transform()->position();
    def.offset.x += d.x;
    def.offset.y += d.y;
  }
  // Also taken when a rigid body was found but has no body to give.
  if (!body) {
    const Vector3 p = transform()->position();
    layer_ = gameObject()->layer();
    ownBody_ = world_->CreateBody({BodyKind::Static, {p.x, p.y}, layer_, 0});
    synced_ = {p.x, p.y};
    body = ownBody_;
    GameObject::placementWatcher = &Collider2D::PlacementChanged;
    gameObject()->WatchPlacement();
    Changed();  // the first refresh reads the placement, from which on its changes are heard
  } else {
    PhysicsRegistry::Get().carried.emplace_back(this);
  }
  made_ = def;
  collider_ = world_->AddCollider(body, def);
  if (!isActiveAndEnabled() && awakeDone_) world_->SetEnabled(collider_, false);
}

namespace {
bool Same(const ColliderDef& a, const ColliderDef& b) {
  // The owner is left out, as a new owner alone is no reason to rebuild the fixture.
  return a.shape == b.shape && a.size.x == b.size.x && a.size.y == b.size.y &&
         a.radius == b.radius && a.offset.x == b.offset.x && a.offset.y == b.offset.y &&
         a.isTrigger == b.isTrigger;
}
}  // namespace

void Collider2D::SetTrigger(bool value) {
  isTrigger_ = value;
  Changed();
}

void Collider2D::SetOffset(Vector2 value) {
  offset_ = value;
  Changed();
}

void Collider2D::Changed() {
  if (queued_ || !ownBody_) return;  // carried colliders are refreshed every step
  queued_ = true;
  PhysicsRegistry::Get().changed.emplace_back(this);
}

void Collider2D::PlacementChanged(GameObject& go) {
  thread_local std::vector<Collider2D*> colliders;
  go.GetComponents(colliders);
  for (Collider2D* c : colliders) c->Changed();
}

void Collider2D::OnEnable() {
  if (world_) world_->SetEnabled(collider_, true);
}

void Collider2D::OnDisable() {
  if (world_) world_->SetEnabled(collider_, false);
}

void Collider2D::OnDestroy() { Release(); }

void Collider2D::Release() {
  // world_ may outlive the world it points to, so the body is destroyed only while that world is
  // the current one. OnDestroy and the destructor both end up here; the cleared handles make the
  // second call do nothing.
  if (world_ && Physics2D::World() == world_ && ownBody_) world_->DestroyBody(ownBody_);
  ownBody_ = {};
  collider_ = {};
  world_ = nullptr;
}

void Collider2D::Refresh() {
  // Cleared first, even when nothing can be done below, so that a later change can queue the
  // collider again.
  queued_ = false;
  if (!world_ || !collider_) return;
  ColliderDef def = Shape();
  def.isTrigger = isTrigger_;
  def.owner = OwnerToken();
  if (!ownBody_) {
    if (Rigidbody2D* rb = attachedRigidbody()) {
      const Vector3 d = transform()->position() - rb->transform()->position();
      def.offset.x += d.x;
      def.offset.y += d.y;
    }
  }
  // The handle can be dead although it is set: destroying a rigid body takes its fixtures along.
  if (!Same(def, made_) && world_->IsValid(collider_)) {
    BodyHandle body = ownBody_;
    if (!body) {
      if (const Rigidbody2D* rb = attachedRigidbody()) body = rb->body();
    }
    world_->RemoveCollider(collider_);
    made_ = def;
    collider_ = world_->AddCollider(body, def);
    // AddCollider starts every collider switched on, so a disabled component has to switch the new
    // one off again.
    if (!isActiveAndEnabled()) world_->SetEnabled(collider_, false);
  }
  // Carried colliders stop here: their layer and position come from the rigid body's own sync.
  if (!ownBody_ || !world_->IsValid(ownBody_)) return;
  if (gameObject()->layer() != layer_) {
    layer_ = gameObject()->layer();
    world_->SetLayer(ownBody_, layer_);
  }
  const Vector3 p = transform()->position();
  if (p.x != synced_.x || p.y != synced_.y) {
    world_->SetPosition(ownBody_, {p.x, p.y});
    synced_ = {p.x, p.y};
  }
}

ColliderDef BoxCollider2D::Shape() const {
  const Vector3 s = transform()->lossyScale();
  // The absolute value keeps a mirrored object's size positive: width 1 at scale -2 gives 2.
  return ColliderDef::Box({size_.x * std::fabs(s.x), size_.y * std::fabs(s.y)}, false,
                          {offset().x, offset().y});
}

ColliderDef CircleCollider2D::Shape() const {
  const Vector3 s = transform()->lossyScale();
  // A circle cannot stretch, so the larger axis counts: radius 0.5 at scale (2, -3) gives 1.5.
  return ColliderDef::Circle(radius_ * std::max(std::fabs(s.x), std::fabs(s.y)), false,
                             {offset().x, offset().y});
}

}  // namespace engine
