#pragma once

#include <functional>

#include "engine/Handle.h"
#include "match/MatchFeature.h"

namespace engine {
class GameObject;
}
namespace skarvel::sim {
class Station;
}

namespace hud {

class SecurityCameraManager;
class UI;
class WorldMap;

// The HUD's camera view and admin map as a match feature: consumer of the server's answers to
// the local player's camera and sensor requests. The camera lights blink while anyone watches;
// the view opens only when the local player asked for it; each open view holds its own reason
// that stops local movement until it closes.
class SecurityViews final : public Game::MatchFeature {
 public:
  // The four requests, sent through the scene's request builders; an absent one sends nothing.
  struct Requests {
    std::function<void()> accessCamera, releaseCamera, accessSensors, releaseSensors;
  };

  void Attach(Game::MessageRouter& messages) override;

  // Builds the map and the camera view on a canvas of their own above the HUD's, hands them to
  // `hud` and binds their close buttons. Once per scene; later calls change nothing.
  void BuildViews(const skarvel::sim::Station& station, int maxPlayers, UI& hud);
  void SetRequests(Requests requests) { requests_ = std::move(requests); }

  // The camera button: asks for the cameras; the view opens on the server's yes.
  void RequestCamera();
  // The camera view's close button and Esc: gives the cameras back; the view closes on the
  // server's answer.
  void ReleaseCamera();
  // The admin table: asks for the map of the living; it opens on the server's yes.
  void RequestAdmin();
  void ReleaseAdmin();
  // Esc: gives back whichever of the two views is open, else closes the local player's map.
  // False when none was open.
  bool CloseTopView();

  // Set when the local player asks for the cameras (the HUD's camera button), cleared when the
  // server refuses or the view closes.
  void SetCameraAccess(bool access) { cameraAccess_ = access; }
  bool IsCameraAccess() const { return cameraAccess_; }
  void SetSensorAccess(bool access) { sensorAccess_ = access; }
  bool IsSensorAccess() const { return sensorAccess_; }
  bool CameraViewOpen() const { return cameraViewOpen_; }
  bool AliveMapOpen() const { return aliveMapOpen_; }

  SecurityCameraManager* CameraView() const;
  WorldMap* Map() const;

 private:
  void ShowCameraView(bool show);
  void ShowAliveMap(bool show);

  Requests requests_;
  engine::Handle<UI> hud_;
  engine::Handle<SecurityCameraManager> cameraView_;
  engine::Handle<WorldMap> map_;
  bool cameraAccess_ = false;
  bool sensorAccess_ = false;
  bool cameraViewOpen_ = false;
  bool aliveMapOpen_ = false;
};

}  // namespace hud
