// Feeds the task and sabotage tables as the server loads them: the input is
// [tasks length, two bytes little-endian][tasks table][sabotages table]. Every table that passes
// the verifier and the rules is read in full and checked against the shipped station, so the
// readers past the verifier meet hostile records too. Nothing may crash, read out of bounds or
// leak, and a refused pair must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/AssetsDir.h"
#include "sim/GameConfig.h"
#include "sim/Station.h"

namespace {

volatile std::uint64_t g_sink = 0;

const skarvel::sim::Station& TheStation() {
  static const skarvel::sim::Station station = [] {
    skarvel::sim::StationLoad load =
        skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    if (!load.station) std::abort();  // the build tree's assets are missing
    return std::move(*load.station);
  }();
  return station;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  std::vector<std::uint8_t> tasks(data + 2, data + 2 + split);
  std::vector<std::uint8_t> sabotages(data + 2 + split, data + size);
  skarvel::sim::GameConfigLoad load =
      skarvel::sim::GameConfig::FromBuffers(std::move(tasks), std::move(sabotages));
  if (!load.config) {
    if (load.error.empty()) std::abort();
    return 0;
  }
  const skarvel::sim::GameConfig& config = *load.config;
  for (int id = 0; id <= config.TaskCount() + 1; ++id) {
    if (const auto* task = config.FindTask(id)) g_sink = g_sink + task->ID();
  }
  for (const auto* sabotage : config.SabotageList()) {
    g_sink = g_sink + sabotage->ID();
    if (config.FindSabotage(sabotage->ID()) == nullptr) std::abort();
  }
  for (const int id : config.FixTaskIds()) g_sink = g_sink + static_cast<std::uint64_t>(id);
  for (const std::string& line : config.CheckAgainst(TheStation())) g_sink = g_sink + line.size();
  return 0;
}
