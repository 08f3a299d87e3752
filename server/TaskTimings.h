// The shortest time in which each minigame can be solved, from the fixed delays of its own
// steps (animations of set length, locks, hold times). A TaskEnd that arrives sooner after the
// server let the minigame open cannot come from a real player. This is not the task table's
// TimeToComplete: several minigames can be finished faster than that.
#pragma once

#include <string_view>

namespace server {

// Seconds for the minigame resource `prefabFile` ("Tasks/RhythmTask", ...); 0 for a minigame
// whose steps have no fixed delays (or one this table does not know).
double MinimumMinigameSeconds(std::string_view prefabFile);

}  // namespace server
