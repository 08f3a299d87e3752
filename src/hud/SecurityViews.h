#pragma once

#include "match/MatchFeature.h"

namespace hud {

// The HUD's camera view and admin map as a match feature: consumer of the server's answers to
// the local player's camera and sensor requests. The camera lights blink while anyone watches;
// the view opens only when the local player asked for it; each open view holds its own reason
// that stops local movement until it closes.
class SecurityViews final : public Game::MatchFeature {
 public:
  void Attach(Game::MessageRouter& messages) override;

  // Set when the local player asks for the cameras (the HUD's camera button), cleared when the
  // server refuses or the view closes.
  void SetCameraAccess(bool access) { cameraAccess_ = access; }
  bool IsCameraAccess() const { return cameraAccess_; }
  bool CameraViewOpen() const { return cameraViewOpen_; }
  bool AliveMapOpen() const { return aliveMapOpen_; }

 private:
  bool cameraAccess_ = false;
  bool cameraViewOpen_ = false;
  bool aliveMapOpen_ = false;
};

}  // namespace hud
