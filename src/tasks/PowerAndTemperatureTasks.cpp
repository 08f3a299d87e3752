/*
 * Runs two timed minigames: one compares a three-bit switch value with a random target, the other
 * drains a gauge while a button is held. In both, Build makes the widgets and Reset must then give
 * them their starting state before play. Pointer events come in through PressPad with their own
 * game time, while Tick reads the keyboard and redraws. Results are worked out from those times
 * rather than by counting frames, so the time of an event has to be passed on unchanged.
 */
#include "tasks/PowerAndTemperatureTasks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "tasks/PressPad.h"
#include "tasks/Widgets.h"
#include "util/Ease.h"

namespace tasks {

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;
constexpr engine::Color kNeedle{0.95f, 0.35f, 0.3f, 1};
constexpr engine::Color kSwitchOn{0.3f, 0.9f, 0.4f, 1};
constexpr engine::Color kSwitchOff{0.45f, 0.47f, 0.52f, 1};
// The digits and needles turn about a point 40 below this one, (0, -80) in dial pixels. The digit
// ring, the hub and PlaceNeedle each subtract the 40 themselves, so a change to it must be made in
// all three.
constexpr engine::Vector2 kDialCentre{0, -40};
constexpr float kDigitRadius = 225;

}  // namespace

// ---- Power ----

GameTask* RegulatePowerTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("RegulatePowerTask", &layer);
  auto* task = root->AddComponent<RegulatePowerTask>();
  engine::GameObject* panel = task->BuildFrame(root, "Match the power level", {760, 640});
  task->BuildPuzzle(panel);
  return task;
}

void RegulatePowerTask::BuildPuzzle(engine::GameObject* panel) {
  auto* dial = widgets::Rect("Dial", panel, {0.5f, 0.5f}, {0, 60}, {620, 330});
  widgets::AddImage(dial, widgets::kInset)->raycastTarget = false;
  dial_ = dial;
  auto* digits = widgets::Rect("Digits", dial, {0.5f, 0.5f}, {0, 0}, {620, 330});
  for (int d = 0; d < 8; ++d) {
    // Angles run counter-clockwise from straight up, hence the minus before the sine. Digit 0, at
    // 42 degrees, lands near x = -151, y = 87.
    const float a = kAngles[static_cast<std::size_t>(d)] * kDegrees;
    const engine::Vector2 at{kDialCentre.x - kDigitRadius * std::sin(a),
                             kDialCentre.y + kDigitRadius * std::cos(a) - 40};
    auto* glow = widgets::Shape("Glow" + std::to_string(d), digits, at, {50, 50}, kHighlight,
                                "Sprites/Shapes/Circle");
    glow->color.a = 0.45f;
    digitGlow_[static_cast<std::size_t>(d)] = glow->gameObject();
    auto* label = widgets::Rect(std::to_string(d), digits, {0.5f, 0.5f}, at, {50, 50});
    widgets::AddText(label, std::to_string(d), 30, engine::TextAnchor::MiddleCenter,
                     widgets::kTitle)
        ->raycastTarget = false;
  }
  widgets::Shape("Hub", dial, {kDialCentre.x, kDialCentre.y - 40}, {34, 34}, widgets::kPanelRim,
                 "Sprites/Shapes/Circle");
  auto needle = [&](const char* name, engine::Color c, float width, float length, Needle& n) {
    auto* go = widgets::Rect(name, dial, {0.5f, 0.5f}, {}, {width, length});
    widgets::AddImage(go, c, "Sprites/Shapes/Rect")->raycastTarget = false;
    n.go = go;
    n.length = length;
  };
  needle("TargetNeedle", kHighlight, 8, 150, target_);
  needle("Needle", kNeedle, 12, 165, needle_);
  // Both angles are still 0 here, so the needles stand upright until Reset gives them a target and
  // Tick swings them.
  PlaceNeedle(target_);
  PlaceNeedle(needle_);

  for (int i = 0; i < kSwitches; ++i) {
    const float x = 150.0f * static_cast<float>(i - 1);
    auto* sw = widgets::Rect("Switch" + std::to_string(i), panel, {0.5f, 0}, {x, 120}, {96, 130});
    widgets::AddImage(sw, {0.22f, 0.25f, 0.32f, 1});
    widgets::Shape("Lever", sw, {0, 25}, {60, 50}, kSwitchOff, "Sprites/Shapes/RoundedRect");
    // The caption pairs the bit's value with its key: the third switch reads "4  [3]".
    widgets::AddText(widgets::Rect("Bit", sw, {0.5f, 0}, {0, 22}, {90, 30}),
                     std::to_string(1 << i) + "  [" + std::to_string(i + 1) + "]", 20,
                     engine::TextAnchor::MiddleCenter, widgets::kTitle)
        ->raycastTarget = false;
    auto* pad = sw->AddComponent<PressPad>();
    // The index is captured by value because the loop variable is gone when a click arrives.
    pad->onClick = [this, i](double time) { OnSwitchClicked(i, time); };
    switches_[static_cast<std::size_t>(i)] = sw;
  }
}

