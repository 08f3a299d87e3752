/*
 * Runs a memory puzzle as a chain of timed steps. Reset draws a code and schedules
 * PlayScreenAnimation, which alternates with OnAnimationFinished until the three colours have been
 * shown and the keypad opens. Key presses are then checked column by column, and a wrong key or
 * the third right one schedules the result screen, after which the task completes or closes.
 * m_State and m_CurrentCol decide which presses count, and the pending steps are kept in invokes_
 * so that Stop can cancel them.
 */
#include "tasks/ColourCodeTask.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {

// Indexed by the value of ButtonColor, as are the names below, so the order must stay red, blue,
// green. Entries 0 and 2 also colour the wrong and right marks.
constexpr engine::Color kColours[3] = {
    {0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.45f, 0.95f, 1}, {0.2f, 0.8f, 0.3f, 1}};
constexpr const char* kColourNames[3] = {"RED", "BLUE", "GREEN"};
constexpr engine::Color kScreenIdle{0.05f, 0.08f, 0.1f, 1};
constexpr float kKeyW = 110, kKeyH = 84, kPitchX = 130, kPitchY = 100;

const char* ToneOf(InputCodeTask::ButtonColor c) {
  switch (c) {
    case InputCodeTask::ButtonColor::Red:
      return Game::SoundClips::kCodeToneRed;
    case InputCodeTask::ButtonColor::Blue:
      return Game::SoundClips::kCodeToneBlue;
    default:
      return Game::SoundClips::kCodeToneGreen;
  }
}

}  // namespace

GameTask* InputCodeTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("InputCodeTask", &layer);
  auto* task = root->AddComponent<InputCodeTask>();
  engine::GameObject* panel = task->BuildFrame(root, "Repeat the colour code", {820, 560});
  task->BuildPuzzle(panel);
  return task;
}

void InputCodeTask::BuildPuzzle(engine::GameObject* panel) {
  // The screen on the left.
  auto* frame = widgets::Rect("ScreenFrame", panel, {0.5f, 0.5f}, {-230, -20}, {260, 260});
  widgets::AddImage(frame, widgets::kPanelRim)->raycastTarget = false;
  auto* screen = widgets::Rect("Screen", frame, {0.5f, 0.5f}, {}, {236, 236});
  m_Screen = widgets::AddImage(screen, kScreenIdle);
  m_Screen.Get()->raycastTarget = false;
  screenText_ = widgets::AddText(widgets::Stretch("Text", screen), "", 30);

  // The keypad on the right: key k in column k mod 3, colour k div 3.
  auto* pad = widgets::Rect("CombinationScreen", panel, {0.5f, 0.5f}, {170, -40}, {420, 400});
  widgets::AddImage(pad, widgets::kInset, "Sprites/Shapes/Rect")->raycastTarget = false;
  m_CombinationScreen = pad;
  for (int col = 0; col < COUNT; ++col) {
    // Columns 0, 1 and 2 sit at x = -130, 0 and 130, the same spacing the keys below use.
    const float x = kPitchX * static_cast<float>(col - 1);
    auto* light = widgets::Rect("Highlight" + std::to_string(col), pad, {0.5f, 0.5f}, {x, -30},
                                {kKeyW + 14, kPitchY * 3 + 10});
    widgets::AddImage(light, {1, 0.9f, 0.4f, 0.35f})->raycastTarget = false;
    light->SetActive(false);
    m_ColumnHighlights[static_cast<std::size_t>(col)] = light;
    auto* mark = widgets::Rect("Result" + std::to_string(col), pad, {0.5f, 1}, {x, -34}, {44, 44});
    m_CombinationTicks[static_cast<std::size_t>(col)] =
        widgets::AddImage(mark, kColours[2], "Sprites/Shapes/Circle");
    m_CombinationTicks[static_cast<std::size_t>(col)].Get()->raycastTarget = false;
    tickMarks_[static_cast<std::size_t>(col)] =
        widgets::AddText(widgets::Stretch("Mark", mark), "", 26);
  }
  for (int k = 0; k < 9; ++k) {
    // Key 5, for example, is column 2 and colour 1, a blue key at x = 130 and y = 70 - 100 = -30.
    // GetColorFromId must agree with the k / 3 used here, or a key would enter another colour than
    // it shows.
    const int col = GetColumnFromId(k);
    const int colour = k / 3;
    auto* key = widgets::Button(
        "Key" + std::to_string(k), pad, {0.5f, 0.5f},
        {kPitchX * static_cast<float>(col - 1), 70 - kPitchY * static_cast<float>(colour)},
        {kKeyW, kKeyH}, "", kColours[colour]);
    key->disabledColor = {0.45f, 0.45f, 0.45f, 0.6f};
    key->onClick.Add([this, k] { OnButtonPressed(k); });
    m_Buttons[static_cast<std::size_t>(k)] = key;
  }
}

