// The task and sabotage tables (Configs/TasksConfig.bin, Configs/SabotagesConfig.bin),
// verified before use and checked against the station, for the server and for tests.
//
// Both files are untrusted: a buffer that fails the FlatBuffers verifier or breaks a rule
// the game relies on (task i has ID i + 1, IDs 1..127, names present and unique, fix tasks
// that exist) is refused with a readable reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/Config_generated.h"
#include "sim/Station.h"

namespace skarvel::sim {

struct GameConfigLoad;

class GameConfig {
 public:
  // Largest configuration file accepted, bytes.
  static constexpr std::size_t kMaxFileBytes = 1u << 20;

  // Reads <dir>/TasksConfig.bin and <dir>/SabotagesConfig.bin.
  static GameConfigLoad Load(const std::filesystem::path& configsDir);
  static GameConfigLoad FromBuffers(std::vector<std::uint8_t> tasks,
                                    std::vector<std::uint8_t> sabotages);

  GameConfig(GameConfig&&) = default;
  GameConfig& operator=(GameConfig&&) = default;

  const Skarvel::Config::TasksConfig& Tasks() const;
  const Skarvel::Config::SabotagesConfig& Sabotages() const;
  int TaskCount() const { return static_cast<int>(taskList_.size()); }
  // The sabotage records in file order.
  const std::vector<const Skarvel::Config::Sabotage*>& SabotageList() const {
    return sabotageList_;
  }
  // The record of task `id` (element id − 1), or nullptr.
  const Skarvel::Config::Task* FindTask(int id) const;
  const Skarvel::Config::Sabotage* FindSabotage(int id) const;
  const Skarvel::Config::Sabotage* FindSabotage(std::string_view name) const;
  // Task IDs that fix some sabotage; the others are ordinary tasks the server hands out.
  std::vector<int> FixTaskIds() const;

  // Every disagreement between these tables and the station, one line each; empty when
  // they agree: each task has a station and each station a task, fix stations match their
  // sabotage's fix tasks, and each door jam names a room with a door set.
  std::vector<std::string> CheckAgainst(const Station& station) const;

 private:
  GameConfig() = default;
  // The buffers own the records; moving a GameConfig keeps the records' addresses.
  std::vector<std::uint8_t> tasks_;
  std::vector<std::uint8_t> sabotages_;
  std::vector<const Skarvel::Config::Task*> taskList_;
  std::vector<const Skarvel::Config::Sabotage*> sabotageList_;
};

struct GameConfigLoad {
  std::optional<GameConfig> config;
  std::string error;
};

}  // namespace skarvel::sim
