/*
 * Tests the task and sabotage tables on three levels: the shipped files against the station and
 * the expected names, the loader against small tables built in memory, and the raw bytes against
 * fixed field slots. Tasks and Sabotages build the in-memory buffers, which go through FromBuffers
 * and, for mismatches, on to CheckAgainst. RawTable bypasses the generated accessors, because
 * those would shift together with the schema and hide a layout change.
 */
#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "TestStation.h"
#include "sim/AssetsDir.h"
#include "sim/GameConfig.h"

namespace skarvel::sim {
namespace {

using test::TestConfig;
using test::TestStation;

TEST(GameConfigFiles, AgreeWithTheStation) {
  const std::vector<std::string> problems = TestConfig().CheckAgainst(TestStation());
  // Reports each problem as its own failure, so one run shows the full list.
  for (const std::string& p : problems) ADD_FAILURE() << p;
  for (const TaskStation& t : TestStation().TaskStations()) {
    EXPECT_NE(TestConfig().FindTask(t.id), nullptr) << t.ObjectName();
  }
}

TEST(GameConfigFiles, TasksUseEveryMinigame) {
  const GameConfig& c = TestConfig();
  std::set<std::string> used;
  const std::vector<int> fixes = c.FixTaskIds();
  int ordinary = 0;
  for (int id = 1; id <= c.TaskCount(); ++id) {
    // Tasks that repair a sabotage are left out, so neither the count nor the set of minigames can
    // be met with their help.
    if (std::find(fixes.begin(), fixes.end(), id) != fixes.end()) continue;
    ++ordinary;
    used.insert(c.FindTask(id)->PrefabFile()->str());
  }
  EXPECT_GE(ordinary, 14);
  const std::set<std::string> minigames = {
      "Tasks/FixThePipesTask",      "Tasks/InputCodeTask",
      "Tasks/ElectricalSwitchTask", "Tasks/WireRemovalTask",
      "Tasks/RhythmTask",           "Tasks/DeStablizerTask",
      "Tasks/RegulatePowerTask",    "Tasks/RegulateTemperatureTask"};
  // Comparing whole sets fails both on a minigame no ordinary task uses and on a prefab name
  // outside the list.
  EXPECT_EQ(used, minigames);
}

TEST(GameConfigFiles, SabotagesTheClientKnows) {
  struct Case {
    const char* name;
    int type;
    bool hasFixTasks;
    bool countdown;  // TimeToComplete drives an on-screen countdown or a door jam
  };
  const Case cases[] = {
      {"Electrical", 0, true, false},       {"Energy", 0, true, true},
      {"Control", 0, false, true},          {"Door-Jack-Security", 1, false, true},
      {"Door-Jack-Armory", 1, false, true}, {"Door-Jack-electrical", 1, false, true},
      {"Door-Jack-Lobby", 1, false, true},  {"Door-Jack-Coolant", 1, false, true}};
  for (const Case& c : cases) {
    const Skarvel::Config::Sabotage* s = TestConfig().FindSabotage(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->Type(), c.type) << c.name;
    // Comparing two booleans checks both directions: Control fails if it gains fix tasks, Energy
    // if it loses them.
    EXPECT_EQ(s->NumberOfTasks() > 0, c.hasFixTasks) << c.name;
    EXPECT_EQ(s->TimeToComplete() > 0, c.countdown) << c.name;
    EXPECT_GT(s->TimeToDisable(), 0) << c.name;
    // Looking the record up by its ID must lead back to the same record, so an ID shared with
    // another sabotage cannot go unnoticed when the lookup finds the other one.
    EXPECT_EQ(TestConfig().FindSabotage(s->ID()), s);
  }
}

std::vector<std::uint8_t> Tasks(std::initializer_list<std::pair<int, const char*>> tasks) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<Skarvel::Config::Task>> list;
  for (const auto& [id, prefab] : tasks) {
    // The strings are written while the arguments are evaluated, before CreateTask begins its
    // table, as FlatBuffers does not allow nesting. A null prefab becomes offset 0, which leaves
    // the field out of the record.
    list.push_back(Skarvel::Config::CreateTask(b, id, b.CreateString("Task"), 5,
                                               prefab ? b.CreateString(prefab) : 0));
  }
  b.Finish(Skarvel::Config::CreateTasksConfig(b, b.CreateVector(list)));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// Takes the task count from the list itself, so the two agree and a case built with it fails for
// its intended reason.
std::vector<std::uint8_t> Sabotages(int id, const char* name, std::vector<int> fixes) {
  flatbuffers::FlatBufferBuilder b;
  const auto s =
      Skarvel::Config::CreateSabotage(b, id, b.CreateString(name), 0, 30, 30,
                                      static_cast<int>(fixes.size()), false, b.CreateVector(fixes));
  b.Finish(Skarvel::Config::CreateSabotagesConfig(b, b.CreateVector(&s, 1)));
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

TEST(GameConfigLoad, RefusesBrokenTables) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> tasks;
    std::vector<std::uint8_t> sabotages;
    const char* error;
  };
  std::vector<std::uint8_t> truncated = Tasks({{1, "Tasks/RhythmTask"}});
  truncated.resize(truncated.size() / 2);
  // Read as a root offset, four 0xFF bytes point far beyond these 64 bytes.
  std::vector<std::uint8_t> garbage(64, 0xFF);
  // Each case breaks one thing and keeps the other table well formed, so the expected error can be
  // tied to that fault.
  const Case cases[] = {
      {"truncated", truncated, Sabotages(1, "Energy", {1}), "TasksConfig: not a valid buffer"},
      {"garbage", Tasks({{1, "Tasks/RhythmTask"}}), garbage, "SabotagesConfig: not a valid"},
      {"empty", {}, Sabotages(1, "Energy", {1}), "TasksConfig: not a valid buffer"},
      {"ids out of order", Tasks({{2, "Tasks/RhythmTask"}, {1, "Tasks/RhythmTask"}}),
       Sabotages(1, "Energy", {1}), "Tasks[0]: ID must be 1"},
      {"no minigame", Tasks({{1, nullptr}}), Sabotages(1, "Energy", {1}), "no PrefabFile"},
      {"fix task missing", Tasks({{1, "Tasks/RhythmTask"}}), Sabotages(1, "Energy", {2}),
       "fix task 2 does not exist"},
      {"sabotage id 0", Tasks({{1, "Tasks/RhythmTask"}}), Sabotages(0, "Energy", {1}),
       "ID must be 1..127"},
  };
  for (const Case& c : cases) {
    const GameConfigLoad load = GameConfig::FromBuffers(c.tasks, c.sabotages);
    EXPECT_FALSE(load.config.has_value()) << c.what;
    // Matches a part of the message, so an entry in the table may give only its telling words.
    EXPECT_NE(load.error.find(c.error), std::string::npos) << c.what << ": " << load.error;
  }
  // The unbroken pair must load; without this, a loader that refused everything would pass the
  // cases above.
  EXPECT_TRUE(GameConfig::FromBuffers(Tasks({{1, "Tasks/RhythmTask"}}), Sabotages(1, "Energy", {1}))
                  .config.has_value());
  EXPECT_NE(GameConfig::Load("/nonexistent").error.find("cannot open"), std::string::npos);
}

TEST(GameConfigLoad, CheckAgainstNamesEveryMismatch) {
  // A one-task table against the shipped station: the other stations lack records and the
  // fix stations no longer match their sabotage.
  const GameConfigLoad load =
      GameConfig::FromBuffers(Tasks({{1, "Tasks/RhythmTask"}}), Sabotages(1, "Energy", {1}));
  // The tables are consistent with each other, so they load; only the comparison with the station
  // can show what is wrong.
  ASSERT_TRUE(load.config);
  const std::vector<std::string> problems = load.config->CheckAgainst(TestStation());
  auto mentions = [&](const std::string& text) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
  };
  // The three checks cover a station without a record, a sabotage naming a task that is no fix
  // station, and the reverse, a fix station its sabotage leaves out.
  EXPECT_TRUE(mentions("station Tasks_2 has no task record"));
  EXPECT_TRUE(mentions("sabotage Energy fix task 1 is not a fix station of it"));
  EXPECT_TRUE(mentions("station Tasks_18 fixes \"Energy\", but that sabotage does not list it"));
}