engine::GameObject* RegulatePowerTask::SwitchObject(int i) const {
  return switches_[static_cast<std::size_t>(i)].Get();
}

// Reads the switches as a binary number with switch 0 as the lowest bit: on, off, on gives 1 + 4 =
// 5. Three bits give 0 to 7, which matches the entries of kAngles.
int RegulatePowerTask::Value() const {
  int v = 0;
  for (int i = 0; i < kSwitches; ++i) v += on_[static_cast<std::size_t>(i)] ? (1 << i) : 0;
  return v;
}

// The rectangle is placed by its middle, so it is moved out by half its length along the angle to
// keep its lower end on the hub. At angle 0 the needle of length 165 has its middle at y = -80 +
// 82.5 = 2.5. Position and rotation must use the same angle.
void RegulatePowerTask::PlaceNeedle(Needle& n) const {
  engine::GameObject* go = n.go.Get();
  if (go == nullptr) return;
  const float a = n.angle * kDegrees;
  const engine::Vector2 base{kDialCentre.x, kDialCentre.y - 40};
  go->GetComponent<engine::RectTransform>()->anchoredPosition = {
      base.x - 0.5f * n.length * std::sin(a), base.y + 0.5f * n.length * std::cos(a)};
  go->GetTransform()->SetLocalRotation(n.angle);
}

// Sets up a swing that Tick then plays. It starts from the angle now shown, so a needle that gets
// a new value in mid-swing does not jump. The clamp keeps the index inside kAngles.
void RegulatePowerTask::RotateNeedle(int value, Needle& n, double time) {
  n.from = n.angle;
  n.to = kAngles[static_cast<std::size_t>(std::clamp(value, 0, 7))];
  n.startedAt = time;
}

void RegulatePowerTask::PaintSwitch(int i) const {
  engine::GameObject* sw = SwitchObject(i);
  if (sw == nullptr) return;
  // The lever is found by the name BuildPuzzle gave it, so the two names must stay the same.
  if (engine::GameObject* lever = sw->Find("Lever")) {
    const bool on = on_[static_cast<std::size_t>(i)];
    lever->GetComponent<engine::RectTransform>()->anchoredPosition = {0, on ? 25.0f : -15.0f};
    lever->GetComponent<engine::Image>()->color = on ? kSwitchOn : kSwitchOff;
  }
}

void RegulatePowerTask::Reset() {
  const double now = engine::Time::frameTime();
  m_IsInput = false;
  // Deadlines left from an earlier round are dropped first, or Settle would judge the new puzzle
  // by an old flip.
  judgeAt_ = completeAt_ = -1;
  whiten_ = 0;
  engine::Random& random = engine::Random::Shared();
  m_Ans = random.Range(0, 8);
  RotateNeedle(m_Ans, target_, now);
  // A solved round leaves the needle and the digit's glow white, so their colours are put back
  // here and in the loop below.
  if (auto* go = target_.go.Get()) go->GetComponent<engine::Image>()->color = kHighlight;
  int value = 0;
  for (int i = 0; i < kSwitches; ++i) {
    on_[static_cast<std::size_t>(i)] = random.value() > 0.5f;
    value += on_[static_cast<std::size_t>(i)] ? (1 << i) : 0;
  }
  lockedUntil_ = now;
  for (int d = 0; d < 8; ++d) {
    if (auto* glow = digitGlow_[static_cast<std::size_t>(d)].Get()) {
      glow->SetActive(d == m_Ans);
      glow->GetComponent<engine::Image>()->color = {kHighlight.r, kHighlight.g, kHighlight.b,
                                                    0.45f};
    }
  }
  // When the random switches already show the answer, the lowest bit is flipped: 5 becomes 4, and
  // 4 becomes 5. The value stays within 0 to 7, since 1 is taken off when the bit was set and
  // added when it was clear.
  if (value == m_Ans) {
    on_[0] = !on_[0];
    value += on_[0] ? 1 : -1;
  }
  for (int i = 0; i < kSwitches; ++i) PaintSwitch(i);
  RotateNeedle(value, needle_, now);
  m_IsInput = true;
}

