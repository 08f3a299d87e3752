/*
 * Checks the screen shown at the start and end of a match: its texts, its row of player slots, its
 * timing and its taps. The text functions are static and tested without a scene. The other tests
 * join a match through the fixture, send server messages, choose the view through the static
 * UIMainView and UISubView, and then call Show. Time moves only through Frames, which advances the
 * manual clock and runs the loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatchFixture.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "match/GameStartEndUI.h"

namespace matchtest {
namespace {

using Game::GameStartEndUI;
using SubView = GameStartEndUI::SubView;
using MainView = GameStartEndUI::MainView;

// The second argument names the winning side. It matters only for reasons 1 and 5, where each side
// gets its own text; 0 and 7 lie outside the known reasons and give an empty text.
TEST(GameStartEndUITexts, EndReasonsReadTheSameOnEveryClient) {
  struct Case {
    int reason;
    const char* impostersWon;
    const char* agentsWon;
  } const cases[] = {
      {1, "AGENT WAS EJECTED!", "CONTAINED SKARVEL!"},
      {2, "COMPLETED ALL THE TASKS!", "COMPLETED ALL THE TASKS!"},
      {3, "TOO MANY DEAD AGENTS!", "TOO MANY DEAD AGENTS!"},
      {4, "SKARVEL HAS DISCONNECTED!", "SKARVEL HAS DISCONNECTED!"},
      {5, "AGENT HAS DISCONNECTED!", "COMPLETED ALL THE TASKS!"},
      {6, "SABOTAGED!", "SABOTAGED!"},
      {0, "", ""},
      {7, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameStartEndUI::EndReasonText(c.reason, SubView::Imposter), c.impostersWon)
        << c.reason;
    EXPECT_EQ(GameStartEndUI::EndReasonText(c.reason, SubView::Crew), c.agentsWon) << c.reason;
  }
}

// A count of 0 reads like 1, so the singular covers both, and the plural starts at 2.
TEST(GameStartEndUITexts, AgentsAreToldHowManyHideAmongThem) {
  struct Case {
    int imposters;
    const char* count;
    const char* thereIs;
  } const cases[] = {{0, "1 Skarvel", "There is"},
                     {1, "1 Skarvel", "There is"},
                     {2, "2 Skarvels", "There are"},
                     {3, "3 Skarvels", "There are"}};
  for (const Case& c : cases) {
    EXPECT_EQ(GameStartEndUI::ImposterCountText(c.imposters), c.count);
    EXPECT_EQ(GameStartEndUI::ThereIsText(c.imposters), c.thereIs);
  }
}

class GameStartEndUITest : public MatchFixture {
 protected:
  void SetUp() override {
    MatchFixture::SetUp();
    ui = engine::GameObject::Create("StartEnd")->AddComponent<GameStartEndUI>();
    // One slot more than the four players used below, so a full row still shows how unused slots
    // are treated.
    ui->slotCount = 5;
  }
  // Sixty frames make one second of clock time, so a test writes 60 * n for n seconds.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1.0 / 60.0);
      loop.RunFrame();
    }
  }
  // "<colour>:<name>[ ghost]" per slot, "-" for a hidden one.
  std::vector<std::string> Row() const {
    std::vector<std::string> row;
    for (const auto& s : ui->Slots()) {
      row.push_back(
          s.shown ? std::to_string(s.ColorIndex) + ":" + s.Name + (s.ghost ? " ghost" : "") : "-");
    }
    return row;
  }
  GameStartEndUI* ui = nullptr;
};

// Each player's colour equals their number, so the number before the colon in a row also tells
// which player it is.
const std::vector<fx::PlayerFields> kFour = {
    {1, 1, false, "A"}, {2, 2, false, "B"}, {3, 3, false, "C"}, {4, 4, false, "D"}};

// Slots fill towards the end of the row. Player 2 as an Agent gives one hidden slot, then 4, 3 and
// 1 in falling order, then the local player; Imposter 3 sees only fellow Imposter 1 and then
// themselves.
TEST_F(GameStartEndUITest, StartRowShowsFellowImpostersOrEveryoneWithTheLocalPlayerLast) {
  struct Case {
    const char* what;
    std::uint8_t own;
    std::vector<std::uint8_t> imposters;
    SubView view;
    std::vector<std::string> row;
  } const cases[] = {
      {"an Agent sees all", 2, {3}, SubView::Crew, {"-", "4:D", "3:C", "1:A", "2:Me"}},
      {"an Imposter sees the Imposters",
       3,
       {1, 3},
       SubView::Imposter,
       {"-", "-", "-", "1:A", "3:Me"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::Settings settings;
    settings.numImposters = static_cast<std::uint8_t>(c.imposters.size());
    Join(c.own, kFour, settings);
    Send(Endpoint::GameStart, fx::GameStart(c.imposters));
    // The view statics keep their values from one case or test to the next, so they are set again
    // before each Show that depends on them.
    GameStartEndUI::UIMainView = MainView::GameStart;
    GameStartEndUI::UISubView = c.view;
    ui->Show();
    EXPECT_EQ(Row(), c.row);
  }
  // Checked after the loop, so it belongs to the last case, the Imposter view.
  EXPECT_EQ(ui->AnimatorState(), "GameStartImposterEntry");
}

TEST_F(GameStartEndUITest, EndRowShowsTheWinnersWithTheLocalWinnerLastAndTheDeadAsGhosts) {
  Join(2, kFour);
  // Marks player 3 as dead before the match ends, which is what turns slot C into a ghost.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(1, 3));
  // Player 1 is the Imposter and the Agents win, so A is missing from the row and the remaining
  // three winners leave two slots hidden.
  Send(Endpoint::GameEnd, fx::GameEnd(3, {1}, 2));
  GameStartEndUI::UIMainView = MainView::GameEnd;
  GameStartEndUI::UISubView = SubView::Crew;
  ui->Show();
  EXPECT_EQ(Row(), (std::vector<std::string>{"-", "-", "4:D", "3:C ghost", "2:Me"}));
  EXPECT_EQ(ui->MainLabel(), "COMPLETED ALL THE TASKS!");
  EXPECT_EQ(ui->AnimatorState(), "GameEndCrewEntry");
}

TEST_F(GameStartEndUITest, StartScreenLeavesAfterFiveSecondsUnlessTheMatchEnded) {
  fx::Settings settings;
  settings.numImposters = 3;
  Join(1, kFour, settings);
  GameStartEndUI::UIMainView = MainView::GameStart;
  GameStartEndUI::UISubView = SubView::Crew;
  ui->Show();
  EXPECT_EQ(ui->CountLabel(), "3 Skarvels");
  EXPECT_EQ(ui->MainLabel(), "There are");
  // 340 frames are about 5.7 seconds: the five seconds of display plus time for the screen to
  // leave.
  Frames(60 * 5 + 40);
  EXPECT_FALSE(ui->Shown());
  EXPECT_EQ(journal.entries, std::vector<std::string>{"ui-gseuc:-"});

  journal.entries.clear();
  ui->Show();
  Send(Endpoint::GameEnd, fx::GameEnd());
  // Discards what the arrival of the end message may have published, so the final check sees only
  // events from the following six seconds.
  journal.entries.clear();
  Frames(60 * 6);
  EXPECT_TRUE(ui->Shown());
  EXPECT_NE(ui->AnimatorState(), "GameStartEndUIExit");
  EXPECT_EQ(journal.entries, std::vector<std::string>{});
}

TEST_F(GameStartEndUITest, EndScreenTapsCountOnlyAfterItsAnimation) {
  bool menuLoaded = false;
  // Stands in for the real menu scene; the flag shows that a load was carried out.
  loop.scenes().Register("MainMenu", [&](engine::Scene&) { menuLoaded = true; });
  Join(1, kFour);
  GameStartEndUI::UIMainView = MainView::GameEnd;
  ui->Show();
  // Tapped before a single frame has run, while the entry animation can't have finished. The two
  // frames after it give a wrongly accepted tap the chance to load the menu.
  ui->OnClickGameEndScreen();
  Frames(2);
  EXPECT_FALSE(menuLoaded);
  Frames(60 * 2);
  EXPECT_TRUE(ui->TapsLive());
  ui->OnClickGameEndScreen();
  Frames(2);
  EXPECT_TRUE(menuLoaded);
}

}  // namespace
}  // namespace matchtest
