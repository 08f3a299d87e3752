/*
 * Turns the trigger contacts of the local figure's reach into bus events. Enter and exit both go
 * through Publish, which checks that the current player carries the sensor, has Classify translate
 * the touched object's name into a type and number, and dispatches the result. Classify is static
 * and works from its arguments plus the world's player lookup. The task and sabotage lists are
 * read afresh from the HUD at each contact, so the same object can be reported at one time and
 * ignored at another.
 */
#include "hud/PlayerSensor.h"

#include <algorithm>
#include <charconv>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider2D.h"
#include "hud/HudLinks.h"
#include "hud/UI.h"
#include "match/EventData.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/PlayerController.h"
#include "match/World.h"

namespace hud {

namespace {

using Game::EntityType;

bool Starts(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

// The decimal number after `prefix`, or -1 when the rest is no number.
int NumberAfter(std::string_view name, std::string_view prefix) {
  // The name must already be known to start with the prefix: substr throws if the name is shorter
  // than the prefix.
  const std::string_view rest = name.substr(prefix.size());
  int value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // The whole rest has to be digits: "Vent12" gives 12, while "Vent", "Vent1a" and a number too
  // big for int give -1. from_chars accepts a minus sign, so "Vent-3" parses as -3 and needs the
  // last test.
  if (error != std::errc{} || end != rest.data() + rest.size() || value < 0) return -1;
  return value;
}

}  // namespace

// A player set here is replaced by the world's current one at the next contact that gets past
// Publish's carrier check.
void PlayerSensor::SetPlayer(Game::PlayerController* player) { m_Player = player; }

Game::PlayerController* PlayerSensor::Player() const { return m_Player.Get(); }

std::optional<PlayerSensor::Report> PlayerSensor::Classify(std::string_view name,
                                                           const Game::PlayerController& me,
                                                           const TaskStations* tasks,
                                                           const SabotageStations* sabotage) {
  if (Starts(name, "Wall") || Starts(name, "Tab")) return std::nullopt;
  // Living players only: other figures and vents for Imposters, then bodies, the emergency button
  // and the wardrobe for both sides. The dead skip this block and can still reach the radar,
  // cameras, doors and stations below.
  if (me.IsAlive()) {
    if (me.IsImposter()) {
      // While venting, a "Player" name matches nothing further down either and ends as no report,
      // but vents stay reportable so that the Imposter can use them.
      if (!me.IsVenting() && Starts(name, "Player")) {
        const int n = NumberAfter(name, "Player");
        const Game::World* world = Game::World::i();
        const Game::PlayerController* figure =
            world != nullptr && n >= 0 ? world->GetPlayerController(n) : nullptr;
        // Fellow Imposters, the dead and figures the world does not know are no targets.
        if (figure == nullptr || figure == &me || figure->IsImposter() || !figure->IsAlive()) {
          return std::nullopt;
        }
        return Report{EntityType::Player, n};
      }
      if (Starts(name, "Vent")) {
        const int n = NumberAfter(name, "Vent");
        if (n < 0) return std::nullopt;
        return Report{EntityType::Vent, n};
      }
    }
    if (Starts(name, "DeadBody")) {
      const int n = NumberAfter(name, "DeadBody");
      if (n < 0) return std::nullopt;
      return Report{EntityType::DeadBody, n};
    }
    if (Starts(name, "EmergencyButton")) return Report{EntityType::EmergencyButton, 0};
    if (Starts(name, "Wardrobe")) return Report{EntityType::Wardrobe, 0};
  }
  if (Starts(name, "HighTechRadar")) return Report{EntityType::Admin, 0};
  if (Starts(name, "CameraScreen")) return Report{EntityType::Camera, 0};
  if (Starts(name, "Door")) return Report{EntityType::RoomEnter, 0};
  if (Starts(name, "Tasks_")) {
    const int n = NumberAfter(name, "Tasks_");
    if (n < 0) return std::nullopt;
    // Keeps the low byte, so "Tasks_300" would be treated as ID 44.
    const int id = n & 0xFF;  // task IDs travel as one byte
    if (tasks != nullptr) {
      const std::vector<std::int8_t>& left = tasks->GetTasksList();
      const bool mine = std::any_of(left.begin(), left.end(), [&](std::int8_t t) {
        // The list holds signed bytes, so ID 200 is stored there as -56. Comparing both sides as
        // unsigned bytes makes them match; comparing with the int directly would miss every ID
        // above 127.
        return static_cast<std::uint8_t>(t) == static_cast<std::uint8_t>(id);
      });
      if (mine) return Report{EntityType::TaskObject, id};
    }
    // Reached only when the ID is not among the player's unfinished tasks, so a station that is
    // both is reported as a task.
    if (sabotage != nullptr && sabotage->IsActiveSabotageTask(id)) {
      return Report{EntityType::Sabotage, id};
    }
  }
  return std::nullopt;
}

void PlayerSensor::Publish(engine::Collider2D* other, std::string_view eventName) {
  if (other == nullptr) return;
  // Only the local figure's reach counts: the sensor reports once the world carries it on the
  // current player.
  const Game::World* world = Game::World::i();
  Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
  if (me == nullptr) return;
  const engine::Transform* parent = transform()->parent();
  // During a change of figure the sensor may still hang on the old one; its contacts are dropped
  // until the parent is the current player's transform.
  if (parent == nullptr || parent != me->transform()) return;
  if (m_Player.Get() != me) m_Player = me;
  engine::GameObject* touched = other->gameObject();
  const UI* hud = Hud.Get();
  // Classified with the state of this moment for exits as well as entries. With no HUD both lists
  // are null and no "Tasks_" object is reported.
  const auto report = Classify(touched->name(), *me, hud != nullptr ? hud->taskStations : nullptr,
                               hud != nullptr ? hud->sabotageStations : nullptr);
  if (!report) return;
  Game::EventManager* bus = Game::EventManager::i();
  if (bus == nullptr) return;
  Game::EventSensorTriggeredData data;
  data.type = report->type;
  data.id = static_cast<std::uint8_t>(report->id);
  data.object = touched;
  bus->Dispatch(eventName, data);
}

void PlayerSensor::OnTriggerEnter2D(engine::Collider2D* other) {
  Publish(other, Game::EventNames::SensorTriggeredOn);
}

void PlayerSensor::OnTriggerExit2D(engine::Collider2D* other) {
  Publish(other, Game::EventNames::SensorTriggeredOff);
}

}  // namespace hud
