/*
 * Carries the local player's tasks from assignment to confirmation, with their minigames, station
 * outlines and HUD lines. Server messages come in through Attach, sensor events through OnEnter
 * and OnExit, and both work on the same ID lists. A solved task moves from _playerTasks to
 * unconfirmed_ and leaves it when the server confirms; Update resends the report meanwhile and
 * finally gives the task back. Sabotage repairs have a list of their own. Minigames exist once
 * BuildHud has run, and before that an accepted start opens nothing.
 */
#include "tasks/TaskManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "match/EventData.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameEvents.h"
#include "match/GameplayManager.h"
#include "match/InputBlock.h"
#include "match/World.h"
#include "net/PacketHelper.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "tasks/Minigames.h"
#include "util/DropLog.h"

namespace tasks {

namespace {

using Game::Consumer;
using Game::Endpoint;
using Game::EntityType;
using Game::EventManager;
using Game::EventNames;
using Game::EventSensorTriggeredData;
using Game::Received;
namespace U = UDPPackets;

constexpr engine::Color kYellow{1, 0.92156863f, 0.015686275f, 1};
constexpr engine::Color kRed{1, 0, 0, 1};
constexpr engine::Color kGreen{0, 1, 0, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};
// The task layer sits over the HUD and under the banners and the start and end screens.
constexpr int kOverlayOrder = 30;

// With no match or no local player yet, the player counts as alive.
bool LocalAlive() {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  const Game::GamePlayer* me = match != nullptr ? match->GetLocalPlayer() : nullptr;
  return me == nullptr || !me->Dead;
}

// One log for the whole process, made on first use, so DroppedMessages counts on across matches.
Utils::DropLog& TaskLog() {
  static Utils::DropLog log("tasks", 5.0, "message(s)");
  return log;
}

void Drop(std::string_view reason) { TaskLog().Drop(reason, Utils::DropLog::SteadySeconds()); }

}  // namespace

std::uint64_t TaskManager::DroppedMessages() { return TaskLog().Total(); }

std::filesystem::path TaskManager::DefaultConfigsDir() {
  return skarvel::sim::AssetsDir() / "Configs";
}

TaskManager::TaskManager(const skarvel::sim::Station* station, std::filesystem::path configsDir)
    : station_(station) {
  LoadConfig(configsDir);
  // Without an event manager the object still works from messages; listening_ records whether
  // there is anything to remove later.
  if (EventManager* bus = EventManager::i()) {
    bus->Listen(EventNames::SensorTriggeredOn, this, &TaskManager::OnEnter);
    bus->Listen(EventNames::SensorTriggeredOff, this, &TaskManager::OnExit);
    bus->Listen(EventNames::MeetingUiHidden, this, &TaskManager::OnChatClosed);
    listening_ = true;
  }
}

TaskManager::~TaskManager() {
  if (listening_) {
    if (EventManager* bus = EventManager::i()) bus->RemoveAllListeners(this);
  }
  for (auto& [id, task] : _gameTasks) {
    // The minigames hang under the overlay object, which is not destroyed here, so they may
    // outlive this object and must not call back into it.
    if (GameTask* t = task.Get()) t->host = nullptr;
  }
}

void TaskManager::LoadConfig(const std::filesystem::path& dir) {
  skarvel::sim::GameConfigLoad load = skarvel::sim::GameConfig::Load(dir);
  if (!load.config) {
    // Once per match scene: the match runs without tasks.
    engine::Log::Warning("tasks: the task table cannot be used, the match has no tasks: %s",
                         load.error.c_str());
    // config_ stays empty. LoadGameTasks then builds nothing and AssignTasks drops each ID it is
    // given.
    return;
  }
  config_.emplace(std::move(*load.config));
}

void TaskManager::Attach(Game::MessageRouter& r) {
  r.On<Endpoint::GameStart>(
      Consumer::Tasks, this, +[](TaskManager& self, const U::GameStart& start, const Received&) {
        const Game::GameplayManager* match = Game::GameplayManager::i();
        bool imposter = false;
        if (const auto* imposters = start.Imposters();
            imposters != nullptr && match != nullptr && match->GetLocalPlayer() != nullptr) {
          imposter = std::find(imposters->begin(), imposters->end(), match->GetMyPlayerNumber()) !=
                     imposters->end();
        }
        std::vector<std::int8_t> list;
        if (const auto* tasks = start.Tasks()) list.assign(tasks->begin(), tasks->end());
        self.AssignTasks(list, start.TotalTasks(), imposter);
        return true;
      });
  r.On<Endpoint::TaskStart>(
      Consumer::Tasks, this, +[](TaskManager& self, const U::TaskStartAck& ack, const Received&) {
        if (ack.Success()) {
          self.SetCurrentTaskActive(true);
        } else if (self.enableUseButton) {
          // A refused start opens no minigame, so the use button has to come back here for the
          // player to try again.
          self.enableUseButton();
        }
        return true;
      });
  r.On<Endpoint::TaskCompleteStatus>(
      Consumer::Tasks, this,
      +[](TaskManager& self, const U::TaskCompleteStatus& status, const Received&) {
        self.UpdateTaskCompleteStatus(status.TasksDone(), status.CompletedTaskID());
        return true;
      });
  r.On<Endpoint::PlayerDisconnect>(
      Consumer::Tasks, this,
      +[](TaskManager& self, const U::PlayerDisconnect& left, const Received&) {
        // The match state took the leaver; during the match the crew's count comes along.
        const Game::GameplayManager* match = Game::GameplayManager::i();
        if (match != nullptr && match->GetState() == Game::GameplayManager::State::Playing) {
          // ID 0 stands for no task: the crew's count changes and no line is ticked.
          self.UpdateTaskCompleteStatus(left.TasksDone(), 0);
        }
        return true;
      });
  r.On<Endpoint::SabotageTaskStartAck>(
      Consumer::Tasks, this,
      +[](TaskManager& self, const U::SabotageTaskStartAck& ack, const Received&) {
        if (ack.Success()) {
          self.SetCurrentTaskActive(true);
        } else if (self.enableUseButton) {
          self.enableUseButton();
        }
        return true;
      });
  r.On<Endpoint::SabotageTaskEndAck>(
      Consumer::Tasks, this,
      +[](TaskManager& self, const U::SabotageTaskEndAck& ack, const Received&) {
        self.UpdateSabotageTaskCompleteStatus(ack.TaskId());
        return true;
      });
  r.On<Endpoint::MatchRejoinState>(
      Consumer::Tasks, this,
      +[](TaskManager& self, const U::MatchRejoinState& state, const Received&) {
        // Back after a drop: what the server counts as done is ticked (a completion whose
        // confirmation was lost), and the crew's bar takes the count of now.
        const auto* left = state.TasksLeft();
        // A missing list means nothing is left to do, so every held task counts as done.
        const auto stillToDo = [left](int id) {
          return left != nullptr && std::find(left->begin(), left->end(), id) != left->end();
        };
        // Collected first, because UpdateTaskCompleteStatus erases from the lists walked here.
        // Holding 3 and 5, with 7 unconfirmed, and the server still wanting 5, done becomes 3 and
        // 7.
        std::vector<std::int8_t> done;
        for (const auto* list : {&self._playerTasks, &self.unconfirmed_}) {
          for (std::int8_t id : *list) {
            if (!stillToDo(id) && !Contains(done, id)) done.push_back(id);
          }
        }
        if (!self.imposter_) {
          for (std::int8_t id : done) self.UpdateTaskCompleteStatus(state.TasksDone(), id);
        }
        // Needed for an empty done list and for an imposter, where the loop above does not set the
        // count.
        self.UpdateTaskCompleteStatus(state.TasksDone(), 0);
        return true;
      });
}

void TaskManager::Detach(Game::MessageRouter& messages) { messages.Remove(this); }

void TaskManager::BuildHud(engine::GameObject& hud) {
  // A second call would build another panel and overlay and replace the minigames.
  if (built_) return;
  built_ = true;
  panel_.Build(hud);
  auto* overlay = engine::GameObject::Create("TaskOverlay");
  overlay->AddComponent<engine::RectTransform>();
  overlay->AddComponent<engine::Canvas>()->sortingOrder = kOverlayOrder;
  overlay_ = overlay;
  // Comes last, since the builders need the overlay as parent.
  LoadGameTasks();
}

void TaskManager::LoadGameTasks() {
  engine::GameObject* overlay = overlay_.Get();
  if (!config_ || overlay == nullptr) return;
  // IDs with the same prefab share one minigame object. If 2 and 9 name the same one, the first
  // builds it and the second reuses the handle, which is why SetID must be called before it is
  // shown.
  std::map<std::string, engine::Handle<GameTask>, std::less<>> byPrefab;
  std::set<std::string, std::less<>> missing;
  for (int id = 1; id <= config_->TaskCount(); ++id) {
    const auto* record = config_->FindTask(id);
    const std::string_view prefab = record->PrefabFile()->string_view();
    auto it = byPrefab.find(prefab);
    if (it == byPrefab.end()) {
      const MinigameBuilder build = FindMinigame(prefab);
      if (build == nullptr) {
        // A set, so a prefab used by several tasks is named once in the log line below. Its IDs
        // get no entry, and GetGameTask returns null for them.
        missing.insert(std::string(prefab));
        continue;
      }
      GameTask* task = build(*overlay);
      task->host = this;
      // Hidden until Show is called for it.
      task->gameObject()->SetActive(false);
      it = byPrefab.emplace(std::string(prefab), engine::Handle<GameTask>(task)).first;
    }
    _gameTasks[id] = it->second;
  }
  if (!missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
    engine::Log::Info("tasks: no minigame in this client for %s", names.c_str());
  }
}

GameTask* TaskManager::GetGameTask(int taskId) const {
  const auto it = _gameTasks.find(taskId);
  return it != _gameTasks.end() ? it->second.Get() : nullptr;
}

// Gives 0 for an unknown ID or when there is no task table.
float TaskManager::GetTaskTime(int taskId) const {
  const auto* record = config_ ? config_->FindTask(taskId) : nullptr;
  return record != nullptr ? static_cast<float>(record->TimeToComplete()) : 0.0f;
}

// HUD lines count from 1, so 0 means the task has none. The entry stays after completion, which
// lets the line be ticked once the ID has left the lists.
int TaskManager::LineOf(int taskId) const {
  const auto it = _taskIDToNumberMapping.find(taskId);
  return it != _taskIDToNumberMapping.end() ? it->second : 0;
}

// An imposter's pretend tasks are returned just for onWorld == false; with true the imposter gets
// _playerTasks, which AssignTasks leaves empty for them.
const std::vector<std::int8_t>& TaskManager::GetTasksList(bool onWorld) const {
  return (!onWorld && imposter_) ? _skarvelTasks : _playerTasks;
}

// ID 0 matches nothing. The ID is narrowed to the lists' element type, so callers must pass one
// that fits in an int8_t.
bool TaskManager::Contains(const std::vector<std::int8_t>& list, int id) {
  return id != 0 && std::find(list.begin(), list.end(), static_cast<std::int8_t>(id)) != list.end();
}

void TaskManager::Erase(std::vector<std::int8_t>& list, int id) {
  std::erase(list, static_cast<std::int8_t>(id));
}

// Starts the match's task state afresh. An imposter's IDs go into _skarvelTasks and a crew
// member's into _playerTasks; since sensors, minigames and reports look at the latter, pretend
// tasks show in the HUD but cannot be opened.
void TaskManager::AssignTasks(const std::vector<std::int8_t>& tasks, int totalTasks,
                              bool imposter) {
  _skarvelTasks.clear();
  _playerTasks.clear();
  unconfirmed_.clear();
  pendingEnds_.clear();
  _taskIDToNumberMapping.clear();
  imposter_ = imposter;
  _roomEnter = true;
  _roomName = "Lobby";
  panel_.SetRoomName(_roomName, LocalAlive());
  panel_.Show(true);
  int line = 0;
  for (const std::int8_t id : tasks) {
    const auto* record = config_ ? config_->FindTask(id) : nullptr;
    if (record == nullptr || Contains(imposter ? _skarvelTasks : _playerTasks, id)) {
      // No record (or no table): nothing could open it; a repeat names the same station.
      Drop("an assigned task the task table does not hold, or a repeat");
      continue;
    }
    ++line;
    panel_.SetTaskText(line, record->Name()->str());
    _taskIDToNumberMapping[id] = line;
    (imposter ? _skarvelTasks : _playerTasks).push_back(id);
  }
  if (line > 0) panel_.SetTaskText(imposter ? "FAKE TASKS" : "YOUR TASKS");
  panel_.SetSabotageText("", kWhite);
  // Set before SetPercentage, which divides by it.
  _totalTasks = totalTasks;
  SetPercentage(0);
}

// Whole percent, rounded down: 3 of 8 gives 300 / 8 = 37. The product is taken in 64 bits because
// a large count times 100 would overflow an int. A negative count shows as 0.
void TaskManager::SetPercentage(int tasksDone) {
  tasksDone_ = tasksDone;
  // No total (none yet, or a server that counts none) shows no progress rather than dividing
  // by zero; a count past the total shows a full bar.
  const std::int64_t per =
      _totalTasks > 0 ? static_cast<std::int64_t>(tasksDone) * 100 / _totalTasks : 0;
  percentage_ = static_cast<int>(std::clamp<std::int64_t>(per, 0, 100));
  panel_.setPercentage(percentage_);
}

// Records which task the next answer from the server is about; SetCurrentTaskActive takes its ID
// from here. The station object is kept for the sensor event sent when a repair ends. Passing 0
// clears both.
void TaskManager::SetCurrentTask(int taskId) {
  _currentTaskID = taskId;
  if (GameTask* task = GetGameTask(taskId)) task->SetID(taskId);
  _currentTaskObject = StationObject(taskId);
}

void TaskManager::SetCurrentTaskActive(bool value) {
  GameTask* task = GetGameTask(_currentTaskID);
  if (task == nullptr) return;
  if (value) {
    // Only a task still to do opens: a pretend one, a solved one or a stale answer does not.
    if (!Contains(_playerTasks, _currentTaskID) &&
        !Contains(_playerSabotageTasks, _currentTaskID)) {
      return;
    }
    // The object may serve several IDs, so it is told which one it stands for before it opens.
    task->SetID(_currentTaskID);
    task->Show();
  } else {
    task->Hide();
  }
  Game::GameEvents::LogAnalyticsEvent("task_start_" + std::to_string(_currentTaskID));
}

void TaskManager::CloseRequested(GameTask& task) {
  if (&task == getCurrentTaskObject()) {
    SetCurrentTaskActive(false);
  } else {
    task.Hide();
  }
}

void TaskManager::MinigameClosedUnsolved(int) {
  if (enableUseButton) enableUseButton();
}

// Called for a solved minigame. A repair is just passed to the callback and stays listed until
// SabotageTaskCompleted or ClearSabotageTasks removes it. An ID in neither list is ignored, so a
// second report of the same task sends nothing.
void TaskManager::TaskCompleted(int taskId) {
  if (Contains(_playerSabotageTasks, taskId)) {
    if (sabotageTaskSolved) sabotageTaskSolved(taskId);
    return;
  }
  if (!Contains(_playerTasks, taskId)) return;
  // Out of the list the sensor and the use button read, but kept until the server confirms.
  Erase(_playerTasks, taskId);
  unconfirmed_.push_back(static_cast<std::int8_t>(taskId));
  MarkStation(taskId, Mark::None);
  net::PacketHelper::SendEndTask(static_cast<std::uint8_t>(taskId));
  // Starts with no time waited and one send counted, the one just made.
  pendingEnds_.push_back({taskId, 0.0f, 1});
}

// Undoes TaskCompleted after the last resend went unanswered: the task is listed and outlined
// again. Update has already removed the pending entry, so nothing more is sent until it is solved
// anew.
void TaskManager::GiveBack(int taskId) {
  Erase(unconfirmed_, taskId);
  if (!Contains(_playerTasks, taskId)) _playerTasks.push_back(static_cast<std::int8_t>(taskId));
  MarkStation(taskId, Mark::Room);
  engine::Log::Warning("tasks: the server did not confirm task %d; it can be done again", taskId);
  if (taskId == _currentTaskID) {
    if (GameTask* task = GetGameTask(taskId); task != nullptr && task->IsShown()) task->Hide();
  }
  if (enableUseButton) enableUseButton();
}

// Takes the server's word on the count and, for a nonzero ID, closes that task. The ID may still
// be in _playerTasks, for instance after GiveBack or on a rejoin, so both lists are searched.
void TaskManager::UpdateTaskCompleteStatus(int tasksDone, int completedTaskId) {
  if (completedTaskId != 0) {
    if (Contains(_playerTasks, completedTaskId) || Contains(unconfirmed_, completedTaskId)) {
      // The ID must leave the lists before the sensor event goes out: OnExit hears that event too
      // and would outline a station that is still listed.
      Erase(_playerTasks, completedTaskId);
      Erase(unconfirmed_, completedTaskId);
      // Otherwise Update would keep resending and at last give the finished task back.
      std::erase_if(pendingEnds_,
                    [completedTaskId](const PendingEnd& p) { return p.taskId == completedTaskId; });
      MarkStation(completedTaskId, Mark::None);
      if (EventManager* bus = EventManager::i()) {
        EventSensorTriggeredData gone;
        gone.id = static_cast<std::uint8_t>(completedTaskId);
        gone.type = EntityType::TaskObject;
        gone.object = StationObject(completedTaskId);
        bus->Dispatch(EventNames::SensorTriggeredOff, gone);
        bus->Dispatch(EventNames::TaskUpdated, completedTaskId);
      }
      panel_.SetTaskDone(LineOf(completedTaskId));
      // The TaskID check matters for shared minigames: one now open for another task must stay
      // open.
      if (GameTask* task = GetGameTask(completedTaskId);
          task != nullptr && task->IsShown() && task->TaskID() == completedTaskId) {
        task->Hide();
      }
      if (_currentTaskID == completedTaskId) _currentTaskID = 0;
      Game::GameEvents::LogAnalyticsEvent("task_complete_" + std::to_string(completedTaskId));
    } else {
      Drop("a completion of a task the local player does not hold");
    }
  }
  // Reached for an unknown ID too, since the count is the whole crew's.
  SetPercentage(tasksDone);
}

// While a minigame is open every key is reported as handled, though Escape alone is passed on.
// With none open the result is false.
bool TaskManager::OnKey(engine::Key key) {
  GameTask* open = nullptr;
  for (const auto& [id, task] : _gameTasks) {
    if (GameTask* t = task.Get(); t != nullptr && t->IsShown()) open = t;
  }
  if (open == nullptr) return false;
  if (key == engine::Key::Escape) open->OnEscape();
  return true;
}

void TaskManager::Update(float deltaTime) {
  // A meeting (or report) and the end screen close the minigame; it keeps its task.
  if (const Game::World* world = Game::World::i()) {
    const Game::InputBlocks& blocks = world->LocalInputBlocks();
    if (blocks.Holds(Game::InputBlock::Meeting) || blocks.Holds(Game::InputBlock::EndScreen)) {
      if (GameTask* task = getCurrentTaskObject(); task != nullptr && task->IsShown()) {
        SetCurrentTaskActive(false);
      }
    }
  }
  std::vector<int> giveBack;
  for (PendingEnd& p : pendingEnds_) {
    p.wait += deltaTime;
    // Time adds up across frames and starts over with each send.
    if (p.wait < kEndResendSeconds) continue;
    p.wait = 0;
    // The send in TaskCompleted is the first attempt. With kEndAttempts at 3, say, sends go out
    // after 0, 1 and 2 waits, and the task is given back after the third wait.
    if (p.sent < kEndAttempts) {
      ++p.sent;
      net::PacketHelper::SendEndTask(static_cast<std::uint8_t>(p.taskId));
    } else {
      giveBack.push_back(p.taskId);
    }
  }
  // Done after the loop, because erasing from pendingEnds_ inside it would invalidate the
  // iteration.
  for (int id : giveBack) {
    std::erase_if(pendingEnds_, [id](const PendingEnd& p) { return p.taskId == id; });
    GiveBack(id);
  }
}

void TaskManager::AssignSabotageTasks(const std::vector<int>& taskIds) {
  for (int id : taskIds) {
    // IDs are stored as int8_t and 0 means no task, hence 1 to 127. Others and repeats are
    // skipped.
    if (id >= 1 && id <= 127 && !Contains(_playerSabotageTasks, id)) {
      _playerSabotageTasks.push_back(static_cast<std::int8_t>(id));
      MarkStation(id, Mark::Fix);
    }
  }
}

// Changes the list and leaves the outline alone; UpdateSabotageTaskCompleteStatus or
// ClearSabotageTasks takes that off.
void TaskManager::SabotageTaskCompleted(int taskId) { Erase(_playerSabotageTasks, taskId); }

// Any player may have finished the repair. The open minigame is closed just when it is the local
// player's current task, while the outline goes in either case.
void TaskManager::UpdateSabotageTaskCompleteStatus(int taskId) {
  if (taskId == 0) return;
  if (taskId == _currentTaskID) {
    if (EventManager* bus = EventManager::i()) {
      EventSensorTriggeredData gone;
      gone.id = static_cast<std::uint8_t>(taskId);
      gone.type = EntityType::Sabotage;
      gone.object = _currentTaskObject;
      bus->Dispatch(EventNames::SensorTriggeredOff, gone);
    }
    if (GameTask* task = GetGameTask(taskId)) task->Hide();
    _currentTaskID = 0;
  }
  // Must follow the event: OnExit answers it with the Fix outline if the ID is still listed, and
  // this takes that off again.
  MarkStation(taskId, Mark::None);
}

void TaskManager::ClearSabotageTasks() {
  // Outlines go first, as the list tells which stations have one.
  for (const std::int8_t id : _playerSabotageTasks) MarkStation(id, Mark::None);
  _playerSabotageTasks.clear();
}

void TaskManager::SetSabotageText(const std::string& text, engine::Color color) {
  panel_.SetSabotageText(text, color);
}

// Returns the stations of the open repairs and, on the way, sets them back to the full Fix
// outline, replacing a NearFix one.
std::vector<engine::GameObject*> TaskManager::GetSabotageObjects() {
  std::vector<engine::GameObject*> objects;
  engine::GameObject* stations = engine::GameObject::FindInScenes("Station/Tasks");
  if (stations == nullptr) return objects;
  engine::Transform* t = stations->GetTransform();
  for (std::size_t i = 0; i < t->childCount(); ++i) {
    engine::GameObject* s = t->GetChild(i)->gameObject();
    const std::string_view name = s->name();
    if (name.rfind("Tasks_", 0) != 0) continue;
    // Skips the six characters of the prefix: "Tasks_12" gives 12. A name without a number gives
    // 0, which Contains rejects.
    const int id = std::atoi(s->name().c_str() + 6);
    if (!Contains(_playerSabotageTasks, id)) continue;
    MarkObject(s, Mark::Fix);
    objects.push_back(s);
  }
  return objects;
}

// Applies to all station sprites, listed as tasks or not. A sprite without a material gets the
// outline one first, since the effect is a property of it.
void TaskManager::SetGreyScale(float effect) {
  engine::GameObject* stations = engine::GameObject::FindInScenes("Station/Tasks");
  if (stations == nullptr) return;
  engine::Transform* t = stations->GetTransform();
  for (std::size_t i = 0; i < t->childCount(); ++i) {
    auto* sprite = t->GetChild(i)->gameObject()->GetComponent<engine::SpriteRenderer>();
    if (sprite == nullptr) continue;
    if (!sprite->material) sprite->material = std::make_shared<engine::Material>("Outline");
    sprite->material->SetFloat("_EffectAmount", effect);
  }
}

engine::GameObject* TaskManager::StationObject(int taskId) const {
  if (taskId <= 0) return nullptr;
  return engine::GameObject::FindInScenes("Station/Tasks/Tasks_" + std::to_string(taskId));
}

// An empty result means no station data or no such station. OnEnter and OnExit compare it with a
// room they have checked to be non-empty, so it matches none.
std::string TaskManager::RoomOfStation(int taskId) const {
  const skarvel::sim::TaskStation* s = station_ ? station_->FindTaskStation(taskId) : nullptr;
  return s != nullptr ? s->room : std::string();
}

// Triggers are matched to station data by object name; an unknown one gives an empty room, and the
// event is then ignored.
std::string TaskManager::RoomOfTrigger(const engine::GameObject* trigger) const {
  if (trigger == nullptr || station_ == nullptr) return {};
  for (const auto& t : station_->RoomTriggers()) {
    if (t.name == trigger->name()) return t.room;
  }
  return {};
}

void TaskManager::MarkStation(int taskId, Mark mark) { MarkObject(StationObject(taskId), mark); }

void TaskManager::MarkObject(engine::GameObject* object, Mark mark) {
  if (object == nullptr) return;
  auto* sprite = object->GetComponent<engine::SpriteRenderer>();
  // Some objects may carry the sprite on their first child instead of on themselves.
  if (sprite == nullptr && object->GetTransform()->childCount() > 0) {
    sprite =
        object->GetTransform()->GetChild(0)->gameObject()->GetComponent<engine::SpriteRenderer>();
  }
  if (sprite == nullptr) return;
  if (!sprite->material) {
    // Without a material there is no outline to take off, so none is created for it.
    if (mark == Mark::None) return;
    sprite->material = std::make_shared<engine::Material>("Outline");
  }
  engine::Material& m = *sprite->material;
  struct Look {
    engine::Color color;
    float thickness;
    float tilt;
  };
  // This is the look for None: thickness 0 draws no outline. The plain marks use thickness 5 and
  // the Near ones 1 with a lower tilt, so the outline thins as the player steps up.
  Look look{kWhite, 0, 1};
  switch (mark) {
    case Mark::Room:
      look = {kYellow, 5, 1};
      break;
    case Mark::Near:
      look = {kYellow, 1, 0.6f};
      break;
    case Mark::Fix:
      look = {kRed, 5, 1};
      break;
    case Mark::NearFix:
      look = {kRed, 1, 0.6f};
      break;
    case Mark::Console:
      look = {kGreen, 5, 1};
      break;
    case Mark::NearConsole:
      look = {kGreen, 1, 0.6f};
      break;
    case Mark::None:
      break;
  }
  m.SetColor("_OutlineColor", look.color);
  m.SetFloat("_Thickness", look.thickness);
  m.SetFloat("_Tilt", look.tilt);
}

// Handles the local sensor touching something. Stations react while their ID is in the matching
// list, so finished tasks and an imposter's pretend ones stay unmarked.
void TaskManager::OnEnter(const Game::EventData* data) {
  const auto* hit = Game::EventCast<EventSensorTriggeredData>(data);
  if (hit == nullptr) return;
  engine::GameObject* object = hit->object.Get();
  switch (hit->type) {
    case EntityType::RoomEnter: {
      const std::string room = RoomOfTrigger(object);
      if (room.empty()) return;
      // Another room than the noted one always counts as entering, so the flag is cleared to get
      // past the check below.
      if (room != _roomName) {
        _roomName = room;
        _roomEnter = false;
        panel_.SetRoomName(_roomName, LocalAlive());
      }
      // The same trigger is met on the way in and on the way out. Coming from the lobby, the first
      // touch of a room marks its stations and sets the flag, a second one clears it and stops
      // here, and a third marks again.
      if (_roomEnter) {
        _roomEnter = false;
        return;
      }
      _roomEnter = true;
      for (const std::int8_t id : _playerTasks) {
        if (RoomOfStation(id) == room) MarkStation(id, Mark::Room);
      }
      if (station_ != nullptr) {
        for (const auto& usable : station_->Objects()) {
          if (usable.room != room) continue;
          // These two consoles are outlined for everyone in the room, whatever their tasks.
          if (usable.name == "HighTechRadar" || usable.name == "CameraScreen") {
            MarkObject(engine::GameObject::FindInScenes("Station/Usables/" + usable.name),
                       Mark::Console);
          }
        }
      }
      return;
    }
    case EntityType::TaskObject:
      if (Contains(_playerTasks, hit->id)) {
        MarkStation(hit->id, Mark::Near);
        // Standing at a station tells the room for certain, so the name is set right even if a
        // trigger was missed. _roomEnter is not touched.
        const std::string room = RoomOfStation(hit->id);
        if (!room.empty()) {
          _roomName = room;
          panel_.SetRoomName(_roomName, LocalAlive());
        }
      }
      return;
    case EntityType::Sabotage:
      if (Contains(_playerSabotageTasks, hit->id)) MarkStation(hit->id, Mark::NearFix);
      return;
    case EntityType::Admin:
    case EntityType::Camera:
      MarkObject(object, Mark::NearConsole);
      return;
    default:
      return;
  }
}

void TaskManager::OnExit(const Game::EventData* data) {
  const auto* hit = Game::EventCast<EventSensorTriggeredData>(data);
  if (hit == nullptr) return;
  engine::GameObject* object = hit->object.Get();
  switch (hit->type) {
    // Leaving a trigger does not say to which side, so the player's distance to a task station of
    // the room decides. A room without such a station leaves _roomEnter unchanged.
    case EntityType::RoomEnter: {
      const std::string room = RoomOfTrigger(object);
      const Game::World* world = Game::World::i();
      const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
      if (room.empty() || object == nullptr || me == nullptr) return;
      const engine::Vector3 at = object->GetTransform()->position();
      const engine::Vector3 player = me->transform()->position();
      // Squared distances are enough for comparing. With the station at 0 and the trigger at 10, a
      // player at 12 gives 100 <= 144 and is outside; at 8 it is 100 > 64, and the outline stays.
      auto dist2 = [](engine::Vector3 a, engine::Vector3 b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
      };
      if (_roomEnter && room != _roomName) {
        _roomName = room;
        panel_.SetRoomName(_roomName, LocalAlive());
      }
      for (const std::int8_t id : _playerTasks) {
        if (RoomOfStation(id) != room) continue;
        engine::GameObject* s = StationObject(id);
        if (s == nullptr) continue;
        const engine::Vector3 p = s->GetTransform()->position();
        // The trigger nearer the station than the player: the player went out of the room.
        if (dist2(at, p) <= dist2(player, p)) {
          if (_roomEnter) _roomEnter = false;
          MarkStation(id, Mark::None);
        } else if (!_roomEnter) {
          _roomEnter = true;
        }
      }
      return;
    }
    case EntityType::TaskObject:
      // Back from the thin outline to the full one, since the task is still to do; a finished one
      // is no longer listed and stays plain.
      if (Contains(_playerTasks, hit->id)) MarkStation(hit->id, Mark::Room);
      return;
    case EntityType::Sabotage:
      if (Contains(_playerSabotageTasks, hit->id)) MarkStation(hit->id, Mark::Fix);
      return;
    case EntityType::Admin:
    case EntityType::Camera:
      MarkObject(object, Mark::Console);
      return;
    default:
      return;
  }
}

// Restores the lobby state that AssignTasks sets at the start, so the next trigger of another room
// counts as entering it. Outlines are left as they are.
void TaskManager::OnChatClosed(const Game::EventData*) {
  _roomEnter = true;
  _roomName = "Lobby";
  panel_.SetRoomName(_roomName, LocalAlive());
}

}  // namespace tasks