// With both deadlines cleared, Settle finds nothing to do. A lock left by a flip stays in place
// until Reset.
void RegulatePowerTask::Stop() { judgeAt_ = completeAt_ = -1; }

// Works through the two deadlines in order; a negative one means nothing is due. The next step
// counts from the deadline, not from `time`: a matching flip at 10.0 is judged at 10.5 and
// completes at 11.5, and a first call at 12.0 does both in one pass. Each deadline is cleared
// before its step, so the step runs once.
void RegulatePowerTask::Settle(double time) {
  if (judgeAt_ >= 0 && time >= judgeAt_) {
    const double at = judgeAt_;
    judgeAt_ = -1;
    if (Value() == m_Ans) {
      OnCompleted(at);
    } else {
      AfterInput(at);
    }
  }
  if (completeAt_ >= 0 && time >= completeAt_) {
    completeAt_ = -1;
    OnTaskCompleted();
  }
}

void RegulatePowerTask::OnSwitchClicked(int i, double time) {
  // A flip's result is due at its own time, whether or not a frame has read it yet.
  Settle(time);
  // After a wrong flip at 10.0, a click at 10.51 passes because Settle has just ended the lock at
  // 10.5, while one at 10.49 still meets the infinite lock.
  if (i < 0 || i >= kSwitches || SwitchesLocked(time)) return;
  on_[static_cast<std::size_t>(i)] = !on_[static_cast<std::size_t>(i)];
  PaintSwitch(i);
  RotateNeedle(Value(), needle_, time);
  lockedUntil_ = std::numeric_limits<double>::infinity();  // until the result is read
  judgeAt_ = time + kLockSeconds;
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kSwitchFlip, false, 0.25f);
}

// Replaces the infinite lock with the moment the result fell due. That moment has been reached by
// now, so the switches open at once.
void RegulatePowerTask::AfterInput(double time) { lockedUntil_ = time; }

// Leaves the lock infinite, so the solved switches cannot be moved during the delay. The tiny
// start value sets off the colour change in Tick, which takes 0 as not started.
void RegulatePowerTask::OnCompleted(double time) {
  whiten_ = 0.0001f;
  _isComplete = true;
  completeAt_ = time + kCompleteDelay;
}

void RegulatePowerTask::Tick(float deltaTime) {
  const double now = engine::Time::frameTime();
  Settle(now);
  for (Needle* n : {&needle_, &target_}) {
    // The clamp holds a needle at its end once the swing is over, and at its start if the event's
    // time is later than this frame's. A swing lasts as long as the lock, so the needle arrives
    // when the result is due.
    const auto t = static_cast<float>(std::clamp((now - n->startedAt) / kNeedleSeconds, 0.0, 1.0));
    n->angle = Utils::Ease::QuadOut(n->from, n->to, t);
    PlaceNeedle(*n);
  }
  // The fade ends itself when whiten_ reaches 0.2. Halfway, k is 0.5 and red has gone from 0.4 to
  // 0.7; the digit's glow turns white without a fade.
  if (whiten_ > 0 && whiten_ < 0.2f) {
    whiten_ = std::min(0.2f, whiten_ + deltaTime);
    const float k = whiten_ / 0.2f;
    const engine::Color c{kHighlight.r + (1 - kHighlight.r) * k,
                          kHighlight.g + (1 - kHighlight.g) * k,
                          kHighlight.b + (1 - kHighlight.b) * k, 1};
    if (auto* go = target_.go.Get()) go->GetComponent<engine::Image>()->color = c;
    if (auto* glow = digitGlow_[static_cast<std::size_t>(m_Ans)].Get()) {
      glow->GetComponent<engine::Image>()->color = {1, 1, 1, 0.45f};
    }
  }
  const engine::Key keys[] = {engine::Key::Num1, engine::Key::Num2, engine::Key::Num3};
  for (int i = 0; i < kSwitches; ++i) {
    // Keys pass through the same lock as clicks. If two go down in one frame, the first flip
    // accepted shuts out the other.
    if (KeyPressed(keys[i])) OnSwitchClicked(i, now);
  }
}

