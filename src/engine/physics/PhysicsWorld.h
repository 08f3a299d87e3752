#pragma once
// A 2D physics world (Box2D underneath, never visible to callers): bodies moved by setting
// their velocity, box and circle colliders, trigger areas with enter and leave notices, named
// layers with a collision matrix, per-collider enable flags, and stepping by hand.
//
// Units are metres, seconds and metres per second; there is no gravity (a top-down station).
// Handles carry a generation, so a handle of a destroyed body or collider is simply invalid.
// Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gfx/Geometry.h"

namespace engine {

struct BodyHandle {
  std::uint32_t index = 0;  // 0 is no body
  std::uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  friend bool operator==(BodyHandle, BodyHandle) = default;
};

struct ColliderHandle {
  std::uint32_t index = 0;  // 0 is no collider
  std::uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  friend bool operator==(ColliderHandle, ColliderHandle) = default;
};

enum class BodyKind { Static, Kinematic, Dynamic };

struct BodyDef {
  BodyKind kind = BodyKind::Dynamic;
  PointF position;
  int layer = 0;             // index from PhysicsWorld::LayerIndex
  std::uintptr_t owner = 0;  // the caller's object, handed back in trigger notices
};

struct ColliderDef {
  enum class Shape { Box, Circle } shape = Shape::Box;
  PointF size{1, 1};    // box: full width and height
  float radius = 0.5f;  // circle
  PointF offset;        // from the body's position
  bool isTrigger = false;
  std::uintptr_t owner = 0;  // handed back in notices; 0: the body's owner

  static ColliderDef Box(PointF size, bool trigger = false, PointF offset = {}) {
    ColliderDef d;
    d.size = size;
    d.isTrigger = trigger;
    d.offset = offset;
    return d;
  }
  static ColliderDef Circle(float radius, bool trigger = false, PointF offset = {}) {
    ColliderDef d;
    d.shape = Shape::Circle;
    d.radius = radius;
    d.isTrigger = trigger;
    d.offset = offset;
    return d;
  }
};

struct TriggerEvent {
  enum class Kind { Enter, Exit } kind = Kind::Enter;
  ColliderHandle self;  // the collider told of the other one
  ColliderHandle other;
  std::uintptr_t selfOwner = 0;
  std::uintptr_t otherOwner = 0;
};

class PhysicsWorld {
 public:
  static constexpr int kMaxLayers = 32;
  static constexpr int kDefaultLayer = 0;  // named "Default"

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Layers: "Default" exists from the start; every pair of layers collides until told not to.
  // Returns the layer's index (the existing one if the name is known), -1 when all are taken.
  int AddLayer(std::string_view name);
  int LayerIndex(std::string_view name) const;  // -1 if unknown
  void SetLayersCollide(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const;

  BodyHandle CreateBody(const BodyDef& def);
  void DestroyBody(BodyHandle body);  // its colliders go with it, leaving triggers they touched
  bool IsValid(BodyHandle body) const;
  void SetLayer(BodyHandle body, int layer);
  void SetKind(BodyHandle body, BodyKind kind);
  void SetVelocity(BodyHandle body, PointF velocity);
  PointF Velocity(BodyHandle body) const;
  void SetPosition(BodyHandle body, PointF position);
  PointF Position(BodyHandle body) const;

  ColliderHandle AddCollider(BodyHandle body, const ColliderDef& def);
  // Removes one collider (leaving the triggers it touched, noticed at the next step).
  void RemoveCollider(ColliderHandle collider);
  bool IsValid(ColliderHandle collider) const;
  // A disabled collider neither blocks nor triggers; disabling one inside a trigger sends the
  // leave notices at the next step.
  void SetEnabled(ColliderHandle collider, bool enabled);
  bool Enabled(ColliderHandle collider) const;
  std::uintptr_t Owner(ColliderHandle collider) const;

  // Advances the world by dt seconds (usually 1/60); a non-finite or non-positive dt moves
  // nothing, more than 0.25 s is cut to 0.25 s. Afterwards Events() holds, in the order they
  // happened, the notices of destructions since the last step and then those of this step.
  void Step(float dt);
  // Valid until the next Step().
  std::span<const TriggerEvent> Events() const { return events_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<TriggerEvent> events_;
  std::vector<TriggerEvent> pending_;
};

}  // namespace engine
