/*
 * Runs a four-tube slider puzzle: it builds the tubes, deals them a random state at each opening,
 * and locks a tube when its slider reaches the top. Build wires the sliders to
 * OnSliderValueChanged, which changes a tube's state and lights and, on the last lock, reports the
 * solve and schedules the finish. m_IsTubeStable is the state the rest follows: SetTubeStable and
 * SetTubeUnstable change it together with mask, lights and slider. Tick then draws liquid, outline
 * and finish from these values frame by frame.
 */
#include "tasks/DeStablizerTask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {
constexpr float kTubeHeight = 360;
constexpr float kBlinkSeconds = 0.6f;
constexpr float kFinishSeconds = 0.8f;
constexpr engine::Color kGlass{0.55f, 0.7f, 0.85f, 0.35f};
constexpr engine::Color kLiquid{0.3f, 0.75f, 0.95f, 1};
}  // namespace

GameTask* DeStablizerTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("DeStablizerTask", &layer);
  auto* task = root->AddComponent<DeStablizerTask>();
  engine::GameObject* panel = task->BuildFrame(root, "Stabilise the tubes", {760, 640});
  task->BuildPuzzle(panel);
  return task;
}

void DeStablizerTask::BuildPuzzle(engine::GameObject* panel) {
  auto* tubes = widgets::Rect("Tubes", panel, {0.5f, 0.5f}, {0, -30}, {680, 500});
  widgets::AddImage(tubes, widgets::kInset)->raycastTarget = false;
  tubes_ = tubes;
  for (int t = 0; t < kTubes; ++t) {
    const auto i = static_cast<std::size_t>(t);
    // Spaces the four tubes evenly around the middle: -240, -80, 80 and 240.
    const float x = -240 + 160.0f * static_cast<float>(t);
    auto* tube = widgets::Rect("Tube" + std::to_string(t), tubes, {0.5f, 0.5f}, {x, 0}, {120, 460});
    // The glass with its liquid, filled as far as the slider stands.
    auto* glass = widgets::Shape("Glass", tube, {-22, 0}, {54, kTubeHeight}, kGlass,
                                 "Sprites/Shapes/RoundedRect");
    auto* liquid =
        widgets::Rect("Liquid", glass->gameObject(), {0.5f, 0.5f}, {0, 0}, {40, kTubeHeight - 14});
    auto* fill = widgets::AddImage(liquid, kLiquid, "Sprites/Shapes/Rect");
    fill->raycastTarget = false;
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::Image::FillMethod::Vertical;
    m_Liquid[i] = liquid;
    // The lock over a stable tube.
    auto* mask = widgets::Rect("TubeMask", tube, {0.5f, 0.5f}, {-22, 0}, {64, kTubeHeight + 10});
    widgets::AddImage(mask, {0.3f, 0.9f, 0.45f, 0.35f})->raycastTarget = false;
    m_TubeMask[i] = mask;
    // The slider beside the glass.
    auto* track = widgets::Rect("Slider", tube, {0.5f, 0.5f}, {34, 0}, {36, kTubeHeight});
    widgets::AddImage(track, {0.25f, 0.27f, 0.33f, 1});
    auto* area = widgets::Rect("HandleArea", track, {0.5f, 0.5f}, {0, 0}, {36, kTubeHeight - 40});
    auto* handle = widgets::Rect("Handle", area, {0.5f, 0}, {0, 0}, {56, 40});
    widgets::AddImage(handle, {0.85f, 0.88f, 0.95f, 1})->raycastTarget = false;
    auto* slider = track->AddComponent<engine::Slider>();
    slider->direction = engine::Slider::Direction::BottomToTop;
    slider->handleRect = handle->GetComponent<engine::RectTransform>();
    // t is captured by value, so the callback keeps its own tube index after the loop has moved
    // on.
    slider->onValueChanged.Add([this, t](float) { OnSliderValueChanged(t); });
    m_Slider[i] = slider;
    // Lights above and below, and the outline that blinks when the tube locks.
    m_GreenOutLine[i] = widgets::Shape("GreenLightUpperOutline", tube, {-22, 212}, {48, 48},
                                       m_Green, "Sprites/Shapes/Circle");
    m_RedLightUpper[i] =
        widgets::Shape("RedLightUpper", tube, {-22, 212}, {36, 36}, m_Red, "Sprites/Shapes/Circle");
    m_RedLightLower[i] = widgets::Shape("RedLightLower", tube, {-22, -212}, {36, 36}, m_Red,
                                        "Sprites/Shapes/Circle");
    // As built a tube shows unstable.
    m_GreenOutLine[i].Get()->color.a = 0;
    // The mask must start hidden because m_IsTubeStable starts all false: SetTubeUnstable returns
    // early for a tube that is already unstable, so the first Reset would not hide a mask left
    // visible here.
    mask->SetActive(false);
  }
}

engine::Slider* DeStablizerTask::Slider(int tube) const {
  return m_Slider[static_cast<std::size_t>(tube)].Get();
}

engine::Color DeStablizerTask::LightColor(int tube) const {
  // The upper light stands for both, since SetLights gives the pair one colour. Hiding a light
  // does not change its colour.
  const engine::Image* light = m_RedLightUpper[static_cast<std::size_t>(tube)].Get();
  return light != nullptr ? light->color : engine::Color{};
}

bool DeStablizerTask::RedLightsShown(int tube) const {
  const engine::Image* light = m_RedLightUpper[static_cast<std::size_t>(tube)].Get();
  return light != nullptr && light->gameObject()->ActiveSelf();
}

bool DeStablizerTask::CheckAns() const {
  return std::all_of(m_IsTubeStable.begin(), m_IsTubeStable.end(), [](bool s) { return s; });
}

