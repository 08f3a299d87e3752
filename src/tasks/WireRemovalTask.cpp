/*
 * Builds and runs a puzzle in which stacked wires must be pulled from the top down. The layout
 * starts without wires; Restart, reached through Reset or a timer, moves the old heap aside and
 * lays a new one. A press on a wire reaches OnWireClicked, which either removes the top wire or
 * takes a life. Removal only stamps a time and starts a fade; Tick later destroys faded wires,
 * runs a due restart and moves the container for the shake. The stamps in wires_ and leaving_ link
 * these steps.
 */
#include "tasks/WireRemovalTask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Accessibility.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/anim/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "tasks/PressPad.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {

constexpr std::array<engine::Color, 4> kColors = {{
    {0.87058824f, 0.22745098f, 0.4627451f, 1},
    {0.23529412f, 0.47843137f, 0.88235295f, 1},
    {0.69803923f, 0.11372549f, 0.75686276f, 1},
    {0.43529412f, 0.9372549f, 0.36078432f, 1},
}};
constexpr engine::Color kHeart{0.95f, 0.3f, 0.35f, 1};
constexpr float kShakeSeconds = 0.35f;

}  // namespace

GameTask* WireRemovalTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("WireRemovalTask", &layer);
  auto* task = root->AddComponent<WireRemovalTask>();
  engine::GameObject* panel = task->BuildFrame(root, "Pull the wires off the top", {720, 660});
  task->BuildPuzzle(panel);
  return task;
}

void WireRemovalTask::BuildPuzzle(engine::GameObject* panel) {
  auto* tray = widgets::Rect("Tray", panel, {0.5f, 0.5f}, {0, -30}, {600, 520});
  widgets::AddImage(tray, widgets::kInset)->raycastTarget = false;
  m_WireContainer = widgets::Rect("Wires", tray, {0.5f, 0.5f}, {0, 0}, {560, 500});

  auto* count = widgets::Rect("Count", panel, {0, 1}, {110, -92}, {160, 40});
  m_CountLabel =
      widgets::AddText(count, "0/10", 28, engine::TextAnchor::MiddleLeft, widgets::kTitle);
  m_Heart1 = widgets::Shape("Heart1", panel, {250, 238}, {34, 34}, kHeart, "Sprites/Shapes/Circle")
                 ->gameObject();
  m_Heart2 = widgets::Shape("Heart2", panel, {295, 238}, {34, 34}, kHeart, "Sprites/Shapes/Circle")
                 ->gameObject();
}

// Null for an index out of range and also for a wire whose object has been destroyed, since its
// entry stays in wires_ with an empty handle.
engine::GameObject* WireRemovalTask::Wire(int index) const {
  if (index < 0 || index >= static_cast<int>(wires_.size())) return nullptr;
  return wires_[static_cast<std::size_t>(index)].go.Get();
}

int WireRemovalTask::WiresInHeap() const {
  return static_cast<int>(std::count_if(wires_.begin(), wires_.end(),
                                        [](const WireState& w) { return w.go.Get() != nullptr; }));
}

// Any number other than 1 asks about the second heart.
bool WireRemovalTask::HeartShown(int heart) const {
  const engine::GameObject* h = heart == 1 ? m_Heart1.Get() : m_Heart2.Get();
  return h != nullptr && h->ActiveSelf();
}

std::string WireRemovalTask::CountText() const {
  const engine::Text* t = m_CountLabel.Get();
  return t != nullptr ? t->text() : std::string();
}

// Scans down from the last wire added and skips those whose fade has ended. With wire 9 pulled at
// 12.0, the answer stays 9 until 12.3 and then becomes 8, so a tap on wire 8 at 12.1 still costs a
// life.
int WireRemovalTask::GetTopWire(double time) const {
  for (int i = static_cast<int>(wires_.size()) - 1; i >= 0; --i) {
    const WireState& w = wires_[static_cast<std::size_t>(i)];
    if (w.removedAt < 0 || time < w.removedAt + kFadeSeconds) return i;
  }
  return -1;
}

void WireRemovalTask::Reset() { Restart(); }

// Cancels a pending restart, because Tick acts only on a restart time of zero or more.
void WireRemovalTask::Stop() { restartAt_ = -1; }

void WireRemovalTask::Restart() {
  restartAt_ = -1;
  if (auto* h = m_Heart1.Get()) h->SetActive(true);
  if (auto* h = m_Heart2.Get()) h->SetActive(true);
  _wireCount = 0;
  _lifeCount = MaxLives;
  // The old heap fades out under the new one.
  const double now = engine::Time::frameTime();
  // Wires pulled earlier keep their own stamp and running fade; the rest are stamped now. Without
  // a stamp DropGone would never destroy them.
  for (WireState& w : wires_) {
    if (w.removedAt < 0) {
      w.removedAt = now;
      if (auto* go = w.go.Get()) {
        engine::Tweens::Play(go, engine::TweenSteps::Fade(go->GetComponent<engine::Image>(), 0,
                                                          static_cast<float>(kFadeSeconds)));
      }
    }
    leaving_.push_back(w);
  }
  wires_.clear();
  // Must change before AddWires, whose press handlers capture the new number; handlers of the old
  // heap then no longer match.
  ++heap_;
  UpdateWireCountLabel();
  AddWires();
}

