/*
 * Gives each Object a slot and generation number, the pair by which a Handle finds it again.
 * Construction takes a slot, reusing freed ones first, and destruction frees it under a new
 * generation. The table has no lock, so its users must stay on one thread.
 */
#include "engine/Object.h"

#include <vector>

#include "engine/Runtime.h"

namespace engine {
namespace {

struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
};

struct SlotTable {
  std::vector<Slot> slots;
  std::vector<std::uint32_t> free;
};

SlotTable& Table() {
  static SlotTable table;
  return table;
}

std::uint32_t Acquire(Object* object, std::uint32_t* generation) {
  SlotTable& t = Table();
  std::uint32_t slot = 0;
  if (!t.free.empty()) {
    slot = t.free.back();
    t.free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(t.slots.size());
    t.slots.push_back({});
  }
  t.slots[slot].object = object;
  *generation = t.slots[slot].generation;
  return slot;
}

}  // namespace

Object::Object() : slot_(Acquire(this, &generation_)) {}

// A copy is a separate object with its own slot; handles to the source never lead to it.
Object::Object(const Object& /*other*/) : slot_(Acquire(this, &generation_)) {}

Object::~Object() {
  SlotTable& t = Table();
  Slot& s = t.slots[slot_];
  s.object = nullptr;
  // Makes old handles stale: after slot 5, generation 1 is freed, its next object has generation
  // 2, so Lookup(5, 1) returns nullptr.
  ++s.generation;
  if (s.generation == 0) s.generation = 1;  // 0 never names a live object
  t.free.push_back(slot_);
}

Object* Object::Lookup(std::uint32_t slot, std::uint32_t generation) {
  const SlotTable& t = Table();
  if (slot >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[slot];
  return s.generation == generation ? s.object : nullptr;
}

void Object::Destroy(Object* object, float delaySeconds) {
  if (object == nullptr) return;
  Runtime::Current().RequestDestroy(object, delaySeconds);
}

}  // namespace engine
