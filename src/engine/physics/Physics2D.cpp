/*
 * Runs one physics step for the game and forwards layer settings to the current world. Simulate
 * brings transforms and changed colliders into the world, steps it, writes positions back and only
 * then calls the trigger handlers, which therefore see the moved transforms. Without a current
 * presentation these calls do nothing or return a default.
 */
#include "engine/physics/Physics2D.h"

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/PhysicsRegistry.h"
#include "engine/physics/Rigidbody2D.h"

namespace engine {

PhysicsWorld* Physics2D::World() {
  Presentation* p = Presentation::Current();
  return p ? &p->physics() : nullptr;
}

int Physics2D::NameToLayer(std::string_view name) {
  // AddLayer rather than LayerIndex: asking for an unknown name takes up one of the layers.
  PhysicsWorld* w = World();
  return w ? w->AddLayer(name) : -1;
}

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (PhysicsWorld* w = World()) w->SetLayersCollide(a, b, !ignore);
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) {
  PhysicsWorld* w = World();
  return w ? !w->LayersCollide(a, b) : false;
}

void Physics2D::Simulate(float dt) {
  PhysicsWorld* world = World();
  if (!world) return;
  auto& reg = PhysicsRegistry::Get();
  reg.Compact();
  for (const auto& h : reg.bodies) {
    if (Rigidbody2D* rb = h.Get()) rb->SyncFromTransform();
  }
  for (const auto& h : reg.carried) {
    if (Collider2D* c = h.Get()) c->Refresh();
  }
  // Swapping leaves changed empty, so a collider queued during the loop waits for the next step
  // and cannot disturb the iteration.
  reg.changedScratch.swap(reg.changed);
  for (const auto& h : reg.changedScratch) {
    if (Collider2D* c = h.Get()) c->Refresh();
  }
  reg.changedScratch.clear();
  world->Step(dt);
  for (const auto& h : reg.bodies) {
    if (Rigidbody2D* rb = h.Get()) rb->SyncToTransform();
  }
  // Handlers may destroy objects or disable colliders; the notices were copied by the world
  // for this step and every component is looked up again through its token.
  const std::vector<TriggerEvent> events(world->Events().begin(), world->Events().end());
  for (const auto& e : events) {
    Collider2D* self = Collider2D::FromToken(e.selfOwner);
    Collider2D* other = Collider2D::FromToken(e.otherOwner);
    // A notice is dropped if either collider can no longer be found, perhaps because of an earlier
    // handler in this same loop.
    if (!self || !other || self->IsDestroying()) continue;
    for (TriggerHandler* t : self->gameObject()->GetComponents<TriggerHandler>()) {
      // TriggerHandler knows nothing of components, so a cross cast is needed to read the enabled
      // state.
      const auto* c = dynamic_cast<const Component*>(t);
      if (!c || !c->isActiveAndEnabled()) continue;
      if (e.kind == TriggerEvent::Kind::Enter) {
        t->OnTriggerEnter2D(other);
      } else {
        t->OnTriggerExit2D(other);
      }
      // The handler just called may have destroyed the other collider; the remaining handlers must
      // not get that pointer.
      if (!Collider2D::FromToken(e.otherOwner)) break;
    }
  }
}

}  // namespace engine
