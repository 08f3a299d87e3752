#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "match/EntityType.h"

namespace engine {
class GameObject;
}
namespace UDPPackets {
struct WorldState;
}

namespace Game {

// Payload records of the event bus. The publisher creates one per publication; listeners read
// it and never write it (the match state keeps its EventGameEndData and publishes it again).
// A publication may carry no record at all (a null pointer); see EventNames for which.
//
// Records are polymorphic so that a listener can check the kind it got with `EventCast`
// instead of trusting the publisher.
struct EventData {
  virtual ~EventData() = default;
};

struct EventDataString : EventData {
  std::string value;
};

struct EventDataInt : EventData {
  int value = 0;
};

struct EventDataBool : EventData {
  bool value = false;
};

struct EventWorldStateData : EventData {
  std::uint16_t SequenceID = 0;  // sequence of the packet that carried the state
  // The received `WorldState` table's bytes, read-only. A listener that keeps them past the
  // publication (the snapshot buffer) keeps `PayloadOwner` with them, which holds the storage
  // alive; the storage may be any block (a pooled buffer, a vector), shared, never copied.
  std::span<const std::uint8_t> Payload;
  std::shared_ptr<const void> PayloadOwner;
  // The root of `Payload` as the match state's router decoded it from the verified body (valid as
  // long as the bytes are); null from a publisher that did not, and then listeners verify.
  const UDPPackets::WorldState* State = nullptr;
};

struct EventKillPlayerData : EventData {
  std::uint8_t Imposter = 0;      // killer's player number
  std::uint8_t PlayerNumber = 0;  // victim
  float X = 0.0f;                 // where the body lies, world units
  float Y = 0.0f;
};

struct EventGameStartData : EventData {
  std::vector<std::uint8_t> Imposters;  // player numbers
};

struct EventGameEndData : EventData {
  std::vector<std::uint8_t> Imposters;  // player numbers
  std::uint8_t WinnerGroup = 0;
  std::uint8_t Reason = 0;
};

struct EventEnterVentData : EventData {
  std::uint8_t Imposter = 0;  // player number of the venting player
  std::uint8_t VentNumber = 0;
};

struct EventExitVentData : EventEnterVentData {};

struct EventNavigateToVentData : EventEnterVentData {};

struct EventSensorTriggeredData : EventData {
  std::uint8_t id = 0;  // number of the thing, numbered per `type`
  EntityType type = EntityType::Player;
  // The scene object that was touched; reads as empty once that object is destroyed, so a
  // listener may keep the record (the HUD keeps its sensor records).
  engine::Handle<engine::GameObject> object;
};

struct EventPlayerCustomizedData : EventData {
  std::uint8_t Initiator = 0;
  std::uint8_t PlayerNumber = 0;
  std::uint8_t ColorIndex = 0;  // new colour index
  std::uint8_t OldColorIndex = 0;
};

// The record as kind T, or null when there is none or it is of another kind.
template <class T>
const T* EventCast(const EventData* data) {
  return dynamic_cast<const T*>(data);
}

}  // namespace Game
