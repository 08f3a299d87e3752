// The task manager and the minigame base: the panel and the crew's progress, the assignment,
// the way a completion travels to the server and back, and what opening and closing a minigame
// does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TaskFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "match/EventData.h"
#include "match/EventNames.h"
#include "schema/Config_generated.h"
#include "sim/AssetsDir.h"
#include "tasks/PipeTask.h"
#include "tasks/SwitchPanelTask.h"

namespace taskstest {
namespace {

using tasks::GameTask;
using tasks::TaskManager;

// Records the events a completion raises.
struct Events {
  std::vector<int> stationsGone;  // "g-stoff" task stations
  std::vector<int> updated;       // "g-tu"
  void Off(const Game::EventData* d) {
    if (const auto* s = Game::EventCast<Game::EventSensorTriggeredData>(d))
      stationsGone.push_back(s->id);
  }
  void Tu(const Game::EventData* d) {
    if (const auto* i = Game::EventCast<Game::EventDataInt>(d)) updated.push_back(i->value);
  }
};

class TaskManagerTest : public TaskFixture {
 protected:
  // Solves the open switch panel of task `id` through its widgets.
  void SolveSwitches(int id) {
    auto* panel = Open<tasks::ElectricalSwitchTask>(id);
    ASSERT_NE(panel, nullptr);
    Tap(panel->OpenLidButton()->gameObject());
    RunFor(1.1);
    for (int i = 0; i < 8; ++i) Tap(panel->Switch(i)->gameObject());
    RunFor(2.1);
  }
};

struct ProgressCase {
  int total;
  int done;
  int percent;
};

// The bar shows TasksDone x 100 / total, whole percent; no total (a report before the start, a
// server counting none) shows 0 rather than dividing by zero, and a count past the total (or
// below zero) stays within the bar.
TEST_F(TaskManagerTest, ProgressIsTheCrewsShareOfTasksWithinTheBar) {
  const ProgressCase cases[] = {
      {20, 7, 35}, {20, 0, 0}, {20, 20, 100}, {3, 1, 33}, {0, 3, 0}, {9, 30, 100}, {9, -4, 0},
  };
  for (const ProgressCase& c : cases) {
    manager->AssignTasks({3}, c.total, false);
    manager->UpdateTaskCompleteStatus(c.done, 0);
    EXPECT_EQ(manager->Percentage(), c.percent) << c.done << " of " << c.total;
    EXPECT_EQ(manager->Panel().PercentageText(), std::to_string(c.percent) + "%");
    EXPECT_FALSE(manager->Panel().TaskDone(1))
        << "a report without an own completion ticks nothing";
  }
}

TEST_F(TaskManagerTest, AStatusBeforeTheStartShowsNoProgress) {
  manager->UpdateTaskCompleteStatus(5, 0);
  EXPECT_EQ(manager->Percentage(), 0);
}

TEST_F(TaskManagerTest, FiveTasksFillFourLinesAndTheFifthStillCounts) {
  manager->AssignTasks({3, 7, 9, 13, 14}, 25, false);
  EXPECT_TRUE(manager->Panel().Shown());
  EXPECT_EQ(manager->Panel().Header(), "YOUR TASKS");
  EXPECT_EQ(manager->Panel().TaskText(1), "Coolant: Repair Pipes");
  EXPECT_EQ(manager->Panel().TaskText(4), "ControlRoom: Reboot Console");
  EXPECT_EQ(manager->LineOf(14), 5);
  EXPECT_EQ(manager->GetTasksList(), (std::vector<std::int8_t>{3, 7, 9, 13, 14}));
}

TEST_F(TaskManagerTest, AnImposterGetsPretendTasksThatNothingCanOpen) {
  manager->AssignTasks({3, 7}, 20, true);
  EXPECT_EQ(manager->Panel().Header(), "FAKE TASKS");
  EXPECT_TRUE(manager->GetTasksList().empty());
  EXPECT_EQ(manager->GetTasksList(false), (std::vector<std::int8_t>{3, 7}));
  manager->SetCurrentTask(3);
  manager->SetCurrentTaskActive(true);
  EXPECT_FALSE(manager->GetGameTask(3)->IsShown());
}

// IDs the table does not hold (it has 19 tasks) have no record and no minigame: they are
// dropped and counted, never looked up past the table.
TEST_F(TaskManagerTest, AssignedIdsOutsideTheTableAreDroppedAndCounted) {
  const std::uint64_t before = TaskManager::DroppedMessages();
  manager->AssignTasks({3, 20, 127, -5, 0}, 20, false);
  EXPECT_EQ(manager->GetTasksList(), (std::vector<std::int8_t>{3}));
  EXPECT_EQ(TaskManager::DroppedMessages(), before + 4);
  manager->UpdateTaskCompleteStatus(1, 9);  // not ours
  EXPECT_EQ(TaskManager::DroppedMessages(), before + 5);
  EXPECT_FALSE(manager->Panel().TaskDone(1));
}

// Tasks 9 and 13 share the switch panel: one instance, and a completion reports the task the
// last use press chose.
TEST_F(TaskManagerTest, TwoTasksOfOneMinigameShareItAndReportTheLastChosen) {
  EXPECT_EQ(manager->GetGameTask(9), manager->GetGameTask(13));
  EXPECT_NE(manager->GetGameTask(9), manager->GetGameTask(3));
  manager->AssignTasks({9, 13}, 20, false);
  manager->SetCurrentTask(9);
  SolveSwitches(13);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{13}));
}

