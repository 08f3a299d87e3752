#pragma once

#include <array>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "tasks/GameTask.h"

namespace engine {
class GameObject;
class Image;
class Slider;
}  // namespace engine

namespace tasks {

// Four tubes, each with a vertical slider. Some start unstable, slider at the bottom and red
// lights on; the player pushes each unstable tube's slider to the top, where it locks as stable
// (the lights turn green from 0.7 up). When all four are stable the task completes and, 1.1 s
// later, a finishing flourish plays. At least one tube starts unstable.
class DeStablizerTask final : public GameTask {
 public:
  static constexpr int kTubes = 4;
  static constexpr float kLockValue = 0.99f;
  static constexpr float kGreenValue = 0.7f;
  static constexpr float kFinishDelay = 1.1f;
  static constexpr engine::Color m_Green{0.34f, 1, 0.34f, 1};
  static constexpr engine::Color m_Red{1, 0, 0, 1};

  static GameTask* Build(engine::GameObject& layer);

  void Reset() override;
  void Stop() override;
  void OnSliderValueChanged(int idx);
  bool CheckAns() const;

  // For tests and screenshots.
  bool IsTubeStable(int tube) const { return m_IsTubeStable[static_cast<std::size_t>(tube)]; }
  engine::Slider* Slider(int tube) const;
  engine::Color LightColor(int tube) const;
  bool RedLightsShown(int tube) const;
  bool FinishPlaying() const { return finishLeft_ > 0; }

 protected:
  void Tick(float deltaTime) override;

 private:
  void BuildPuzzle(engine::GameObject* panel);
  void SetTubeUnstable(int tube);
  void SetTubeStable(int tube);
  void SetLights(int tube, engine::Color c);
  void PlayFinishAnimation();

  std::array<engine::Handle<engine::Slider>, kTubes> m_Slider;
  std::array<engine::Handle<engine::Image>, kTubes> m_GreenOutLine, m_RedLightUpper,
      m_RedLightLower;
  std::array<engine::Handle<engine::GameObject>, kTubes> m_TubeMask, m_Liquid;
  std::array<float, kTubes> blink_{};  // seconds left of each tube's green blink
  std::array<bool, kTubes> m_IsTubeStable{};
  bool m_IsInput = false;
  engine::InvokeId finishInvoke_ = 0;
  float finishLeft_ = 0;
  engine::Handle<engine::GameObject> tubes_;
};

}  // namespace tasks
