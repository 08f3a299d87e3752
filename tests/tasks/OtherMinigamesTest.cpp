// The wire, rhythm, tube, power and cooling minigames played through pointer events on a
// manual clock, in the minigame layer the task manager builds. Presses are scheduled at exact
// game times and delivered in the frame that follows them with their age, as the SDL event pump
// delivers them, so the same inputs can be played at 30 and at 60 frames per second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "TaskFixture.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiSystem.h"
#include "tasks/DeStablizerTask.h"
#include "tasks/PowerAndTemperatureTasks.h"
#include "tasks/RhythmTask.h"
#include "tasks/WireRemovalTask.h"

namespace taskstest {
namespace {

using tasks::DeStablizerTask;
using tasks::RegulatePowerTask;
using tasks::RegulateTemperatureTask;
using tasks::RhythmTask;
using tasks::WireRemovalTask;

// Plays scheduled pointer input against the task manager. A test queues presses and releases with
// TapAt or Hold at absolute game times, then Frames runs the loop; on each frame the hook added
// here hands over what has come due, with its age, and the manager updates after it. Queued events
// stay in pending until a frame reaches them, so a test has to run far enough past its last event
// for it to count. Changing the frame length moves the frames but not the scheduled times.
class TimedFixture : public TaskFixture {
 protected:
  // The time is absolute game time, not an offset from the start of the test.
  struct Timed {
    double at;
    bool down;  // else up
    engine::PointF p;
  };

  TimedFixture() {
    // After the presentation's own input hook: the frame's scheduled presses and releases.
    loop.AddInputHook([this] {
      const double now = engine::Time::frameTime();
      auto& in = present.input();
      bool any = false;
      while (!pending.empty() && pending.front().at <= now) {
        const Timed t = pending.front();
        pending.erase(pending.begin());
        // The input frame opens once, before the first due event, and is polled once after the
        // last. A press and a release that fall between two frames therefore reach the widgets
        // together, in order.
        if (!any) in.BeginFrame();
        any = true;
        // The age tells the receiver how long before this frame the event happened. A tap set 0.01
        // s ahead at 60 FPS arrives in the next frame, at 0.0167 s, with an age of about 0.0067 s.
        const auto age = static_cast<float>(now - t.at);
        if (t.down) {
          in.PointerDown(t.p, age);
        } else {
          in.PointerUp(t.p, age);
        }
      }
      if (any) present.PollInput(false);
    });
  }

  // Runs whole frames until at least this much time has passed, so the end can overshoot by part
  // of a frame. The small tolerance keeps rounding in the summed frame times from adding one more
  // frame.
  void Frames(double seconds) {
    const double end = engine::Time::frameTime() + seconds;
    while (engine::Time::frameTime() + 1e-9 < end) {
      clock.Advance(frame);
      loop.RunFrame();
      // The manager updates after the loop's frame, as in the base fixture's Step, but with this
      // fixture's own frame length.
      manager->Update(static_cast<float>(frame));
    }
  }
  double Now() const { return engine::Time::frameTime(); }

