#pragma once
// The playing part of an animator, independent of the object tree: current state and time,
// triggers and float parameters, transitions, and the events passed since the last update.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/anim/AnimatorController.h"

namespace engine {

class AnimatorCore {
 public:
  using EventSink = std::function<void(const std::string& function)>;

  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* Controller() const { return controller_.get(); }

  // Starts `state` from its beginning (an unknown name changes nothing and returns false).
  bool Play(const std::string& state);
  void SetTrigger(const std::string& trigger);
  void ResetTrigger(const std::string& trigger);
  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;
  // Back to the entry state with no triggers set and parameters kept.
  void Rebind();

  void SetSpeed(float speed) { speed_ = speed; }
  float Speed() const { return speed_; }

  const AnimatorState* Current() const { return current_; }
  std::string CurrentName() const { return current_ ? current_->name : std::string(); }
  float CurrentLength() const;          // seconds of the current state at its speeds; 0 without one
  float Time() const { return time_; }  // seconds into the current state (state time)
  float NormalizedTime() const;

  // Advances by dt seconds (times the speeds), takes transitions, and calls sink for every event
  // whose time was reached in this step, in time order. Events at 0 fire on the first update of
  // a state. A sink may call Play(); the rest of the step then belongs to the new state.
  void Update(float dt, const EventSink& sink);

  AnimationPose Pose() const;

 private:
  void Enter(const AnimatorState* state);
  bool TakeTransitions();

  std::shared_ptr<const AnimatorController> controller_;
  const AnimatorState* current_ = nullptr;
  float time_ = 0;
  float fired_ = -1;  // events at times <= fired_ have run in this pass of the state
  float speed_ = 1;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, bool, std::less<>> triggers_;
  std::uint64_t entries_ = 0;  // counts state entries so a sink's Play() is noticed
};

}  // namespace engine
