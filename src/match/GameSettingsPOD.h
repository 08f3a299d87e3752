#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Game {

// The settings of the match in force: a plain value record, all zero and an empty room code
// before the first join. Times are whole seconds.
struct GameSettingsPOD {
  std::string RoomID;
  std::uint8_t NumImposters = 0;
  std::uint8_t MaxPlayers = 0;
  std::uint8_t MinPlayers = 0;
  std::uint8_t IdealWaitTimeInSeconds = 0;
  std::uint8_t StartTimeInSeconds = 0;
  std::uint8_t KillDistance = 0;  // kept with the rest; reach is the sensor's trigger area
  std::uint8_t KillCooldownTime = 0;
  std::uint8_t GameStartImposterActionCooldown = 0;
  std::uint8_t EmergencyMeetingImposterActionCooldown = 0;
  std::uint8_t GameStartEmergencyMeetingActionCooldown = 0;
  std::uint8_t NextEmergencyMeetingActionCooldown = 0;
  std::uint8_t NumOfEmergencyMeetingPerUser = 0;
  float MovementSpeed = 0.0f;  // world units per second

  // Copies the join acknowledgement's settings table. `Wire` is the generated reader of the
  // wire's `OnlineGameSettings` (or anything with the same accessors). Two fields are named
  // differently on the wire: the emergency meeting's wait and cooldown. A missing table gives
  // the all-zero record with the room code, rather than a read through a null table.
  template <class Wire>
  static GameSettingsPOD FromWire(std::string roomID, const Wire* wire) {
    GameSettingsPOD s;
    s.RoomID = std::move(roomID);
    if (wire == nullptr) return s;
    s.NumImposters = wire->NumImposters();
    s.MinPlayers = wire->MinPlayers();
    s.MaxPlayers = wire->MaxPlayers();
    s.IdealWaitTimeInSeconds = wire->IdealWaitTimeInSeconds();
    s.StartTimeInSeconds = wire->StartTimeInSeconds();
    s.KillDistance = wire->KillDistance();
    s.KillCooldownTime = wire->KillCooldownTime();
    s.GameStartImposterActionCooldown = wire->GameStartImposterActionCooldown();
    s.EmergencyMeetingImposterActionCooldown = wire->EmergencyMeetingImposterActionCooldown();
    s.NextEmergencyMeetingActionCooldown = wire->EmergencyMeetingCooldownTime();
    s.GameStartEmergencyMeetingActionCooldown = wire->EmergencyMeetingWaitTime();
    s.NumOfEmergencyMeetingPerUser = wire->MaxEmergencyMeetings();
    // A byte on the wire, taken as world units per second unscaled.
    s.MovementSpeed = static_cast<float>(wire->MovementSpeed());
    return s;
  }

  bool operator==(const GameSettingsPOD&) const = default;
};

}  // namespace Game
