#pragma once

#include <string_view>

namespace engine {
class GameObject;
}

namespace tasks {

class GameTask;

// Builds one minigame under the task layer `layer` and returns its component (the root object
// stays inactive until the minigame is shown).
using MinigameBuilder = GameTask* (*)(engine::GameObject& layer);

// The builder of the minigame resource `prefabFile` (the task table's PrefabFile, for example
// "Tasks/FixThePipesTask"), or null when this client has none.
MinigameBuilder FindMinigame(std::string_view prefabFile);

}  // namespace tasks
