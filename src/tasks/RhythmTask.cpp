/*
 * Moves a set of reusable note slots along lanes and judges a press by where the note was at the
 * press's own time. Reset fills the slots; Tick moves them, refills those that have left and marks
 * those that slipped past; OnNotePressed judges the note in the hit zone. Positions are in lane
 * units that fall from 0 at the entry, and they hold for the moment in stepTime_, so the two must
 * be updated together. The last hit needed stops the notes and completes the task.
 */
#include "tasks/RhythmTask.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "tasks/PressPad.h"
#include "tasks/Widgets.h"

namespace tasks {

namespace {

// A lane is drawn at this scale: its 1800 units from the entry at 0 to the exit fill 810 pixels,
// and the hit zone sits in the middle of the panel.
constexpr float kLaneScale = 0.45f;
// Half of the 810 pixels, which centres the lane: it runs from 405 to 405 - 1800 * 0.45 = -405,
// and -900 falls on 0.
constexpr float kLaneEntryX = 405;  // panel pixels of a lane's 0
constexpr engine::Color kDiamond{0.35f, 0.85f, 1, 1};
constexpr engine::Color kStar{1, 0.8f, 0.25f, 1};
constexpr engine::Color kHit{0.45f, 1, 0.5f, 1};
constexpr engine::Color kMiss{0.45f, 0.45f, 0.5f, 1};
constexpr float kFlashSeconds = 0.25f;

}  // namespace

GameTask* RhythmTask::Build(engine::GameObject& layer) {
  auto* root = widgets::Stretch("RhythmTask", &layer);
  auto* task = root->AddComponent<RhythmTask>();
  engine::GameObject* panel = task->BuildFrame(root, "Press in time", {1000, 640});
  task->BuildPuzzle(panel);
  return task;
}

void RhythmTask::BuildPuzzle(engine::GameObject* panel) {
  auto* track = widgets::Rect("Track", panel, {0.5f, 0.5f}, {0, 40}, {880, 380});
  widgets::AddImage(track, widgets::kInset)->raycastTarget = false;
  // The hit zone: 120 lane units wide around -900.
  widgets::Shape("HitZone", track, {kLaneEntryX - 900 * kLaneScale, 0}, {120 * kLaneScale, 370},
                 {1, 1, 1, 0.16f});
  auto* spawns = widgets::Rect("SpawnContainer", track, {0.5f, 0.5f}, {0, 0}, {880, 380});
  for (int lane = 0; lane < kLanes; ++lane) {
    const float y = 135 - 90.0f * static_cast<float>(lane);
    widgets::Shape("Rail" + std::to_string(lane), track, {0, y}, {860, 4}, {1, 1, 1, 0.12f});
    auto* point = widgets::Rect("Lane" + std::to_string(lane), spawns, {0.5f, 0.5f},
                                {kLaneEntryX, y}, {10, 10});
    // The scale sits on the lane's own object, so notes under it can be placed and sized in lane
    // units; a note 150 wide shows as 67.5 pixels.
    point->GetTransform()->SetLocalScale({kLaneScale, kLaneScale, 1});
    _spawnPoints[static_cast<std::size_t>(lane)] = point;
  }

  auto* count = widgets::Rect("CountText", panel, {0, 1}, {100, -92}, {160, 44});
  countLabel_ = widgets::AddText(count, "10", 32, engine::TextAnchor::MiddleLeft, kHit);
  m_CountText = count;
  m_HeaderTick =
      widgets::Shape("HeaderTick", panel, {-400, 228}, {40, 40}, kHit, "Sprites/Shapes/Circle")
          ->gameObject();

  auto button = [&](const char* name, float x, engine::Color c, const char* sprite,
                    std::string_view type, const char* key) {
    auto* b = widgets::Rect(name, panel, {0.5f, 0}, {x, 80}, {240, 96});
    widgets::AddImage(b, {0.22f, 0.25f, 0.32f, 1});
    widgets::Shape("Face", b, {-40, 0}, {56, 56}, c, sprite);
    widgets::AddText(widgets::Rect("Key", b, {0.5f, 0.5f}, {45, 0}, {110, 60}), key, 26,
                     engine::TextAnchor::MiddleCenter, widgets::kTitle)
        ->raycastTarget = false;
    auto* pad = b->AddComponent<PressPad>();
    // The press itself is judged, not the click. `type` is copied as a view, so the text behind it
    // must outlive the pad.
    pad->onDown = [this, type](double time) { OnNotePressed(type, time); };
    return b;
  };
  diamondButton_ =
      button("DiamondButton", -150, kDiamond, "Sprites/Shapes/Diamond", kDiamondNotes, "Left");
  starButton_ = button("StarButton", 150, kStar, "Sprites/Shapes/Triangle", kStarNotes, "Right");
}

engine::GameObject* RhythmTask::PressButton(NoteKind kind) const {
  return kind == NoteKind::Diamond ? diamondButton_.Get() : starButton_.Get();
}

bool RhythmTask::HeaderTickShown() const {
  const engine::GameObject* tick = m_HeaderTick.Get();
  return tick != nullptr && tick->ActiveSelf();
}

// The speed is restored because completion sets it to 0. stepTime_ must be renewed with the notes,
// or the first Tick would move them by the whole time since the last one. Old notes go first,
// since SpawnNote overwrites their handles.
void RhythmTask::Reset() {
  _noteSpeed = kResetSpeed;
  _remaining = kHitsNeeded;
  stepTime_ = engine::Time::frameTime();
  DestroyNotes();
  AddNotes();
  if (auto* go = m_CountText.Get()) go->SetActive(true);
  if (auto* go = m_HeaderTick.Get()) go->SetActive(false);
  UpdateHeader();
}

void RhythmTask::OnDisable() { DestroyNotes(); }

// Emptying the handles means a second call, such as Reset after OnDisable, finds nothing to
// destroy.
void RhythmTask::DestroyNotes() {
  for (Note& n : notes_) {
    if (engine::GameObject* go = n.go.Get()) engine::Object::Destroy(go);
    n.go = {};
  }
}

void RhythmTask::AddNotes() {
  for (int i = 0; i < _noteCount; ++i) SpawnNote(i, static_cast<float>(i) * kSpacing);
}

// Refills a slot whose old object has already been destroyed. Lanes 0 and 1 carry diamonds, the
// others stars. If the lane's object is gone, the slot still gets its data and moves on without a
// picture, which Paint allows for.
void RhythmTask::SpawnNote(int i, float xOffset) {
  Note& n = notes_[static_cast<std::size_t>(i)];
  n.lane = engine::Random::Shared().Range(0, kLanes);
  n.kind = n.lane < 2 ? NoteKind::Diamond : NoteKind::Star;
  n.x = xOffset;
  n.state = NoteState::Arriving;
  n.glow = 0;
  engine::GameObject* lane = _spawnPoints[static_cast<std::size_t>(n.lane)].Get();
  if (lane == nullptr) return;
  const bool diamond = n.kind == NoteKind::Diamond;
  auto* go = widgets::Rect(std::string(diamond ? kDiamondNotes : kStarNotes) + std::to_string(i),
                           lane, {0.5f, 0.5f}, {xOffset, 0}, {150, 150});
  widgets::AddImage(go, diamond ? kDiamond : kStar,
                    diamond ? "Sprites/Shapes/Diamond" : "Sprites/Shapes/Triangle")
      ->raycastTarget = false;
  n.go = go;
  Paint(n);
}

// The search starts from 0, so a refilled note is placed at least one spacing beyond the entry
// even when the other notes are further in.
float RhythmTask::MaxXPosition() const {
  float m = 0;
  for (const Note& n : notes_) m = std::max(m, n.x);
  return m;
}

// Carries a position from the last Tick to `time`. At a speed of 600, a press 0.01 s after that
// frame finds the note 6 units further on; an earlier time moves it back instead.
float RhythmTask::XAt(int slot, double time) const {
  return notes_[static_cast<std::size_t>(slot)].x -
         _noteSpeed * static_cast<float>(time - stepTime_);
}

// The limits themselves are outside the zone. If two notes were inside, the lower slot would win;
// -1 means there is none.
int RhythmTask::GetCenterNote(double time) const {
  for (int i = 0; i < _noteCount; ++i) {
    const float x = XAt(i, time);
    if (x > kZoneMin && x < kZoneMax) return i;
  }
  return -1;
}

// A press with no note in the zone, or on a note already judged, costs nothing. The wrong button
// uses up the note but leaves the count as it was.
void RhythmTask::OnNotePressed(std::string_view type, double time) {
  if (!IsShown() || _isComplete) return;
  const int i = GetCenterNote(time);
  if (i < 0) return;
  Note& n = notes_[static_cast<std::size_t>(i)];
  if (n.state != NoteState::Arriving) return;
  const std::string_view name = n.kind == NoteKind::Diamond ? kDiamondNotes : kStarNotes;
  n.glow = kFlashSeconds;
  // The button's text must begin the name of the note's kind. Empty text begins any string, so it
  // is ruled out and counts as wrong.
  if (name.starts_with(type) && !type.empty()) {
    n.state = NoteState::Pressed;
    --_remaining;
    UpdateHeader();
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kNoteCorrect, false, 0.25f);
  } else {
    n.state = NoteState::Unpressed;
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kNoteWrong, false, 0.75f);
  }
  Paint(n);
}