// A solved minigame leaves the use list at once, but the task is kept until the server reports
// it: the completion is sent again while no report comes, and given back to do again if none
// ever does.
TEST_F(TaskManagerTest, AnUnconfirmedCompletionIsSentAgainAndFinallyGivenBack) {
  manager->AssignTasks({9, 3}, 20, false);
  SolveSwitches(9);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{9}));
  EXPECT_EQ(manager->GetTasksList(), (std::vector<std::int8_t>{3}));
  EXPECT_EQ(manager->UnconfirmedTasks(), (std::vector<std::int8_t>{9}));
  RunFor(TaskManager::kEndResendSeconds + 0.05f);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{9, 9}));
  const int enabledBefore = useEnabled;
  RunFor(static_cast<double>(TaskManager::kEndResendSeconds) * TaskManager::kEndAttempts);
  EXPECT_EQ(TaskEnds().size(), static_cast<std::size_t>(TaskManager::kEndAttempts));
  EXPECT_TRUE(manager->UnconfirmedTasks().empty());
  EXPECT_EQ(manager->GetTasksList(), (std::vector<std::int8_t>{3, 9})) << "can be done again";
  EXPECT_FALSE(manager->GetGameTask(9)->IsShown());
  EXPECT_GT(useEnabled, enabledBefore);
  EXPECT_FALSE(manager->Panel().TaskDone(1));
}

TEST_F(TaskManagerTest, TheServersReportTicksTheLineClosesTheMinigameAndForgetsTheStation) {
  Events events;
  Game::EventManager::i()->Listen(Game::EventNames::SensorTriggeredOff, &events, &Events::Off);
  Game::EventManager::i()->Listen(Game::EventNames::TaskUpdated, &events, &Events::Tu);
  manager->AssignTasks({3, 9}, 8, false);
  SolveSwitches(9);
  ASSERT_EQ(TaskEnds(), (std::vector<int>{9}));
  EXPECT_TRUE(manager->GetGameTask(9)->IsShown());
  manager->UpdateTaskCompleteStatus(2, 9);
  EXPECT_TRUE(manager->Panel().TaskDone(2));
  EXPECT_FALSE(manager->Panel().TaskDone(1));
  EXPECT_EQ(manager->Percentage(), 25);
  EXPECT_FALSE(manager->GetGameTask(9)->IsShown());
  EXPECT_EQ(manager->CurrentTaskID(), 0);
  EXPECT_TRUE(manager->UnconfirmedTasks().empty());
  EXPECT_EQ(events.stationsGone, (std::vector<int>{9}));
  EXPECT_EQ(events.updated, (std::vector<int>{9}));
  RunFor(TaskManager::kEndResendSeconds * 2);
  EXPECT_EQ(TaskEnds().size(), 1u) << "nothing more is sent once confirmed";
  Game::EventManager::i()->RemoveAllListeners(&events);
}

// ---- The minigame base ----

