/*
 * Maps a task's resource name to the function that builds its minigame, through a fixed table and
 * a linear search.
 */
#include "tasks/Minigames.h"

#include <array>
#include <utility>

#include "tasks/ColourCodeTask.h"
#include "tasks/DeStablizerTask.h"
#include "tasks/PipeTask.h"
#include "tasks/PowerAndTemperatureTasks.h"
#include "tasks/RhythmTask.h"
#include "tasks/SwitchPanelTask.h"
#include "tasks/WireRemovalTask.h"

namespace tasks {

namespace {

// A ninth row does not compile until the 8 is raised. Names have to match exactly, case and prefix
// included.
constexpr std::array<std::pair<std::string_view, MinigameBuilder>, 8> kMinigames = {{
    {"Tasks/FixThePipesTask", &FixThePipesTask::Build},
    {"Tasks/InputCodeTask", &InputCodeTask::Build},
    {"Tasks/ElectricalSwitchTask", &ElectricalSwitchTask::Build},
    {"Tasks/WireRemovalTask", &WireRemovalTask::Build},
    {"Tasks/RhythmTask", &RhythmTask::Build},
    {"Tasks/DeStablizerTask", &DeStablizerTask::Build},
    {"Tasks/RegulatePowerTask", &RegulatePowerTask::Build},
    {"Tasks/RegulateTemperatureTask", &RegulateTemperatureTask::Build},
}};

}  // namespace

MinigameBuilder FindMinigame(std::string_view prefabFile) {
  for (const auto& [name, build] : kMinigames) {
    if (name == prefabFile) return build;
  }
  // An unknown name ends here, so callers test the result before calling it.
  return nullptr;
}

}  // namespace tasks
