/*
 * Runs an eight-relay panel from closed lid to finished task. BuildPuzzle wires the toggles and
 * the lid button to member functions, and Tick feeds the keys into the same paths. The timed steps
 * hang on one another through Later: OnOpenClick leads to OnLidOpen, the eighth relay to
 * ShowFilledBar, and that to OnTaskCompleted. The flags lidOpening_ and filledScheduled_ let their
 * steps start once until Reset clears them, and Stop cancels whatever is still waiting.
 */
#include "tasks/SwitchPanelTask.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/anim/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {
constexpr engine::Color kSwitchBody{0.22f, 0.24f, 0.3f, 1};
constexpr engine::Color kOn{0.3f, 0.9f, 0.4f, 1};
constexpr engine::Color kOff{0.5f, 0.52f, 0.56f, 1};
constexpr engine::Color kSegment{1, 0.85f, 0.25f, 1};
// Body and lid share this height so that the closed lid covers the switches; Reset puts the lid
// back to it.
constexpr float kLidY = -30;
}  // namespace

// Creates the widgets but leaves them as made: the four header pieces lie on one spot with none
// hidden, and _isInput is still false, so toggles count for nothing until Reset has run.
GameTask* ElectricalSwitchTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("ElectricalSwitchTask", &layer);
  auto* task = root->AddComponent<ElectricalSwitchTask>();
  engine::GameObject* panel = task->BuildFrame(root, "Reset the relays", {720, 620});
  task->BuildPuzzle(panel);
  return task;
}

void ElectricalSwitchTask::BuildPuzzle(engine::GameObject* panel) {
  // The head: a text over the closed panel, the symbol once it is open, the bar of segments.
  auto* headText = widgets::Rect("HeadText", panel, {0.5f, 1}, {0, -92}, {560, 40});
  widgets::AddText(headText, "Open the panel and switch every relay on", 22,
                   engine::TextAnchor::MiddleCenter, {0.8f, 0.85f, 0.95f, 1});
  m_HeadText = headText;
  auto* symbol = widgets::Rect("HeadSymbol", panel, {0.5f, 1}, {0, -92}, {44, 44});
  widgets::AddImage(symbol, kSegment, "Sprites/Shapes/Triangle")->raycastTarget = false;
  m_HeadSymbol = symbol;
  auto* bar = widgets::Rect("HeadBar", panel, {0.5f, 1}, {0, -92}, {8 * 58 + 8, 40});
  widgets::AddImage(bar, widgets::kInset)->raycastTarget = false;
  for (int i = 0; i < kSwitches; ++i) {
    // Centres are 58 apart and symmetric about the bar's middle: segment 0 sits at 58 * -3.5 =
    // -203, segment 7 at 203. With a width of 50 that leaves gaps of 8, also at both ends of the
    // 472 wide bar.
    auto* seg = widgets::Shape("Segment" + std::to_string(i), bar,
                               {58.0f * (static_cast<float>(i) - 3.5f), 0}, {50, 28}, kSegment);
    segments_[static_cast<std::size_t>(i)] = seg->gameObject();
  }
  m_HeadBar = bar;
  auto* full = widgets::Rect("BarFilled", panel, {0.5f, 1}, {0, -92}, {8 * 58 + 8, 40});
  widgets::AddImage(full, kOn)->raycastTarget = false;
  widgets::AddText(widgets::Stretch("Text", full), "POWER RESTORED", 24,
                   engine::TextAnchor::MiddleCenter, {0.05f, 0.25f, 0.08f, 1});
  m_BarFilled = full;

  // The panel body: four switches on each side.
  auto* body = widgets::Rect("Body", panel, {0.5f, 0.5f}, {0, kLidY}, {600, 420});
  widgets::AddImage(body, widgets::kInset, "Sprites/Shapes/Rect")->raycastTarget = false;
  for (int side = 0; side < 2; ++side) {
    auto* container = widgets::Rect(side == 0 ? "LeftSwitches" : "RightSwitches", body,
                                    {0.5f, 0.5f}, {side == 0 ? -150.0f : 150.0f, 0}, {240, 400});
    for (int i = 0; i < 4; ++i) {
      // Rows lie at y = 150, 50, -50 and -150. MoveCursor repeats this formula and the side offset
      // of 150, so the layouts must change together.
      auto* sw = widgets::Rect("Switch" + std::to_string(i), container, {0.5f, 0.5f},
                               {0, 150 - 100.0f * static_cast<float>(i)}, {200, 80});
      widgets::AddImage(sw, kSwitchBody);
      widgets::Shape("Off", sw, {-45, 0}, {80, 56}, kOff, "Sprites/Shapes/RoundedRect");
      auto* on = widgets::Shape("On", sw, {45, 0}, {80, 56}, kOn, "Sprites/Shapes/RoundedRect");
      auto* toggle = sw->AddComponent<engine::Toggle>();
      toggle->graphic = on;
      engine::GameObject* off = sw->Find("Off");
      // The toggle has just the On shape as its graphic, so the Off shape is shown and hidden here
      // as its opposite. This runs even while _isInput is false, which keeps the look right during
      // Reset.
      toggle->onValueChanged.Add([this, off](bool isOn) {
        if (off != nullptr) off->SetActive(!isOn);
        OnSwitchToggled();
      });
      (side == 0 ? m_LeftSwitches : m_RightSwitches)[static_cast<std::size_t>(i)] = toggle;
    }
  }
  // Six units larger than a 200 by 80 switch on each side, so it shows as a rim around the picked
  // one.
  cursor_ = widgets::Shape("Cursor", body, {}, {212, 92}, {1, 1, 1, 0.22f});

  // The lid over the body, with its button.
  auto* lid = widgets::Rect("Lid", panel, {0.5f, 0.5f}, {0, kLidY}, {620, 440});
  widgets::AddImage(lid, {0.46f, 0.5f, 0.58f, 1}, "Sprites/Shapes/Rect");
  widgets::Shape("Stripe", lid, {0, 120}, {560, 24}, {0.95f, 0.75f, 0.2f, 1});
  widgets::Shape("Stripe2", lid, {0, -120}, {560, 24}, {0.95f, 0.75f, 0.2f, 1});
  m_OpenLidBtn = widgets::Button("OpenLid", lid, {0.5f, 0.5f}, {}, {220, 90}, "OPEN",
                                 {0.2f, 0.5f, 0.9f, 1}, 32);
  m_OpenLidBtn.Get()->onClick.Add([this] { OnOpenClick(); });
  m_Lid = lid;
}

