#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace UDPPackets {
struct EmergencyMeetingInfo;
struct ReportBodyInfo;
struct Sabotage;
struct SabotageFinish;
struct SabotageTaskEndAck;
}  // namespace UDPPackets

namespace Game {

// What the match state calls directly in the loaded match scene: the world controller, its
// HUD. The scene registers one link with the match state
// while it is loaded (GameplayManager::SetSceneLink) and removes it when it ends; messages that
// need the scene while none is linked are dropped and counted.
//
// Every table handed over has been verified and its player numbers checked against the room's
// range. Each operation defaults to doing nothing, so a part of the scene that is not built yet,
// or a test, overrides only what it uses. Main thread only.
class MatchSceneLink {
 public:
  virtual ~MatchSceneLink() = default;

  // World controller.
  virtual void OnEmergencyMeetingBroadcast(const UDPPackets::EmergencyMeetingInfo&) {}
  virtual void OnReportBodyBroadcast(const UDPPackets::ReportBodyInfo&) {}
  virtual void OnSabotageBroadcast(const UDPPackets::Sabotage&) {}
  virtual void OnSabotageFinishBroadcast(const UDPPackets::SabotageFinish&) {}
  virtual void OnSabotageTaskEndBroadcast(const UDPPackets::SabotageTaskEndAck&) {}
  // A meeting screen is open (the world's UIBusy).
  virtual bool UIBusy() const { return false; }
  // The local avatar was killed or ejected.
  virtual bool IsLocalPlayerDead() const { return false; }
};

}  // namespace Game