// Gives null for an id outside 0 to 8 as well as for a button that no longer exists.
engine::Button* InputCodeTask::Key(int id) const {
  return id >= 0 && id < 9 ? m_Buttons[static_cast<std::size_t>(id)].Get() : nullptr;
}

bool InputCodeTask::KeypadShown() const {
  const engine::GameObject* pad = m_CombinationScreen.Get();
  return pad != nullptr && pad->ActiveSelf();
}

void InputCodeTask::After(float seconds, void (InputCodeTask::*step)()) {
  // The id is recorded so that Stop can cancel the step; a delay started without this helper would
  // run on after the task is stopped or reset.
  invokes_.push_back(Invoke([this, step] { (this->*step)(); }, seconds));
}

void InputCodeTask::Stop() {
  for (engine::InvokeId id : invokes_) CancelInvoke(id);
  invokes_.clear();
}

void InputCodeTask::Reset() {
  // Comes first, so that a step left from the last attempt cannot act on the new code.
  Stop();
  for (auto& key : m_Buttons) {
    if (engine::Button* b = key.Get()) b->interactable = true;
  }
  ShowScreen(-1);
  engine::Random& rng = engine::Random::Shared();
  // Each position is drawn on its own, so a colour may come up more than once.
  for (auto& c : m_Seq) c = static_cast<ButtonColor>(rng.Range(0, 3));
  // The cleared array reads as three reds, not as "nothing entered"; this does no harm because
  // CheckAns is called only once all columns are filled.
  m_InputSeq = {};
  m_State = State::ScreenPlay;
  screen_count = 0;
  _isComplete = false;
  m_CurrentCol = -1;
  HighlightColumn(-1);
  if (engine::GameObject* pad = m_CombinationScreen.Get()) pad->SetActive(false);
  for (auto& mark : m_CombinationTicks) {
    if (engine::Image* m = mark.Get()) m->gameObject()->SetActive(false);
  }
  After(kLeadIn, &InputCodeTask::PlayScreenAnimation);
}

// Success takes precedence over fail, and both over the colour; a colour outside 0 to 2, such as
// -1, gives the idle screen. The colour is recorded even when the widgets are gone.
void InputCodeTask::ShowScreen(int colour, bool success, bool fail) {
  screenColour_ = colour;
  engine::Image* screen = m_Screen.Get();
  engine::Text* text = screenText_.Get();
  if (screen == nullptr || text == nullptr) return;
  if (success) {
    screen->color = {0.1f, 0.5f, 0.2f, 1};
    text->SetText("ACCESS GRANTED");
  } else if (fail) {
    screen->color = {0.55f, 0.08f, 0.08f, 1};
    text->SetText("WRONG CODE");
  } else if (colour >= 0 && colour < 3) {
    screen->color = kColours[colour];
    text->SetText(kColourNames[colour]);
  } else {
    screen->color = kScreenIdle;
    text->SetText(m_State == State::Input ? "ENTER CODE" : "");
  }
}

void InputCodeTask::PlayScreenAnimation() {
  const ButtonColor c = m_Seq[static_cast<std::size_t>(screen_count)];
  ShowScreen(static_cast<int>(c));
  Game::Sounds::Get().PlayEffect(ToneOf(c), false, 0.25f);
  After(kColourSeconds, &InputCodeTask::OnAnimationFinished);
}

