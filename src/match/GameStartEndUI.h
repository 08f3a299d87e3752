#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"

namespace Game {

// The role reveal at match start and the result screen at match end, one object per match scene
// reused for both. The world sets the two static choices, then calls Show().
//
// What a view shows is kept as plain state (labels, avatar slots, the animator state played),
// which the renderer draws. Until the scene's animations call the animation-bound operations,
// the component calls them itself after the animations' nominal lengths.
class GameStartEndUI final : public engine::Component {
 public:
  enum class MainView : int { GameStart = 0, GameEnd = 1 };
  enum class SubView : int { Crew = 0, Imposter = 1 };

  static inline MainView UIMainView = MainView::GameStart;
  // At match start the local player's side; at match end the winning side.
  static inline SubView UISubView = SubView::Crew;

  static constexpr float kStartScreenSeconds = 5.0f;
  static constexpr float kExitAnimationSeconds = 0.5f;
  static constexpr float kEndAnimationSeconds = 2.0f;

  struct AvatarSlot {
    bool shown = false;
    int ColorIndex = 0;
    std::string Name;
    bool ghost = false;
  };

  // Slots in the view's avatar row (the scene's row length).
  int slotCount = 10;
  // The texts each view's main and count labels carry as the scene authored them, indexed by
  // main view and side. Show() starts the shown view from these, so a label the screen does not
  // set keeps its view's own text, never what another view showed before.
  struct ViewLabels {
    std::string main;
    std::string count;
  };
  ViewLabels authoredLabels[2][2];
  // Animation-bound operations are called by the component itself after the nominal lengths.
  bool selfTimedAnimations = true;

  // The end screen's main label for a reason and winning side; empty for a reason without text
  // (the label keeps its authored text).
  static std::string_view EndReasonText(int reason, SubView winners);
  // The start screen's two labels for Agents.
  static std::string ImposterCountText(int numImposters);
  static std::string_view ThereIsText(int numImposters);

  void Show();
  void Update() override;
  void onExitAnimationEnd();
  void OnGameEndAnimationComplete();
  // Loads "MainMenu" once the end animation has completed; nothing before.
  void OnClickGameEndScreen();

  bool Shown() const { return shown_; }
  const std::string& MainLabel() const { return mainLabel_; }
  const std::string& CountLabel() const { return countLabel_; }
  const std::string& AnimatorState() const { return animatorState_; }
  const std::vector<AvatarSlot>& Slots() const { return slots_; }
  bool TapsLive() const { return m_GameEndAnimationEnded; }

 private:
  void FillStartAvatars();
  void FillEndAvatars();

  bool shown_ = false;
  std::string mainLabel_;
  std::string countLabel_;
  std::string animatorState_;
  std::vector<AvatarSlot> slots_;
  bool m_GameEndAnimationEnded = false;
  float elapsed_ = 0.0f;
  bool exitPlaying_ = false;
};

}  // namespace Game