void WireRemovalTask::AddWires() {
  engine::GameObject* container = m_WireContainer.Get();
  if (container == nullptr) return;
  engine::Random& random = engine::Random::Shared();
  float x = 0, y = 0, tilt = 0;
  // Relies on wires_ being empty, so that positions in the heap run from 0 at the bottom to
  // MaxWires - 1 on top.
  for (int i = 0; i < MaxWires; ++i) {
    const float sx = random.Range(-1, 1) == -1 ? -1.0f : 1.0f;
    const auto dx = static_cast<float>(random.Range(40, 80));
    const float sy = random.Range(-1, 1) == -1 ? -1.0f : 1.0f;
    const auto dy = static_cast<float>(random.Range(60, 100));
    // Each wire is placed a random step from the previous one, and the clamp keeps the heap inside
    // the tray: from x = 80, a step of +60 gives 140, which becomes 100.
    x = std::clamp(x + sx * dx, -100.0f, 100.0f);
    y = std::clamp(y + sy * dy, -200.0f, 200.0f);
    // The sign flips with every wire, so neighbours cross instead of lying parallel. The starting
    // tilt of 0 counts as positive, which makes the first wire's tilt negative, the second's
    // positive, and so on.
    const float s = tilt >= 0 ? 1.0f : -1.0f;
    tilt = -s * random.Range(5.0f, 15.0f);

    auto* wire =
        widgets::Rect("Wire" + std::to_string(i), container, {0.5f, 0.5f}, {x, y}, {330, 30});
    wire->GetTransform()->SetLocalRotation(tilt);
    // Colours repeat every four wires: 0, 4 and 8 share the first one.
    widgets::AddImage(wire, kColors[static_cast<std::size_t>(i) % kColors.size()]);
    // Plugs at both ends read as a cable.
    widgets::Shape("PlugA", wire, {-170, 0}, {22, 38}, {0.75f, 0.77f, 0.8f, 1});
    widgets::Shape("PlugB", wire, {170, 0}, {22, 38}, {0.75f, 0.77f, 0.8f, 1});
    auto* pad = wire->AddComponent<PressPad>();
    const int index = static_cast<int>(wires_.size());
    const int heap = heap_;
    pad->onDown = [this, index, heap](double time) {
      if (heap == heap_) OnWireClicked(index, time);  // a wire of an old heap is leaving
    };
    wires_.push_back({engine::Handle<engine::GameObject>(wire), -1});
  }
}

void WireRemovalTask::OnWireClicked(int index, double time) {
  if (index < 0 || index >= static_cast<int>(wires_.size())) return;
  // Checked before the wire's own state, so a tap on any lower wire is a mistake even while the
  // top one is fading.
  if (index != GetTopWire(time)) {
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kWireWrong, false, 0.25f);
    ReduceLife(time);
    return;
  }
  // The top wire is already on its way out: nothing more to pull.
  if (wires_[static_cast<std::size_t>(index)].removedAt >= 0) return;
  RemoveWire(index, time);
  ++_wireCount;
  UpdateWireCountLabel();
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kWireCorrect, false, 0.25f);
  // Completion is reported on the last pull, without waiting for its fade, and _isComplete keeps
  // it from being reported twice.
  if (_wireCount == MaxWires && !_isComplete) {
    _isComplete = true;
    OnTaskCompleted();
  }
}

void WireRemovalTask::RemoveWire(int index, double time) {
  WireState& w = wires_[static_cast<std::size_t>(index)];
  if (w.removedAt >= 0) return;
  w.removedAt = time;
  if (engine::GameObject* go = w.go.Get()) {
    engine::Tweens::Play(go, engine::TweenSteps::Fade(go->GetComponent<engine::Image>(), 0,
                                                      static_cast<float>(kFadeSeconds)));
  }
}

void WireRemovalTask::ReduceLife(double time) {
  // Taps during the wait for a restart can take the count below zero. Those match neither branch,
  // so they shake the heap again but do not postpone the restart.
  const int before = _lifeCount--;
  if (before == 2) {
    if (auto* h = m_Heart1.Get()) h->SetActive(false);
  } else if (before == 1) {
    if (auto* h = m_Heart2.Get()) h->SetActive(false);
    restartAt_ = time + kRestartSeconds;
  }
  shake_ = kShakeSeconds;
}

void WireRemovalTask::UpdateWireCountLabel() {
  if (engine::Text* t = m_CountLabel.Get()) t->SetText(std::to_string(_wireCount) + "/10");
}

void WireRemovalTask::DropGone(double now) {
  // Entries of wires_ stay in place with an empty handle, because the press handlers and
  // GetTopWire address wires by position. Only leaving_ is shortened below.
  for (std::vector<WireState>* list : {&wires_, &leaving_}) {
    for (WireState& w : *list) {
      if (w.removedAt >= 0 && now >= w.removedAt + kFadeSeconds) {
        // Destroying what is already gone is harmless: the handle is empty then.
        if (engine::GameObject* go = w.go.Get()) engine::Object::Destroy(go);
        w.go = {};
      }
    }
  }
  std::erase_if(leaving_, [](const WireState& w) { return w.go.Get() == nullptr; });
}

void WireRemovalTask::Tick(float deltaTime) {
  const double now = engine::Time::frameTime();
  DropGone(now);
  if (restartAt_ >= 0 && now >= restartAt_) Restart();
  if (engine::GameObject* container = m_WireContainer.Get()) {
    shake_ = std::max(0.0f, shake_ - deltaTime);
    const float amplitude = engine::Accessibility::ShakeAmount(10.0f);
    // The swing shrinks linearly with the time left: at 0.175 s of 0.35 s it reaches at most half
    // the amplitude. At zero the container returns exactly to the centre.
    const float offset =
        shake_ > 0 ? amplitude * std::sin(shake_ * 60.0f) * shake_ / kShakeSeconds : 0;
    container->GetComponent<engine::RectTransform>()->anchoredPosition = {offset, 0};
  }
}

}  // namespace tasks
