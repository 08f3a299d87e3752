#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "hud/SecurityCameraManager.h"
#include "hud/WorldMap.h"
#include "match/EventData.h"

namespace hud {

using Game::EventData;

// The HUD controller of the match scene. This part drives the waiting screen before the match
// (room code, player count, the countdown of the waiting or starting panel) and switches to
// the gameplay controls for the local player's side when the match starts; it shows the short
// notices of the match.
//
// Scene contract: the initial panel has a child "ApproxWaitTime", the final panel a child
// "WaitTime", each with a label.
class UI final : public engine::Component {
 public:
  enum class WaitPanel { Initial, Final };

  engine::Handle<engine::GameObject> m_NetworkStats;
  engine::Handle<engine::Text> m_RoomDetails;
  engine::Handle<engine::GameObject> m_GameplayUI, m_WaitUI;
  engine::Handle<engine::GameObject> m_ImposterActions, m_CrewmateActions;
  engine::Handle<engine::Text> m_PlayerCountLabel;
  engine::Handle<engine::GameObject> m_InitialWait, m_FinalWait;
  engine::Handle<engine::GameObject> CustomizeButton;
  // The one-line notice ("… has left the game"): its object and label.
  engine::Handle<engine::GameObject> m_Notice;
  engine::Handle<engine::Text> m_NoticeText;
  // The map and the camera view (UIViews.cpp), handed over by the security views.
  engine::Handle<WorldMap> _WorldMap;
  engine::Handle<SecurityCameraManager> m_secCamera;
  // Pauses (true) or resumes (false) a running kill cooldown while the camera view or the admin
  // map is open; installed by the kill button, absent pauses nothing.
  std::function<void(bool paused)> pauseKillCooldown;
  // Opens the customisation popup for the wardrobe; absent does nothing.
  std::function<void()> openCustomization;

  UI() = default;
  UI(const UI&) = delete;
  UI& operator=(const UI&) = delete;

  // The countdown text of `seconds`: whole seconds, two digits at least, "00" once run out.
  static std::string FormatCountdown(float seconds);

  // From the match state: waiting → initial panel, starting → final panel, playing → gameplay
  // controls (not on a disconnect), finished → unchanged.
  void SetViewBasedOnGameState(bool playerDisconnected = false);
  void ShowWaitUI(WaitPanel panel);
  void ShowGameplayUI(bool isImposter);
  // Room code and "PLAYERS:    n / max"; on a disconnect n excludes the leaver, who is still in
  // the roster when the notice arrives.
  void UpdateRoomDetails(bool playerDisconnected = false);
  // Sets and shows the notice, and hides it `timeoutSeconds` later. Each call runs its own
  // timer, so an older one may hide a newer notice.
  void ShowNotice(const std::string& text, float timeoutSeconds);
  bool NoticeShown() const;

  // Shows or hides the map; showing sets its mode and its players. A mode other than the local
  // player's own pauses a running kill cooldown while shown.
  void ToggleWorldMap(bool activeState, WorldMap::Mode viewMode);
  // The map button: the local player's own map.
  void ToggleWorldMap();
  // Shows or hides the camera view, pausing a running kill cooldown while shown.
  void ToggleSecurityCamera(bool activeState);
  // The customise button at the wardrobe.
  void ToggleWardrobe();

  void OnPlayerJoin(const EventData* data);
  void OnPlayerDisconnect(const EventData* data);
  void OnGameStart(const EventData* data);

  float TimeInSeconds() const { return m_TimeInSeconds; }
  engine::Text* WaitTimeLabel() const { return m_WaitTimeLabel.Get(); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static void Show(engine::Handle<engine::GameObject>& go, bool show);

  static constexpr std::size_t kMaxNoticeTimers = 16;
  std::vector<float> noticeTimers_;  // seconds left of each running notice timer
  float m_TimeInSeconds = 0;
  engine::Handle<engine::Text> m_WaitTimeLabel;
};

}  // namespace hud