// Reopened within the second that a close takes to put it away, the minigame stays.
TEST_F(TaskManagerTest, AMinigameReopenedSoonAfterClosingStaysOpen) {
  GameTask* pipes = Open<tasks::FixThePipesTask>(3);
  ASSERT_NE(pipes, nullptr);
  Tap(pipes->m_CloseButton.Get()->gameObject());
  EXPECT_FALSE(pipes->IsShown());
  RunFor(0.5);
  Open<tasks::FixThePipesTask>(3);
  RunFor(1.0);
  EXPECT_TRUE(pipes->IsShown());
  EXPECT_TRUE(pipes->gameObject()->ActiveSelf());
  Tap(pipes->m_CloseButton.Get()->gameObject());
  RunFor(1.1);
  EXPECT_FALSE(pipes->gameObject()->ActiveSelf()) << "put away a second after closing";
}

TEST_F(TaskManagerTest, ClosingUnsolvedFreesTheStationAndClosingSolvedDoesNot) {
  manager->AssignTasks({3, 9}, 20, false);
  GameTask* pipes = Open<tasks::FixThePipesTask>(3);
  ASSERT_NE(pipes, nullptr);
  Tap(pipes->m_CloseButton.Get()->gameObject());
  EXPECT_EQ(useEnabled, 1);
  EXPECT_EQ(manager->CurrentTaskID(), 3) << "closing keeps the task it served";

  SolveSwitches(9);
  GameTask* panel = manager->GetGameTask(9);
  ASSERT_TRUE(panel->IsShown());
  Tap(panel->m_CloseButton.Get()->gameObject());
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(useEnabled, 1);
}

TEST_F(TaskManagerTest, TheCompleteLabelRisesIntoViewOnlyOnceSolved) {
  manager->AssignTasks({9}, 20, false);
  GameTask* panel = Open<tasks::ElectricalSwitchTask>(9);
  ASSERT_NE(panel, nullptr);
  EXPECT_FLOAT_EQ(panel->m_Popup.Get()->anchoredPosition.y, 0) << "slid in";
  EXPECT_FLOAT_EQ(panel->m_taskCompleteLabel.Get()->anchoredPosition.y, GameTask::kHiddenLabelY);
  SolveSwitches(9);
  RunFor(0.4);
  EXPECT_FLOAT_EQ(panel->m_taskCompleteLabel.Get()->anchoredPosition.y, 0);
}

// ---- The task table ----

class TaskTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("skarvel-tasks-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(skarvel::sim::AssetsDir() / "Configs" / "SabotagesConfig.bin",
                               dir / "SabotagesConfig.bin");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir / "TasksConfig.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> Table(std::vector<int> ids) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<Skarvel::Config::Task>> tasks;
    for (int id : ids) {
      tasks.push_back(
          Skarvel::Config::CreateTaskDirect(b, id, "A task", 5, "Tasks/FixThePipesTask"));
    }
    b.Finish(Skarvel::Config::CreateTasksConfig(b, b.CreateVector(tasks)));
    return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
  }
  std::filesystem::path dir;
};

// A table that is missing, not a table, or out of ID order makes a match without tasks: nothing
// is assigned and nothing opens, and the manager reads nothing outside the buffer.
TEST_F(TaskTableTest, AnUnusableTableMakesAMatchWithoutTasks) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool write;
  };
  std::vector<std::uint8_t> cut = Table({1, 2, 3});
  cut.resize(cut.size() / 2);
  const Case cases[] = {
      {"missing", {}, false},   {"not a table", {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4}, true},
      {"cut short", cut, true}, {"out of order", Table({2, 1, 3}), true},
      {"empty", {}, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "TasksConfig.bin");
    if (c.write) Write(c.bytes);
    TaskManager manager(nullptr, dir);
    EXPECT_FALSE(manager.HasConfig()) << c.what;
    manager.AssignTasks({1, 2}, 10, false);
    EXPECT_TRUE(manager.GetTasksList().empty()) << c.what;
    EXPECT_EQ(manager.GetGameTask(1), nullptr) << c.what;
    EXPECT_EQ(manager.GetTaskTime(1), 0.0f) << c.what;
  }
  // The sabotage table names fix tasks up to 19.
  std::vector<int> all;
  for (int id = 1; id <= 19; ++id) all.push_back(id);
  Write(Table(all));
  TaskManager good(nullptr, dir);
  EXPECT_TRUE(good.HasConfig());
  EXPECT_EQ(good.GetTaskTime(2), 5.0f);
}

}  // namespace
}  // namespace taskstest
