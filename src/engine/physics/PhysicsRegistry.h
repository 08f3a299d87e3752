#pragma once
// The live rigid bodies and colliders that Physics2D::Simulate keeps in step with their
// transforms. Internal to the physics folder.
#include <vector>

#include "engine/Handle.h"

namespace engine {

class Collider2D;
class Rigidbody2D;

struct PhysicsRegistry {
  std::vector<Handle<Rigidbody2D>> bodies;
  std::vector<Handle<Collider2D>> colliders;

  static PhysicsRegistry& Get();
  void Compact();
};

}  // namespace engine
