#pragma once

#include <optional>
#include <string_view>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/physics/Physics2D.h"
#include "match/EntityType.h"

namespace Game {
class PlayerController;
}

namespace hud {

class UI;
class TaskStations;
class SabotageStations;

// The local player's reach: a trigger area carried by the local figure. Whatever usable thing
// enters or leaves it is classified by its scene-object name and announced on the bus as
// "g-ston" / "g-stoff" with an EventSensorTriggeredData record.
//
// Names it reads (each a prefix; a number follows where there is one): "Player" + n (another
// figure), "DeadBody" + n, "Vent" + n, "EmergencyButton", "Wardrobe", "HighTechRadar" (the admin
// table), "CameraScreen", "Door", "Tasks_" + task ID. Names starting with "Wall" or "Tab" are
// ignored; so is every other name.
//
// It reports only while it is carried by the world's current player (the world re-parents it to
// the local figure); the task and sabotage lists come from the HUD's seams.
class PlayerSensor final : public engine::Component, public engine::TriggerHandler {
 public:
  struct Report {
    Game::EntityType type = Game::EntityType::Player;
    int id = 0;
  };

  // The HUD whose seams say which stations are the local player's.
  engine::Handle<UI> Hud;

  void SetPlayer(Game::PlayerController* player);
  Game::PlayerController* Player() const;

  // What touching `name` reports now, for the local figure `me` (none: nothing is reported).
  // The lists may be absent (nothing counts as a station then).
  static std::optional<Report> Classify(std::string_view name, const Game::PlayerController& me,
                                        const TaskStations* tasks,
                                        const SabotageStations* sabotage);

  void OnTriggerEnter2D(engine::Collider2D* other) override;
  void OnTriggerExit2D(engine::Collider2D* other) override;

 private:
  void Publish(engine::Collider2D* other, std::string_view eventName);
  engine::Handle<Game::PlayerController> m_Player;
};

}  // namespace hud
