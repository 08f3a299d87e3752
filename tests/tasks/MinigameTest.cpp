// The three minigames played as a player plays them: taps on their widgets routed by the
// engine, in the minigame layer the task manager builds, reporting through the task manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "TaskFixture.h"
#include "engine/Random.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "tasks/ColourCodeTask.h"
#include "tasks/PipeTask.h"
#include "tasks/SwitchPanelTask.h"

namespace taskstest {
namespace {

using tasks::ElectricalSwitchTask;
using tasks::FixThePipesTask;
using tasks::InputCodeTask;
using PO = FixThePipesTask::PipeOrientation;

// ---- Pipe puzzle (task 3) ----

class PipeTaskTest : public TaskFixture {
 protected:
  // Taps every piece of the path until it lies right, except the path's piece `skip` (index
  // into the path, 0 = none), which is turned one step past right.
  void TurnPieces(FixThePipesTask& pipes, std::size_t skip = 0) {
    const auto path = pipes.Path();
    // The first and last cells are the source and the tank, which are not turned. Starting at 1 is
    // also what lets a `skip` of 0 mean that no piece is left wrong.
    for (std::size_t k = 1; k + 1 < path.size(); ++k) {
      const auto c = path[k];
      // Four quarter turns bring a piece back to where it began, so a piece not right by then
      // never will be; the bound ends the loop and the assertion below reports it.
      for (int turns = 0;
           turns < 4 && pipes.Orientation(c.col, c.row) != pipes.Answer(c.col, c.row); ++turns) {
        Tap(pipes.CellObject(c.col, c.row));
        // Lets the turn finish, because a tap on a piece that is still turning is ignored.
        RunFor(0.25);
      }
      ASSERT_EQ(pipes.Orientation(c.col, c.row), pipes.Answer(c.col, c.row));
      if (k == skip) {
        Tap(pipes.CellObject(c.col, c.row));
        RunFor(0.25);
        if (pipes.Orientation(c.col, c.row) == pipes.Answer(c.col, c.row)) {
          Tap(pipes.CellObject(c.col, c.row));  // a straight piece is right at two angles
          RunFor(0.25);
        }
      }
    }
  }
};

TEST_F(PipeTaskTest, TurningEveryPieceRightAndOpeningTheSourceRunsTheWaterAndCompletes) {
  auto* pipes = Open<FixThePipesTask>(3);
  ASSERT_NE(pipes, nullptr);
  TurnPieces(*pipes);
  EXPECT_TRUE(pipes->CheckAns());
  const auto start = pipes->Path().front();
  Tap(pipes->CellObject(start.col, start.row));
  EXPECT_TRUE(pipes->Filling());
  EXPECT_TRUE(TaskEnds().empty()) << "the water runs first";
  // The water takes kFillSeconds for each cell of the path, source and tank included: a path of
  // six cells is given six times that, plus 0.2 s of margin.
  RunFor(static_cast<double>(FixThePipesTask::kFillSeconds) *
             static_cast<double>(pipes->Path().size()) +
         0.2);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{3}));
  EXPECT_TRUE(pipes->IsShown()) << "stays open until the server confirms";
}

TEST_F(PipeTaskTest, APieceLeftWrongKeepsTheSourceShutAndNothingIsReported) {
  auto* pipes = Open<FixThePipesTask>(3);
  ASSERT_NE(pipes, nullptr);
  // Piece 1 is the one right after the source, which is why the hint is looked for at Path()[1]
  // below.
  TurnPieces(*pipes, 1);
  EXPECT_FALSE(pipes->CheckAns());
  const auto start = pipes->Path().front();
  Tap(pipes->CellObject(start.col, start.row));
  RunFor(3.5);
  EXPECT_FALSE(pipes->Filling());
  EXPECT_TRUE(TaskEnds().empty());
  // The hint lights the piece still wrong.
  EXPECT_EQ(pipes->GlowingPiece(), pipes->CellObject(pipes->Path()[1].col, pipes->Path()[1].row));
}

