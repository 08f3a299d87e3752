#pragma once

#include <array>
#include <string_view>

namespace Game {

// Every name used on the event bus; no other string is ever an event name. "g-" names are game
// happenings, "ui-" names interface happenings, "n-usa" the network's notice. The comment after
// each gives its payload record (see EventData.h); "none" means no payload object at all.
struct EventNames {
  static constexpr std::string_view WorldStateReceived = "g-wsr";       // EventWorldStateData
  static constexpr std::string_view PlayerJoined = "g-pj";              // EventDataInt: player
  static constexpr std::string_view PlayerDisconnected = "g-pd";        // EventDataInt: player
  static constexpr std::string_view GameStarted = "g-sg";               // EventGameStartData
  static constexpr std::string_view GameEnded = "g-eg";                 // EventGameEndData
  static constexpr std::string_view PlayerKilled = "g-pk";              // EventKillPlayerData
  static constexpr std::string_view PlayerEjected = "g-pe";             // EventKillPlayerData
  static constexpr std::string_view EjectionStarted = "g-pr";           // EventData (empty record)
  static constexpr std::string_view EjectionCompleted = "g-ec";         // none
  static constexpr std::string_view VentEntered = "g-ven";              // EventEnterVentData
  static constexpr std::string_view VentNavigated = "g-vng";            // EventNavigateToVentData
  static constexpr std::string_view VentExited = "g-vex";               // EventExitVentData
  static constexpr std::string_view PlayerCustomized = "g-pc";          // EventPlayerCustomizedData
  static constexpr std::string_view SensorTriggeredOn = "g-ston";       // EventSensorTriggeredData
  static constexpr std::string_view SensorTriggeredOff = "g-stoff";     // EventSensorTriggeredData
  static constexpr std::string_view TaskUpdated = "g-tu";               // EventDataInt: task ID
  static constexpr std::string_view SabotageCompleted = "g-sc";         // none
  static constexpr std::string_view RoomJoinFailed = "g-rjf";           // EventDataString: message
  static constexpr std::string_view ServerAccepted = "n-usa";           // none
  static constexpr std::string_view UserReady = "ui-gl";                // none
  static constexpr std::string_view MeetingUiHidden = "ui-cuh";         // none
  static constexpr std::string_view StartEndScreenClosed = "ui-gseuc";  // none

  static constexpr std::array<std::string_view, 22> All = {
      WorldStateReceived, PlayerJoined,         PlayerDisconnected, GameStarted,
      GameEnded,          PlayerKilled,         PlayerEjected,      EjectionStarted,
      EjectionCompleted,  VentEntered,          VentNavigated,      VentExited,
      PlayerCustomized,   SensorTriggeredOn,    SensorTriggeredOff, TaskUpdated,
      SabotageCompleted,  RoomJoinFailed,       ServerAccepted,     UserReady,
      MeetingUiHidden,    StartEndScreenClosed,
  };

  static constexpr bool IsKnown(std::string_view name) {
    for (std::string_view known : All) {
      if (known == name) return true;
    }
    return false;
  }
};

}  // namespace Game
