#pragma once

#include <array>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/ui/Text.h"
#include "tasks/GameTask.h"

namespace engine {
class GameObject;
class Image;
}  // namespace engine

namespace tasks {

// A dial with two needles over the digits 0 to 7: the target needle and its highlighted digit
// show a random value; three switches (bits 1, 2 and 4) set the main needle. Each flip locks
// the switches for half a second, then the needles are compared; a match completes the task a
// second later. The puzzle never starts solved. Keys: 1, 2 and 3 flip the switches.
class RegulatePowerTask final : public GameTask {
 public:
  static constexpr int kSwitches = 3;
  static constexpr double kLockSeconds = 0.5;
  static constexpr double kCompleteDelay = 1.0;
  static constexpr double kNeedleSeconds = 0.5;
  static constexpr std::array<float, 8> kAngles = {42, 33, 21.5f, 8.3f, -6.2f, -19, -31.5f, -42};
  static constexpr engine::Color kHighlight{0.4f, 1, 0.51f, 1};

  static GameTask* Build(engine::GameObject& layer);

  void Reset() override;
  void Stop() override;
  // A click on switch `i` at game time `time`: refused while the switches are locked.
  void OnSwitchClicked(int i, double time);

  // For tests and screenshots.
  int Answer() const { return m_Ans; }
  int Value() const;
  bool SwitchOn(int i) const { return on_[static_cast<std::size_t>(i)]; }
  bool SwitchesLocked(double time) const { return !m_IsInput || time < lockedUntil_; }
  engine::GameObject* SwitchObject(int i) const;
  float NeedleAngle() const { return needle_.angle; }
  float TargetAngle() const { return target_.angle; }

 protected:
  void Tick(float deltaTime) override;

 private:
  struct Needle {
    engine::Handle<engine::GameObject> go;
    float length = 0;
    float from = 0, to = 0, angle = 0;
    double startedAt = 0;
  };
  void BuildPuzzle(engine::GameObject* panel);
  void RotateNeedle(int value, Needle& needle, double time);
  void PlaceNeedle(Needle& needle) const;
  void PaintSwitch(int i) const;
  void AfterInput(double time);
  void OnCompleted(double time);
  // Runs the flip's result and the completion that are due by `time`.
  void Settle(double time);

  std::array<engine::Handle<engine::GameObject>, kSwitches> switches_;
  std::array<bool, kSwitches> on_{};
  std::array<engine::Handle<engine::GameObject>, 8> digitGlow_;
  Needle needle_, target_;
  engine::Handle<engine::GameObject> dial_;
  int m_Ans = 0;
  bool m_IsInput = false;
  double lockedUntil_ = 0;
  double judgeAt_ = -1;     // when the flip's result is read
  double completeAt_ = -1;  // when the task reports itself done
  float whiten_ = 0;        // seconds into the target needle's turn to white
};

// A gauge that drains while the player holds the button; holding about 8.1 s in all, across
// as many presses as it takes, brings it down to the mark and completes the task. Held time is
// measured from the press to the release events, so the frame rate does not change it. Space
// holds too (measured at the frames).
class RegulateTemperatureTask final : public GameTask {
 public:
  static constexpr double m_MaxTime = 8;
  static constexpr float kDoneFill = 0.33f;

  static GameTask* Build(engine::GameObject& layer);

  void Reset() override;
  void Stop() override;
  void OnPointerDown(double time);
  void OnPointerUp(double time);

  // For tests and screenshots.
  float Fill() const;
  bool IsHolding() const { return isDragging; }
  bool PromptShown() const;
  bool GlowShown() const;
  int ProgressSound() const { return m_ProgressSound; }
  engine::GameObject* HoldButton() const { return holdButton_.Get(); }

 protected:
  void Tick(float deltaTime) override;

 private:
  void BuildPuzzle(engine::GameObject* panel);
  double HeldUntil(double time) const;
  void SetFill(float fill);
  void Finish(float endVolume);
  void StopLoop();

  engine::Handle<engine::Image> m_FillerImg;
  engine::Handle<engine::GameObject> m_TapHold, m_GlowImg, holdButton_;
  int m_ProgressSound = 0;
  bool isDragging = false;
  bool keyHold_ = false;
  double heldBefore_ = 0;  // seconds held in earlier presses of this opening
  double holdStart_ = 0;
};

}  // namespace tasks