TEST_F(PipeTaskTest, ATapWhilePieceStillTurnsDoesNotTurnItAgain) {
  auto* pipes = Open<FixThePipesTask>(3);
  ASSERT_NE(pipes, nullptr);
  const auto c = pipes->Path()[1];
  const PO before = pipes->Orientation(c.col, c.row);
  Tap(pipes->CellObject(c.col, c.row));
  // Read straight after the first tap, as the value that the tap made during the turn must leave
  // unchanged.
  const PO once = pipes->Orientation(c.col, c.row);
  Step();
  EXPECT_TRUE(pipes->Turning(c.col, c.row));
  Tap(pipes->CellObject(c.col, c.row));
  EXPECT_EQ(pipes->Orientation(c.col, c.row), once);
  RunFor(0.3);
  Tap(pipes->CellObject(c.col, c.row));
  RunFor(0.3);
  Tap(pipes->CellObject(c.col, c.row));
  RunFor(0.3);
  Tap(pipes->CellObject(c.col, c.row));
  RunFor(0.3);
  // Four taps count: the first one and the three that follow a 0.3 s wait. Had the tap made during
  // the turn counted too, the piece would have made five quarter turns and ended one past
  // `before`.
  EXPECT_EQ(pipes->Orientation(c.col, c.row), before) << "four quarter turns come round";
}

// Over many puzzles: the path runs from the source in column 0 (rows 1..3) to the tank in
// column 4 through neighbouring cells, never twice through one, with at most eight pieces, and
// each piece's solution opens towards the cells before and after it.
TEST_F(PipeTaskTest, EveryGeneratedPathIsOneUnbrokenPipeFromSourceToTank) {
  // The puzzle is only regenerated through Reset here, never opened or tapped, so hundreds of
  // layouts can be checked without running the minigame.
  auto* pipes = dynamic_cast<FixThePipesTask*>(manager->GetGameTask(3));
  ASSERT_NE(pipes, nullptr);
  // Openings of each orientation as (dcol, drow) pairs.
  auto opens = [](PO o, int dc, int dr) {
    switch (o) {
      case PO::Vertical:
        return dc == 0;
      case PO::Horizontal:
        return dr == 0;
      case PO::TopLeft:
        return (dc == 0 && dr == -1) || (dc == -1 && dr == 0);
      case PO::TopRight:
        return (dc == 0 && dr == -1) || (dc == 1 && dr == 0);
      case PO::BottomLeft:
        return (dc == 0 && dr == 1) || (dc == -1 && dr == 0);
      case PO::BottomRight:
        return (dc == 0 && dr == 1) || (dc == 1 && dr == 0);
      default:
        return false;
    }
  };
  bool corner = false;
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    // Seeding before Reset makes each puzzle repeatable, so the seed printed with a failure is
    // enough to get the same path again.
    engine::Random::Shared().InitState(seed);
    pipes->Reset();
    const auto& path = pipes->Path();
    ASSERT_GE(path.size(), 3u) << seed;
    // The source and the tank, plus at most eight pieces between them.
    ASSERT_LE(path.size(), 2u + 8u) << seed;
    EXPECT_EQ(path.front().col, 0) << seed;
    EXPECT_GE(path.front().row, 1) << seed;
    EXPECT_LE(path.front().row, 3) << seed;
    EXPECT_EQ(path.back().col, 4) << seed;
    std::set<std::pair<int, int>> seen;
    for (std::size_t k = 0; k < path.size(); ++k) {
      const auto c = path[k];
      ASSERT_TRUE(c.col >= 0 && c.col < 5 && c.row >= 0 && c.row < 5) << seed;
      // insert reports false in `second` when the cell is already in the set, meaning the path
      // came back to it.
      EXPECT_TRUE(seen.insert({c.col, c.row}).second) << seed << ": crosses itself";
      if (k > 0) {
        // The column and row differences add up to 1 only for cells that share a side; a diagonal
        // step gives 2 and a repeated cell 0.
        EXPECT_EQ(std::abs(c.col - path[k - 1].col) + std::abs(c.row - path[k - 1].row), 1) << seed;
      }
      // The ends have a neighbour on one side only, so the two opening checks below would read
      // outside the path.
      if (k == 0 || k + 1 == path.size()) continue;
      const PO ans = pipes->Answer(c.col, c.row);
      EXPECT_TRUE(opens(ans, path[k - 1].col - c.col, path[k - 1].row - c.row)) << seed;
      EXPECT_TRUE(opens(ans, path[k + 1].col - c.col, path[k + 1].row - c.row)) << seed;
    }
    // Gathered over the whole run of seeds and checked once after the loop, since a single path
    // may well end in a middle row.
    if (path.back().row == 0 || path.back().row == 4) corner = true;
  }
  EXPECT_TRUE(corner) << "some paths end in a corner of the last column";
}