  static engine::PointF Centre(const engine::GameObject* go) {
    const engine::RectF r = go->GetComponent<engine::RectTransform>()->rect();
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  // A point of `go` that the pointer reaches (nothing drawn over it there).
  engine::PointF Reachable(const engine::GameObject* go) {
    // Tries 21 points, the centre first and then spots spread across the rectangle. A point counts
    // when the topmost object there is the widget itself or one of its descendants, which is why
    // each hit is followed up through its parents. With no such point the test fails and gets a
    // point at (-1, -1).
    const engine::RectF r = go->GetComponent<engine::RectTransform>()->rect();
    for (float fx : {0.5f, 0.1f, 0.9f, 0.3f, 0.7f, 0.05f, 0.95f}) {
      for (float fy : {0.5f, 0.2f, 0.8f}) {
        const engine::PointF p{r.x + r.w * fx, r.y + r.h * fy};
        for (const engine::GameObject* o = present.ui().Raycast(p); o != nullptr;) {
          if (o == go) return p;
          const engine::Transform* parent = o->GetTransform()->parent();
          o = parent ? parent->gameObject() : nullptr;
        }
      }
    }
    ADD_FAILURE() << go->name() << " is covered everywhere";
    return {-1, -1};
  }
  void TapAt(engine::PointF p, double at, double hold = 0.05) {
    pending.push_back({at, true, p});
    pending.push_back({at + hold, false, p});
    // The hook only looks at the front of the queue, so it must stay in time order. The stable
    // sort keeps events of equal time in the order they were queued, so a press with no hold time
    // still comes before its release.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Timed& a, const Timed& b) { return a.at < b.at; });
  }
  void Hold(engine::PointF p, double from, double to) { TapAt(p, from, to - from); }

  // Seeds the shared generator before opening, so random draws made while opening repeat from run
  // to run. The task list passed here is only assigned if the manager has none yet; a second
  // opening in one test keeps the first list.
  template <class T>
  T* OpenSeeded(int id, std::uint64_t seed) {
    engine::Random::Shared().InitState(seed);
    return Open<T>(id, {1, 2, 4, 5, 6});
  }

  // Only Frames uses this. Opening a minigame always steps at 1/60 s, so tests at different rates
  // start from the same opening.
  double frame = 1.0 / 60.0;
  std::vector<Timed> pending;
};

// ---- Wire removal (task 1) ----

using WireTest = TimedFixture;

TEST_F(WireTest, PullingTheTopWireTenTimesCompletes) {
  auto* wires = OpenSeeded<WireRemovalTask>(1, 11);
  ASSERT_NE(wires, nullptr);
  EXPECT_EQ(wires->CountText(), "0/10");
  for (int k = 0; k < WireRemovalTask::MaxWires; ++k) {
    // The top wire is looked up again on each round, because the previous pull has changed which
    // one it is.
    engine::GameObject* top = wires->Wire(wires->GetTopWire(Now()));
    ASSERT_NE(top, nullptr);
    TapAt(Centre(top), Now() + 0.01);
    Frames(0.45);  // past its fade
  }
  EXPECT_EQ(wires->WireCount(), 10);
  EXPECT_EQ(wires->CountText(), "10/10");
  EXPECT_EQ(wires->LifeCount(), 2);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{1}));
}

TEST_F(WireTest, AFadingWireStaysOnTopButIsPulledOnlyOnce) {
  auto* wires = OpenSeeded<WireRemovalTask>(1, 12);
  ASSERT_NE(wires, nullptr);
  const int top = wires->GetTopWire(Now());
  const engine::PointF onTop = Centre(wires->Wire(top));
  // Wire 0 lies under others, so its centre may be covered; the tap needs a spot where it is the
  // one hit.
  const engine::PointF onLower = Reachable(wires->Wire(0));
  const double t = Now() + 0.01;
  TapAt(onTop, t);
  TapAt(onTop, t + 0.1);    // fading: pulls nothing more
  TapAt(onLower, t + 0.2);  // under the fading wire: a wrong tap
  Frames(0.3);
  // Three taps leave one wire pulled and one of two lives lost: the first pulls, the second lands
  // on the fading wire and costs nothing, the third is the mistake.
  EXPECT_EQ(wires->WireCount(), 1);
  EXPECT_EQ(wires->LifeCount(), 1);
  EXPECT_FALSE(wires->HeartShown(1));
  Frames(0.2);  // the first is gone: the next one is on top now
  TapAt(Centre(wires->Wire(wires->GetTopWire(Now()))), Now() + 0.01);
  Frames(0.5);
  EXPECT_EQ(wires->WireCount(), 2);
  EXPECT_EQ(wires->WiresInHeap(), 8);
}

TEST_F(WireTest, LosingBothLivesStartsANewHeapASecondLater) {
  auto* wires = OpenSeeded<WireRemovalTask>(1, 13);
  ASSERT_NE(wires, nullptr);
  engine::GameObject* top = wires->Wire(wires->GetTopWire(Now()));
  TapAt(Centre(top), Now() + 0.01);
  Frames(0.5);
  ASSERT_EQ(wires->WireCount(), 1);
  const int bottom = 0;
  const engine::PointF low = Reachable(wires->Wire(bottom));
  const double t = Now() + 0.01;
  TapAt(low, t);
  TapAt(low, t + 0.2);  // the second life
  TapAt(low, t + 0.5);  // within the second before the new heap: only shakes
  // The second life goes at about 0.21 s, so the new heap is due at about 1.21 s. The check at 0.9
  // s falls before it and the one at 1.3 s after it.
  Frames(0.9);
  EXPECT_FALSE(wires->HeartShown(1));
  EXPECT_FALSE(wires->HeartShown(2));
  EXPECT_EQ(wires->WireCount(), 1);
  Frames(0.4);  // a second after the life ran out
  EXPECT_TRUE(wires->HeartShown(1));
  EXPECT_TRUE(wires->HeartShown(2));
  EXPECT_EQ(wires->LifeCount(), 2);
  EXPECT_EQ(wires->WireCount(), 0);
  EXPECT_EQ(wires->CountText(), "0/10");
  Frames(0.4);
  EXPECT_EQ(wires->WiresInHeap(), 10);
  EXPECT_TRUE(TaskEnds().empty());
}

// A minigame sliding out lets the pointer through to the one opened right after it.
TEST_F(WireTest, TapsReachAMinigameOpenedWhileTheLastOneSlidesOut) {
  engine::Random::Shared().InitState(14);
  ASSERT_NE(Open<tasks::GameTask>(7, {1, 7}), nullptr);  // the colour code, above the wires
  // A closed minigame is only put away after a second, and opening the next one takes 0.4 s, so
  // the closed one is still active when the tap arrives.
  manager->SetCurrentTaskActive(false);
  auto* wires = Open<WireRemovalTask>(1);
  ASSERT_NE(wires, nullptr);
  TapAt(Centre(wires->Wire(wires->GetTopWire(Now()))), Now() + 0.01);
  Frames(0.1);
  EXPECT_EQ(wires->WireCount(), 1);
}

// ---- Rhythm (task 6) ----

class RhythmTest : public TimedFixture {
 protected:
  // When note `slot` reaches lane position `x`, on the notes' clock.
  static double When(const RhythmTask& r, int slot, float x) {
    // Distance left divided by speed, added to the current time. Notes move toward lower x, so a
    // position the note has already passed gives a time in the past. It holds only while the notes
    // move at kResetSpeed.
    return engine::Time::frameTime() +
           static_cast<double>((r.NoteX(slot) - x) / RhythmTask::kResetSpeed);
  }
  engine::PointF Button(const RhythmTask& r, RhythmTask::NoteKind kind) {
    return Centre(r.PressButton(kind));
  }
  static RhythmTask::NoteKind Other(RhythmTask::NoteKind k) {
    return k == RhythmTask::NoteKind::Diamond ? RhythmTask::NoteKind::Star
                                              : RhythmTask::NoteKind::Diamond;
  }
};

TEST_F(RhythmTest, PressingEachNoteInTheZoneTenTimesCompletes) {
  auto* rhythm = OpenSeeded<RhythmTask>(6, 21);
  ASSERT_NE(rhythm, nullptr);
  EXPECT_EQ(rhythm->Remaining(), 10);
  for (int hits = 0; hits < 10; ++hits) {
    // The next note to arrive, pressed as it crosses the middle of the zone.
    int next = -1;
    for (int i = 0; i < RhythmTask::_noteCount; ++i) {
      if (rhythm->State(i) != RhythmTask::NoteState::Arriving) continue;
      // A note already beyond the middle would be given a press time in the past. Of the rest, the
      // one with the lowest x arrives first.
      if (rhythm->NoteX(i) < -900) continue;
      if (next < 0 || rhythm->NoteX(i) < rhythm->NoteX(next)) next = i;
    }
    ASSERT_GE(next, 0);
    const double at = When(*rhythm, next, -900);
    TapAt(Button(*rhythm, rhythm->NoteKindOf(next)), at);
    // Runs 0.1 s past the press, which also covers the release 0.05 s after it, so the button is
    // up again before the next round.
    Frames(at - Now() + 0.1);
    EXPECT_EQ(rhythm->State(next), RhythmTask::NoteState::Pressed);
  }
  EXPECT_EQ(rhythm->Remaining(), 0);
  EXPECT_TRUE(rhythm->HeaderTickShown());
  EXPECT_EQ(rhythm->NoteSpeed(), 0);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{6}));
}

