/*
 * Wraps a Box2D world behind index and generation handles. Bodies and fixtures live in slot
 * vectors; each fixture carries its slot index as user data, which leads Box2D's callbacks back to
 * the slot's owner, layer and enabled flag. Contacts that involve a sensor are recorded in a
 * pending list, during a step as well as when something is destroyed between steps, and Step
 * publishes that list. Layer and enable changes work by having Box2D ask the contact filter again.
 */
#include "engine/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {
// Matches the default handle, whose index 0 means none.
constexpr std::uint32_t kNoIndex = 0;
}

struct PhysicsWorld::Impl final : b2ContactListener, b2ContactFilter {
  struct BodySlot {
    b2Body* body = nullptr;
    std::uint32_t generation = 0;
    int layer = 0;
    std::uintptr_t owner = 0;
    // Slot indices of the fixtures on this body, needed to refilter them and to free their slots
    // along with the body.
    std::vector<std::uint32_t> colliders;
  };
  struct ColliderSlot {
    b2Fixture* fixture = nullptr;
    std::uint32_t generation = 0;
    std::uint32_t body = kNoIndex;
    bool enabled = true;
    std::uintptr_t owner = 0;
  };

  b2World world{b2Vec2(0, 0)};
  std::vector<BodySlot> bodies{1};  // slot 0 unused: index 0 is "no body"
  std::vector<ColliderSlot> colliders{1};
  // Freed slots are reused from the back before the vectors grow. Their generation has already
  // been raised, so a new handle differs from the old ones.
  std::vector<std::uint32_t> freeBodies;
  std::vector<std::uint32_t> freeColliders;
  std::vector<std::string> layerNames{"Default"};
  std::array<std::uint32_t, kMaxLayers> matrix{};  // bit b of matrix[a]: layers a and b collide
  // Points to the owning PhysicsWorld's pending_. Its constructor sets this, which has to happen
  // before a contact can be reported.
  std::vector<TriggerEvent>* events = nullptr;

  Impl() {
    matrix.fill(0xFFFFFFFFu);
    // Sleeping bodies skip contact updates, so a collider switched on next to one would go
    // unnoticed; a station holds few moving bodies, so they all stay awake.
    world.SetAllowSleeping(false);
    world.SetContactListener(this);
    world.SetContactFilter(this);
  }

  static std::uint32_t IndexOf(b2Fixture* f) {
    return static_cast<std::uint32_t>(f->GetUserData().pointer);
  }

  // An owner of 0 on the collider means the body's owner speaks for it.
  std::uintptr_t OwnerOf(std::uint32_t c) const {
    return colliders[c].owner != 0 ? colliders[c].owner : bodies[colliders[c].body].owner;
  }

  ColliderHandle HandleOf(std::uint32_t c) const { return {c, colliders[c].generation}; }

  // Replaces Box2D's own category and mask test. Box2D asks when a pair first comes near and again
  // after Refilter(), not on every step, so whoever changes a flag, layer or matrix bit must
  // refilter. Sensors pass through here too, so the matrix also decides which triggers notice each
  // other.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const ColliderSlot& ca = colliders[IndexOf(a)];
    const ColliderSlot& cb = colliders[IndexOf(b)];
    if (!ca.enabled || !cb.enabled) return false;
    const int la = bodies[ca.body].layer;
    const int lb = bodies[cb.body].layer;
    // For layers 2 and 5 this reads bit 5 of matrix[2]. One row is enough because SetLayersCollide
    // keeps the matrix symmetric.
    return (matrix[static_cast<std::size_t>(la)] >> lb) & 1u;
  }

  void Notice(b2Contact* contact, TriggerEvent::Kind kind) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (!a->IsSensor() && !b->IsSensor()) return;
    const std::uint32_t ia = IndexOf(a);
    const std::uint32_t ib = IndexOf(b);
    const std::uintptr_t oa = OwnerOf(ia);
    const std::uintptr_t ob = OwnerOf(ib);
    // One contact gives two notices, one from each side. Handles and owners are copied now because
    // the slots may be freed before the notices are read.
    events->push_back({kind, HandleOf(ia), HandleOf(ib), oa, ob});
    events->push_back({kind, HandleOf(ib), HandleOf(ia), ob, oa});
  }

  void BeginContact(b2Contact* c) override { Notice(c, TriggerEvent::Kind::Enter); }
  void EndContact(b2Contact* c) override { Notice(c, TriggerEvent::Kind::Exit); }

  BodySlot* Body(BodyHandle h) {
    if (h.index == kNoIndex || h.index >= bodies.size()) return nullptr;
    BodySlot& s = bodies[h.index];
    // After slot 3 is destroyed its generation goes from 0 to 1, so the old handle {3, 0} fails
    // even when a new body sits there as {3, 1}. The returned pointer must not be kept across
    // CreateBody, which can grow the vector.
    return s.body && s.generation == h.generation ? &s : nullptr;
  }
  ColliderSlot* Collider(ColliderHandle h) {
    if (h.index == kNoIndex || h.index >= colliders.size()) return nullptr;
    ColliderSlot& s = colliders[h.index];
    return s.fixture && s.generation == h.generation ? &s : nullptr;
  }

  // Box2D only marks the contacts here; ShouldCollide is asked again during the next step.
  void Refilter(BodySlot& b) {
    for (std::uint32_t c : b.colliders) colliders[c].fixture->Refilter();
  }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { impl_->events = &pending_; }

