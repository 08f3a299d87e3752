#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/input/InputState.h"
#include "engine/ui/Text.h"
#include "hud/ActionButton.h"
#include "hud/HudLinks.h"
#include "hud/SecurityCameraManager.h"
#include "hud/WorldMap.h"
#include "match/EventData.h"

namespace engine {
class Joystick;
}

namespace hud {

class SecurityViews;
using Game::EventData;

// The HUD controller of the match scene. It drives the waiting screen before the match (room
// code, player count, the countdown of the waiting or starting panel), switches to the gameplay
// controls for the local player's side when the match starts, turns the context buttons on and
// off as the local player's sensor reports things entering and leaving reach, runs the kill
// cooldown and shows the short notices of the match.
//
// Scene contract: the initial panel has a child "ApproxWaitTime", the final panel a child
// "WaitTime", each with a label; the use button sits inside the Agents' group.
class UI final : public engine::Component {
 public:
  enum class WaitPanel { Initial, Final };

  engine::Handle<engine::GameObject> m_NetworkStats;
  engine::Handle<engine::Text> m_RoomDetails;
  engine::Handle<engine::GameObject> m_CopyCodeButton;  // beside the room code while it is known
  engine::Handle<engine::GameObject> m_GameplayUI, m_WaitUI;
  engine::Handle<engine::GameObject> m_ImposterActions, m_CrewmateActions;
  engine::Handle<engine::Text> m_PlayerCountLabel;
  engine::Handle<engine::GameObject> m_InitialWait, m_FinalWait;
  engine::Handle<engine::GameObject> CustomizeButton;
  // The one-line notice ("… has left the game"): its object and label.
  engine::Handle<engine::GameObject> m_Notice;
  engine::Handle<engine::Text> m_NoticeText;
  engine::Handle<engine::Joystick> _joystick;

  // The context buttons.
  engine::Handle<KillActionButton> KillButton;
  engine::Handle<VentActionButton> VentButton;
  engine::Handle<SabotageActionButton> SabotageButton;
  engine::Handle<UseActionButton> UseButton;
  engine::Handle<ReportActionButton> ReportButton;
  engine::Handle<EmergencyActionButton> EmergencyButton;
  engine::Handle<MapActionButton> MapButton;
  engine::Handle<ChatActionButton> ChatButton;
  engine::Handle<CameraActionButton> CameraButton;
  engine::Handle<RadarActionButton> RadarButton;
  engine::Handle<engine::GameObject> SettingsButton;

  // What the buttons ask of the features above the HUD, installed by the match scene; an absent
  // one makes its press do nothing. Not owned.
  TaskStations* taskStations = nullptr;
  SabotageStations* sabotageStations = nullptr;
  HudOpeners openers;
  // The camera view and admin map (a feature of this module): the camera, radar and admin-table
  // presses ask through it, so the view opens on the server's yes.
  SecurityViews* securityViews = nullptr;

  // How long the primary actions stay disabled after a kill or vent request the server does not
  // answer (it refuses those in silence).
  static constexpr float kAnswerWaitSeconds = 2.0f;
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
  void OnPlayerSensorEnter(const EventData* data);
  void OnPlayerSensorExit(const EventData* data);
  void OnPlayerKilled(const EventData* data);
  void OnPlayerEjected(const EventData* data);
  // A meeting opened: the bodies are cleared from the scene, so from the report button too.
  void OnMeetingOpened();

  // Primary actions (kill, vent, report, emergency, use, sabotage). Disabling starts a bounded
  // wait for the server's answer; enabling (the answer) ends it.
  void DisablePrimaryActions();
  void EnablePrimaryActions();
  bool AwaitingAnswer() const { return answerWait_ > 0; }
  // The server refused a task or repair start: the use button is live again while a station is
  // in reach.
  void OnStationRefused();

  void ActivateKillCooldown(bool postEmergency = false);
  void PauseKillCooldown();
  // The world's hold while the local player is inside a vent (apart from the views' holds).
  void SetKillCooldownPausedInVent(bool paused) { ventPause_ = paused; }
  void UnpauseKillCooldown();
  bool IsKillCooldownActive() const;
  // The kill button with no target (after the local player's own kill).
  void DisableKillButton();
  // The vent button shown and enabled or not, in its exit face while inside a vent.
  void SetVentButton(bool enabled, bool exitMode);
  void EnableSabotageButtonIfReady();
  // A local Imposter ejected: the side's buttons go.
  void HideImposterButtons();

  void EnableUseButton();
  void RemoveDataFromUseButton(const engine::GameObject* object, std::uint8_t id);
  void DisableSabotageButton(float time);
  void DisableSabotageButton(bool disable);

  bool IsSensorAccess() const { return _isSensorAccess; }
  void SetSensorAccess(bool access) { _isSensorAccess = access; }
  bool IsCameraAccess() const { return _isCameraAccess; }
  void SetCameraAccess(bool access) { _isCameraAccess = access; }
  void ReleaseAdmin();
  void ReleaseCamera();
  // The camera and admin requests (through the security views when the scene has them) and the
  // access flag each sets.
  void RequestCamera();
  void RequestAdmin();

  // Click handlers (and their keys).
  void OnClickKill();
  void OnClickSabotage();
  void OnClickDoTask();
  void OnClickReport();
  void OnClickCamera();
  void OnClickRadar();
  void OnClickEmergency();
  void OnClickVent();
  void OnClickMap();
  void OnClickSettings();
  void OnClickChat();
  void OnClickCustomize();
  // Puts the room code on the clipboard (for a friend to join by it) and says so.
  void OnClickCopyRoomCode();
  // Esc: closes the view on top (the hook returns true when it closed one), else the settings.
  // Views that are features of their own close on Esc before the HUD hears it.
  std::function<bool()> closeTopView;
  void OnEscape();
  // The HUD's keys (E use, Q kill, R report, V vent, Tab map, Esc), offered by the scene's
  // features below every view; true when the key worked a button.
  bool OnKey(engine::Key key);

  float TimeInSeconds() const { return m_TimeInSeconds; }
  engine::Text* WaitTimeLabel() const { return m_WaitTimeLabel.Get(); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static void Show(engine::Handle<engine::GameObject>& go, bool show);
  bool LocalIsImposter() const;
  bool LocalIsAlive() const;
  // Sabotage visible again (Imposter) or use shown (Agent).
  void Restore();
  void SetSabotageVisible(bool visible);

  static constexpr std::size_t kMaxNoticeTimers = 16;
  std::vector<float> noticeTimers_;  // seconds left of each running notice timer
  float m_TimeInSeconds = 0;
  engine::Handle<engine::Text> m_WaitTimeLabel;
  bool _isCameraAccess = false;
  bool _isSensorAccess = false;
  bool localImposter_ = false;
  float answerWait_ = 0;    // seconds left of the wait after a kill or vent request
  bool ventPause_ = false;  // the kill cooldown waits while the local player is in a vent
  bool manualPause_ = false;
  bool meetingSeen_ = false;
};

}  // namespace hud
