/*
 * Advances lists of timed steps and calls their begin, update and end callbacks in that order.
 * Callbacks may start or kill tweens, so during Update new ones wait in added_ and killed ones are
 * only marked dead. Update removes the dead and merges the newcomers once its loop is over.
 * Outside Update, both kinds of kill erase at once.
 */
#include "engine/anim/TweenRunner.h"

#include <algorithm>
#include <cmath>

namespace engine {

float EaseLinear(float from, float to, float t) {
  return from + (to - from) * std::clamp(t, 0.0f, 1.0f);
}

TweenHandle TweenRunner::Start(const void* owner, std::vector<TweenStep> steps,
                               std::function<void()> onComplete) {
  // The id is incremented before use, so the first tween gets 1 and 0 stays free to mean no tween.
  Running r{++next_, owner, std::move(steps), std::move(onComplete)};
  (updating_ ? added_ : running_).push_back(std::move(r));
  return {next_};
}

TweenHandle TweenRunner::Start(const void* owner, TweenStep step,
                               std::function<void()> onComplete) {
  std::vector<TweenStep> steps;
  steps.push_back(std::move(step));
  return Start(owner, std::move(steps), std::move(onComplete));
}

// Spends dt over as many steps as it covers. The dead flag is checked after each callback, because
// any of them may kill this very tween.
bool TweenRunner::Advance(Running& r, float dt) {
  float left = dt;
  while (r.step < r.steps.size()) {
    // Callbacks may kill this tween or resize running_; copy what we need by value.
    TweenStep& s = r.steps[r.step];
    r.time += left;
    left = 0;
    if (r.time < s.delay) return true;
    if (!r.begun) {
      r.begun = true;
      if (s.begin) s.begin();
      if (r.dead) return false;
    }
    const float duration = std::max(s.duration, 0.0f);
    // Time past the delay: with delay 0.5, duration 1 and time 0.75, into is 0.25 and the curve is
    // read at 0.25.
    const float into = r.time - s.delay;
    if (duration > 0 && into < duration) {
      if (s.update) s.update(s.ease(0, 1, into / duration));
      return !r.dead;
    }
    // The last update is made at exactly 1, so the end value is reached whatever the frame length.
    if (s.update) s.update(s.ease(0, 1, 1));
    if (r.dead) return false;
    if (s.end) s.end();
    if (r.dead) return false;
    left = into - duration;  // carry the rest of dt into the next step
    r.time = 0;
    r.begun = false;
    ++r.step;
  }
  if (r.onComplete) {
    auto done = std::move(r.onComplete);
    // Marked dead before the call, so a Kill from inside the callback finds nothing left to
    // complete.
    r.dead = true;
    done();
  }
  return false;
}

void TweenRunner::Update(float dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  updating_ = true;
  for (std::size_t i = 0; i < running_.size(); ++i) {
    if (running_[i].dead) continue;
    if (!Advance(running_[i], dt)) running_[i].dead = true;
  }
  updating_ = false;
  std::erase_if(running_, [](const Running& r) { return r.dead; });
  // Merged after the loop, so newcomers get none of this dt. One killed while waiting arrives
  // dead, is skipped by the next Update and then erased.
  for (auto& r : added_) running_.push_back(std::move(r));
  added_.clear();
}

void TweenRunner::Kill(TweenHandle h, bool complete) {
  for (auto* list : {&running_, &added_}) {
    for (auto& r : *list) {
      if (r.id != h.id || r.dead) continue;
      if (complete) {
        // Jump through every remaining step to its end.
        while (!r.dead && r.step < r.steps.size()) {
          TweenStep& s = r.steps[r.step];
          // A step already under way keeps the start value it has read; later steps still get
          // their begin. Delays are ignored.
          if (!r.begun && s.begin) s.begin();
          if (!r.dead && s.update) s.update(s.ease(0, 1, 1));
          if (!r.dead && s.end) s.end();
          r.begun = false;
          ++r.step;
        }
        if (!r.dead && r.onComplete) {
          auto done = std::move(r.onComplete);
          r.dead = true;
          done();
        }
      }
      r.dead = true;
      if (!updating_) std::erase_if(*list, [](const Running& x) { return x.dead; });
      return;
    }
  }
}

void TweenRunner::KillOwner(const void* owner) {
  // Tweens may be started with a null owner, and a null here must not stop all of those together.
  if (!owner) return;
  for (auto* list : {&running_, &added_}) {
    for (auto& r : *list) {
      if (r.owner == owner) r.dead = true;
    }
    if (!updating_) std::erase_if(*list, [](const Running& x) { return x.dead; });
  }
}

bool TweenRunner::IsActive(TweenHandle h) const {
  for (const auto* list : {&running_, &added_}) {
    for (const auto& r : *list) {
      // A dead entry still waiting for removal counts as inactive.
      if (r.id == h.id) return !r.dead;
    }
  }
  return false;
}

std::size_t TweenRunner::ActiveCount() const {
  std::size_t n = 0;
  for (const auto* list : {&running_, &added_}) {
    for (const auto& r : *list) n += r.dead ? 0 : 1;
  }
  return n;
}

}  // namespace engine