// The files' layout is fixed field slot by field slot; read the vtables by hand so that a
// schema edit that shifts a slot (say, dropping a reserved field) is caught.
class RawTable {
 public:
  RawTable(const std::vector<std::uint8_t>& buf, std::size_t pos) : buf_(buf), pos_(pos) {}
  // A FlatBuffer starts with the 32-bit position of its root table.
  static RawTable Root(const std::vector<std::uint8_t>& buf) { return {buf, U32(buf, 0)}; }
  // Byte offset of slot n inside the table, 0 when the field is absent.
  std::uint16_t Slot(int n) const {
    // A table starts with a signed distance that is subtracted to reach its vtable. At position
    // 40, a stored 12 gives 28 and a stored -8 gives 48; the cast to signed first keeps the second
    // case right.
    const std::size_t vtable =
        pos_ - static_cast<std::size_t>(static_cast<std::int32_t>(U32(buf_, pos_)));
    const std::uint16_t size = U16(buf_, vtable);
    // Two 16-bit sizes come first, then two bytes per slot, so slot 3 is at byte 10. A vtable of
    // 10 bytes ends before it, which means the field is absent.
    const std::size_t at = 4 + 2 * static_cast<std::size_t>(n);
    return at < size ? U16(buf_, vtable + at) : 0;
  }
  // The i-th table of the vector in slot n.
  RawTable Element(int n, std::size_t i) const {
    // Offsets count from where they are stored. With the table at 20, slot offset 8 and stored
    // value 12, the vector is at 40; after its 4-byte length, element 1 has its entry at 48, again
    // relative to itself. The slot must be present, and i is not compared with the length.
    const std::size_t vec = pos_ + Slot(n) + U32(buf_, pos_ + Slot(n));
    const std::size_t entry = vec + 4 + 4 * i;
    return {buf_, entry + U32(buf_, entry)};
  }

