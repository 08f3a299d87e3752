#pragma once
// Tweens on objects of the tree, over time with the easing curves of Utils::EaseType: move,
// anchored move, fade, colour, scale (all axes or one), rotate and fill amount, one at a time or
// as sequences with delays and callbacks. A tween belongs to its target's object and dies with
// it (no callback runs then); targets are held by handle, so a tween never touches a destroyed
// component. Each step reads its start value when it starts, so sequences chain naturally.
// Tweens run on the presentation's TweenRunner (advanced at the end of every frame).
#include <functional>
#include <vector>

#include "engine/Math.h"
#include "engine/anim/TweenRunner.h"
#include "util/EaseType.h"

namespace engine {

class CanvasGroup;
class GameObject;
class Graphic;
class Image;
class RectTransform;
class SpriteRenderer;
class Transform;

// Steps to start alone (Tweens::Play) or in a TweenSequence.
class TweenSteps {
 public:
  using Ease = Utils::EaseType;
  static TweenStep Move(Transform* t, Vector3 to, float seconds, Ease ease = Ease::Linear);
  static TweenStep MoveLocal(Transform* t, Vector3 to, float seconds, Ease ease = Ease::Linear);
  static TweenStep AnchorPos(RectTransform* r, Vector2 to, float seconds, Ease ease = Ease::Linear);
  static TweenStep Fade(CanvasGroup* g, float to, float seconds, Ease ease = Ease::Linear);
  static TweenStep Fade(Graphic* g, float to, float seconds, Ease ease = Ease::Linear);
  static TweenStep Fade(SpriteRenderer* s, float to, float seconds, Ease ease = Ease::Linear);
  static TweenStep ColorTo(Graphic* g, Color to, float seconds, Ease ease = Ease::Linear);
  static TweenStep ColorTo(SpriteRenderer* s, Color to, float seconds, Ease ease = Ease::Linear);
  static TweenStep Scale(Transform* t, Vector3 to, float seconds, Ease ease = Ease::Linear);
  // One axis (0 x, 1 y, 2 z) of the local scale.
  static TweenStep ScaleAxis(Transform* t, int axis, float to, float seconds,
                             Ease ease = Ease::Linear);
  // Local rotation to `degrees`.
  static TweenStep Rotate(Transform* t, float degrees, float seconds, Ease ease = Ease::Linear);
  static TweenStep FillAmount(Image* i, float to, float seconds, Ease ease = Ease::Linear);
  static TweenStep Interval(float seconds);
  static TweenStep Callback(std::function<void()> fn);
};

class Tweens {
 public:
  // Starts one step owned by `owner` (usually the target's object). Without a presentation
  // nothing runs and the handle is empty.
  static TweenHandle Play(GameObject* owner, TweenStep step, std::function<void()> onComplete = {});
  static void Kill(TweenHandle h, bool complete = false);
  // Every tween owned by the object.
  static void KillAll(GameObject* owner);
  static bool IsActive(TweenHandle h);
};

// Steps run one after the other; Play() starts them. Delays: AppendInterval or a step's delay.
class TweenSequence {
 public:
  TweenSequence& Append(TweenStep step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  TweenSequence& AppendInterval(float seconds) { return Append(TweenSteps::Interval(seconds)); }
  TweenSequence& AppendCallback(std::function<void()> fn) {
    return Append(TweenSteps::Callback(std::move(fn)));
  }
  TweenSequence& OnComplete(std::function<void()> fn) {
    onComplete_ = std::move(fn);
    return *this;
  }
  TweenHandle Play(GameObject* owner);

 private:
  std::vector<TweenStep> steps_;
  std::function<void()> onComplete_;
};

}  // namespace engine
