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
  virtual void SendKillPlayer(std::uint8_t) {}
  virtual void SendReportBody(std::uint8_t) {}
  virtual void SendEnterVent(std::uint8_t) {}
  virtual void SendExitVent(std::uint8_t) {}
  virtual void SendNavigateToVent(std::uint8_t) {}
  // Ends the game-server connection (the channel exists only while connected).
  virtual void DisconnectGameServer() {}
  virtual void CloseRouterConnection() {}

  // HUD.
  virtual void DisablePrimaryActions() {}
  virtual void EnablePrimaryActions() {}
  virtual void ShowNotice(const std::string&, float) {}
  // `afterMeeting` picks the post-meeting cooldown over the kill cooldown.
  virtual void ActivateKillCooldown(bool) {}
  virtual void DisableKillButton() {}
  virtual void SetKillCooldownPaused(bool) {}
  // The vent button's exit mode while the local player is in a vent.
  virtual void SetVentButton(bool, bool) {}
  virtual void EnableSabotageButtonIfReady() {}
  virtual void HideImposterButtons() {}
  virtual void ShowGameplayUI(bool) {}
  virtual void SetEmergencyTimer(int) {}

  // Meeting screen.
  virtual void ShowChatUI(bool, std::uint8_t, std::uint8_t, std::uint8_t) {}
  // Sabotage manager.
  virtual void Sabotage(int) {}
  virtual void FinishSabotage(int) {}
  virtual void SabotageTaskComplete(int) {}
  virtual void ResetSabotageForGhost() {}
  virtual void RemoveLightColliders() {}
  // Task manager: sabotage fix completed.
  virtual void UpdateSabotageTaskCompleteStatus(int) {}
  virtual void CloseCustomizationPopup() {}
  // Advances the scene's 2D physics (triggers of the sensor and the stations) by `seconds`.
  // The world calls it exactly once per physics step; figures move by the shared movement rule,
  // not by the physics world, so no step is ever left to the local figure.
  virtual void StepPhysics(float) {}
  virtual void PlayAmbience() {}
  virtual void ReleaseAudioSources() {}
};

}  // namespace Game
