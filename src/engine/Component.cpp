/*
 * Connects a component to the runtime and its scheduler: step sequences and delayed calls are
 * handed over with the component as their owner, and counters on the component tell whether it has
 * any outstanding. It also numbers concrete types for quick lookups, and finds the copies of a
 * template's objects.
 */
#include "engine/Component.h"

#include <cstdio>
#include <cstdlib>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace engine {

// Aborts instead of returning, so no caller can go on with the dead object.
void DanglingHandle(std::uint32_t slot) {
  std::fprintf(stderr, "skarvel error: use of a destroyed object through a handle (slot %u)\n",
               slot);
  std::abort();
}

Component::~Component() = default;

std::uint32_t ComponentKindOf(const Component& c) {
  static std::unordered_map<std::type_index, std::uint32_t> kinds;
  // size() + 1 is computed before the insertion: the first type gets 1, the second 2, and a known
  // type keeps its number. 0 stays free for a component not yet attached.
  const auto [it, added] =
      kinds.try_emplace(std::type_index(typeid(c)), static_cast<std::uint32_t>(kinds.size() + 1));
  return it->second;
}

Transform* Component::transform() const { return gameObject_->GetTransform(); }

const std::string& Component::name() const { return gameObject_->name(); }

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // Before the component is attached, only the flag is recorded.
  if (gameObject_ == nullptr) return;
  Runtime::Current().RefreshComponent(*this);
}

Coroutine Component::StartCoroutine(Routine routine) {
  if (gameObject_ == nullptr || !gameObject_->ActiveInHierarchy() || IsDestroying()) {
    Log::Warning("StartCoroutine ignored: \"%s\" is inactive or being destroyed",
                 gameObject_ != nullptr ? gameObject_->name().c_str() : "?");
    return {};
  }
  return Runtime::Current().scheduler().Start(this, std::move(routine));
}

void Component::StopCoroutine(Coroutine coroutine) {
  Runtime::Current().scheduler().Stop(coroutine);
}

void Component::StopAllCoroutines() {
  // The count spares a call to the scheduler when this component has no sequences.
  if (routines_ > 0) Runtime::Current().scheduler().StopAll(this);
}

InvokeId Component::Invoke(std::function<void()> fn, float delaySeconds) {
  if (IsDestroying()) return 0;
  // The repeat of -1.0 marks a single call; 0.0 is taken, since InvokeRepeating passes it for
  // "every frame".
  return Runtime::Current().scheduler().Invoke(this, std::move(fn),
                                               static_cast<double>(delaySeconds), -1.0);
}

InvokeId Component::InvokeRepeating(std::function<void()> fn, float delaySeconds,
                                    float repeatSeconds) {
  if (IsDestroying()) return 0;
  const double repeat = repeatSeconds > 0.0F ? static_cast<double>(repeatSeconds) : 0.0;
  return Runtime::Current().scheduler().Invoke(this, std::move(fn),
                                               static_cast<double>(delaySeconds), repeat);
}

void Component::CancelInvoke() {
  if (invokes_ > 0) Runtime::Current().scheduler().CancelInvokes(this);
}

void Component::CancelInvoke(InvokeId id) { Runtime::Current().scheduler().CancelInvoke(id); }

bool Component::IsInvoking() const { return invokes_ > 0; }

std::unique_ptr<Component> Component::Clone() const {
  return traits_.clone != nullptr ? traits_.clone(*this) : nullptr;
}

void Component::OnCloned(const CloneMap& /*map*/) {}

Object* CloneMap::RemapObject(Object* original) const {
  const auto it = copies_.find(original);
  // A null pointer that was never added is not found, so null stays null.
  return it != copies_.end() ? it->second : original;
}

}  // namespace engine