// Indexes 0 to 3 read the left array and 4 to 7 the right one, so 5 is the second switch on the
// right. Out of range gives null, which the callers here check.
engine::Toggle* ElectricalSwitchTask::Switch(int i) const {
  if (i < 0 || i >= kSwitches) return nullptr;
  return (i < 4 ? m_LeftSwitches : m_RightSwitches)[static_cast<std::size_t>(i % 4)].Get();
}

engine::Button* ElectricalSwitchTask::OpenLidButton() const { return m_OpenLidBtn.Get(); }

bool ElectricalSwitchTask::LidShown() const {
  const engine::GameObject* lid = m_Lid.Get();
  return lid != nullptr && lid->ActiveSelf();
}

int ElectricalSwitchTask::SegmentsShown() const {
  const engine::GameObject* bar = m_HeadBar.Get();
  // Segments keep their own active flag under a hidden bar, so the bar is asked first.
  if (bar == nullptr || !bar->ActiveSelf()) return 0;
  int n = 0;
  for (const auto& s : segments_) n += (s.Get() != nullptr && s.Get()->ActiveSelf()) ? 1 : 0;
  return n;
}

bool ElectricalSwitchTask::BarFilledShown() const {
  const engine::GameObject* full = m_BarFilled.Get();
  return full != nullptr && full->ActiveSelf();
}

// Remembers the call so that Stop can cancel it. A slot is not freed when its step runs, and a
// step is dropped once the array is full. One run needs three slots (lid, full bar, completion),
// so a further delayed step needs a larger array.
void ElectricalSwitchTask::Later(float seconds, void (ElectricalSwitchTask::*step)()) {
  if (invokeCount_ == invokes_.size()) return;
  invokes_[invokeCount_++] = Invoke([this, step] { (this->*step)(); }, seconds);
}

void ElectricalSwitchTask::Stop() {
  for (std::size_t i = 0; i < invokeCount_; ++i) CancelInvoke(invokes_[i]);
  invokeCount_ = 0;
}

void ElectricalSwitchTask::Reset() {
  Stop();
  lidOpening_ = false;
  filledScheduled_ = false;
  // Input is off while the toggles are cleared, so their change callbacks neither recount nor play
  // the flip sound one by one; the single call below does the recount with all of them off.
  _isInput = false;
  for (int i = 0; i < kSwitches; ++i) {
    if (engine::Toggle* t = Switch(i)) t->SetIsOn(false);
  }
  _isInput = true;
  OnSwitchToggled();
  if (engine::GameObject* lid = m_Lid.Get()) {
    // A slide still running would go on moving the lid after it is put back.
    engine::Tweens::KillAll(lid);
    lid->GetComponent<engine::RectTransform>()->anchoredPosition = {0, kLidY};
    lid->SetActive(true);
  }
  if (engine::Button* b = m_OpenLidBtn.Get()) b->interactable = true;
  // Has to follow OnSwitchToggled, which shows the bar.
  if (engine::GameObject* bar = m_HeadBar.Get()) bar->SetActive(false);
  if (engine::GameObject* text = m_HeadText.Get()) text->SetActive(true);
  if (engine::GameObject* symbol = m_HeadSymbol.Get()) symbol->SetActive(false);
  if (engine::GameObject* full = m_BarFilled.Get()) full->SetActive(false);
  cursorAt_ = 0;
  MoveCursor(0);
}

