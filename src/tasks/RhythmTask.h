#pragma once

#include <array>
#include <string_view>

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "tasks/GameTask.h"

namespace engine {
class GameObject;
}

namespace tasks {

// Notes of two kinds (diamonds and stars) scroll from right to left along four lanes; when one
// passes the hit zone the player presses the button of its kind. Ten right presses complete the
// task; misses and wrong presses only cost time. A press is judged where the notes were at the
// moment it happened, so the outcome does not depend on the frame rate. Keys: Left presses the
// diamond button, Right the star button (judged at the frame's time).
class RhythmTask final : public GameTask {
 public:
  enum class NoteState : int { Arriving = 0, Pressed = 1, Unpressed = 2 };
  enum class NoteKind : int { Diamond = 0, Star = 1 };

  static constexpr int kLanes = 4;
  static constexpr int _noteCount = 5;
  static constexpr int kHitsNeeded = 10;
  static constexpr float kZoneMin = -960;  // the hit zone, along a lane
  static constexpr float kZoneMax = -840;
  static constexpr float kGoneX = -1800;  // a note past this is recycled
  static constexpr float kSpacing = 400;
  static constexpr float kResetSpeed = 300;
  // The two kinds' name prefixes, as their press buttons pass them.
  static constexpr std::string_view kDiamondNotes = "DiamondNotes";
  static constexpr std::string_view kStarNotes = "StarNotes";

  static GameTask* Build(engine::GameObject& layer);

  void Reset() override;
  void OnDisable() override;

  // A press of the button of notes whose name begins with `type`, at game time `time`.
  void OnNotePressed(std::string_view type, double time);

  // For tests and screenshots.
  int Remaining() const { return _remaining; }
  float NoteSpeed() const { return _noteSpeed; }
  float NoteX(int slot) const { return notes_[static_cast<std::size_t>(slot)].x; }
  int NoteLane(int slot) const { return notes_[static_cast<std::size_t>(slot)].lane; }
  NoteKind NoteKindOf(int slot) const { return notes_[static_cast<std::size_t>(slot)].kind; }
  NoteState State(int slot) const { return notes_[static_cast<std::size_t>(slot)].state; }
  // The first slot with a note in the hit zone at `time`, or -1.
  int GetCenterNote(double time) const;
  engine::GameObject* PressButton(NoteKind kind) const;
  bool HeaderTickShown() const;

 protected:
  void Tick(float deltaTime) override;

 private:
  struct Note {
    engine::Handle<engine::GameObject> go;
    float x = 0;
    int lane = 0;
    NoteKind kind = NoteKind::Diamond;
    NoteState state = NoteState::Arriving;
    float glow = 0;  // seconds left of the hit or miss flash
  };
  void BuildPuzzle(engine::GameObject* panel);
  void AddNotes();
  void SpawnNote(int i, float xOffset);
  void DestroyNotes();
  float MaxXPosition() const;
  void UpdateHeader();
  void Paint(Note& note) const;
  // Where note `slot` is at `time`, from where it was at the last step.
  float XAt(int slot, double time) const;

  std::array<engine::Handle<engine::GameObject>, kLanes> _spawnPoints;
  std::array<Note, _noteCount> notes_;
  engine::Handle<engine::GameObject> m_CountText, m_HeaderTick;
  engine::Handle<engine::Text> countLabel_;
  engine::Handle<engine::GameObject> diamondButton_, starButton_;
  int _remaining = kHitsNeeded;
  float _noteSpeed = 375;
  double stepTime_ = 0;  // game time the notes' positions belong to
};

}  // namespace tasks
