#pragma once

namespace engine {
class GameObject;
}
namespace Game {
class BannerUI;
}

namespace meetings {

class ChatSystemUI;
class EjectionUI;
class EmergencyMeetingUI;

// The meeting screen, the lobby chat panel, the emergency popup and the ejection scene, built on
// a canvas of their own above the HUD (the banner's canvas is above them).
struct MeetingViews {
  ChatSystemUI* chat = nullptr;
  EmergencyMeetingUI* emergency = nullptr;
  EjectionUI* ejection = nullptr;
};
MeetingViews BuildMeetingViews(Game::BannerUI* banner);

}  // namespace meetings