void ElectricalSwitchTask::OnOpenClick() {
  // The flag stays set until Reset, so a second click or key press during the slide does not
  // schedule the opening again.
  if (lidOpening_) return;
  lidOpening_ = true;
  if (engine::Button* b = m_OpenLidBtn.Get()) b->interactable = false;
  if (engine::GameObject* lid = m_Lid.Get()) {
    // The lid slides up out of the panel.
    engine::Tweens::Play(
        lid, engine::TweenSteps::AnchorPos(lid->GetComponent<engine::RectTransform>(), {0, 420},
                                           kLidSeconds, Utils::EaseType::CubicIn));
  }
  // Same length as the slide, so the lid is deactivated when it has reached the top.
  Later(kLidSeconds, &ElectricalSwitchTask::OnLidOpen);
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kLidOpen, false, 0.25f);
}

void ElectricalSwitchTask::OnLidOpen() {
  if (engine::GameObject* text = m_HeadText.Get()) text->SetActive(false);
  if (engine::GameObject* symbol = m_HeadSymbol.Get()) symbol->SetActive(true);
  // From here LidShown is false, and Tick hands the keys to the switches.
  if (engine::GameObject* lid = m_Lid.Get()) lid->SetActive(false);
}

// Counts all switches afresh instead of adding or subtracting one, so the bar cannot drift from
// the toggles. The first flip also swaps the header symbol for the bar.
void ElectricalSwitchTask::OnSwitchToggled() {
  if (!_isInput) return;
  if (engine::GameObject* symbol = m_HeadSymbol.Get()) symbol->SetActive(false);
  if (engine::GameObject* bar = m_HeadBar.Get()) bar->SetActive(true);
  int on = 0;
  for (int i = 0; i < kSwitches; ++i) {
    const engine::Toggle* t = Switch(i);
    on += (t != nullptr && t->isOn()) ? 1 : 0;
  }
  UpdateBar(on);
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kSwitchFlip, false, 0.25f);
}

void ElectricalSwitchTask::UpdateBar(int num) {
  for (int i = 0; i < kSwitches; ++i) {
    // Segments fill from the left by number, not by switch: with switches 2 and 6 on, segments 0
    // and 1 light up.
    if (engine::GameObject* s = segments_[static_cast<std::size_t>(i)].Get()) s->SetActive(i < num);
  }
  // Once per opening: flipping the last switch off and on again must not complete it twice.
  if (num == kSwitches && !filledScheduled_) {
    filledScheduled_ = true;
    Later(kFullBarDelay, &ElectricalSwitchTask::ShowFilledBar);
  }
}

void ElectricalSwitchTask::ShowFilledBar() {
  if (engine::GameObject* full = m_BarFilled.Get()) full->SetActive(true);
  _isComplete = true;
  Later(kCompleteDelay, &ElectricalSwitchTask::OnTaskCompleted);
}

void ElectricalSwitchTask::MoveCursor(int delta) {
  // Adding kSwitches keeps the remainder from going negative: from 0 a step of -1 gives 7 % 8 = 7.
  // A step of 4 changes side in the same row, 6 to 2 and back, so Left and Right can share it.
  cursorAt_ = (cursorAt_ + delta + kSwitches) % kSwitches;
  if (engine::Image* c = cursor_.Get()) {
    const float x = cursorAt_ < 4 ? -150.0f : 150.0f;
    const float y = 150 - 100.0f * static_cast<float>(cursorAt_ % 4);
    c->GetComponent<engine::RectTransform>()->anchoredPosition = {x, y};
  }
}

void ElectricalSwitchTask::Tick(float) {
  if (LidShown()) {
    if (KeyPressed(engine::Key::Enter) || KeyPressed(engine::Key::Space)) OnOpenClick();
    // Leaves early so that the Space press that opens the lid does not also flip the switch under
    // the cursor.
    return;
  }
  if (KeyPressed(engine::Key::Up)) MoveCursor(-1);
  if (KeyPressed(engine::Key::Down)) MoveCursor(1);
  if (KeyPressed(engine::Key::Left) || KeyPressed(engine::Key::Right)) MoveCursor(4);
  if (KeyPressed(engine::Key::Space)) {
    if (engine::Toggle* t = Switch(cursorAt_)) t->SetIsOn(!t->isOn());
  }
}

}  // namespace tasks
