#pragma once

namespace engine {
class Scene;
}
namespace skarvel::sim {
class Station;
}

namespace ui {

// Builds the "Game" scene from the station: floor, walls (solid, casting shadows), obstacles,
// doors (open until a door jam), lobby blockers, room-entry triggers, vents with their
// "Pointers" arrows, task stations, usable objects, security cameras with their blink lights,
// the world object with one figure "Player" + n per player number (inactive until the roster
// names them), the local vision light and sensor, and the HUD canvas with the waiting screen.
class GameScene {
 public:
  static void Build(engine::Scene& scene, const skarvel::sim::Station& station, int maxPlayers);
};

}  // namespace ui
