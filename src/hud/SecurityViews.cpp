#include "hud/SecurityViews.h"

#include "match/World.h"

namespace hud {

namespace {
using Game::Consumer;
using Game::Endpoint;
using Game::InputBlock;
using Game::Received;
namespace U = UDPPackets;
}  // namespace

void SecurityViews::Attach(Game::MessageRouter& r) {
  r.On<Endpoint::AccessCamera>(
      Consumer::Cameras, this,
      +[](SecurityViews& self, const U::AccessCameraAck& ack, const Received&) {
        if (!ack.Success()) {
          self.cameraAccess_ = false;
          return true;
        }
        Game::World* world = Game::World::i();
        if (world != nullptr) world->EnableCameraLights(true);
        if (self.cameraAccess_) {
          if (world != nullptr) world->BlockLocalInput(InputBlock::CameraView, true);
          self.cameraViewOpen_ = true;
        }
        return true;
      });
  r.On<Endpoint::ReleaseCamera>(
      Consumer::Cameras, this,
      +[](SecurityViews& self, const U::ReleaseCameraAck& ack, const Received&) {
        if (!ack.Success()) return true;
        Game::World* world = Game::World::i();
        if (world != nullptr) world->EnableCameraLights(ack.NumPlayersUsingCamera() > 0);
        if (self.cameraAccess_) {
          if (world != nullptr) world->BlockLocalInput(InputBlock::CameraView, false);
          self.cameraViewOpen_ = false;
          self.cameraAccess_ = false;
        }
        return true;
      });
  r.On<Endpoint::AccessSensors>(
      Consumer::AdminMap, this,
      +[](SecurityViews& self, const U::AccessSensorsAck& ack, const Received&) {
        if (!ack.Success()) return true;
        if (Game::World* world = Game::World::i()) {
          world->BlockLocalInput(InputBlock::AdminMap, true);
        }
        self.aliveMapOpen_ = true;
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
        return true;
      });
}

}  // namespace hud
