#pragma once
// The game's view of 2D physics: layer names, the collision matrix, and stepping the whole world
// by hand (no automatic stepping). Simulate() first moves bodies whose transform was moved by
// code, steps, writes the new positions back to the transforms, and then tells every
// TriggerHandler on both objects of each trigger contact that began or ended.
#include <string_view>

#include "engine/physics/PhysicsWorld.h"

namespace engine {

class Collider2D;

// Implemented by components that want trigger notices for their object's colliders.
class TriggerHandler {
 public:
  virtual ~TriggerHandler() = default;
  virtual void OnTriggerEnter2D(Collider2D* other) = 0;
  virtual void OnTriggerExit2D(Collider2D* other) = 0;
};

class Physics2D {
 public:
  // The layer's index, adding it when new ("Default" is 0). -1 when 32 are in use.
  static int NameToLayer(std::string_view name);
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  static void Simulate(float dt);
  // The world of the current presentation, null when there is none.
  static PhysicsWorld* World();
};

}  // namespace engine
