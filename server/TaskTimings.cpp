#include "server/TaskTimings.h"

#include <array>
#include <utility>

namespace server {
namespace {

// Lower bounds; each sums only delays a player cannot shorten.
constexpr std::array<std::pair<std::string_view, double>, 8> kMinimum = {{
    // Lid animation 1 s, then 1 s before the full bar, then 1 s before completion.
    {"Tasks/ElectricalSwitchTask", 3.0},
    // At least one toggle: the switches lock for 0.5 s, then 1 s before completion.
    {"Tasks/RegulatePowerTask", 1.5},
    // The gauge drains only while held: 0.67 x 8 / 0.66 s in all.
    {"Tasks/RegulateTemperatureTask", 0.67 * 8.0 / 0.66},
    // Ten hits on notes 400 units apart at 300 units/s; the first reaches the hit zone
    // (x < -840) after 2.8 s, each further one at least 4/3 s later.
    {"Tasks/RhythmTask", 840.0 / 300.0 + 9.0 * 400.0 / 300.0},
    // 0.5 s before the colours play, 0.5 s between the last key and the result.
    {"Tasks/InputCodeTask", 1.0},
    // Tapping, sliding and turning pieces: no fixed delay.
    {"Tasks/WireRemovalTask", 0.0},
    {"Tasks/DeStablizerTask", 0.0},
    {"Tasks/FixThePipesTask", 0.0},
}};

}  // namespace

double MinimumMinigameSeconds(std::string_view prefabFile) {
  for (const auto& [name, seconds] : kMinimum) {
    if (name == prefabFile) return seconds;
  }
  return 0.0;
}

}  // namespace server
