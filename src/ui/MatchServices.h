#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Joystick.h"
#include "match/PlayerController.h"
#include "match/WorldServices.h"

namespace skarvel::sim {
class MovementWorld;
class Station;
}  // namespace skarvel::sim

namespace hud {
class UI;
}
namespace sabotage {
class SabotageManager;
}

namespace ui {

// What the match scene gives the world controller: requests through the request builders and
// the game-server channel, the router connection, the HUD, the on-screen joystick as the local
// figure's stick, the channel as its input sender, and the shared movement rule of the station.
// One per match scene, on the world's object; the hooks of the features not built yet (action
// buttons, meeting screen, sabotage, tasks, sound) are listed below as no-ops.
class MatchServices final : public engine::Component,
                            public Game::WorldServices,
                            public Game::PlayerController::Joystick,
                            public Game::PlayerController::InputSender {
 public:
  explicit MatchServices(const skarvel::sim::Station& station);
  ~MatchServices() override;
  MatchServices(const MatchServices&) = delete;
  MatchServices& operator=(const MatchServices&) = delete;

  engine::Handle<engine::Joystick> stick;
  engine::Handle<hud::UI> hud;
  // The scene's sabotage manager (one of its features, living as long as the scene).
  sabotage::SabotageManager* sabotage = nullptr;

  skarvel::sim::MovementWorld* Movement() { return movement_.get(); }

  // WorldServices.
  void SendKillPlayer(std::uint8_t number) override;
  void SendReportBody(std::uint8_t number) override;
  void SendEnterVent(std::uint8_t vent) override;
  void SendExitVent(std::uint8_t vent) override;
  void SendNavigateToVent(std::uint8_t vent) override;
  void DisconnectGameServer() override;
  void CloseRouterConnection() override;
  void ShowGameplayUI(bool isImposter) override;
  void ShowNotice(const std::string& text, float seconds) override;

  // The action buttons and the HUD's cooldowns (src/hud).
  void DisablePrimaryActions() override;
  void EnablePrimaryActions() override;
  void ActivateKillCooldown(bool afterMeeting) override;
  void DisableKillButton() override;
  void SetKillCooldownPaused(bool paused) override;
  void SetVentButton(bool enabled, bool exitMode) override;
  void EnableSabotageButtonIfReady() override;
  void HideImposterButtons() override;

  // What the features still to come will do; until each exists its hooks do nothing here, on
  // purpose.
  // Meeting screen (src/meetings):
  void SetEmergencyTimer(int seconds) override;
  void ShowChatUI(bool isReport, std::uint8_t killed, std::uint8_t reporter,
                  std::uint8_t prevotingTime) override;
  // Sabotage manager (src/sabotage):
  void Sabotage(int id) override;
  void FinishSabotage(int id) override;
  void SabotageTaskComplete(int taskId) override;
  void ResetSabotageForGhost() override;
  void RemoveLightColliders() override;
  // The colour picker (src/popups).
  void CloseCustomizationPopup() override;
  // Sound service: the station's hum while the scene lives; every source let go as it goes.
  void PlayAmbience() override;
  void ReleaseAudioSources() override;

  // PlayerController::Joystick.
  engine::Vector2 Read() const override;
  void Release() override;
  void SetEnabled(bool enabled) override;

  // PlayerController::InputSender.
  void SendInputState(std::span<const std::uint8_t> message) override;

 private:
  std::unique_ptr<skarvel::sim::MovementWorld> movement_;
  int ambience_ = 0;
};

}  // namespace ui
