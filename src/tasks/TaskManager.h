#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "hud/HudLinks.h"
#include "match/MatchFeature.h"
#include "sim/GameConfig.h"
#include "tasks/GameTask.h"
#include "tasks/TasksUI.h"

namespace engine {
class GameObject;
class Material;
}  // namespace engine
namespace skarvel::sim {
class Station;
}
namespace Game {
struct EventData;
}

namespace tasks {

// The local player's side of the task system in the match scene: the task list the server hands
// out at the start becomes the HUD's task panel and progress bar; the player's stations are
// outlined as the sensor reports rooms and stations; a minigame opens once the server has let
// the task start; a solved minigame is reported, and the tick and the bar move only on the
// server's report. A hidden player (Imposter) gets a list of pretend tasks that can never be
// done. Also holds the fix stations of a running sabotage for the sabotage manager.
//
// The task table is read and verified when the manager is made; a table that cannot be read or
// verified makes a match without tasks (logged once). Main thread only.
class TaskManager final : public Game::MatchFeature, public hud::TaskStations, public GameTaskHost {
 public:
  // Seconds between sendings of a completion the server has not confirmed, and how often it is
  // sent before the task is given back to the player to do again.
  static constexpr float kEndResendSeconds = 1.5f;
  static constexpr int kEndAttempts = 4;
  // Lines of the panel with a name and a tick.
  static constexpr int kPanelLines = 4;

  // `station` (may be null) tells which room each station is in; `configsDir` holds
  // TasksConfig.bin.
  explicit TaskManager(const skarvel::sim::Station* station = nullptr,
                       std::filesystem::path configsDir = DefaultConfigsDir());
  ~TaskManager() override;
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  static std::filesystem::path DefaultConfigsDir();
  // Messages dropped as breaking the task rules (unknown or unassigned task IDs), process-wide.
  static std::uint64_t DroppedMessages();

  // MatchFeature.
  void Attach(Game::MessageRouter& messages) override;
  void Detach(Game::MessageRouter& messages) override;
  // Builds the task panel under `hud` and the minigame layer with one instance per minigame
  // resource (once; later calls do nothing).
  void BuildHud(engine::GameObject& hud) override;
  void Update(float deltaTime) override;
  // While a minigame is open it is the view on top: Esc closes it, and every key press stops
  // here (the minigame reads its own keys), so nothing under it acts on them.
  bool OnKey(engine::Key key) override;

  // hud::TaskStations.
  const std::vector<std::int8_t>& GetTasksList() const override { return _playerTasks; }
  const std::vector<std::int8_t>& GetMapTasksList() const override { return GetTasksList(false); }
  void SetCurrentTask(int taskId) override;

  // GameTaskHost.
  void TaskCompleted(int taskId) override;
  void MinigameClosedUnsolved(int taskId) override;
  void CloseRequested(GameTask& task) override;

  // The list at the start; the tasks of `imposter` are pretend ones.
  void AssignTasks(const std::vector<std::int8_t>& tasks, int totalTasks, bool imposter);
  // The server's report: `completedTaskId` is the local player's completion (0: only the
  // crew's count changed).
  void UpdateTaskCompleteStatus(int tasksDone, int completedTaskId);
  // Shows or hides the minigame of the current task (the current task stays).
  void SetCurrentTaskActive(bool value);

  // With `onWorld` false an Imposter gets the pretend tasks (the map shows them).
  const std::vector<std::int8_t>& GetTasksList(bool onWorld) const;
  bool NoTasksRemaining() const { return _playerTasks.empty(); }
  // Solved here, not yet confirmed by the server.
  const std::vector<std::int8_t>& UnconfirmedTasks() const { return unconfirmed_; }

  // Sabotage fix stations (the sabotage manager's calls).
  void AssignSabotageTasks(const std::vector<int>& taskIds);
  void SabotageTaskCompleted(int taskId);
  void UpdateSabotageTaskCompleteStatus(int taskId);
  void ClearSabotageTasks();
  const std::vector<std::int8_t>& GetSabTasksList() const { return _playerSabotageTasks; }
  bool NoSabTasksRemaining() const { return _playerSabotageTasks.empty(); }
  void SetSabotageText(const std::string& text, engine::Color color);
  // The fix stations of the running sabotage in scene order, each given the fix mark.
  std::vector<engine::GameObject*> GetSabotageObjects();
  // The grey-scale amount of every station outline (the identity sabotage).
  void SetGreyScale(float effect);

  float GetTaskTime(int taskId) const;
  GameTask* GetGameTask(int taskId) const;
  GameTask* getCurrentTaskObject() const { return GetGameTask(_currentTaskID); }
  int CurrentTaskID() const { return _currentTaskID; }
  bool HasConfig() const { return config_.has_value(); }
  int TotalTasks() const { return _totalTasks; }
  int TasksDone() const { return tasksDone_; }
  // The bar's value, 0..100.
  int Percentage() const { return percentage_; }
  bool LocalIsImposter() const { return imposter_; }
  // Line number (1-based) of a task in the panel, 0 when it has none.
  int LineOf(int taskId) const;
  TasksUI& Panel() { return panel_; }
  engine::GameObject* Overlay() const { return overlay_.Get(); }

  // Hooks set by the scene: the use button may be pressed again (a minigame closed unsolved, a
  // completion the server never confirmed); a fix station's minigame was solved.
  std::function<void()> enableUseButton;
  std::function<void(int taskId)> sabotageTaskSolved;

  // Bus handlers.
  void OnEnter(const Game::EventData* data);
  void OnExit(const Game::EventData* data);
  void OnChatClosed(const Game::EventData* data);

 private:
  struct PendingEnd {
    int taskId = 0;
    float wait = 0;
    int sent = 0;
  };
  enum class Mark { Room, Near, Fix, NearFix, Console, NearConsole, None };

  void LoadConfig(const std::filesystem::path& dir);
  void LoadGameTasks();
  void SetPercentage(int tasksDone);
  void GiveBack(int taskId);
  void MarkStation(int taskId, Mark mark);
  void MarkObject(engine::GameObject* object, Mark mark);
  engine::GameObject* StationObject(int taskId) const;
  std::string RoomOfTrigger(const engine::GameObject* trigger) const;
  std::string RoomOfStation(int taskId) const;
  static bool Contains(const std::vector<std::int8_t>& list, int id);
  static void Erase(std::vector<std::int8_t>& list, int id);

  const skarvel::sim::Station* station_;
  std::optional<skarvel::sim::GameConfig> config_;
  std::vector<std::int8_t> _skarvelTasks;
  std::vector<std::int8_t> _playerTasks;
  std::vector<std::int8_t> _playerSabotageTasks;
  std::vector<std::int8_t> unconfirmed_;
  std::vector<PendingEnd> pendingEnds_;
  std::map<int, int> _taskIDToNumberMapping;
  std::map<int, engine::Handle<GameTask>> _gameTasks;
  engine::Handle<engine::GameObject> _currentTaskObject;
  engine::Handle<engine::GameObject> overlay_;
  TasksUI panel_;
  int _currentTaskID = 0;
  int _totalTasks = 0;
  int tasksDone_ = 0;
  int percentage_ = 0;
  bool imposter_ = false;
  bool _roomEnter = false;
  std::string _roomName;
  bool built_ = false;
  bool listening_ = false;
};

}  // namespace tasks