void InputCodeTask::OnAnimationFinished() {
  ++screen_count;
  // The count runs 1, 2, 3: the first two show the next colour and the third opens the keypad.
  // From Reset that takes about 0.5 + 3 x 0.65 = 2.45 seconds.
  if (screen_count <= 2) {
    PlayScreenAnimation();
    return;
  }
  if (engine::GameObject* pad = m_CombinationScreen.Get()) pad->SetActive(true);
  // Set before the screen is redrawn, because the idle screen shows its prompt only in the Input
  // state.
  m_State = State::Input;
  ShowScreen(-1);
  SetCurrentCol(0);
}

void InputCodeTask::SetCurrentCol(int col) {
  m_CurrentCol = col;
  HighlightColumn(col);
}

void InputCodeTask::HighlightColumn(int col) {
  for (int i = 0; i < COUNT; ++i) {
    if (engine::GameObject* h = m_ColumnHighlights[static_cast<std::size_t>(i)].Get()) {
      // A column of -1, or of 3 after the last key, matches no light and so turns them all off.
      h->SetActive(i == col);
    }
  }
}

void InputCodeTask::OnButtonPressed(int id) {
  if (id < 0 || id >= 9) return;
  const int col = GetColumnFromId(id);
  // Keys count only in the lit column, from left to right. After a wrong key the column is -1 and
  // after the last right one it is 3, so further presses are ignored while the result is pending.
  if (col != m_CurrentCol || m_State != State::Input) return;
  const ButtonColor colour = GetColorFromId(id);
  m_InputSeq[static_cast<std::size_t>(col)] = colour;
  Game::Sounds::Get().PlayEffect(ToneOf(colour), false, 0.5f);
  if (engine::Button* b = Key(id)) b->interactable = false;
  engine::Image* mark = m_CombinationTicks[static_cast<std::size_t>(col)].Get();
  engine::Text* glyph = tickMarks_[static_cast<std::size_t>(col)].Get();
  if (mark != nullptr) mark->gameObject()->SetActive(true);
  // Judged at once, so a wrong first key ends the attempt without the other two. For the code red,
  // green, blue the right keys are 0, 7 and 5.
  if (colour != m_Seq[static_cast<std::size_t>(col)]) {
    if (mark != nullptr) mark->color = kColours[0];
    if (glyph != nullptr) glyph->SetText("X");
    After(kResultDelay, &InputCodeTask::OnFail);
    SetCurrentCol(-1);
    return;
  }
  if (mark != nullptr) mark->color = kColours[2];
  if (glyph != nullptr) glyph->SetText("OK");
  SetCurrentCol(col + 1);
  if (m_CurrentCol == COUNT) {
    // Set here and not in OnSuccess, so the task already counts as complete during the delay
    // before the result appears.
    _isComplete = CheckAns();
    if (_isComplete) After(kResultDelay, &InputCodeTask::OnSuccess);
  }
}

bool InputCodeTask::CheckAns() const { return m_InputSeq == m_Seq; }

void InputCodeTask::OnSuccess() {
  if (engine::GameObject* pad = m_CombinationScreen.Get()) pad->SetActive(false);
  ShowScreen(-1, true);
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kMinigameSuccess);
  After(kResultSeconds, &InputCodeTask::OnResultAnimationFinished);
}

void InputCodeTask::OnFail() {
  if (engine::GameObject* pad = m_CombinationScreen.Get()) pad->SetActive(false);
  ShowScreen(-1, false, true);
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kMinigameFail);
  After(kResultSeconds, &InputCodeTask::OnResultAnimationFinished);
}

// Both results end here, and _isComplete tells them apart: Reset clears it and only a full right
// code sets it. Without a host to close the minigame, a failed task hides itself.
void InputCodeTask::OnResultAnimationFinished() {
  if (_isComplete) {
    OnTaskCompleted();
  } else if (host != nullptr) {
    // A failed attempt closes the minigame; the station gives a new code next time.
    host->CloseRequested(*this);
  } else {
    Hide();
  }
}

}  // namespace tasks
