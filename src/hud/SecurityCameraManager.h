#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {
class GameObject;
}
namespace skarvel::sim {
class Station;
}

namespace hud {

// The security-camera view: two pages of two feeds each, flipped with the arrows at the sides.
// Showing it opens the first page and switches the four feeds on; hiding it switches them off,
// so the feeds cost nothing while nobody watches.
class SecurityCameraManager final : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Screen1, Screen2;
  engine::Handle<engine::GameObject> LeftArrowActive, LeftArrowInActive;
  engine::Handle<engine::GameObject> RightArrowActive, RightArrowInActive;
  engine::Handle<engine::GameObject> Camera1, Camera2, Camera3, Camera4;
  // The close button (and Esc): asks the server to let the cameras go; the view closes on its
  // answer.
  std::function<void()> onClose;

  // The view "SecurityCameras" under `parent` (inactive), its feeds drawn from the station's
  // cameras 1..4.
  static SecurityCameraManager* Build(engine::GameObject* parent,
                                      const skarvel::sim::Station& station, int maxPlayers);

  // Page 1 when `left`, else page 2; only the arrow toward the other page is live.
  void OnNextScreen(bool left);
  void DisableCameras();
  // True on the first page.
  bool FirstPage() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void ShowCameras(bool show);
};

}  // namespace hud
