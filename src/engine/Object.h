#pragma once
// Base of everything in the object tree (GameObject, Transform, Component). Each object holds a
// slot in a process-wide table with a generation counter; a Handle<T> names (slot, generation),
// so a handle to a destroyed object reads as empty instead of dangling. Main thread only.
#include <cstdint>

namespace engine {

class Object {
 public:
  virtual ~Object();
  Object& operator=(const Object&) = delete;

  std::uint32_t InstanceId() const { return slot_; }
  std::uint32_t Generation() const { return generation_; }

  // True once Destroy was requested; the object still exists until the end of the frame but
  // receives no further frame callbacks and is skipped by name lookups.
  bool IsDestroying() const { return destroying_; }

  // Destroys a GameObject (with its children and components) or a single Component at the end
  // of the current frame, or after `delaySeconds` of scaled game time. Null is ignored.
  static void Destroy(Object* object, float delaySeconds = 0.0F);

  // Live object in a slot, or nullptr when the generation no longer matches.
  static Object* Lookup(std::uint32_t slot, std::uint32_t generation);

 protected:
  Object();
  // A copy is a new object: it gets its own slot; nothing of the source's identity is shared.
  Object(const Object&);

 private:
  friend class Runtime;
  std::uint32_t slot_;
  std::uint32_t generation_;
  bool destroying_ = false;
};

}  // namespace engine
