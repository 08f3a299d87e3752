/*
 * Turns a settings file into a checked MatchSettings, and a MatchSettings into the table a joining
 * client receives. LoadFile overlays the file on the caller's base: it looks each key up in
 * kFields, writes the byte through the member pointer found there, and passes the result to Check
 * before handing it out. Check also works alone, on values set some other way. The first problem
 * found ends a load, with its text in `error`.
 */
#include "server/MatchSettings.h"

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

namespace server {
namespace {

using Field = std::pair<const char*, std::uint8_t MatchSettings::*>;
// A new byte setting needs a row here to be readable from a file, and the array size must grow
// with it. A size above the number of rows would leave a row with a null name, which the lookup in
// LoadFile would then compare against.
constexpr std::array<Field, 24> kFields = {{
    {"NumImposters", &MatchSettings::numImposters},
    {"MaxPlayers", &MatchSettings::maxPlayers},
    {"MinPlayers", &MatchSettings::minPlayers},
    {"IdealWaitTimeInSeconds", &MatchSettings::idealWaitTimeInSeconds},
    {"StartTimeInSeconds", &MatchSettings::startTimeInSeconds},
    {"KillDistance", &MatchSettings::killDistance},
    {"KillCooldownTime", &MatchSettings::killCooldownTime},
    {"GameStartImposterActionCooldown", &MatchSettings::gameStartImposterActionCooldown},
    {"EmergencyMeetingImposterActionCooldown",
     &MatchSettings::emergencyMeetingImposterActionCooldown},
    {"EmergencyMeetingWaitTime", &MatchSettings::emergencyMeetingWaitTime},
    {"EmergencyMeetingCooldownTime", &MatchSettings::emergencyMeetingCooldownTime},
    {"MaxEmergencyMeetings", &MatchSettings::maxEmergencyMeetings},
    {"MovementSpeed", &MatchSettings::movementSpeed},
    {"TasksPerPlayer", &MatchSettings::tasksPerPlayer},
    {"TimeToVote", &MatchSettings::timeToVote},
    {"VotingTime", &MatchSettings::votingTime},
    {"BannerSeconds", &MatchSettings::bannerSeconds},
    {"EjectionSeconds", &MatchSettings::ejectionSeconds},
    {"EndScreenSeconds", &MatchSettings::endScreenSeconds},
    {"BotMeetings", &MatchSettings::botMeetings},
    {"BotSabotage", &MatchSettings::botSabotage},
    {"BotRepairs", &MatchSettings::botRepairs},
    {"BotKills", &MatchSettings::botKills},
    {"RejoinGraceSeconds", &MatchSettings::rejoinGraceSeconds},
}};

}  // namespace

flatbuffers::Offset<UDPPackets::OnlineGameSettings> MatchSettings::Write(
    flatbuffers::FlatBufferBuilder& builder) const {
  // The arguments go by position and are all single bytes, so two swapped ones would still compile
  // and reach the client as each other's values. tasksPerPlayer and the fields after it are not
  // sent.
  return UDPPackets::CreateOnlineGameSettings(
      builder, numImposters, maxPlayers, minPlayers, idealWaitTimeInSeconds, startTimeInSeconds,
      killDistance, killCooldownTime, gameStartImposterActionCooldown,
      emergencyMeetingImposterActionCooldown, emergencyMeetingWaitTime,
      emergencyMeetingCooldownTime, maxEmergencyMeetings, movementSpeed);
}

std::string MatchSettings::Check() const {
  if (maxPlayers < 1 || maxPlayers > kMaxRoomPlayers) {
    return "MaxPlayers: must be 1.." + std::to_string(kMaxRoomPlayers);
  }
  if (minPlayers > maxPlayers) {
    return "MinPlayers: above MaxPlayers";
  }
  // A one-seat room is exempt, so it may keep numImposters at 1; a room of 10 accepts at most 9.
  if (numImposters >= maxPlayers && maxPlayers > 1) {
    return "NumImposters: must leave at least one Agent";
  }
  if (botMeetings > 1 || botSabotage > 1 || botRepairs > 1 || botKills > 1) {
    return "BotMeetings, BotSabotage, BotRepairs, BotKills: must be 0 or 1";
  }
  return {};
}

std::optional<MatchSettings> MatchSettings::LoadFile(const std::filesystem::path& path,
                                                     std::string& error, MatchSettings base) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path.string() + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (text.str().size() > 64 * 1024) {
    error = path.string() + ": larger than 64 KiB";
    return std::nullopt;
  }
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = path.string() + ": not a JSON object";
    return std::nullopt;
  }
  for (const auto& [key, value] : json.items()) {
    if (key == "AssignedTasks") {
      if (!value.is_array() || value.size() > 127) {
        error = key + ": must be a list of at most 127 task IDs";
        return std::nullopt;
      }
      // The file's list replaces the one in base, so an empty list brings back the random draw of
      // tasks.
      base.assignedTasks.clear();
      for (const auto& id : value) {
        if (!id.is_number_unsigned() || id.get<std::uint64_t>() < 1 ||
            id.get<std::uint64_t>() > 127) {
          error = key + ": task IDs are whole numbers 1..127";
          return std::nullopt;
        }
        base.assignedTasks.push_back(static_cast<std::int8_t>(id.get<std::uint64_t>()));
      }
      continue;
    }
    const Field* field = nullptr;
    for (const Field& f : kFields) {
      if (key == f.first) field = &f;
    }
    if (field == nullptr) {
      error = key + ": unknown setting";
      return std::nullopt;
    }
    // Tested before the narrowing cast, which would turn 256 into 0. Negative numbers, 5.0 and
    // true are not unsigned integers and are refused here too.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
      error = key + ": must be a whole number 0..255";
      return std::nullopt;
    }
    base.*(field->second) = static_cast<std::uint8_t>(value.get<std::uint64_t>());
  }
  // Waits for the last key because the limits depend on each other: MaxPlayers 3 alone fails
  // against a base MinPlayers of 4. On success this also empties `error`.
  error = base.Check();
  if (!error.empty()) {
    return std::nullopt;
  }
  return base;
}

}  // namespace server
