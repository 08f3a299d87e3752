/*
 * Passes the world's requests on to the parts that carry them out, and feeds the joystick's
 * direction back to the local figure. Network requests go to the packet helper or the game-server
 * channel, while HUD, sabotage, meeting and popup calls go to their feature if it exists at that
 * moment. A missing feature turns its call into a no-op, so callers need no checks of their own.
 * The scene has to fill in stick, hud and sabotage before those calls have any effect. The only
 * state kept here is the movement world and the id of the ambience sound.
 */
#include "ui/MatchServices.h"

#include "hud/UI.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/EmergencyMeetingUI.h"
#include "net/Network.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"
#include "popups/PopupManager.h"
#include "sabotage/SabotageManager.h"
#include "schema/UDPPackets_generated.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"

namespace ui {

MatchServices::MatchServices(const skarvel::sim::Station& station)
    : movement_(std::make_unique<skarvel::sim::MovementWorld>(station)) {}

// Defined here because the header only forward-declares MovementWorld, and unique_ptr needs the
// complete type to delete it.
MatchServices::~MatchServices() = default;

void MatchServices::SendKillPlayer(std::uint8_t number) {
  net::PacketHelper::SendKillPlayer(number);
}
void MatchServices::SendReportBody(std::uint8_t number) {
  net::PacketHelper::SendReportDeadbody(number);
}
void MatchServices::SendEnterVent(std::uint8_t vent) { net::PacketHelper::SendEnterVent(vent); }
void MatchServices::SendExitVent(std::uint8_t vent) { net::PacketHelper::SendExitVent(vent); }
void MatchServices::SendNavigateToVent(std::uint8_t vent) {
  net::PacketHelper::SendNavigateToVent(vent);
}

void MatchServices::DisconnectGameServer() {
  // The channel is looked up on each call and not stored, so having none simply means there is
  // nothing to disconnect.
  if (net::UDPManager* channel = net::UDPManager::i()) channel->DisconnectFromServer();
}

void MatchServices::CloseRouterConnection() { net::Network::Disconnect(); }

void MatchServices::PlayAmbience() {
  Game::Sounds& sounds = Game::Sounds::Get();
  if (sounds.IsMusicPlaying(ambience_)) return;  // one hum per scene, however often asked
  ambience_ = sounds.PlayMusic(Game::SoundClips::kAmbience, true, 0.45f);
}

void MatchServices::ReleaseAudioSources() {
  // The id is forgotten together with the sources, so a later PlayAmbience does not ask about a
  // sound that was let go.
  ambience_ = 0;
  Game::Sounds::Get().ReleaseAllAudioSources();
}

void MatchServices::ShowGameplayUI(bool isImposter) {
  // The HUD is reached through a handle, which is resolved anew on each call and tested for null
  // before use.
  if (hud::UI* h = hud.Get()) h->ShowGameplayUI(isImposter);
}

void MatchServices::ShowNotice(const std::string& text, float seconds) {
  if (hud::UI* h = hud.Get()) h->ShowNotice(text, seconds);
}

void MatchServices::Sabotage(int id) {
  // This is a plain pointer, unlike the stick and hud handles: it does not turn null by itself, so
  // the manager must outlive the calls made through it.
  if (sabotage != nullptr) sabotage->Sabotage(id);
}
void MatchServices::FinishSabotage(int id) {
  if (sabotage != nullptr) sabotage->FinishSabotage(id);
}
void MatchServices::SabotageTaskComplete(int taskId) {
  if (sabotage != nullptr) sabotage->TaskComplete(taskId);
}
void MatchServices::ResetSabotageForGhost() {
  if (sabotage != nullptr) sabotage->ResetSaboatgeForGhost();
}
void MatchServices::RemoveLightColliders() {
  if (sabotage != nullptr) sabotage->RemoveLightColliders();
}

void MatchServices::SetEmergencyTimer(int seconds) {
  if (meetings::EmergencyMeetingUI* popup = meetings::EmergencyMeetingUI::instance()) {
    // The world counts in whole seconds and the popup takes a float, hence the cast.
    popup->SetTimer(static_cast<float>(seconds));
  }
}

void MatchServices::ShowChatUI(bool isReport, std::uint8_t killed, std::uint8_t reporter,
                               std::uint8_t prevotingTime) {
  if (meetings::ChatSystemUI* screen = meetings::ChatSystemUI::instance()) {
    screen->ShowChatUI(isReport, killed, reporter, static_cast<float>(prevotingTime));
  }
}

void MatchServices::DisablePrimaryActions() {
  if (hud::UI* h = hud.Get()) h->DisablePrimaryActions();
}
void MatchServices::EnablePrimaryActions() {
  if (hud::UI* h = hud.Get()) h->EnablePrimaryActions();
}
void MatchServices::ActivateKillCooldown(bool afterMeeting) {
  if (hud::UI* h = hud.Get()) h->ActivateKillCooldown(afterMeeting);
}
void MatchServices::DisableKillButton() {
  if (hud::UI* h = hud.Get()) h->DisableKillButton();
}
void MatchServices::SetKillCooldownPaused(bool paused) {
  if (hud::UI* h = hud.Get()) h->SetKillCooldownPausedInVent(paused);
}
void MatchServices::SetVentButton(bool enabled, bool exitMode) {
  if (hud::UI* h = hud.Get()) h->SetVentButton(enabled, exitMode);
}
void MatchServices::EnableSabotageButtonIfReady() {
  if (hud::UI* h = hud.Get()) h->EnableSabotageButtonIfReady();
}
void MatchServices::HideImposterButtons() {
  if (hud::UI* h = hud.Get()) h->HideImposterButtons();
}

void MatchServices::CloseCustomizationPopup() {
  if (popups::PopupManager* manager = popups::PopupManager::i()) {
    manager->Close(popups::Popup::PlayerCustomization);
  }
}

engine::Vector2 MatchServices::Read() const {
  const engine::Joystick* j = stick.Get();
  // Without a joystick the direction is the default vector, so the figure gets a value to read in
  // either case.
  return j != nullptr ? j->Direction() : engine::Vector2{};
}

void MatchServices::Release() {
  if (engine::Joystick* j = stick.Get()) {
    // Switching the stick off and on again is how a held drag is let go. The stick ends up
    // enabled, whatever it was before.
    j->SetEnabled(false);
    j->SetEnabled(true);
  }
}

void MatchServices::SetEnabled(bool enabled) {
  if (engine::Joystick* j = stick.Get()) j->SetEnabled(enabled);
}

void MatchServices::SendInputState(std::span<const std::uint8_t> message) {
  // The message arrives already encoded and is forwarded as it stands.
  net::PacketHelper::SendInputState(message);
}

}  // namespace ui
