#pragma once
// A reference to an Object that cannot dangle silently: it reads as empty once the object is
// destroyed. Copy freely; costs one table lookup per access.
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "engine/Object.h"

namespace engine {

[[noreturn]] void DanglingHandle(std::uint32_t slot);

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(T* object)  // NOLINT: implicit, so a pointer can be stored where a handle is kept
      : slot_(object != nullptr ? object->InstanceId() : 0),
        generation_(object != nullptr ? object->Generation() : 0) {}

  // The object, or nullptr when it was destroyed (or the handle is empty).
  T* Get() const {
    if (generation_ == 0) return nullptr;
    return static_cast<T*>(Object::Lookup(slot_, generation_));
  }
  explicit operator bool() const { return Get() != nullptr; }
  // Dereferencing a handle whose object is gone is a bug in the caller: stop loudly.
  T* operator->() const {
    T* p = Get();
    if (p == nullptr) DanglingHandle(slot_);
    return p;
  }
  T& operator*() const { return *operator->(); }
  bool operator==(const Handle& o) const {
    return slot_ == o.slot_ && generation_ == o.generation_;
  }
  void Reset() { *this = Handle(); }

 private:
  std::uint32_t slot_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace engine
