/*
 * Drives an AnimatorCore once per frame and spreads the result over the object tree. Update
 * advances the core, which calls back into Dispatch for the events it reaches, then hands the
 * resulting pose to ApplyPose. Handlers therefore run before the frame's pose is written.
 */
#include "engine/anim/Animator.h"

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/ui/Graphic.h"

namespace engine {

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = controller;
  core_.SetController(std::move(controller));
}

void Animator::Play(const std::string& state) { core_.Play(state); }

void Animator::BindEvent(const std::string& function, std::function<void()> fn) {
  bound_[function] = std::move(fn);
}

void Animator::Dispatch(const std::string& function) {
  if (auto it = bound_.find(function); it != bound_.end() && it->second) {
    auto fn = it->second;  // the handler may rebind
    fn();
  }
  // The owner is looked up only after the bound handler has run, since that handler may have begun
  // destroying this component.
  GameObject* go = gameObject();
  if (!go || IsDestroying()) return;
  for (AnimationEventReceiver* r : go->GetComponents<AnimationEventReceiver>()) {
    r->OnAnimationEvent(function);
  }
}

void Animator::Update() {
  core_.Update(Time::deltaTime(), [this](const std::string& f) { Dispatch(f); });
  ApplyPose(core_.Pose());
}

void Animator::OnDisable() { ApplyPose({}); }

// Replaces the pose on each renderer instead of adding to it, so the neutral pose from OnDisable
// clears a half-finished fade or offset.
void Animator::ApplyPose(const AnimationPose& pose) {
  auto visit = [&](auto& self, GameObject* go) -> void {
    for (SpriteRenderer* s : go->GetComponents<SpriteRenderer>()) s->pose = pose;
    for (Graphic* g : go->GetComponents<Graphic>()) g->pose = pose;
    const Transform* t = go->GetTransform();
    for (std::size_t i = 0; i < t->childCount(); ++i) self(self, t->GetChild(i)->gameObject());
  };
  if (GameObject* go = gameObject()) visit(visit, go);
}

}  // namespace engine