// ---- Colour code (task 7) ----

class ColourCodeTest : public TaskFixture {
 protected:
  // Opens task 7 and waits until the code has played and the keypad takes keys.
  InputCodeTask* OpenAndWatch() {
    // gtest's ASSERT macros need a function returning void, so a failed open is passed on as null
    // and the callers assert on it.
    auto* code = Open<InputCodeTask>(7);
    if (code == nullptr) return nullptr;
    EXPECT_FALSE(code->KeypadShown()) << "no keys while the code plays";
    // The lead-in and then three colours, one for each column of the code.
    RunFor(InputCodeTask::kLeadIn + 3 * InputCodeTask::kColourSeconds);
    EXPECT_EQ(code->CurrentState(), InputCodeTask::State::Input);
    return code;
  }
  // Keys are numbered by colour first, three to a colour, with the column as the offset: colour 2
  // in column 1 is key 2 * 3 + 1 = 7.
  static int KeyFor(int col, InputCodeTask::ButtonColor c) { return static_cast<int>(c) * 3 + col; }
};

TEST_F(ColourCodeTest, TheCodeItShowedEnteredColumnByColumnCompletes) {
  engine::Random::Shared().InitState(77);
  auto* code = OpenAndWatch();
  ASSERT_NE(code, nullptr);
  for (int col = 0; col < 3; ++col) {
    EXPECT_EQ(code->CurrentColumn(), col);
    Tap(code->Key(KeyFor(col, code->Code()[static_cast<std::size_t>(col)]))->gameObject());
    Step();
  }
  // Covers the pause before the result and the time the result is shown, with 0.1 s to spare; the
  // completion is expected by the end of it.
  RunFor(InputCodeTask::kResultDelay + InputCodeTask::kResultSeconds + 0.1f);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{7}));
}

// A code that repeats a colour is entered with that colour's key in each column.
TEST_F(ColourCodeTest, ACodeWithARepeatedColourTakesThatColourInEachColumn) {
  // Looks for the first seed whose code repeats a colour, plays that one and returns. A code of
  // colours 1, 1, 0 is entered with keys 3, 4 and 2, so the repeated colour still uses two
  // different keys.
  for (std::uint64_t seed = 1; seed < 200; ++seed) {
    engine::Random::Shared().InitState(seed);
    manager->GetGameTask(7)->Reset();
    const auto c = dynamic_cast<InputCodeTask*>(manager->GetGameTask(7))->Code();
    if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) continue;
    // The Reset above has drawn from the generator, so it is seeded again for the opening to draw
    // the same code; the assertion on Code() confirms that it did.
    engine::Random::Shared().InitState(seed);
    auto* code = OpenAndWatch();
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->Code(), c);
    for (int col = 0; col < 3; ++col) {
      Tap(code->Key(KeyFor(col, c[static_cast<std::size_t>(col)]))->gameObject());
      Step();
    }
    RunFor(InputCodeTask::kResultDelay + InputCodeTask::kResultSeconds + 0.1f);
    EXPECT_EQ(TaskEnds(), (std::vector<int>{7}));
    return;
  }
  FAIL() << "no seed gave a repeated colour";
}

