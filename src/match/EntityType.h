#pragma once

namespace Game {

// The kind of thing a sensor record names; the record's id is numbered per kind.
enum class EntityType : int {
  Player = 0,
  DeadBody = 1,
  Vent = 2,
  EmergencyButton = 3,
  RoomEnter = 4,
  TaskObject = 5,
  Wardrobe = 6,
  Sabotage = 7,
  Admin = 8,
  Camera = 9,
};

}  // namespace Game
