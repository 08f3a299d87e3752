#pragma once

#include "sabotage/SabotageManager.h"

namespace engine {
class GameObject;
}
namespace hud {
class UI;
}
namespace skarvel::sim {
class Station;
class MovementWorld;
}  // namespace skarvel::sim

namespace ui {

// Builds what the sabotage manager works on, from the station: the sabotage map (a plan of the
// station with one button per sabotage at its room, each with its cooldown cover, and a close
// button), the alarm overlay with the message and countdown and the pointers to the fix
// stations, all in the game's interface style; grey-scale
// materials on the world's sprites; and the cooldowns of the HUD's sabotage button.
class SabotageView {
 public:
  struct Parts {
    engine::GameObject* hud = nullptr;           // the HUD object of the match canvas
    engine::GameObject* stationRoot = nullptr;   // "Station": floor, walls, doors, stations
    engine::GameObject* world = nullptr;         // the figures
    engine::GameObject* lightCarrier = nullptr;  // the local figure's light
    engine::GameObject* doors = nullptr;         // "Doors": one door set per jammable room
    skarvel::sim::MovementWorld* movement = nullptr;
    tasks::TaskManager* taskManager = nullptr;  // fix stations and the sabotage line
    hud::UI* hudUi = nullptr;                   // the HUD's sabotage button
  };
  static sabotage::SabotageScene Build(const skarvel::sim::Station& station, const Parts& parts);
};

}  // namespace ui
