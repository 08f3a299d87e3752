/*
 * Carries a task minigame through opening and closing: frame, slide and fade, pointer and walking
 * input, and the reports to the host. Show resets the puzzle and opens it, Update passes frames to
 * the subclass's Tick while it is open, OnTaskCompleted reports a solve, and Hide slides the panel
 * out and deactivates the object later through an Invoke. shown_ gates this path, since the object
 * stays active for a while after Hide. The tween handles and exitInvoke_ are kept so that a quick
 * reopening can cancel the previous exit.
 */
#include "tasks/GameTask.h"

#include <utility>

#include "engine/Accessibility.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/anim/Tweens.h"
#include "engine/gfx/Presentation.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "match/InputBlock.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "match/World.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {
using engine::TweenSteps;
using Ease = Utils::EaseType;
}  // namespace

engine::GameObject* GameTask::BuildFrame(engine::GameObject* root, std::string title,
                                         engine::Vector2 size) {
  // Starts with alpha 0; Show fades it up to kBackdropAlpha and Hide fades it back.
  auto* bg =
      widgets::AddImage(widgets::Stretch("BG", root), {0, 0, 0.02f, 0}, "Sprites/Shapes/Rect");
  m_BG = bg;  // catches the pointer, so nothing under the minigame is pressed

  auto* popup = widgets::Rect("Popup", root, {0.5f, 0.5f}, {0, kHiddenPopupY}, size);
  m_Popup = popup->GetComponent<engine::RectTransform>();
  widgets::AddImage(popup, widgets::kPanelRim, "Sprites/Shapes/Rect");
  // The panel is 8 smaller than the popup both ways, which leaves a rim of 4 on each side: a 760
  // by 640 frame gets a 752 by 632 panel.
  auto* panel = widgets::Rect("Panel", popup, {0.5f, 0.5f}, {0, 0}, {size.x - 8, size.y - 8});
  widgets::AddImage(panel, widgets::kPanel, "Sprites/Shapes/Rect");
  widgets::AddText(widgets::Rect("Title", panel, {0.5f, 1}, {0, -32}, {size.x - 160, 44}),
                   std::move(title), 30, engine::TextAnchor::MiddleCenter, widgets::kTitle);
  auto* close = widgets::Button("CloseButton", panel, {1, 1}, {-38, -38}, {56, 56}, "X",
                                {0.75f, 0.2f, 0.2f, 1}, 30);
  m_CloseButton = close;
  close->onClick.Add([this] {
    // A click during the slide-out is dropped. With a host, closing is the host's decision;
    // without one the minigame hides itself.
    if (!shown_) return;
    if (host != nullptr) {
      host->CloseRequested(*this);
    } else {
      Hide();
    }
  });

  auto* label = widgets::Rect("TaskComplete", root, {0.5f, 0.5f}, {0, kHiddenLabelY}, {560, 110});
  widgets::AddImage(label, {0.1f, 0.45f, 0.2f, 0.95f});
  widgets::AddText(widgets::Stretch("Text", label), "TASK COMPLETE", 48,
                   engine::TextAnchor::MiddleCenter, {0.9f, 1, 0.9f, 1});
  m_taskCompleteLabel = label->GetComponent<engine::RectTransform>();
  return panel;
}

void GameTask::Awake() {}

void GameTask::OnDestroy() {
  // An object destroyed while open would otherwise leave the local input blocked.
  KillTweens();
  HoldInput(false);
}

bool GameTask::KeyPressed(engine::Key key) {
  engine::Presentation* present = engine::Presentation::Current();
  return present != nullptr && present->input().KeyPressed(key);
}

void GameTask::KillTweens() {
  for (engine::TweenHandle* h : {&popupTween_, &backdropTween_, &labelTween_}) {
    engine::Tweens::Kill(*h);
    *h = {};
  }
}

void GameTask::HoldInput(bool held) {
  // Passes on changes alone, so when Hide and then OnDestroy both ask for the release, the world
  // hears of it once.
  if (holdsInput_ == held) return;
  holdsInput_ = held;
  if (Game::World* world = Game::World::i()) {
    world->BlockLocalInput(Game::InputBlock::Minigame, held);
  }
}

