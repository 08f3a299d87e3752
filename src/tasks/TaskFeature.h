#pragma once

#include <cstdint>
#include <vector>

#include "match/MatchFeature.h"

namespace tasks {

// The task manager's slot in the match scene: consumer of the task messages of the endpoint
// table. It takes the assignment at the start (before the match state raises "g-sg"), the
// server's count of tasks done (also sent along with a leaver during the match), and the
// answers to the local player's task and repair requests. What it holds is what the task
// manager and its minigames start from.
class TaskFeature final : public Game::MatchFeature {
 public:
  void Attach(Game::MessageRouter& messages) override;

  // From the start: the local player's task IDs in list order, the total the Agents must
  // complete, and whether the local player is a hidden one (who gets no real tasks).
  const std::vector<std::int8_t>& AssignedTasks() const { return assigned_; }
  int TotalTasks() const { return totalTasks_; }
  bool LocalIsImposter() const { return localImposter_; }
  int TasksDone() const { return tasksDone_; }
  // The server accepted the local player's task or repair start.
  bool CurrentTaskActive() const { return currentTaskActive_; }
  // The last repair completed (by any player), 0 before any.
  int LastRepairDone() const { return lastRepair_; }

 private:
  std::vector<std::int8_t> assigned_;
  int totalTasks_ = 0;
  bool localImposter_ = false;
  int tasksDone_ = 0;
  bool currentTaskActive_ = false;
  int lastRepair_ = 0;
};

}  // namespace tasks
