/*
 * Keeps the local player's task figures for the match by registering handlers with the message
 * router. The handlers copy fields from the messages into members, which the getters read.
 * GameStart replaces the assignment and total and sets the count back to zero; later messages
 * update the count, the active flag and the last repair.
 */
#include "tasks/TaskFeature.h"

#include <algorithm>

#include "match/GameplayManager.h"

namespace tasks {

namespace {
using Game::Consumer;
using Game::Endpoint;
using Game::Received;
namespace U = UDPPackets;
}  // namespace

void TaskFeature::Attach(Game::MessageRouter& r) {
  // The plus turns the lambda into a plain function pointer. It can capture nothing, so the object
  // comes in as self.
  r.On<Endpoint::GameStart>(
      Consumer::Tasks, this, +[](TaskFeature& self, const U::GameStart& start, const Received&) {
        const Game::GameplayManager* match = Game::GameplayManager::i();
        // Stays false when the message has no list or the local player is not known yet.
        self.localImposter_ = false;
        if (const auto* imposters = start.Imposters();
            imposters != nullptr && match != nullptr && match->GetLocalPlayer() != nullptr) {
          self.localImposter_ = std::find(imposters->begin(), imposters->end(),
                                          match->GetMyPlayerNumber()) != imposters->end();
        }
        // Cleared apart from the fill, because a start without a task list must still drop the old
        // assignment.
        self.assigned_.clear();
        if (const auto* list = start.Tasks()) {
          self.assigned_.assign(list->begin(), list->end());
        }
        self.totalTasks_ = start.TotalTasks();
        self.tasksDone_ = 0;
        return true;
      });
  r.On<Endpoint::TaskStart>(
      Consumer::Tasks, this, +[](TaskFeature& self, const U::TaskStartAck& ack, const Received&) {
        // A refusal leaves the flag as it was.
        if (ack.Success()) self.currentTaskActive_ = true;
        return true;
      });
  r.On<Endpoint::TaskCompleteStatus>(
      Consumer::Tasks, this,
      +[](TaskFeature& self, const U::TaskCompleteStatus& status, const Received&) {
        self.tasksDone_ = status.TasksDone();
        return true;
      });
  r.On<Endpoint::PlayerDisconnect>(
      Consumer::Tasks, this,
      +[](TaskFeature& self, const U::PlayerDisconnect& left, const Received&) {
        // The match state took the leaver; during the match the count comes along.
        const Game::GameplayManager* match = Game::GameplayManager::i();
        // Outside the Playing state the count in the message is ignored and the last one stays.
        if (match != nullptr && match->GetState() == Game::GameplayManager::State::Playing) {
          self.tasksDone_ = left.TasksDone();
        }
        return true;
      });
  r.On<Endpoint::SabotageTaskStartAck>(
      Consumer::Tasks, this,
      +[](TaskFeature& self, const U::SabotageTaskStartAck& ack, const Received&) {
        if (ack.Success()) self.currentTaskActive_ = true;
        return true;
      });
  r.On<Endpoint::SabotageTaskEndAck>(
      Consumer::Tasks, this,
      +[](TaskFeature& self, const U::SabotageTaskEndAck& ack, const Received&) {
        self.lastRepair_ = ack.TaskId();
        return true;
      });
}

}  // namespace tasks