void GameTask::Show() {
  // A Hide shortly before would still deactivate the object: this opening supersedes it.
  if (exitInvoke_ != 0) {
    CancelInvoke(exitInvoke_);
    exitInvoke_ = 0;
  }
  KillTweens();
  // Reset runs before _isComplete and reported_ are cleared below, so a subclass's Reset cannot
  // count on them being false, and an _isComplete it sets would be overwritten.
  Reset();
  gameObject()->SetActive(true);
  TakePointer(true);
  if (engine::RectTransform* popup = m_Popup.Get()) {
    // Snapped back below first, so an opening in the middle of the previous exit also starts from
    // the bottom.
    popup->anchoredPosition = {0, kHiddenPopupY};
    popupTween_ = engine::Tweens::Play(
        popup->gameObject(), TweenSteps::AnchorPos(popup, {0, 0}, SlideSeconds(), Ease::CubicOut));
  }
  if (engine::Image* bg = m_BG.Get()) {
    backdropTween_ = engine::Tweens::Play(
        bg->gameObject(), TweenSteps::Fade(bg, kBackdropAlpha, SlideSeconds(), Ease::QuintInOut));
  }
  if (engine::RectTransform* label = m_taskCompleteLabel.Get()) {
    // Hide leaves the label where it stands; it goes out of sight again here.
    label->anchoredPosition = {0, kHiddenLabelY};
  }
  _isComplete = false;
  reported_ = false;
  shown_ = true;
  HoldInput(true);
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kPopupOpen, false, 0.5f);
}

float GameTask::SlideSeconds() const { return engine::Accessibility::MotionSeconds(_easeDuration); }

void GameTask::Hide() {
  if (!shown_) return;
  // From here on Update stops calling Tick and OnTaskCompleted does nothing, though the object is
  // still active for the slide.
  shown_ = false;
  KillTweens();
  // While it slides out it lets the pointer through: another station's minigame may open at
  // once, and taps are meant for that one.
  TakePointer(false);
  if (engine::RectTransform* popup = m_Popup.Get()) {
    popupTween_ = engine::Tweens::Play(
        popup->gameObject(),
        TweenSteps::AnchorPos(popup, {0, kHiddenPopupY}, SlideSeconds(), Ease::CubicOut));
  }
  if (engine::Image* bg = m_BG.Get()) {
    backdropTween_ = engine::Tweens::Play(
        bg->gameObject(), TweenSteps::Fade(bg, 0, SlideSeconds(), Ease::QuintInOut));
  }
  // At full motion this waits 1.0 s against a default slide of 0.3 s, so the panel has left before
  // the object is deactivated.
  exitInvoke_ = Invoke([this] { OnExitAnimationFinished(); },
                       engine::Accessibility::MotionSeconds(kExitSeconds));
  HoldInput(false);
  if (!_isComplete && host != nullptr) host->MinigameClosedUnsolved(_taskID);
  Stop();
}

void GameTask::TakePointer(bool take) {
  auto* group = GetComponent<engine::CanvasGroup>();
  // The group is added on first use, so a subclass need not build one.
  if (group == nullptr) group = gameObject()->AddComponent<engine::CanvasGroup>();
  group->blocksRaycasts = take;
  group->interactable = take;
}

void GameTask::OnExitAnimationFinished() {
  exitInvoke_ = 0;
  // shown_ is tested although Show cancels this call, so that an open minigame is not switched
  // off.
  if (!shown_) gameObject()->SetActive(false);
}

void GameTask::OnTaskCompleted() {
  // Stops a second report in one opening, and a delayed call that arrives after Hide.
  if (reported_ || !shown_) return;
  reported_ = true;
  if (engine::RectTransform* label = m_taskCompleteLabel.Get()) {
    engine::Tweens::Kill(labelTween_);
    labelTween_ = engine::Tweens::Play(label->gameObject(),
                                       TweenSteps::AnchorPos(label, {0, 0}, 0.3f, Ease::QuadOut));
  }
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kTaskComplete);
  if (host != nullptr) host->TaskCompleted(_taskID);
}

void GameTask::Update() {
  if (!shown_) return;
  Tick(engine::Time::deltaTime());
}

}  // namespace tasks