// ---- Temperature ----

GameTask* RegulateTemperatureTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("RegulateTemperatureTask", &layer);
  auto* task = root->AddComponent<RegulateTemperatureTask>();
  engine::GameObject* panel = task->BuildFrame(root, "Cool it down", {620, 640});
  task->BuildPuzzle(panel);
  return task;
}

void RegulateTemperatureTask::BuildPuzzle(engine::GameObject* panel) {
  auto* gauge = widgets::Rect("Gauge", panel, {0.5f, 0.5f}, {-130, -20}, {110, 420});
  widgets::AddImage(gauge, widgets::kInset)->raycastTarget = false;
  // The mark's position depends on this height of 390: the bottom is at -195, so a fill of 0.33
  // ends at -195 + 128.7 = -66.3.
  auto* filler = widgets::Rect("Filler", gauge, {0.5f, 0.5f}, {0, 0}, {80, 390});
  auto* fill = widgets::AddImage(filler, {1, 0.45f, 0.2f, 1}, "Sprites/Shapes/Rect");
  fill->raycastTarget = false;
  fill->type = engine::Image::Type::Filled;
  fill->fillMethod = engine::Image::FillMethod::Vertical;
  m_FillerImg = fill;
  // The mark the gauge must come down to.
  widgets::Shape("Mark", gauge, {0, -195 + 390 * kDoneFill}, {130, 6}, {0.4f, 0.9f, 1, 1});
  auto* glow = widgets::Rect("Glow", gauge, {0.5f, 0.5f}, {0, 0}, {130, 440});
  widgets::AddImage(glow, {0.4f, 0.9f, 1, 0.35f})->raycastTarget = false;
  m_GlowImg = glow;

  auto* button = widgets::Rect("HoldButton", panel, {0.5f, 0.5f}, {120, -20}, {200, 200});
  widgets::AddImage(button, {0.2f, 0.5f, 0.9f, 1}, "Sprites/Shapes/Circle");
  widgets::AddText(widgets::Rect("Caption", button, {0.5f, 0.5f}, {}, {180, 60}), "COOL", 34)
      ->raycastTarget = false;
  auto* pad = button->AddComponent<PressPad>();
  pad->onDown = [this](double time) { OnPointerDown(time); };
  pad->onUp = [this](double time) { OnPointerUp(time); };
  holdButton_ = button;
  auto* prompt = widgets::Rect("TapHold", panel, {0.5f, 0.5f}, {120, 120}, {260, 40});
  widgets::AddText(prompt, "Hold to cool  [Space]", 22, engine::TextAnchor::MiddleCenter,
                   widgets::kTitle)
      ->raycastTarget = false;
  m_TapHold = prompt;
}

float RegulateTemperatureTask::Fill() const {
  const engine::Image* fill = m_FillerImg.Get();
  return fill != nullptr ? fill->fillAmount() : 1;
}

bool RegulateTemperatureTask::PromptShown() const {
  const engine::GameObject* p = m_TapHold.Get();
  return p != nullptr && p->ActiveSelf();
}

bool RegulateTemperatureTask::GlowShown() const {
  const engine::GameObject* g = m_GlowImg.Get();
  return g != nullptr && g->ActiveSelf();
}

void RegulateTemperatureTask::SetFill(float fill) {
  if (engine::Image* f = m_FillerImg.Get()) f->SetFillAmount(fill);
}

