#pragma once

#include <array>
#include <vector>

#include "engine/Handle.h"
#include "tasks/GameTask.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace tasks {

// The colour code: a screen flashes a code of three colours one after the other, each with its
// tone; then the player enters it on a keypad of three columns (one per position) by three
// colours. One wrong key fails the attempt and closes the minigame (the station gives a new
// code); the right three keys complete the task.
class InputCodeTask final : public GameTask {
 public:
  static constexpr int COUNT = 3;
  enum class ButtonColor : int { Red = 0, Blue = 1, Green = 2 };
  enum class State : int { ScreenPlay = 0, Input = 1 };
  // Seconds: before the code plays, each colour (its animation at 1.54 x speed), between the
  // last key and the result, and the result's own animation.
  static constexpr float kLeadIn = 0.5f;
  static constexpr float kColourSeconds = 0.65f;
  static constexpr float kResultDelay = 0.5f;
  static constexpr float kResultSeconds = 0.8f;

  static GameTask* Build(engine::GameObject& layer);

  void Reset() override;
  void Stop() override;
  void OnButtonPressed(int id);

  static int GetColumnFromId(int id) { return id % 3; }
  static ButtonColor GetColorFromId(int id) { return static_cast<ButtonColor>(id / 3); }

  // For tests and screenshots.
  const std::array<ButtonColor, COUNT>& Code() const { return m_Seq; }
  State CurrentState() const { return m_State; }
  int CurrentColumn() const { return m_CurrentCol; }
  engine::Button* Key(int id) const;
  bool KeypadShown() const;
  // Colour the screen shows now (-1: none).
  int ScreenColour() const { return screenColour_; }

 private:
  void BuildPuzzle(engine::GameObject* panel);
  void PlayScreenAnimation();
  void OnAnimationFinished();
  void OnSuccess();
  void OnFail();
  void OnResultAnimationFinished();
  void SetCurrentCol(int col);
  void HighlightColumn(int col);
  void ShowScreen(int colour, bool success = false, bool fail = false);
  bool CheckAns() const;
  void After(float seconds, void (InputCodeTask::*step)());

  std::array<ButtonColor, COUNT> m_Seq{};
  std::array<ButtonColor, COUNT> m_InputSeq{};
  std::array<engine::Handle<engine::Button>, 9> m_Buttons;
  std::array<engine::Handle<engine::GameObject>, COUNT> m_ColumnHighlights;
  std::array<engine::Handle<engine::Image>, COUNT> m_CombinationTicks;
  std::array<engine::Handle<engine::Text>, COUNT> tickMarks_;
  engine::Handle<engine::GameObject> m_CombinationScreen;
  engine::Handle<engine::Image> m_Screen;
  engine::Handle<engine::Text> screenText_;
  State m_State = State::ScreenPlay;
  int screen_count = 0;
  int m_CurrentCol = -1;
  int screenColour_ = -1;
  std::vector<engine::InvokeId> invokes_;
};

}  // namespace tasks
