/*
 * Turns a banner request into the heading, colours and animator state that its accessors return,
 * then counts down frame time in Update until AnimationDone runs the stored action.
 */
#include "match/BannerUI.h"

#include <utility>

#include "engine/Time.h"
#include "match/Constants.h"

namespace Game {

void BannerUI::ShowBannerUI(BannerUIType bannerUIType, int player1ColorIndex, int player2ColorIndex,
                            std::string headingText, std::function<void()> action) {
  m_Heading = std::move(headingText);
  m_Character1 = Constants::CharacterColor(player1ColorIndex);
  m_Character2 = Constants::CharacterColor(player2ColorIndex);
  switch (bannerUIType) {
    case BannerUIType::PlayerKill:
      animatorState_ = "Kill_Banner";
      break;
    case BannerUIType::EmergencyMeeting:
      animatorState_ = "Emergency_Meeting";
      break;
    default:
      animatorState_ = "Body_Report";
      break;
  }
  callBack = std::move(action);
  left_ = kBannerSeconds;
}

void BannerUI::AnimationDone() {
  // Zeroing the time first keeps Update from ending the same banner again when the call came from
  // outside; the action may then set a new time through ShowBannerUI.
  left_ = 0.0f;
  // Taken out first: the action may show the banner again.
  std::function<void()> action = std::move(callBack);
  callBack = nullptr;
  if (action) action();
}

void BannerUI::Update() {
  if (!selfTimedAnimations || left_ <= 0.0f) return;
  left_ -= engine::Time::deltaTime();
  if (left_ <= 0.0f) AnimationDone();
}

}  // namespace Game
