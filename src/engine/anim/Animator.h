#pragma once
// Plays the states of a controller on its object: by name or trigger, with float parameters
// and a speed. Animation events call named operations: handlers bound with BindEvent, and
// every AnimationEventReceiver on the object. The state's procedural motion is applied to the
// sprites and UI graphics of the object and its children as a pose on top of their own values.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/anim/AnimatorCore.h"

namespace engine {

class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  virtual void OnAnimationEvent(const std::string& function) = 0;
};

class Animator : public Component {
 public:
  Animator() = default;
  Animator(const Animator& o) : Component(o) {
    core_.SetController(o.controller_);
    controller_ = o.controller_;
  }

  void SetController(std::shared_ptr<const AnimatorController> controller);
  void Play(const std::string& state);
  void SetTrigger(const std::string& trigger) { core_.SetTrigger(trigger); }
  void ResetTrigger(const std::string& trigger) { core_.ResetTrigger(trigger); }
  void SetFloat(const std::string& name, float v) { core_.SetFloat(name, v); }
  float GetFloat(const std::string& name) const { return core_.GetFloat(name); }
  float speed() const { return core_.Speed(); }
  void SetSpeed(float s) { core_.SetSpeed(s); }
  // Back to the entry state.
  void Rebind() { core_.Rebind(); }

  std::string CurrentStateName() const { return core_.CurrentName(); }
  bool IsInState(const std::string& name) const { return core_.CurrentName() == name; }
  float CurrentStateLength() const { return core_.CurrentLength(); }
  float NormalizedTime() const { return core_.NormalizedTime(); }

  // Calls fn when an event names `function`.
  void BindEvent(const std::string& function, std::function<void()> fn);

  void Update() override;
  void OnDisable() override;

 private:
  void Dispatch(const std::string& function);
  void ApplyPose(const AnimationPose& pose);
  std::shared_ptr<const AnimatorController> controller_;
  AnimatorCore core_;
  std::map<std::string, std::function<void()>, std::less<>> bound_;
};

}  // namespace engine