void RhythmTask::UpdateHeader() {
  if (_remaining > 0) {
    if (engine::Text* t = countLabel_.Get()) t->SetText(std::to_string(_remaining));
    return;
  }
  if (auto* go = m_HeaderTick.Get()) go->SetActive(true);
  if (auto* go = m_CountText.Get()) go->SetActive(false);
  // The hit total can reach this point again, so the flag keeps completion from being reported
  // twice.
  if (_isComplete) return;
  _isComplete = true;
  _noteSpeed = 0;
  OnTaskCompleted();
}

void RhythmTask::Paint(Note& n) const {
  engine::GameObject* go = n.go.Get();
  if (go == nullptr) return;
  go->GetComponent<engine::RectTransform>()->anchoredPosition = {n.x, 0};
  // Notes still beyond the entry wait out of sight.
  go->SetActive(n.x <= 40);
  auto* image = go->GetComponent<engine::Image>();
  engine::Color c = n.kind == NoteKind::Diamond ? kDiamond : kStar;
  if (n.state == NoteState::Pressed) c = kHit;
  if (n.state == NoteState::Unpressed) c = kMiss;
  image->color = c;
  // The flash also swells the note: 1.6 times its size at the full 0.25 s, 1.3 at half of that,
  // then back to 1 as Tick runs glow down.
  const float pop = 1 + 0.6f * n.glow / kFlashSeconds;
  go->GetTransform()->SetLocalScale({pop, pop, 1});
}

