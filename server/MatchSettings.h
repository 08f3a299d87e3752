// The settings of a room, as JoinMatchAck carries them (OnlineGameSettings, one byte each), plus
// what the server alone uses. Read from a JSON file of the same field names or set by flags.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "schema/UDPPackets_generated.h"

namespace server {

struct MatchSettings {
  std::uint8_t numImposters = 1;
  std::uint8_t maxPlayers = 10;
  std::uint8_t minPlayers = 4;
  std::uint8_t idealWaitTimeInSeconds = 30;
  std::uint8_t startTimeInSeconds = 5;
  std::uint8_t killDistance = 1;
  std::uint8_t killCooldownTime = 30;
  std::uint8_t gameStartImposterActionCooldown = 10;
  std::uint8_t emergencyMeetingImposterActionCooldown = 10;
  std::uint8_t emergencyMeetingWaitTime = 15;
  std::uint8_t emergencyMeetingCooldownTime = 20;
  std::uint8_t maxEmergencyMeetings = 1;
  std::uint8_t movementSpeed = 5;
  // Task IDs handed to every player at the start (fake ones for an Imposter).
  std::uint8_t tasksPerPlayer = 5;

  // Server-side timings of a meeting, seconds: the discussion before the vote, the vote, the
  // client's banner that opens the meeting screen and its ejection animation. Play resumes when
  // the client's script after the result has run (see Room).
  std::uint8_t timeToVote = 30;
  std::uint8_t votingTime = 30;
  std::uint8_t bannerSeconds = 3;
  std::uint8_t ejectionSeconds = 5;
  // Seconds the end screen has before the room closes and disconnects its clients.
  std::uint8_t endScreenSeconds = 10;
  // Whether bots call meetings and report bodies, whether bot Imposters sabotage, and whether
  // bot Agents repair a sabotage (0 or 1).
  std::uint8_t botMeetings = 1;
  std::uint8_t botSabotage = 1;
  std::uint8_t botRepairs = 1;
  // Whether bot Imposters kill (0 or 1).
  std::uint8_t botKills = 1;
  // Seconds a player whose connection drops during the match keeps its seat and figure, so it
  // can come back to the same match; 0 gives the seat up at once.
  std::uint8_t rejoinGraceSeconds = 60;
  // When not empty, every player gets exactly these tasks (tests, practising one task).
  std::vector<std::int8_t> assignedTasks;

  // Largest room the station and the colour table allow.
  static constexpr int kMaxRoomPlayers = 12;

  flatbuffers::Offset<UDPPackets::OnlineGameSettings> Write(
      flatbuffers::FlatBufferBuilder& builder) const;
  // Empty when the values cannot form a room (no players, more Imposters than a match can hold,
  // minimum above maximum); `error` then names the field.
  std::string Check() const;
  // Fields missing from the file keep their values; unknown fields and values outside 0..255
  // are errors.
  static std::optional<MatchSettings> LoadFile(const std::filesystem::path& path,
                                               std::string& error, MatchSettings base);
};

}  // namespace server
