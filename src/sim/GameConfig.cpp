#include "sim/GameConfig.h"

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
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    out.insert(out.end(), buf, buf + in.gcount());
    if (out.size() > GameConfig::kMaxFileBytes) {
      error = path.string() + ": file too large";
      return false;
    }
  }
  return true;
}

bool HasText(const flatbuffers::String* s) { return s != nullptr && s->size() > 0; }

std::string CheckTasks(const std::vector<std::uint8_t>& buf) {
  flatbuffers::Verifier verifier(buf.data(), buf.size());
  if (!verifier.VerifyBuffer<TasksConfig>(nullptr)) return "TasksConfig: not a valid buffer";
  const TasksConfig* root = flatbuffers::GetRoot<TasksConfig>(buf.data());
  if (root->Tasks() == nullptr || root->Tasks()->size() == 0) return "TasksConfig: no tasks";
  if (root->Tasks()->size() > kMaxId) return "TasksConfig: more than 127 tasks";
  for (flatbuffers::uoffset_t i = 0; i < root->Tasks()->size(); ++i) {
    const Task* t = root->Tasks()->Get(i);
    const std::string where = "TasksConfig: Tasks[" + std::to_string(i) + "]";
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
  const SabotagesConfig* root = flatbuffers::GetRoot<SabotagesConfig>(buf.data());
  if (root->Sabotages() == nullptr) return "SabotagesConfig: no sabotages";
  std::set<int> ids;
  std::set<std::string> names;
  for (flatbuffers::uoffset_t i = 0; i < root->Sabotages()->size(); ++i) {
    const Sabotage* s = root->Sabotages()->Get(i);
    const std::string where = "SabotagesConfig: Sabotages[" + std::to_string(i) + "]";
    if (s->ID() < 1 || s->ID() > kMaxId) return where + ": ID must be 1..127";
    if (!ids.insert(s->ID()).second) return where + ": duplicate ID " + std::to_string(s->ID());
    if (!HasText(s->Name())) return where + ": no Name";
    if (!names.insert(s->Name()->str()).second) return where + ": duplicate Name " + s->Name()->str();
    if (s->TimeToComplete() < 0 || s->TimeToDisable() < 0 || s->NumberOfTasks() < 0) {
      return where + ": negative time or task count";
    }
    if (s->Tasks() != nullptr) {
      for (int id : *s->Tasks()) {
        if (id < 1 || id > taskCount) return where + ": fix task " + std::to_string(id) + " does not exist";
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
  const int taskCount = static_cast<int>(flatbuffers::GetRoot<TasksConfig>(tasks.data())->Tasks()->size());
  out.error = CheckSabotages(sabotages, taskCount);
  if (!out.error.empty()) return out;
  GameConfig config;
  config.tasks_ = std::move(tasks);
  config.sabotages_ = std::move(sabotages);
  out.config = std::move(config);
  return out;
}

const TasksConfig& GameConfig::Tasks() const {
  return *flatbuffers::GetRoot<TasksConfig>(tasks_.data());
}

const SabotagesConfig& GameConfig::Sabotages() const {
  return *flatbuffers::GetRoot<SabotagesConfig>(sabotages_.data());
}

int GameConfig::TaskCount() const { return static_cast<int>(Tasks().Tasks()->size()); }

const Task* GameConfig::FindTask(int id) const {
  if (id < 1 || id > TaskCount()) return nullptr;
  return Tasks().Tasks()->Get(static_cast<flatbuffers::uoffset_t>(id - 1));
}

const Sabotage* GameConfig::FindSabotage(int id) const {
  for (const Sabotage* s : *Sabotages().Sabotages()) {
    if (s->ID() == id) return s;
  }
  return nullptr;
}

const Sabotage* GameConfig::FindSabotage(std::string_view name) const {
  for (const Sabotage* s : *Sabotages().Sabotages()) {
    if (s->Name()->string_view() == name) return s;
  }
  return nullptr;
}

std::vector<int> GameConfig::FixTaskIds() const {
  std::set<int> ids;
  for (const Sabotage* s : *Sabotages().Sabotages()) {
    if (s->NumberOfTasks() > 0 && s->Tasks() != nullptr) ids.insert(s->Tasks()->begin(), s->Tasks()->end());
  }
  return {ids.begin(), ids.end()};
}

std::vector<std::string> GameConfig::CheckAgainst(const Station& station) const {
  std::vector<std::string> problems;
  for (int id = 1; id <= TaskCount(); ++id) {
    if (station.FindTaskStation(id) == nullptr) {
      problems.push_back("task " + std::to_string(id) + " has no station Tasks_" + std::to_string(id));
    }
  }
  for (const TaskStation& t : station.TaskStations()) {
    if (FindTask(t.id) == nullptr) {
      problems.push_back("station " + t.ObjectName() + " has no task record");
    }
    if (t.fixes.empty()) continue;
    const Sabotage* s = FindSabotage(t.fixes);
    bool listed = false;
    if (s != nullptr && s->NumberOfTasks() > 0 && s->Tasks() != nullptr) {
      for (int id : *s->Tasks()) listed = listed || id == t.id;
    }
    if (!listed) {
      problems.push_back("station " + t.ObjectName() + " fixes \"" + t.fixes +
                         "\", but that sabotage does not list it");
    }
  }
  const std::vector<int> fixIds = FixTaskIds();
  for (const Sabotage* s : *Sabotages().Sabotages()) {
    if (s->NumberOfTasks() > 0 && s->Tasks() != nullptr) {
      for (int id : *s->Tasks()) {
        const TaskStation* t = station.FindTaskStation(id);
        if (t == nullptr || t->fixes != s->Name()->string_view()) {
          problems.push_back("sabotage " + s->Name()->str() + " fix task " + std::to_string(id) +
                             " is not a fix station of it");
        }
      }
    }
    if (s->Type() == 1 && station.DoorSetForJam(s->Name()->string_view()) == nullptr) {
      problems.push_back("door jam " + s->Name()->str() + " names no room with doors");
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