void RhythmTask::Tick(float) {
  const double now = engine::Time::frameTime();
  // Elapsed time comes from stepTime_ rather than the frame delta, so Tick and XAt measure
  // movement on the same clock.
  const auto step = static_cast<float>(now - stepTime_);
  stepTime_ = now;
  for (int i = 0; i < _noteCount; ++i) {
    Note& n = notes_[static_cast<std::size_t>(i)];
    n.x -= _noteSpeed * step;
    n.glow = std::max(0.0f, n.glow - step);
    if (n.x < kGoneX) {
      if (engine::GameObject* go = n.go.Get()) engine::Object::Destroy(go);
      n.go = {};
      // The slot rejoins the queue one spacing behind the furthest note. SpawnNote has already
      // painted it, so the rest of the loop body is skipped.
      SpawnNote(i, MaxXPosition() + kSpacing);
      continue;
    }
    // Testing the state lets a miss sound once and spares notes that were already judged.
    if (n.x < kZoneMin && n.state == NoteState::Arriving) {
      n.state = NoteState::Unpressed;
      n.glow = kFlashSeconds;
      Game::Sounds::Get().PlayEffect(Game::SoundClips::kNoteWrong, false, 0.75f);
    }
    Paint(n);
  }
  // Keys are read after the move, when stepTime_ equals `now`, so XAt returns the positions just
  // drawn.
  if (KeyPressed(engine::Key::Left)) OnNotePressed(kDiamondNotes, now);
  if (KeyPressed(engine::Key::Right)) OnNotePressed(kStarNotes, now);
}

}  // namespace tasks