TEST_F(ColourCodeTest, AWrongKeyTakesNoFurtherKeyAndClosesTheMinigame) {
  engine::Random::Shared().InitState(5);
  auto* code = OpenAndWatch();
  ASSERT_NE(code, nullptr);
  const auto c = code->Code();
  Tap(code->Key(KeyFor(0, c[0]))->gameObject());
  Step();
  // Moving on by one modulo 3 gives a colour that always differs from the right one, 2 wrapping to
  // 0. The key stays in column 1, so only its colour is wrong.
  const auto wrong = static_cast<InputCodeTask::ButtonColor>((static_cast<int>(c[1]) + 1) % 3);
  Tap(code->Key(KeyFor(1, wrong))->gameObject());
  Step();
  // -1 means that no column is waiting for a key, so the two correct keys tapped next must have no
  // effect.
  EXPECT_EQ(code->CurrentColumn(), -1);
  Tap(code->Key(KeyFor(1, c[1]))->gameObject());
  Tap(code->Key(KeyFor(2, c[2]))->gameObject());
  Step();
  EXPECT_TRUE(code->Key(KeyFor(2, c[2]))->interactable) << "no key is taken after a wrong one";
  RunFor(InputCodeTask::kResultDelay + InputCodeTask::kResultSeconds + 0.1f);
  EXPECT_FALSE(code->IsShown()) << "a failed attempt closes the minigame";
  EXPECT_TRUE(TaskEnds().empty());
  EXPECT_EQ(useEnabled, 1) << "the station can be used again for a new code";
}

TEST_F(ColourCodeTest, AKeyOutsideTheCurrentColumnDoesNothingAndStaysUsable) {
  engine::Random::Shared().InitState(9);
  auto* code = OpenAndWatch();
  ASSERT_NE(code, nullptr);
  const auto c = code->Code();
  // The right colour for column 2, tapped while column 0 is current, so its column is the only
  // reason to refuse it. The loop below needs this same key again, which is why it must stay
  // usable.
  engine::Button* later = code->Key(KeyFor(2, c[2]));
  Tap(later->gameObject());
  Step();
  EXPECT_EQ(code->CurrentColumn(), 0);
  EXPECT_TRUE(later->interactable);
  for (int col = 0; col < 3; ++col) {
    Tap(code->Key(KeyFor(col, c[static_cast<std::size_t>(col)]))->gameObject());
    Step();
  }
  RunFor(InputCodeTask::kResultDelay + InputCodeTask::kResultSeconds + 0.1f);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{7}));
}

// ---- Switch panel (task 9) ----

class SwitchPanelTest : public TaskFixture {
 protected:
  // Station 9 is the ordinary task; the fix station test passes 17 to get the same panel. The lid
  // must be gone before a switch is tapped, as it takes the taps meant for the switches.
  ElectricalSwitchTask* OpenWithLidOpen(int id = 9) {
    auto* panel = Open<ElectricalSwitchTask>(id);
    if (panel == nullptr) return nullptr;
    Tap(panel->OpenLidButton()->gameObject());
    RunFor(ElectricalSwitchTask::kLidSeconds + 0.1f);
    EXPECT_FALSE(panel->LidShown());
    return panel;
  }
};

TEST_F(SwitchPanelTest, TheLidHidesTheSwitchesUntilItIsOpened) {
  auto* panel = Open<ElectricalSwitchTask>(9);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->LidShown());
  Tap(panel->Switch(0)->gameObject());  // lands on the lid
  Step();
  EXPECT_FALSE(panel->Switch(0)->isOn());
}

