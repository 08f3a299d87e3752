#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace Game {

enum class BannerUIType : int { PlayerKill = 0, EmergencyMeeting = 1, DeadBodyReport = 2 };

// The banner played over the match when the local player is killed, a meeting is called or a
// body is reported. The caller activates the banner object first and deactivates it in the
// action, which runs when the banner's animation ends (AnimationDone). Until the scene's
// animation calls AnimationDone, the component calls it itself after the banner's length.
class BannerUI final : public engine::Component {
 public:
  static constexpr float kBannerSeconds = 3.0f;

  bool selfTimedAnimations = true;

  // Replaces any stored action.
  void ShowBannerUI(BannerUIType bannerUIType, int player1ColorIndex, int player2ColorIndex,
                    std::string headingText, std::function<void()> action);
  // Runs the stored action, if any, once.
  void AnimationDone();
  void Update() override;

  const std::string& Heading() const { return m_Heading; }
  engine::Color Character1() const { return m_Character1; }
  engine::Color Character2() const { return m_Character2; }
  const std::string& AnimatorState() const { return animatorState_; }

 private:
  std::string m_Heading;
  engine::Color m_Character1;
  engine::Color m_Character2;
  std::string animatorState_;
  std::function<void()> callBack;
  float left_ = 0.0f;
};

}  // namespace Game
