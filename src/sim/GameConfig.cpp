/*
 * Loads two FlatBuffers tables, tasks and sabotages, refuses them with a message when a check
 * fails, and answers lookups on the accepted records. Load reads both files and passes the bytes
 * to FromBuffers, which checks the tasks first because the sabotage check needs the task count.
 * The accepted bytes stay inside the GameConfig and its two pointer lists point into them, so a
 * lookup copies no record. CheckAgainst compares the tables with a Station in both directions and
 * gathers its findings as text instead of stopping at the first.
 */
#include "sim/GameConfig.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace skarvel::sim {

namespace {

using Skarvel::Config::Sabotage;
using Skarvel::Config::SabotagesConfig;
using Skarvel::Config::Task;
using Skarvel::Config::TasksConfig;

constexpr int kMaxId = 127;  // IDs travel as signed bytes

bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
              std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot open";
    return false;
  }
  out.clear();
  char buf[65536];
  // The last read usually comes up short and sets the fail state, so gcount keeps the loop going
  // for that piece. A 70000-byte file arrives as 65536 bytes and then 4464; the next read yields 0
  // and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    out.insert(out.end(), buf, buf + in.gcount());
    // Tested after each chunk, so reading stops at most one chunk past the limit.
    if (out.size() > GameConfig::kMaxFileBytes) {
      error = path.string() + ": file too large";
      return false;
    }
  }
  return true;
}

bool HasText(const flatbuffers::String* s) { return s != nullptr && s->size() > 0; }

std::string_view Text(const flatbuffers::String* s) {
  return s != nullptr ? s->string_view() : std::string_view();
}

// The fix tasks of a sabotage, or none when it has no fix stations.
std::vector<int> FixTasks(const Sabotage& s) {
  // NumberOfTasks acts only as a switch, not as a length: with a count of 1 and three IDs in
  // Tasks, all three are returned.
  if (s.NumberOfTasks() <= 0 || s.Tasks() == nullptr) return {};
  return {s.Tasks()->begin(), s.Tasks()->end()};
}

std::string CheckTasks(const std::vector<std::uint8_t>& buf) {
  flatbuffers::Verifier verifier(buf.data(), buf.size());
  // Accessors follow offsets stored in the bytes, so the verifier must pass before GetRoot is
  // used. The null argument means that no file identifier is compared.
  if (!verifier.VerifyBuffer<TasksConfig>(nullptr)) return "TasksConfig: not a valid buffer";
  const auto* tasks = flatbuffers::GetRoot<TasksConfig>(buf.data())->Tasks();
  if (tasks == nullptr || tasks->size() == 0) return "TasksConfig: no tasks";
  if (tasks->size() > kMaxId) return "TasksConfig: more than 127 tasks";
  for (flatbuffers::uoffset_t i = 0; i < tasks->size(); ++i) {
    const Task* t = tasks->Get(i);
    const std::string where = "TasksConfig: Tasks[" + std::to_string(i) + "]";
    // FindTask indexes by id − 1, so a gap or a swapped pair here would make it return the wrong
    // record.
    if (t->ID() != static_cast<int>(i) + 1) return where + ": ID must be " + std::to_string(i + 1);
    if (!HasText(t->Name())) return where + ": no Name";
    if (!HasText(t->PrefabFile())) return where + ": no PrefabFile";
    if (t->TimeToComplete() < 0) return where + ": negative TimeToComplete";
  }
  return {};
}

std::string CheckSabotages(const std::vector<std::uint8_t>& buf, int taskCount) {
  flatbuffers::Verifier verifier(buf.data(), buf.size());
  if (!verifier.VerifyBuffer<SabotagesConfig>(nullptr)) {
    return "SabotagesConfig: not a valid buffer";
  }
  const auto* sabotages = flatbuffers::GetRoot<SabotagesConfig>(buf.data())->Sabotages();
  if (sabotages == nullptr) return "SabotagesConfig: no sabotages";
  std::set<int> ids;
  // The views point into buf, which outlives this set.
  std::set<std::string_view> names;
  for (flatbuffers::uoffset_t i = 0; i < sabotages->size(); ++i) {
    const Sabotage* s = sabotages->Get(i);
    const std::string where = "SabotagesConfig: Sabotages[" + std::to_string(i) + "]";
    // Unlike task IDs, these may have gaps and come in any order, which is why FindSabotage
    // searches instead of indexing.
    if (s->ID() < 1 || s->ID() > kMaxId) return where + ": ID must be 1..127";
    if (!ids.insert(s->ID()).second) return where + ": duplicate ID " + std::to_string(s->ID());
    if (!HasText(s->Name())) return where + ": no Name";
    if (!names.insert(Text(s->Name())).second) {
      return where + ": duplicate Name " + std::string(Text(s->Name()));
    }
    if (s->TimeToComplete() < 0 || s->TimeToDisable() < 0 || s->NumberOfTasks() < 0) {
      return where + ": negative time or task count";
    }
    if (s->Tasks() != nullptr) {
      for (int id : *s->Tasks()) {
        if (id < 1 || id > taskCount)
          return where + ": fix task " + std::to_string(id) + " does not exist";
      }
    }
  }
  return {};
}

}  // namespace