TEST_F(SwitchPanelTest, AllEightOnFillsTheBarAndCompletesTwoSecondsLater) {
  auto* panel = OpenWithLidOpen();
  ASSERT_NE(panel, nullptr);
  for (int i = 0; i < 8; ++i) {
    Tap(panel->Switch(i)->gameObject());
    Step();
    EXPECT_EQ(panel->SegmentsShown(), i + 1);
  }
  // The end comes in two stages, the full bar and then the report. Waiting for them separately
  // shows that the bar fills while nothing has been reported yet.
  RunFor(ElectricalSwitchTask::kFullBarDelay + 0.05f);
  EXPECT_TRUE(panel->BarFilledShown());
  EXPECT_TRUE(TaskEnds().empty());
  RunFor(ElectricalSwitchTask::kCompleteDelay + 0.05f);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{9}));
}

TEST_F(SwitchPanelTest, SevenOnShowsSevenAndNeverCompletesAndOffCountsDown) {
  auto* panel = OpenWithLidOpen();
  ASSERT_NE(panel, nullptr);
  for (int i = 0; i < 7; ++i) Tap(panel->Switch(i)->gameObject());
  Step();
  EXPECT_EQ(panel->SegmentsShown(), 7);
  // Switch 3 is already on, so this tap turns it off and the bar drops from seven segments to six.
  Tap(panel->Switch(3)->gameObject());
  Step();
  EXPECT_EQ(panel->SegmentsShown(), 6);
  RunFor(5);
  EXPECT_FALSE(panel->BarFilledShown());
  EXPECT_TRUE(TaskEnds().empty());
}

// The last switch flipped off and on again inside the second before the full bar: one
// completion, not two (for a fix station each would be a repair sent to the server).
TEST_F(SwitchPanelTest, FlippingTheLastSwitchAgainCompletesAFixStationOnce) {
  std::vector<int> solved;
  manager->sabotageTaskSolved = [&](int id) { solved.push_back(id); };
  manager->AssignTasks({3}, 20, false);
  // Makes 17 a station under repair, so its completion arrives through sabotageTaskSolved and not
  // among the task ends.
  manager->AssignSabotageTasks({17});
  auto* panel = OpenWithLidOpen(17);
  ASSERT_NE(panel, nullptr);
  for (int i = 0; i < 8; ++i) Tap(panel->Switch(i)->gameObject());
  Step();
  // Off and then on again, with a step after each tap so that the panel sees both changes. The
  // eight switches are on twice within a short time, and a completion left over from the first
  // time would show up as a second 17 in `solved`.
  Tap(panel->Switch(7)->gameObject());
  Step();
  Tap(panel->Switch(7)->gameObject());
  Step();
  RunFor(4);
  EXPECT_EQ(solved, (std::vector<int>{17}));
  EXPECT_TRUE(TaskEnds().empty()) << "a fix goes through the sabotage manager";
}

TEST_F(SwitchPanelTest, ReopeningStartsWithTheLidClosedAndEverySwitchOff) {
  auto* panel = OpenWithLidOpen();
  ASSERT_NE(panel, nullptr);
  // Leaves five switches on and the lid open, so the reopened panel has something to reset.
  for (int i = 0; i < 5; ++i) Tap(panel->Switch(i)->gameObject());
  Step();
  Tap(panel->m_CloseButton.Get()->gameObject());
  // Closing takes time; the object is inactive only after this wait, and the panel is opened again
  // from that state.
  RunFor(1.2);
  EXPECT_FALSE(panel->gameObject()->ActiveSelf());
  panel = Open<ElectricalSwitchTask>(9);
  EXPECT_TRUE(panel->LidShown());
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(panel->Switch(i)->isOn()) << i;
  EXPECT_EQ(panel->SegmentsShown(), 0);
}

}  // namespace
}  // namespace taskstest
