#pragma once
// The rigid bodies and colliders that Physics2D::Simulate keeps in step with their transforms.
// Internal to the physics folder.
#include <vector>

#include "engine/Handle.h"

namespace engine {

class Collider2D;
class Rigidbody2D;

struct PhysicsRegistry {
  std::vector<Handle<Rigidbody2D>> bodies;
  // Colliders carried by a rigid body: refreshed every step.
  std::vector<Handle<Collider2D>> carried;
  // Colliders on their own body that may have changed since their last refresh, each once:
  // refreshed before the next step (static walls and triggers cost nothing while they stay).
  std::vector<Handle<Collider2D>> changed;
  std::vector<Handle<Collider2D>> changedScratch;

  static PhysicsRegistry& Get();
  void Compact();
};

}  // namespace engine