TEST_F(RhythmTest, APressIsJudgedWhereTheNoteWasWhenItHappened) {
  struct Case {
    const char* name;
    float at;  // lane position of the first note at the press
    bool rightKind;
    RhythmTask::NoteState want;
    int remaining;
  };
  // The cases share a seed and differ in where the first note is and which button is pressed. A
  // wrong kind in the zone uses the note up without lowering the count, while a press before the
  // zone leaves it arriving.
  const Case cases[] = {
      {"in the zone, right kind", -900, true, RhythmTask::NoteState::Pressed, 9},
      {"in the zone, wrong kind", -900, false, RhythmTask::NoteState::Unpressed, 10},
      // At 30 FPS the frame that handles this press comes after the note left the zone.
      {"just before it leaves", -955, true, RhythmTask::NoteState::Pressed, 9},
      {"before the zone: nothing", -830, true, RhythmTask::NoteState::Arriving, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame = 1.0 / 30.0;
    auto* rhythm = OpenSeeded<RhythmTask>(6, 22);
    ASSERT_NE(rhythm, nullptr);
    const RhythmTask::NoteKind kind =
        c.rightKind ? rhythm->NoteKindOf(0) : Other(rhythm->NoteKindOf(0));
    TapAt(Button(*rhythm, kind), When(*rhythm, 0, c.at));
    // Stops at the first frame at least a millisecond after the press, so the note's state is read
    // before it can change for another reason. The release is still queued at this point.
    Frames(When(*rhythm, 0, c.at) - Now() + 0.001);
    EXPECT_EQ(rhythm->State(0), c.want);
    EXPECT_EQ(rhythm->Remaining(), c.remaining);
    manager->SetCurrentTaskActive(false);
    // Delivers the queued release and lets the closed minigame be put away before the next case
    // opens it again.
    Frames(1.2);
  }
}

TEST_F(RhythmTest, TheSameTimedPressesGiveTheSameRunAtThirtyAndSixtyFps) {
  struct Run {
    int remaining = 0;
    std::vector<int> states;
  };
  // Both runs use the same seed and press times relative to their own start; only the frame length
  // differs. The results can match only if presses are judged by their age rather than by the
  // frame that delivers them.
  auto play = [this](double fps) {
    frame = 1.0 / fps;
    auto* rhythm = OpenSeeded<RhythmTask>(6, 23);
    const double start = Now();
    // A player a little off the beat: presses every 0.23 s, kinds alternating in pairs.
    for (int k = 0; k < 60; ++k) {
      const auto kind =
          (k / 2) % 2 == 0 ? RhythmTask::NoteKind::Diamond : RhythmTask::NoteKind::Star;
      // The last press is at 0.5 + 0.23 x 59 = 14.07 s and is released at 14.11 s, so the 15 s run
      // below plays the whole schedule.
      TapAt(Centre(rhythm->PressButton(kind)), start + 0.5 + 0.23 * k, 0.04);
    }
    Frames(15);
    Run run{rhythm->Remaining(), {}};
    for (int i = 0; i < RhythmTask::_noteCount; ++i) {
      run.states.push_back(static_cast<int>(rhythm->State(i)));
    }
    manager->SetCurrentTaskActive(false);
    Frames(1.2);
    return run;
  };
  const Run at30 = play(30);
  const Run at60 = play(60);
  // Without a hit in the schedule, the two runs would agree trivially.
  EXPECT_LT(at60.remaining, 10) << "the schedule hits some notes";
  EXPECT_EQ(at30.remaining, at60.remaining);
  EXPECT_EQ(at30.states, at60.states);
}

// ---- Tube stabiliser (task 4) ----

using TubeTest = TimedFixture;

TEST_F(TubeTest, PushingEveryUnstableTubeToTheTopCompletes) {
  auto* tubes = OpenSeeded<DeStablizerTask>(4, 31);
  ASSERT_NE(tubes, nullptr);
  int unstable = 0;
  for (int t = 0; t < DeStablizerTask::kTubes; ++t) unstable += tubes->IsTubeStable(t) ? 0 : 1;
  // With no unstable tube the loop below would push nothing and prove nothing.
  EXPECT_GE(unstable, 1);
  for (int t = 0; t < DeStablizerTask::kTubes; ++t) {
    if (tubes->IsTubeStable(t)) continue;
    const engine::RectF r = tubes->Slider(t)->GetComponent<engine::RectTransform>()->rect();
    // Half-way first: unstable, lights still red; then to the top.
    TapAt({r.x + r.w / 2, r.y + r.h * 0.5f}, Now() + 0.01);
    Frames(0.1);
    EXPECT_FALSE(tubes->IsTubeStable(t));
    EXPECT_EQ(tubes->LightColor(t).g, 0);
    // One unit inside the top edge, so the point still lies on the slider while its value is
    // practically at the maximum.
    TapAt({r.x + r.w / 2, r.y + 1}, Now() + 0.01);
    Frames(0.1);
    EXPECT_TRUE(tubes->IsTubeStable(t));
    EXPECT_FALSE(tubes->Slider(t)->interactable) << "a locked tube does not move again";
  }
  EXPECT_TRUE(tubes->CheckAns());
  EXPECT_EQ(TaskEnds(), (std::vector<int>{4}));
  Frames(1.2);
  EXPECT_TRUE(tubes->FinishPlaying());
}

TEST_F(TubeTest, ASliderLeftBetweenGreenAndTheTopStaysUnstableWithGreenLights) {
  auto* tubes = OpenSeeded<DeStablizerTask>(4, 32);
  ASSERT_NE(tubes, nullptr);
  int t = 0;
  while (tubes->IsTubeStable(t)) ++t;
  const engine::RectF r = tubes->Slider(t)->GetComponent<engine::RectTransform>()->rect();
  // The slider's value grows upward while y grows downward: 0.15 of the height below the top edge
  // is 1 - 0.15 = 0.85.
  TapAt({r.x + r.w / 2, r.y + r.h * 0.15f}, Now() + 0.01);  // 0.85
  Frames(0.1);
  EXPECT_FALSE(tubes->IsTubeStable(t));
  // The red lights stay shown here; it is their colour that has turned green.
  EXPECT_TRUE(tubes->RedLightsShown(t));
  const engine::Color c = tubes->LightColor(t);
  EXPECT_EQ(c.r, DeStablizerTask::m_Green.r);
  EXPECT_EQ(c.g, DeStablizerTask::m_Green.g);
  EXPECT_TRUE(TaskEnds().empty());
}

// ---- Power (task 2) ----

class PowerTest : public TimedFixture {
 protected:
  // Clicks, 0.6 s apart, the switches whose bit differs from the answer.
  void Solve(RegulatePowerTask& power) {
    // Bit i of the answer is the wanted state of switch i, so an answer of 5 (binary 101) wants
    // switches 0 and 2 on and the others off. The wait after each click outlasts the lock it
    // starts, or the next click would be ignored.
    for (int i = 0; i < RegulatePowerTask::kSwitches; ++i) {
      const bool want = (power.Answer() >> i) & 1;
      if (power.SwitchOn(i) == want) continue;
      TapAt(Centre(power.SwitchObject(i)), Now() + 0.01);
      Frames(0.6);
    }
  }
};

class PowerSeedTest : public PowerTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(PowerSeedTest, SettingTheSwitchesToTheTargetCompletesASecondAfterTheCheck) {
  auto* power = OpenSeeded<RegulatePowerTask>(2, GetParam());
  ASSERT_NE(power, nullptr);
  // From a solved start Solve would click nothing, and the completion below would not be put to
  // the test.
  EXPECT_NE(power->Value(), power->Answer()) << "never starts solved";
  Solve(*power);
  EXPECT_EQ(power->Value(), power->Answer());
  // Solve has already run 0.6 s past the last click, and the completion has still not been sent.
  EXPECT_TRUE(TaskEnds().empty());
  Frames(1.0);
  EXPECT_EQ(TaskEnds(), (std::vector<int>{2}));
}

// Seeds with several targets and starting switches.
INSTANTIATE_TEST_SUITE_P(Targets, PowerSeedTest, ::testing::Values(41, 42, 43, 44, 45, 46, 47, 48));

class PowerRateTest : public PowerTest, public ::testing::WithParamInterface<double> {};

TEST_P(PowerRateTest, AClickWhileTheSwitchesAreLockedDoesNothing) {
  frame = 1.0 / GetParam();
  auto* power = OpenSeeded<RegulatePowerTask>(2, 47);
  ASSERT_NE(power, nullptr);
  // Flip a switch that does not solve it, so the switches unlock after the check.
  int first = 0;
  // Flipping switch n changes the value by the bit 1 << n. With value 6 (0110) and answer 7
  // (0111), flipping switch 0 would solve it, so switch 1 is taken. At most one switch can match,
  // so the search goes no further than switch 1.
  while (first < RegulatePowerTask::kSwitches &&
         (power->Value() ^ (1 << first)) == power->Answer()) {
    ++first;
  }
  const int second = (first + 1) % RegulatePowerTask::kSwitches;
  const bool before = power->SwitchOn(second);
  // All three clicks are timed from this moment, so the lock is measured from when the first click
  // happened and not from the frame that read it.
  const double t = Now() + 0.01;
  // The 0.02 s hold is shorter than a frame at 30 FPS, so press and release can arrive in the same
  // frame and must still count as a click.
  TapAt(Centre(power->SwitchObject(first)), t, 0.02);
  TapAt(Centre(power->SwitchObject(second)), t + 0.3, 0.02);  // locked
  Frames(0.45);
  EXPECT_EQ(power->SwitchOn(second), before);
  // Just after the lock ends the switches take clicks again, whichever frame reads them.
  TapAt(Centre(power->SwitchObject(second)), t + RegulatePowerTask::kLockSeconds + 0.005, 0.02);
  Frames(0.2);
  EXPECT_NE(power->SwitchOn(second), before);
}

INSTANTIATE_TEST_SUITE_P(Fps, PowerRateTest, ::testing::Values(30.0, 60.0));

// ---- Cooling (task 5) ----

using CoolingTest = TimedFixture;

// One timeline of holds with its expected outcome. The holds must be in time order and not empty,
// since the test runs until half a second after the last one.
struct CoolingCase {
  const char* name;
  std::vector<std::pair<double, double>> holds;  // seconds from the start: press, release
  bool done;
  double fps;
};

class CoolingHoldTest : public TimedFixture, public ::testing::WithParamInterface<CoolingCase> {};

TEST_P(CoolingHoldTest, HeldTimeAddsUpAcrossPressesAndDecides) {
  const CoolingCase& c = GetParam();
  frame = 1.0 / c.fps;
  auto* cooling = OpenSeeded<RegulateTemperatureTask>(5, 51);
  ASSERT_NE(cooling, nullptr);
  const double start = Now() + 0.01;
  const engine::PointF p = Centre(cooling->HoldButton());
  for (const auto& [from, to] : c.holds) Hold(p, start + from, start + to);
  // The times are relative to a start 0.01 s ahead, so this ends about 0.49 s after the last
  // release.
  Frames(c.holds.back().second + 0.5);
  EXPECT_EQ(cooling->IsComplete(), c.done);
  EXPECT_EQ(TaskEnds().empty(), !c.done);
  EXPECT_FALSE(cooling->IsHolding());
  EXPECT_EQ(cooling->GlowShown(), c.done);
  EXPECT_EQ(cooling->PromptShown(), !c.done);
}

// Brackets the time needed: 5 + 3.2 = 8.2 s in two holds is enough and 4 + 4 = 8 s is not, then
// single holds of 8.13 s and 8.11 s close in on the mark. Those two differ by less than one frame
// at 30 FPS, so they come out right only if held time follows the exact press and release times.
// Each timeline runs at both rates, which makes eight cases.
std::vector<CoolingCase> CoolingCases() {
  const CoolingCase base[] = {
      {"FiveThenThreePointTwo", {{0, 5}, {6, 9.2}}, true, 0},
      {"FourTwiceIsNotEnough", {{0, 4}, {5, 9}}, false, 0},
      {"ReleasedJustPastTheMark", {{0, 8.13}}, true, 0},
      {"ReleasedJustShortOfIt", {{0, 8.11}}, false, 0},
  };
  std::vector<CoolingCase> all;
  for (double fps : {30.0, 60.0}) {
    for (CoolingCase c : base) {
      c.fps = fps;
      all.push_back(c);
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Holds, CoolingHoldTest, ::testing::ValuesIn(CoolingCases()),
                         [](const auto& info) {
                           // Gives names such as FourTwiceIsNotEnoughAt30. The cast to int
                           // matters: to_string on a double would add a decimal point, which
                           // GoogleTest does not accept in a test name.
                           return std::string(info.param.name) + "At" +
                                  std::to_string(static_cast<int>(info.param.fps));
                         });

TEST_F(CoolingTest, ClosingWhileHoldingStopsTheHoldAndKeepsNothingRunning) {
  auto* cooling = OpenSeeded<RegulateTemperatureTask>(5, 52);
  ASSERT_NE(cooling, nullptr);
  const engine::PointF p = Centre(cooling->HoldButton());
  // Only a press is queued, with no release, so the button is still held when the minigame closes.
  pending.push_back({Now() + 0.01, true, p});
  Frames(2);
  EXPECT_TRUE(cooling->IsHolding());
  EXPECT_FALSE(cooling->PromptShown());
  EXPECT_LT(cooling->Fill(), 1);
  manager->SetCurrentTaskActive(false);
  Frames(0.1);
  // Closing alone has to end the hold and its sound, since no release ever arrives. The hold was
  // too short to finish, so no completion is sent either.
  EXPECT_FALSE(cooling->IsHolding());
  EXPECT_EQ(cooling->ProgressSound(), 0);
  EXPECT_TRUE(TaskEnds().empty());
}

}  // namespace
}  // namespace taskstest
