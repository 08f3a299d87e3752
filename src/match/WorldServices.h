#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Game {

// What the world controller asks of the parts around it: the request builders and the channel,
// the router connection, the HUD, the meeting screen, the sabotage manager, the banner, the
// customisation popup and the sound service. The match scene supplies one; each operation
// defaults to doing nothing, so a part that is not built yet (or a test) leaves it out.
// Main thread only.
class WorldServices {
 public:
  virtual ~WorldServices() = default;

  // Requests to the game server (reliable).
  virtual void SendKillPlayer(std::uint8_t /*victim*/) {}
  virtual void SendReportBody(std::uint8_t /*deadPlayer*/) {}
  virtual void SendEnterVent(std::uint8_t /*vent*/) {}
  virtual void SendExitVent(std::uint8_t /*vent*/) {}
  virtual void SendNavigateToVent(std::uint8_t /*vent*/) {}
  // Ends the game-server connection (the channel exists only while connected).
  virtual void DisconnectGameServer() {}
  virtual void CloseRouterConnection() {}

  // HUD.
  virtual void DisablePrimaryActions() {}
  virtual void EnablePrimaryActions() {}
  virtual void ShowNotice(const std::string& /*text*/, float /*seconds*/) {}
  // `afterMeeting` picks the post-meeting cooldown over the kill cooldown.
  virtual void ActivateKillCooldown(bool /*afterMeeting*/) {}
  virtual void DisableKillButton() {}
  virtual void SetKillCooldownPaused(bool /*paused*/) {}
  // The vent button; in its exit mode while the local player sits in a vent.
  virtual void SetVentButton(bool /*enabled*/, bool /*exitMode*/) {}
  virtual void EnableSabotageButtonIfReady() {}
  virtual void HideImposterButtons() {}
  virtual void ShowGameplayUI(bool /*isImposter*/) {}
  virtual void SetEmergencyTimer(int /*seconds*/) {}

  // Meeting screen.
  virtual void ShowChatUI(bool /*isReport*/, std::uint8_t /*KilledPlayerNum*/,
                          std::uint8_t /*ReporterPlayerNum*/, std::uint8_t /*prevotingTime*/) {}
  // Sabotage manager.
  virtual void Sabotage(int /*sabotageId*/) {}
  virtual void FinishSabotage(int /*sabotageId*/) {}
  virtual void SabotageTaskComplete(int /*taskId*/) {}
  virtual void ResetSabotageForGhost() {}
  virtual void RemoveLightColliders() {}
  virtual void CloseCustomizationPopup() {}
  virtual void PlayAmbience() {}
  virtual void ReleaseAudioSources() {}
};

}  // namespace Game