GameConfigLoad GameConfig::Load(const std::filesystem::path& configsDir) {
  GameConfigLoad out;
  std::vector<std::uint8_t> tasks;
  std::vector<std::uint8_t> sabotages;
  if (!ReadFile(configsDir / "TasksConfig.bin", tasks, out.error) ||
      !ReadFile(configsDir / "SabotagesConfig.bin", sabotages, out.error)) {
    return out;
  }
  return FromBuffers(std::move(tasks), std::move(sabotages));
}

GameConfigLoad GameConfig::FromBuffers(std::vector<std::uint8_t> tasks,
                                       std::vector<std::uint8_t> sabotages) {
  GameConfigLoad out;
  out.error = CheckTasks(tasks);
  if (!out.error.empty()) return out;
  GameConfig config;
  // The bytes must be in their final buffer before pointers to records are collected. Moving a
  // vector hands over its heap block, so the pointers stay valid when config itself is moved into
  // the result below.
  config.tasks_ = std::move(tasks);
  if (const auto* list = config.Tasks().Tasks()) {
    for (const Task* t : *list) config.taskList_.push_back(t);
  }
  // TaskCount() is the length of taskList_, so that list must be filled by now.
  out.error = CheckSabotages(sabotages, config.TaskCount());
  if (!out.error.empty()) return out;
  config.sabotages_ = std::move(sabotages);
  if (const auto* list = config.Sabotages().Sabotages()) {
    for (const Sabotage* s : *list) config.sabotageList_.push_back(s);
  }
  out.config = std::move(config);
  return out;
}

const TasksConfig& GameConfig::Tasks() const {
  return *flatbuffers::GetRoot<TasksConfig>(tasks_.data());
}

const SabotagesConfig& GameConfig::Sabotages() const {
  return *flatbuffers::GetRoot<SabotagesConfig>(sabotages_.data());
}

const Task* GameConfig::FindTask(int id) const {
  if (id < 1 || id > TaskCount()) return nullptr;
  return taskList_[static_cast<std::size_t>(id - 1)];
}

const Sabotage* GameConfig::FindSabotage(int id) const {
  for (const Sabotage* s : sabotageList_) {
    if (s->ID() == id) return s;
  }
  return nullptr;
}

const Sabotage* GameConfig::FindSabotage(std::string_view name) const {
  for (const Sabotage* s : sabotageList_) {
    if (Text(s->Name()) == name) return s;
  }
  return nullptr;
}

std::vector<int> GameConfig::FixTaskIds() const {
  // The set drops repeats and sorts: sabotages with fix tasks {7, 4} and {4, 2} give {2, 4, 7}.
  std::set<int> ids;
  for (const Sabotage* s : sabotageList_) {
    for (int id : FixTasks(*s)) ids.insert(id);
  }
  return {ids.begin(), ids.end()};
}

// One mismatch can produce two lines, because both sides are examined. If a sabotage lists task 5
// and station 5 has an empty fixes, the sabotage loop reports it and so does the last loop.
std::vector<std::string> GameConfig::CheckAgainst(const Station& station) const {
  std::vector<std::string> problems;
  for (int id = 1; id <= TaskCount(); ++id) {
    if (station.FindTaskStation(id) == nullptr) {
      problems.push_back("task " + std::to_string(id) + " has no station Tasks_" +
                         std::to_string(id));
    }
  }
  for (const TaskStation& t : station.TaskStations()) {
    if (FindTask(t.id) == nullptr) {
      problems.push_back("station " + t.ObjectName() + " has no task record");
    }
    if (t.fixes.empty()) continue;
    const Sabotage* s = FindSabotage(t.fixes);
    // An unknown sabotage name gives an empty list, so it is reported with the same message as a
    // sabotage that omits this station.
    const std::vector<int> fixes = s != nullptr ? FixTasks(*s) : std::vector<int>{};
    if (std::find(fixes.begin(), fixes.end(), t.id) == fixes.end()) {
      problems.push_back("station " + t.ObjectName() + " fixes \"" + t.fixes +
                         "\", but that sabotage does not list it");
    }
  }
  const std::vector<int> fixIds = FixTaskIds();
  for (const Sabotage* s : sabotageList_) {
    const std::string name(Text(s->Name()));
    for (int id : FixTasks(*s)) {
      const TaskStation* t = station.FindTaskStation(id);
      // A station holds one sabotage name, so a task listed by two sabotages is reported for at
      // least one of them.
      if (t == nullptr || t->fixes != name) {
        problems.push_back("sabotage " + name + " fix task " + std::to_string(id) +
                           " is not a fix station of it");
      }
    }
    if (s->Type() == 1 && station.DoorSetForJam(name) == nullptr) {
      problems.push_back("door jam " + name + " names no room with doors");
    }
  }
  for (const TaskStation& t : station.TaskStations()) {
    if (t.fixes.empty() && std::find(fixIds.begin(), fixIds.end(), t.id) != fixIds.end()) {
      problems.push_back("station " + t.ObjectName() + " is a fix task but not marked as one");
    }
  }
  return problems;
}

}  // namespace skarvel::sim
