#pragma once

#include <array>

#include "engine/Handle.h"
#include "tasks/GameTask.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Toggle;
}  // namespace engine

namespace tasks {

// The switch panel: an electrical panel with a closed lid. The player opens the lid and flips
// all eight switches (four left, four right) on; a bar of eight segments counts those that are
// on. With all eight on the bar turns full a second later and the task completes a second after
// that. Keys: Enter opens the lid, the arrows pick a switch, Space flips it.
class ElectricalSwitchTask final : public GameTask {
 public:
  static constexpr int kSwitches = 8;
  static constexpr float kLidSeconds = 1.0f;
  static constexpr float kFullBarDelay = 1.0f;
  static constexpr float kCompleteDelay = 1.0f;

  static GameTask* Build(engine::GameObject& layer);

  void Reset() override;
  void Stop() override;
  void OnSwitchToggled();
  void OnOpenClick();
  void OnLidOpen();
  void UpdateBar(int num);
  void ShowFilledBar();

  // For tests and screenshots: switch i (0..3 left top to bottom, 4..7 right).
  engine::Toggle* Switch(int i) const;
  engine::Button* OpenLidButton() const;
  bool LidShown() const;
  int SegmentsShown() const;
  bool BarFilledShown() const;

 protected:
  void Tick(float deltaTime) override;

 private:
  void BuildPuzzle(engine::GameObject* panel);
  void Later(float seconds, void (ElectricalSwitchTask::*step)());
  void MoveCursor(int delta);

  std::array<engine::Handle<engine::Toggle>, 4> m_LeftSwitches, m_RightSwitches;
  std::array<engine::Handle<engine::GameObject>, kSwitches> segments_;
  engine::Handle<engine::GameObject> m_HeadBar, m_HeadSymbol, m_HeadText, m_Lid, m_BarFilled;
  engine::Handle<engine::Button> m_OpenLidBtn;
  engine::Handle<engine::Image> cursor_;
  bool _isInput = false;
  bool lidOpening_ = false;
  bool filledScheduled_ = false;
  int cursorAt_ = 0;
  std::array<engine::InvokeId, 3> invokes_{};
  std::size_t invokeCount_ = 0;
};

}  // namespace tasks