 private:
  static std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened to unsigned before the shift, so a set high bit does not land in the
    // sign of an int. Reads through at() throw when they pass the end of the buffer.
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                      static_cast<std::uint32_t>(b.at(at + 3)) << 24);
  }
  static std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
  }
  // Only a reference, shared with the tables Element returns, so the bytes must outlive them.
  const std::vector<std::uint8_t>& buf_;
  std::size_t pos_;
};

// A file that cannot be opened gives an empty vector, and RawTable::Root then throws on its first
// read.
std::vector<std::uint8_t> ReadBin(const char* name) {
  std::ifstream in(AssetsDir() / "Configs" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GameConfigFiles, FieldSlotsAreThoseOfTheFileFormat) {
  const std::vector<std::uint8_t> tasks = ReadBin("TasksConfig.bin");
  const RawTable tasksRoot = RawTable::Root(tasks);
  EXPECT_EQ(tasksRoot.Slot(0), 0);  // reserved, absent
  ASSERT_NE(tasksRoot.Slot(1), 0);  // Tasks
  const RawTable task = tasksRoot.Element(1, 0);
  for (int slot : {0, 1, 4, 5}) EXPECT_NE(task.Slot(slot), 0) << "Task slot " << slot;
  // These gaps matter as much as the filled slots: if two fields ahead of them were dropped from
  // the schema, slots 4 and 5 would move down to 2 and 3.
  for (int slot : {2, 3}) EXPECT_EQ(task.Slot(slot), 0) << "Task slot " << slot;

  const std::vector<std::uint8_t> sabotages = ReadBin("SabotagesConfig.bin");
  const RawTable sabotagesRoot = RawTable::Root(sabotages);
  EXPECT_EQ(sabotagesRoot.Slot(0), 0);
  ASSERT_NE(sabotagesRoot.Slot(1), 0);
  // Element 1 is "Energy": ID, Name, TimeToComplete, TimeToDisable, NumberOfTasks, Tasks
  // present; Type 0 and LimitedTask false left off.
  const RawTable energy = sabotagesRoot.Element(1, 1);
  for (int slot : {0, 1, 3, 4, 5, 7}) EXPECT_NE(energy.Slot(slot), 0) << "Sabotage slot " << slot;
  // FlatBuffers by default omits scalars equal to their default, so an absent slot here stands for
  // 0 or false.
  for (int slot : {2, 6}) EXPECT_EQ(energy.Slot(slot), 0) << "Sabotage slot " << slot;
  const RawTable control = sabotagesRoot.Element(1, 2);  // LimitedTask true
  // Energy only shows slot 6 empty; a record with the flag set shows that the flag is really
  // stored there.
  EXPECT_NE(control.Slot(6), 0);
}

}  // namespace
}  // namespace skarvel::sim
