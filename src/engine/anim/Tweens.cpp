/*
 * Builds steps that animate properties of scene and UI objects, and starts them on the current
 * Presentation's runner. Nearly all the property steps come from Drive, which combines a getter, a
 * setter and a mixing function. Play also attaches a TweenLink to the owner, so that destroying
 * the object stops its tweens. Without a Presentation, playing returns an empty handle and no
 * callback runs.
 */
#include "engine/anim/Tweens.h"

#include <memory>

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "util/Ease.h"

namespace engine {

namespace {

// Kills the object's tweens when the object is destroyed.
class TweenLink final : public Component {
 public:
  TweenLink() = default;
  TweenLink(const TweenLink& o) : Component(o) {}
  void OnDestroy() override {
    // The key must be the same GameObject pointer that Play passes to Start, or KillOwner would
    // match nothing.
    if (auto* p = Presentation::Current()) p->tweens().KillOwner(gameObject());
  }
};

// One link per object is enough, since KillOwner stops all its tweens. A null owner gets no link,
// so its tweens run until they finish or are killed by handle.
void Link(GameObject* owner) {
  if (owner && !owner->GetComponent<TweenLink>()) owner->AddComponent<TweenLink>();
}

EaseFn Curve(Utils::EaseType e) { return Utils::Ease::Get(e); }

// A step that drives a value of type V from its value at start to `to`.
template <class T, class V, class Get, class Set, class Mix>
TweenStep Drive(T* target, V to, float seconds, Utils::EaseType ease, Get get, Set set, Mix mix) {
  Handle<T> h(target);
  // Shared because begin writes it and update reads it from separate lambdas. Copies of the step
  // share it as well.
  auto from = std::make_shared<V>();
  TweenStep s;
  s.duration = seconds;
  s.ease = Curve(ease);
  // The start value is read when the step begins, not when it is built. In a sequence moving x to
  // 5 and then to 8, the second step therefore starts from 5.
  s.begin = [h, from, get] {
    if (T* t = h.Get()) *from = get(*t);
  };
  s.update = [h, from, to, set, mix](float k) {
    // The handle is resolved on every call; if it yields null, the step does nothing but still
    // takes up its time.
    if (T* t = h.Get()) set(*t, mix(*from, to, k));
  };
  return s;
}

// Not clamped, so overshooting curves work: from 2 to 10, k = 0.25 gives 4 and k = 1.1 gives 10.8.
float MixF(float a, float b, float k) { return a + (b - a) * k; }
Vector3 Mix3(Vector3 a, Vector3 b, float k) { return a + (b - a) * k; }
Vector2 Mix2(Vector2 a, Vector2 b, float k) { return a + (b - a) * k; }
Color MixC(Color a, Color b, float k) { return Color::Lerp(a, b, k); }

}  // namespace

// Start and target are world positions, so the target stays put even if the parent moves
// meanwhile.
TweenStep TweenSteps::Move(Transform* t, Vector3 to, float s, Ease e) {
  return Drive(
      t, to, s, e, [](Transform& x) { return x.position(); },
      [](Transform& x, Vector3 v) { x.SetPosition(v); }, Mix3);
}

// Works in the parent's space, so the object keeps travelling with a moving parent.
TweenStep TweenSteps::MoveLocal(Transform* t, Vector3 to, float s, Ease e) {
  return Drive(
      t, to, s, e, [](Transform& x) { return x.localPosition(); },
      [](Transform& x, Vector3 v) { x.SetLocalPosition(v); }, Mix3);
}

TweenStep TweenSteps::AnchorPos(RectTransform* r, Vector2 to, float s, Ease e) {
  return Drive(
      r, to, s, e, [](RectTransform& x) { return x.anchoredPosition; },
      [](RectTransform& x, Vector2 v) { x.anchoredPosition = v; }, Mix2);
}

TweenStep TweenSteps::Fade(CanvasGroup* g, float to, float s, Ease e) {
  return Drive(
      g, to, s, e, [](CanvasGroup& x) { return x.alpha; },
      [](CanvasGroup& x, float v) { x.alpha = v; }, MixF);
}

// Writes only the alpha, leaving red, green and blue free to be changed by other code during the
// fade.
TweenStep TweenSteps::Fade(Graphic* g, float to, float s, Ease e) {
  return Drive(
      g, to, s, e, [](Graphic& x) { return x.color.a; }, [](Graphic& x, float v) { x.color.a = v; },
      MixF);
}

TweenStep TweenSteps::Fade(SpriteRenderer* r, float to, float s, Ease e) {
  return Drive(
      r, to, s, e, [](SpriteRenderer& x) { return x.color.a; },
      [](SpriteRenderer& x, float v) { x.color.a = v; }, MixF);
}

// Assigns the whole colour, alpha included. With a Fade running on the same graphic, whichever
// updates later in the frame decides the alpha.
TweenStep TweenSteps::ColorTo(Graphic* g, Color to, float s, Ease e) {
  return Drive(
      g, to, s, e, [](Graphic& x) { return x.color; }, [](Graphic& x, Color v) { x.color = v; },
      MixC);
}

TweenStep TweenSteps::ColorTo(SpriteRenderer* r, Color to, float s, Ease e) {
  return Drive(
      r, to, s, e, [](SpriteRenderer& x) { return x.color; },
      [](SpriteRenderer& x, Color v) { x.color = v; }, MixC);
}

TweenStep TweenSteps::Scale(Transform* t, Vector3 to, float s, Ease e) {
  return Drive(
      t, to, s, e, [](Transform& x) { return x.localScale(); },
      [](Transform& x, Vector3 v) { x.SetLocalScale(v); }, Mix3);
}

TweenStep TweenSteps::ScaleAxis(Transform* t, int axis, float to, float s, Ease e) {
  // Axis 0 is x, 1 is y, and any other value means z.
  auto pick = [axis](Vector3& v) -> float& { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  return Drive(
      t, to, s, e,
      [pick](Transform& x) {
        Vector3 v = x.localScale();
        return pick(v);
      },
      [pick](Transform& x, float f) {
        // The scale is read afresh on each update and one axis replaced, so separate tweens can
        // drive x and y at once.
        Vector3 v = x.localScale();
        pick(v) = f;
        x.SetLocalScale(v);
      },
      MixF);
}

// Degrees are mixed as plain numbers with no shortest way round: from 350 to 10 turns back through
// 340 degrees, while a target of 370 turns forward by 20.
TweenStep TweenSteps::Rotate(Transform* t, float degrees, float s, Ease e) {
  return Drive(
      t, degrees, s, e, [](Transform& x) { return x.localRotation(); },
      [](Transform& x, float v) { x.SetLocalRotation(v); }, MixF);
}

TweenStep TweenSteps::FillAmount(Image* i, float to, float s, Ease e) {
  return Drive(
      i, to, s, e, [](Image& x) { return x.fillAmount(); },
      [](Image& x, float v) { x.SetFillAmount(v); }, MixF);
}

// Has no callbacks, so it only holds back the steps after it.
TweenStep TweenSteps::Interval(float seconds) {
  TweenStep s;
  s.duration = seconds;
  return s;
}

TweenStep TweenSteps::Callback(std::function<void()> fn) {
  TweenStep s;
  // With zero duration, end runs in the same advance that reaches the step, and unspent time
  // passes on to the next one. Kill with complete runs it too, KillAll does not.
  s.end = std::move(fn);
  return s;
}

TweenHandle Tweens::Play(GameObject* owner, TweenStep step, std::function<void()> onComplete) {
  Presentation* p = Presentation::Current();
  if (!p) return {};
  Link(owner);
  return p->tweens().Start(owner, std::move(step), std::move(onComplete));
}

void Tweens::Kill(TweenHandle h, bool complete) {
  if (auto* p = Presentation::Current()) p->tweens().Kill(h, complete);
}

void Tweens::KillAll(GameObject* owner) {
  if (auto* p = Presentation::Current()) p->tweens().KillOwner(owner);
}

bool Tweens::IsActive(TweenHandle h) {
  auto* p = Presentation::Current();
  return p && p->tweens().IsActive(h);
}

TweenHandle TweenSequence::Play(GameObject* owner) {
  Presentation* p = Presentation::Current();
  if (!p) return {};
  Link(owner);
  // Moves the steps and the completion callback out, so the sequence must be filled again before
  // another Play. The early return above leaves them in place.
  return p->tweens().Start(owner, std::move(steps_), std::move(onComplete_));
}

}  // namespace engine
