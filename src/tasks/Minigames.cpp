#include "tasks/Minigames.h"

#include <array>
#include <utility>

#include "tasks/ColourCodeTask.h"
#include "tasks/PipeTask.h"
#include "tasks/SwitchPanelTask.h"

namespace tasks {

namespace {

constexpr std::array<std::pair<std::string_view, MinigameBuilder>, 3> kMinigames = {{
    {"Tasks/FixThePipesTask", &FixThePipesTask::Build},
    {"Tasks/InputCodeTask", &InputCodeTask::Build},
    {"Tasks/ElectricalSwitchTask", &ElectricalSwitchTask::Build},
}};

}  // namespace

MinigameBuilder FindMinigame(std::string_view prefabFile) {
  for (const auto& [name, build] : kMinigames) {
    if (name == prefabFile) return build;
  }
  return nullptr;
}

}  // namespace tasks
