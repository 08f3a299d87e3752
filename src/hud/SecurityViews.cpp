/*
 * Runs the camera view and the admin map as a dialogue with the server. A Request method notes the
 * wish and sends it, and the handlers registered in Attach open or close the view when the answer
 * comes; the Release methods only send. BuildViews creates both views on one canvas and connects
 * their close actions to the Release methods. The open flags follow the server's answers and tell
 * CloseTopView what to let go.
 */
#include "hud/SecurityViews.h"

#include "engine/GameObject.h"
#include "hud/SecurityCameraManager.h"
#include "hud/UI.h"
#include "hud/ViewKit.h"
#include "hud/WorldMap.h"
#include "match/World.h"

namespace hud {

namespace {
using Game::Consumer;
using Game::Endpoint;
using Game::InputBlock;
using Game::Received;
namespace U = UDPPackets;

// Above the HUD's canvas, below the start and end screens.
constexpr int kViewsCanvasOrder = 20;
}  // namespace

void SecurityViews::Attach(Game::MessageRouter& r) {
  r.On<Endpoint::AccessCamera>(
      Consumer::Cameras, this,
      +[](SecurityViews& self, const U::AccessCameraAck& ack, const Received&) {
        // A refusal withdraws the wish noted by RequestCamera, so a later success does not open
        // the view unasked.
        if (!ack.Success()) {
          self.cameraAccess_ = false;
          return true;
        }
        Game::World* world = Game::World::i();
        // The lights follow any successful access, even when the local player has not asked for
        // the cameras.
        if (world != nullptr) world->EnableCameraLights(true);
        // The open flag keeps a repeated success from blocking input and showing the view a second
        // time.
        if (self.cameraAccess_ && !self.cameraViewOpen_) {
          if (world != nullptr) world->BlockLocalInput(InputBlock::CameraView, true);
          self.cameraViewOpen_ = true;
          self.ShowCameraView(true);
        }
        return true;
      });
  r.On<Endpoint::ReleaseCamera>(
      Consumer::Cameras, this,
      +[](SecurityViews& self, const U::ReleaseCameraAck& ack, const Received&) {
        // A refused release changes nothing: the view stays open and the input stays blocked.
        if (!ack.Success()) return true;
        Game::World* world = Game::World::i();
        // The lights stay on while anyone still watches: a count of 2 keeps them lit, 0 puts them
        // out.
        if (world != nullptr) world->EnableCameraLights(ack.NumPlayersUsingCamera() > 0);
        if (self.cameraAccess_) {
          if (world != nullptr) world->BlockLocalInput(InputBlock::CameraView, false);
          self.cameraViewOpen_ = false;
          self.cameraAccess_ = false;
          self.ShowCameraView(false);
        }
        return true;
      });
  r.On<Endpoint::AccessSensors>(
      Consumer::AdminMap, this,
      +[](SecurityViews& self, const U::AccessSensorsAck& ack, const Received&) {
        if (!ack.Success()) {
          self.sensorAccess_ = false;
          return true;
        }
        if (Game::World* world = Game::World::i()) {
          // The map has its own block reason, separate from the camera view's, and the release
          // handler must lift the same one or the player stays unable to move.
          world->BlockLocalInput(InputBlock::AdminMap, true);
        }
        self.aliveMapOpen_ = true;
        self.ShowAliveMap(true);
        return true;
      });
  r.On<Endpoint::ReleaseSensors>(
      Consumer::AdminMap, this,
      +[](SecurityViews& self, const U::ReleaseSensorsAck& ack, const Received&) {
        if (!ack.Success()) return true;
        if (Game::World* world = Game::World::i()) {
          world->BlockLocalInput(InputBlock::AdminMap, false);
        }
        self.aliveMapOpen_ = false;
        self.sensorAccess_ = false;
        self.ShowAliveMap(false);
        return true;
      });
}

void SecurityViews::BuildViews(const skarvel::sim::Station& station, int maxPlayers, UI& hud) {
  // A second call is ignored while either view exists, so a new station or HUD passed then has no
  // effect.
  if (cameraView_ || map_) return;
  hud_ = &hud;
  auto* canvas = kit::Canvas("Views", kViewsCanvasOrder);
  SecurityCameraManager* cameras = SecurityCameraManager::Build(canvas, station, maxPlayers);
  // The callbacks capture a bare this, so this object must outlive the views that call them.
  cameras->onClose = [this] { ReleaseCamera(); };
  WorldMap* map = WorldMap::Build(canvas, station, maxPlayers);
  map->hud = &hud;
  map->releaseAdmin = [this] { ReleaseAdmin(); };
  cameraView_ = cameras;
  map_ = map;
  // The HUD needs both views as well, because ShowCameraView and ShowAliveMap switch them through
  // it.
  hud.m_secCamera = cameras;
  hud._WorldMap = map;
}

SecurityCameraManager* SecurityViews::CameraView() const { return cameraView_.Get(); }

WorldMap* SecurityViews::Map() const { return map_.Get(); }

void SecurityViews::RequestCamera() {
  // Set before sending, since the success handler opens the view only if it finds this flag.
  cameraAccess_ = true;
  if (requests_.accessCamera) requests_.accessCamera();
}

void SecurityViews::ReleaseCamera() {
  // No flag changes here; the state is cleared when the server confirms, so the view stays up
  // until then.
  if (requests_.releaseCamera) requests_.releaseCamera();
}

void SecurityViews::RequestAdmin() {
  sensorAccess_ = true;
  if (requests_.accessSensors) requests_.accessSensors();
}

void SecurityViews::ReleaseAdmin() {
  if (requests_.releaseSensors) requests_.releaseSensors();
}

// Closes at most one view per call: the cameras first, then the admin map, then the ordinary map.
// For the first two, true means that the release was requested, not that the view is already gone.
bool SecurityViews::CloseTopView() {
  if (cameraViewOpen_) {
    ReleaseCamera();
    return true;
  }
  if (aliveMapOpen_) {
    ReleaseAdmin();
    return true;
  }
  WorldMap* map = map_.Get();
  // With the admin case handled above, a map still active here was opened without the server, so
  // it can be closed on the spot.
  if (map != nullptr && map->gameObject()->ActiveSelf()) {
    map->OnClosePopup();
    return true;
  }
  return false;
}

void SecurityViews::ShowCameraView(bool show) {
  if (UI* hud = hud_.Get()) {
    hud->ToggleSecurityCamera(show);
  } else if (SecurityCameraManager* view = cameraView_.Get()) {
    // With no HUD the view's object is switched directly, which still triggers its OnEnable or
    // OnDisable.
    view->gameObject()->SetActive(show);
  }
}

void SecurityViews::ShowAliveMap(bool show) {
  // The admin map is the shared world map in its Alive mode and is switched only through the HUD.
  if (UI* hud = hud_.Get()) hud->ToggleWorldMap(show, WorldMap::Mode::Alive);
}

}  // namespace hud