PhysicsWorld::~PhysicsWorld() {
  // Box2D calls the listener while the world goes; nothing should be recorded then.
  impl_->world.SetContactListener(nullptr);
}

int PhysicsWorld::AddLayer(std::string_view name) {
  const int known = LayerIndex(name);
  if (known >= 0) return known;
  if (impl_->layerNames.size() >= static_cast<std::size_t>(kMaxLayers)) return -1;
  impl_->layerNames.emplace_back(name);
  // The index is the name's position in the list. Names are never removed, so an index stays valid
  // for the world's life.
  return static_cast<int>(impl_->layerNames.size()) - 1;
}

int PhysicsWorld::LayerIndex(std::string_view name) const {
  const auto& n = impl_->layerNames;
  const auto it = std::find(n.begin(), n.end(), name);
  return it == n.end() ? -1 : static_cast<int>(it - n.begin());
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return;
  auto set = [&](int x, int y) {
    auto& row = impl_->matrix[static_cast<std::size_t>(x)];
    // Forbidding layers 1 and 3 clears bit 3 in row 1 and, through the second call, bit 1 in row
    // 3.
    row = collide ? row | (1u << y) : row & ~(1u << y);
  };
  set(a, b);
  set(b, a);
  // Pairs already in contact keep their old answer until they are filtered again.
  for (auto& body : impl_->bodies) {
    if (body.body) impl_->Refilter(body);
  }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return false;
  return (impl_->matrix[static_cast<std::size_t>(a)] >> b) & 1u;
}

BodyHandle PhysicsWorld::CreateBody(const BodyDef& def) {
  b2BodyDef bd;
  bd.type = def.kind == BodyKind::Static      ? b2_staticBody
            : def.kind == BodyKind::Kinematic ? b2_kinematicBody
                                              : b2_dynamicBody;
  bd.position.Set(def.position.x, def.position.y);
  // Together with the angle of 0 in SetPosition this keeps bodies unrotated, so collider offsets
  // stay aligned with the world axes.
  bd.fixedRotation = true;
  std::uint32_t index;
  if (!impl_->freeBodies.empty()) {
    index = impl_->freeBodies.back();
    impl_->freeBodies.pop_back();
  } else {
    index = static_cast<std::uint32_t>(impl_->bodies.size());
    impl_->bodies.emplace_back();
  }
  auto& slot = impl_->bodies[index];
  slot.body = impl_->world.CreateBody(&bd);
  // ShouldCollide indexes and shifts by the layer without a check, so a value outside 0 to 31 must
  // not get into a slot. SetLayer refuses such values for the same reason.
  slot.layer = def.layer >= 0 && def.layer < kMaxLayers ? def.layer : kDefaultLayer;
  slot.owner = def.owner;
  slot.colliders.clear();
  return {index, slot.generation};
}

void PhysicsWorld::DestroyBody(BodyHandle h) {
  auto* slot = impl_->Body(h);
  if (!slot) return;
  impl_->world.DestroyBody(slot->body);  // ends its contacts: leave notices are recorded
  // The slots are cleared only after Box2D has reported the ended contacts, since Notice still
  // reads their owners and generations.
  for (std::uint32_t c : slot->colliders) {
    auto& cs = impl_->colliders[c];
    cs.fixture = nullptr;
    ++cs.generation;
    impl_->freeColliders.push_back(c);
  }
  slot->colliders.clear();
  slot->body = nullptr;
  ++slot->generation;
  impl_->freeBodies.push_back(h.index);
}

bool PhysicsWorld::IsValid(BodyHandle h) const { return impl_->Body(h) != nullptr; }

void PhysicsWorld::SetLayer(BodyHandle h, int layer) {
  auto* slot = impl_->Body(h);
  if (!slot || layer < 0 || layer >= kMaxLayers || slot->layer == layer) return;
  slot->layer = layer;
  impl_->Refilter(*slot);
}

void PhysicsWorld::SetVelocity(BodyHandle h, PointF v) {
  auto* slot = impl_->Body(h);
  // A NaN or infinite value would spread through the simulation, so the old velocity stays
  // instead.
  if (!slot || !std::isfinite(v.x) || !std::isfinite(v.y)) return;
  slot->body->SetLinearVelocity(b2Vec2(v.x, v.y));
  slot->body->SetAwake(true);
}

void PhysicsWorld::SetKind(BodyHandle h, BodyKind kind) {
  auto* slot = impl_->Body(h);
  if (!slot) return;
  // Box2D drops a body's contacts when its type changes, so triggers it was touching record leave
  // notices.
  slot->body->SetType(kind == BodyKind::Static      ? b2_staticBody
                      : kind == BodyKind::Kinematic ? b2_kinematicBody
                                                    : b2_dynamicBody);
}