void DeStablizerTask::Reset() {
  Stop();
  // One tube starts unstable whatever its draw, because four draws of 0.5 or less would otherwise
  // deal a puzzle that is already solved.
  const int forced = engine::Random::Shared().Range(0, kTubes);
  // Dealing must not look like play: the values are set without notifying, and this flag makes
  // OnSliderValueChanged return as well, so no lock sound or solve can come from here.
  m_IsInput = false;
  for (int t = 0; t < kTubes; ++t) {
    const float r = engine::Random::Shared().value();
    engine::Slider* slider = Slider(t);
    blink_[static_cast<std::size_t>(t)] = 0;
    if (t == forced || r > 0.5f) {
      if (slider != nullptr) slider->SetValueWithoutNotify(0);
      SetTubeUnstable(t);
      SetLights(t, m_Red);
    } else {
      if (slider != nullptr) slider->SetValueWithoutNotify(1);
      SetTubeStable(t);
    }
  }
  m_IsInput = true;
}

void DeStablizerTask::Stop() {
  if (finishInvoke_ != 0) CancelInvoke(finishInvoke_);
  finishInvoke_ = 0;
  finishLeft_ = 0;
  // A finish cut off midway leaves the group enlarged, so the scale goes back to 1 here.
  if (auto* tubes = tubes_.Get()) tubes->GetTransform()->SetLocalScale({1, 1, 1});
}

void DeStablizerTask::SetTubeUnstable(int tube) {
  const auto i = static_cast<std::size_t>(tube);
  // Dragging below the lock value comes through here again and again; a tube already unstable has
  // nothing to change.
  if (!m_IsTubeStable[i]) return;
  if (engine::Slider* s = Slider(tube)) s->interactable = true;
  m_IsTubeStable[i] = false;
  if (auto* mask = m_TubeMask[i].Get()) mask->SetActive(false);
  for (auto* light : {m_RedLightUpper[i].Get(), m_RedLightLower[i].Get()}) {
    if (light != nullptr) light->gameObject()->SetActive(true);
  }
}

void DeStablizerTask::SetTubeStable(int tube) {
  const auto i = static_cast<std::size_t>(tube);
  if (m_IsTubeStable[i]) return;
  // Once the slider is not interactable the player cannot undo the lock by dragging; the next
  // Reset may open the tube again.
  if (engine::Slider* s = Slider(tube)) s->interactable = false;
  m_IsTubeStable[i] = true;
  if (auto* mask = m_TubeMask[i].Get()) mask->SetActive(true);
  for (auto* light : {m_RedLightUpper[i].Get(), m_RedLightLower[i].Get()}) {
    if (light != nullptr) light->gameObject()->SetActive(false);
  }
}

void DeStablizerTask::SetLights(int tube, engine::Color c) {
  const auto i = static_cast<std::size_t>(tube);
  for (auto* light : {m_RedLightUpper[i].Get(), m_RedLightLower[i].Get()}) {
    if (light != nullptr) light->color = c;
  }
}

void DeStablizerTask::OnSliderValueChanged(int idx) {
  if (!m_IsInput || idx < 0 || idx >= kTubes) return;
  engine::Slider* slider = Slider(idx);
  if (slider == nullptr) return;
  const float v = slider->value();
  // The value falls into three bands: at 0.5 the tube is unstable and red, at 0.8 still unstable
  // but green, and from 0.99 it locks and its lights go out.
  if (v >= kLockValue) {
    SetTubeStable(idx);
    blink_[static_cast<std::size_t>(idx)] = kBlinkSeconds;
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kTubeLocked, false, 0.4f);
    // _isComplete keeps a repeated callback at the top from scheduling and reporting twice. The
    // invoke id is stored before OnTaskCompleted calls the host, so a Stop run from there finds
    // the finish to cancel.
    if (CheckAns() && !_isComplete) {
      _isComplete = true;
      finishInvoke_ = Invoke([this] { PlayFinishAnimation(); }, kFinishDelay);
      OnTaskCompleted();
    }
  } else {
    SetTubeUnstable(idx);
  }
  SetLights(idx, v >= kGreenValue ? m_Green : m_Red);
}

void DeStablizerTask::PlayFinishAnimation() {
  finishInvoke_ = 0;
  finishLeft_ = kFinishSeconds;
}

void DeStablizerTask::Tick(float deltaTime) {
  for (int t = 0; t < kTubes; ++t) {
    const auto i = static_cast<std::size_t>(t);
    if (engine::GameObject* liquid = m_Liquid[i].Get()) {
      // The fill is read from the slider each frame, which is how the values Reset sets silently
      // become visible.
      const engine::Slider* s = Slider(t);
      liquid->GetComponent<engine::Image>()->SetFillAmount(s != nullptr ? s->value() : 0);
    }
    if (engine::Image* outline = m_GreenOutLine[i].Get()) {
      blink_[i] = std::max(0.0f, blink_[i] - deltaTime);
      // Three flashes while it blinks; a locked tube keeps a faint ring.
      const float flash = blink_[i] > 0 ? 0.5f + 0.5f * std::cos(blink_[i] * 31.4f) : 0;
      outline->color.a = blink_[i] > 0 ? flash : (m_IsTubeStable[i] ? 0.35f : 0);
    }
  }
  if (finishLeft_ > 0) {
    finishLeft_ = std::max(0.0f, finishLeft_ - deltaTime);
    // Half a sine wave over 0.8 s: scale 1 at the start, 1.06 with 0.4 s left, and about 1 again
    // when finishLeft_ reaches 0.
    const float k = 1 + 0.06f * std::sin((1 - finishLeft_ / kFinishSeconds) * 3.14159f);
    if (auto* tubes = tubes_.Get()) tubes->GetTransform()->SetLocalScale({k, k, 1});
  }
}

}  // namespace tasks