// Adds the current press to the earlier ones. With 3 s held before and 2 s into this press the sum
// is 5 s, which the callers turn into a fill of 1 - 5 * 0.66 / 8 = 0.5875. The max keeps a time
// before the press from taking seconds away.
double RegulateTemperatureTask::HeldUntil(double time) const {
  return heldBefore_ + (isDragging ? std::max(0.0, time - holdStart_) : 0.0);
}

void RegulateTemperatureTask::Reset() {
  SetFill(1);
  if (auto* p = m_TapHold.Get()) p->SetActive(true);
  if (auto* g = m_GlowImg.Get()) g->SetActive(false);
  // The fill is derived from the held time, so this must be cleared too, or the next hold would
  // bring the old level back.
  heldBefore_ = 0;
  isDragging = keyHold_ = false;
  m_ProgressSound = 0;
}

void RegulateTemperatureTask::Stop() {
  isDragging = keyHold_ = false;
  StopLoop();
  m_ProgressSound = 0;
}

// Keeps the id as it is; Tick sees that the sound no longer plays and starts a new loop on the
// next hold.
void RegulateTemperatureTask::StopLoop() {
  if (m_ProgressSound != 0) Game::Sounds::Get().StopEffect(m_ProgressSound);
}

void RegulateTemperatureTask::OnPointerDown(double time) {
  // A second press during a hold is ignored, since moving holdStart_ would lose the time held so
  // far.
  if (isDragging || _isComplete || !IsShown()) return;
  isDragging = true;
  holdStart_ = time;
  if (auto* p = m_TapHold.Get()) p->SetActive(false);
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kCoolingStart, false, 1);
}

void RegulateTemperatureTask::OnPointerUp(double time) {
  // PressPad passes on releases even when the press was refused, so one without a hold must do
  // nothing.
  if (!isDragging) return;
  StopLoop();
  // The total must be taken while isDragging is still set, because HeldUntil leaves out the
  // current press otherwise.
  heldBefore_ = HeldUntil(time);
  isDragging = keyHold_ = false;
  const auto fill = static_cast<float>(1 - heldBefore_ * 0.66 / m_MaxTime);
  // The mark may be passed between the last frame and the release, so completion is tested here as
  // well as in Tick. It takes 0.67 * 8 / 0.66, about 8.12 s.
  if (fill <= kDoneFill && !_isComplete) {
    Finish(0.5f);
  } else {
    SetFill(fill);
    if (auto* p = m_TapHold.Get()) p->SetActive(true);
  }
}

// Ends the hold first, so the release that follows returns early and cannot finish again. The
// gauge is set exactly to the mark because the held time may have run a little past it.
void RegulateTemperatureTask::Finish(float endVolume) {
  isDragging = keyHold_ = false;
  SetFill(kDoneFill);
  if (auto* g = m_GlowImg.Get()) g->SetActive(true);
  StopLoop();
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kCoolingDone, false, endVolume);
  _isComplete = true;
  OnTaskCompleted();
}

void RegulateTemperatureTask::Tick(float) {
  const double now = engine::Time::frameTime();
  if (engine::Presentation* present = engine::Presentation::Current()) {
    const bool space = present->input().KeyHeld(engine::Key::Space);
    if (space && !isDragging) {
      OnPointerDown(now);
      // Set only if the press was accepted. Letting go of Space therefore ends a hold that Space
      // began, not one begun by the pointer.
      keyHold_ = isDragging;
    } else if (!space && keyHold_) {
      OnPointerUp(now);
    }
  }
  // Tested after the keys, which may have begun or ended a hold in this frame.
  if (!isDragging) return;
  Game::Sounds& sounds = Game::Sounds::Get();
  // The loop starts here rather than at the press, so a tap that begins and ends between two
  // frames plays no loop.
  if (m_ProgressSound == 0 || !sounds.IsEffectPlaying(m_ProgressSound)) {
    m_ProgressSound = sounds.PlayEffect(Game::SoundClips::kCoolingLoop, true, 0.5f);
  }
  const auto fill = static_cast<float>(1 - HeldUntil(now) * 0.66 / m_MaxTime);
  SetFill(fill);
  if (fill <= kDoneFill && !_isComplete) Finish(1);
}

}  // namespace tasks
