/*
 * Steps a state machine through time and turns the moment reached into a pose. Update first takes
 * at most one transition, then spends the step in passes that fire events, wrap loops and move on
 * to the next state. Enter is the one place where a state begins, and it resets the clock and
 * event mark together. Pose only reads the state and time left by the last Update or Play. The
 * current state points into the controller, which the core keeps alive by shared ownership.
 */
#include "engine/anim/AnimatorCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace engine {

void AnimatorCore::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  current_ = nullptr;
  Rebind();
}

void AnimatorCore::Enter(const AnimatorState* state) {
  current_ = state;
  time_ = 0;
  // Below zero so that an event at time 0 still counts as not yet fired.
  fired_ = -1;
  // Counted even when the same state is entered again, which comparing current_ pointers would
  // miss.
  ++entries_;
}

bool AnimatorCore::Play(const std::string& state) {
  if (!controller_) return false;
  const AnimatorState* s = controller_->Find(state);
  if (!s) return false;
  Enter(s);
  return true;
}

void AnimatorCore::SetTrigger(const std::string& t) { triggers_[t] = true; }
void AnimatorCore::ResetTrigger(const std::string& t) { triggers_.erase(t); }
void AnimatorCore::SetFloat(const std::string& n, float v) {
  // A NaN or infinite value is dropped and the previous one stays.
  if (std::isfinite(v)) floats_[n] = v;
}
float AnimatorCore::GetFloat(const std::string& n) const {
  const auto it = floats_.find(n);
  return it == floats_.end() ? 0 : it->second;
}

void AnimatorCore::Rebind() {
  triggers_.clear();
  if (controller_ && !controller_->states.empty()) {
    Enter(&controller_->states.front());
  } else {
    current_ = nullptr;
  }
}

// Real seconds at the present speeds: length 2 with state speed 2 and animator speed 2 gives 0.5.
// At rate 0 the plain length is returned, avoiding a division by zero.
float AnimatorCore::CurrentLength() const {
  if (!current_) return 0;
  const float rate = std::fabs(current_->speed * speed_);
  return rate > 0 ? current_->length / rate : current_->length;
}

float AnimatorCore::NormalizedTime() const {
  return current_ && current_->length > 0 ? time_ / current_->length : 0;
}

// The first transition in list order whose conditions hold wins. A trigger is used up only when
// its transition is taken, so one whose float condition fails stays set for a later update.
bool AnimatorCore::TakeTransitions() {
  if (!controller_ || !current_) return false;
  for (const auto& t : controller_->transitions) {
    if (!t.from.empty() && t.from != current_->name) continue;
    if (t.from.empty() && t.to == current_->name) continue;  // "any state" never re-enters itself
    if (!t.trigger.empty() && !triggers_.contains(t.trigger)) continue;
    if (!t.parameter.empty()) {
      const float v = GetFloat(t.parameter);
      // Both comparisons are strict: a value equal to the threshold passes neither way.
      if (t.greater ? !(v > t.threshold) : !(v < t.threshold)) continue;
    }
    if (t.trigger.empty() && t.parameter.empty()) continue;  // never unconditional
    const AnimatorState* to = controller_->Find(t.to);
    if (!to) continue;
    if (!t.trigger.empty()) triggers_.erase(t.trigger);
    Enter(to);
    return true;
  }
  return false;
}

void AnimatorCore::Update(float dt, const EventSink& sink) {
  if (!current_) return;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  TakeTransitions();
  // State time to spend. A negative speed product becomes 0, so the state stands still instead of
  // running backwards.
  float left = dt * std::max(current_->speed * speed_, 0.0f);
  // A bounded number of passes: each ends a state or a loop; guards zero-length loops.
  for (int pass = 0; pass < 64 && current_; ++pass) {
    const AnimatorState* s = current_;
    const float length = std::max(s->length, 0.0f);
    const float target = time_ + left;
    // With length 1, time 0.9 and 0.3 left, target is 1.2 and reach 1; a loop then spends the
    // remaining 0.2 from its start.
    const float reach = std::min(target, length);
    // Events in (fired_, reach], in time order.
    std::vector<const AnimationEvent*> due;
    for (const auto& e : s->events) {
      if (e.time > fired_ && e.time <= reach) due.push_back(&e);
    }
    std::stable_sort(due.begin(), due.end(), [](const AnimationEvent* a, const AnimationEvent* b) {
      return a->time < b->time;
    });
    // Stored before the sinks run, so a Play() from a sink is not overwritten afterwards.
    time_ = reach;
    fired_ = reach;
    const std::uint64_t entry = entries_;
    for (const auto* e : due) {
      if (sink) sink(e->function);
      if (entries_ != entry) return;  // the sink played another state
    }
    if (target < length || (target == length && s->loop == false && left == 0)) return;
    left = target - length;
    if (s->loop) {
      if (length <= 0) return;
      time_ = 0;
      fired_ = -1;
      continue;
    }
    if (!s->next.empty()) {
      if (const AnimatorState* n = controller_->Find(s->next)) {
        Enter(n);
        // The rest is in the old state's time, so it is rescaled: 0.2 left at rate 2 is 0.1
        // seconds, or 0.05 at a next rate of 0.5.
        left *= std::max(n->speed * speed_, 0.0f) / std::max(s->speed * speed_, 1e-6f);
        continue;
      }
    }
    time_ = length;
    return;
  }
}

AnimationPose AnimatorCore::Pose() const {
  AnimationPose p;
  if (!current_ || current_->length <= 0) return p;
  const float u = std::clamp(time_ / current_->length, 0.0f, 1.0f);
  const float a = current_->amount;
  constexpr float kTau = 2 * std::numbers::pi_v<float>;
  switch (current_->motion) {
    case Motion::None:
      break;
    case Motion::Bob:
      p.offset.y = a * std::sin(u * kTau);
      break;
    case Motion::Fade:
      p.alpha = 1 + (a - 1) * u;
      break;
    case Motion::FadeIn:
      p.alpha = a + (1 - a) * u;
      break;
    case Motion::Slide:
      p.offset = {current_->slide.x * u, current_->slide.y * u};
      break;
    case Motion::Squash: {
      // Half a sine wave: zero at both ends, full in the middle. Amount 0.2 peaks at 1.2 wide by
      // 0.8 high.
      const float k = a * std::sin(u * std::numbers::pi_v<float>);
      p.scale = {1 + k, 1 - k};
      break;
    }
    case Motion::Spin:
      // An amount of 0 means one full turn; 0.5 gives 180 degrees at the end.
      p.rotation = 360 * u * (a == 0 ? 1 : a);
      break;
    case Motion::Pulse:
      p.scale.x = p.scale.y = 1 + a * std::sin(u * std::numbers::pi_v<float>);
      break;
    case Motion::Blink: {
      const float n = std::max(a, 1.0f);
      // Each cycle is visible for its first half: with amount 3, u = 0.1 gives 0.3 (shown) and u =
      // 0.2 gives 0.6 (hidden).
      p.alpha = std::fmod(u * n, 1.0f) < 0.5f ? 1.0f : 0.0f;
      break;
    }
  }
  return p;
}

}  // namespace engine