PointF PhysicsWorld::Velocity(BodyHandle h) const {
  auto* slot = impl_->Body(h);
  if (!slot) return {};
  const b2Vec2 v = slot->body->GetLinearVelocity();
  return {v.x, v.y};
}

void PhysicsWorld::SetPosition(BodyHandle h, PointF p) {
  auto* slot = impl_->Body(h);
  if (!slot || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
  // A jump, not a movement: nothing between the old and new place is hit, and the velocity stays
  // as it was.
  slot->body->SetTransform(b2Vec2(p.x, p.y), 0);
  slot->body->SetAwake(true);
}

PointF PhysicsWorld::Position(BodyHandle h) const {
  auto* slot = impl_->Body(h);
  if (!slot) return {};
  const b2Vec2 p = slot->body->GetPosition();
  return {p.x, p.y};
}

ColliderHandle PhysicsWorld::AddCollider(BodyHandle h, const ColliderDef& def) {
  auto* body = impl_->Body(h);
  if (!body) return {};
  b2PolygonShape box;
  b2CircleShape circle;
  b2FixtureDef fd;
  if (def.shape == ColliderDef::Shape::Box) {
    // Box2D needs a shape with some extent. A width of 0.004 would give a half width of 0.002,
    // which is raised to 0.005, so a box is at least 0.01 wide.
    const float hw = std::max(def.size.x * 0.5f, 0.005f);
    const float hh = std::max(def.size.y * 0.5f, 0.005f);
    box.SetAsBox(hw, hh, b2Vec2(def.offset.x, def.offset.y), 0);
    fd.shape = &box;
  } else {
    circle.m_radius = std::max(def.radius, 0.005f);
    circle.m_p.Set(def.offset.x, def.offset.y);
    fd.shape = &circle;
  }
  fd.isSensor = def.isTrigger;
  fd.density = 1;
  // Without friction a body pushed against a wall at an angle slides along it.
  fd.friction = 0;
  std::uint32_t index;
  if (!impl_->freeColliders.empty()) {
    index = impl_->freeColliders.back();
    impl_->freeColliders.pop_back();
  } else {
    index = static_cast<std::uint32_t>(impl_->colliders.size());
    impl_->colliders.emplace_back();
  }
  fd.userData.pointer = index;
  auto& slot = impl_->colliders[index];
  slot.body = h.index;
  slot.enabled = true;
  slot.owner = def.owner;
  // Box2D copies the shape, so the local box and circle may go out of scope afterwards.
  slot.fixture = body->body->CreateFixture(&fd);
  body->colliders.push_back(index);
  return {index, slot.generation};
}

void PhysicsWorld::RemoveCollider(ColliderHandle h) {
  auto* slot = impl_->Collider(h);
  if (!slot) return;
  auto& body = impl_->bodies[slot->body];
  body.body->DestroyFixture(slot->fixture);
  // A stale index left in the list would make DestroyBody free this slot a second time, perhaps
  // while another collider uses it.
  std::erase(body.colliders, h.index);
  slot->fixture = nullptr;
  ++slot->generation;
  impl_->freeColliders.push_back(h.index);
}

bool PhysicsWorld::IsValid(ColliderHandle h) const { return impl_->Collider(h) != nullptr; }

void PhysicsWorld::SetEnabled(ColliderHandle h, bool enabled) {
  auto* slot = impl_->Collider(h);
  // An unchanged flag must stop here, or enabling twice would rebuild the fixture and send
  // needless leave and enter notices.
  if (!slot || slot->enabled == enabled) return;
  slot->enabled = enabled;
  if (!enabled) {
    slot->fixture->Refilter();  // its contacts end at the next step
    return;
  }
  // A re-enabled collider is made anew: only a new fixture makes the world look for new
  // contacts at the start of the next step, so the enter notices come with that step.
  b2Fixture* old = slot->fixture;
  b2FixtureDef fd;
  fd.shape = old->GetShape();
  fd.isSensor = old->IsSensor();
  fd.density = old->GetDensity();
  fd.friction = old->GetFriction();
  fd.userData = old->GetUserData();
  b2Body* body = old->GetBody();
  // Created before the old one is destroyed because the definition still points to the old shape.
  // The slot, its index and its generation stay the same, so handles remain valid.
  slot->fixture = body->CreateFixture(&fd);
  body->DestroyFixture(old);
}

bool PhysicsWorld::Enabled(ColliderHandle h) const {
  auto* slot = impl_->Collider(h);
  return slot && slot->enabled;
}

std::uintptr_t PhysicsWorld::Owner(ColliderHandle h) const {
  auto* slot = impl_->Collider(h);
  return slot ? impl_->OwnerOf(h.index) : 0;
}

void PhysicsWorld::Step(float dt) {
  if (std::isfinite(dt) && dt > 0) impl_->world.Step(std::min(dt, 0.25f), 8, 3);
  // Done even when dt was refused, so notices of destructions still come out. The swap also lets
  // both lists reuse their memory.
  events_.swap(pending_);
  pending_.clear();
}

}  // namespace engine
