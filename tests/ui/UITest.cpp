/*
 * Checks the countdown text, the waiting screen and the names of the objects in the match scene.
 * The countdown test calls the formatter alone; the others share a fixture that sets up a room in
 * the match state, builds the scene from the station file and then reads labels and visibility by
 * object path. State changes come in through the match state or the event bus, and the HUD has to
 * follow them. The match state is shared between tests, so it is reset both before and after each
 * one.
 */
#include <flatbuffers/flatbuffers.h>

#include <string>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "hud/UI.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/VentSystem.h"
#include "schema/UDPPackets_generated.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"
#include "ui/VentPointer.h"

namespace uitest {
namespace {

using Game::GameplayManager;
using hud::UI;

// Seconds are cut off, not rounded: 9.999 shows "09". Negative values stop at "00", and values
// over 99 keep all their digits, as 120 does.
TEST(UICountdown, ShowsWholeSecondsWithTwoDigits) {
  struct Case {
    float seconds;
    const char* shown;
  };
  for (const Case c : {Case{7.9f, "07"}, Case{12.3f, "12"}, Case{9.999f, "09"}, Case{10, "10"},
                       Case{0.4f, "00"}, Case{-0.1f, "00"}, Case{-50, "00"}, Case{120, "120"}}) {
    EXPECT_EQ(UI::FormatCountdown(c.seconds), c.shown) << c.seconds;
  }
}

// The match scene built from the station, with a room of at most 10 players that starts from 4.
class WaitingScreenTest : public UiFixture {
 protected:
  void SetUp() override {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    flatbuffers::FlatBufferBuilder fbb;
    UDPPackets::OnlineGameSettingsBuilder b(fbb);
    b.add_MaxPlayers(10);
    b.add_MinPlayers(4);
    b.add_NumImposters(1);
    b.add_IdealWaitTimeInSeconds(30);
    b.add_StartTimeInSeconds(8);
    fbb.Finish(b.Finish());
    GameplayManager* match = GameplayManager::Make();
    // The settings pointer aims into the buffer of fbb, which is local to SetUp. The builder must
    // have finished before GetRoot reads it.
    match->SetGameDetails(
        1, "QX4ZP1", flatbuffers::GetRoot<UDPPackets::OnlineGameSettings>(fbb.GetBufferPointer()),
        "Pilot");
    // Three players are one short of the minimum of 4, so the tests begin with a room that is
    // still waiting. Player 1 is the local one.
    for (std::uint8_t n = 1; n <= 3; ++n) match->AddPlayer(n, n, false, "P");
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    Step();
    hud = engine::GameObject::FindInScenes("Canvas/HUD")->GetComponent<UI>();
    ASSERT_NE(hud, nullptr);
  }
  void TearDown() override { GameplayManager::ResetForTests(); }

  // A missing object gives a readable text, so the comparison fails with "<missing>" instead of
  // crashing. An object that is found must carry a Text.
  std::string Label(const char* path) {
    auto* go = engine::GameObject::FindInScenes(path);
    return go != nullptr ? go->GetComponent<engine::Text>()->text() : "<missing>";
  }
  bool Shown(const char* path) {
    auto* go = engine::GameObject::FindInScenes(path);
    return go != nullptr && go->ActiveInHierarchy();
  }

  std::optional<skarvel::sim::Station> station;
  UI* hud = nullptr;
};

constexpr const char* kApprox = "Canvas/HUD/WaitUI/InitialWait/ApproxWaitTime";
constexpr const char* kStart = "Canvas/HUD/WaitUI/FinalWait/WaitTime";

// The wait starts from the 30 seconds in the settings: after 2.5 seconds 27.5 remain and show as
// "27". Skipping 40 more goes past the end, where the label has to stay at "00".
TEST_F(WaitingScreenTest, WaitingCountsDownThenHoldsAtZero) {
  EXPECT_EQ(Label("Canvas/HUD/WaitUI/RoomCode"), "QX4ZP1");
  EXPECT_EQ(Label("Canvas/HUD/WaitUI/PlayerCount"), "PLAYERS:    3 / 10");
  EXPECT_TRUE(Shown(kApprox));
  EXPECT_FALSE(Shown(kStart));
  EXPECT_FALSE(Shown("Canvas/HUD/GameplayUI"));
  EXPECT_FALSE(Shown("Canvas/HUD/NetworkStats"));
  EXPECT_FALSE(Shown("Canvas/HUD/CustomizeButton"));
  RunFor(2.5);
  EXPECT_EQ(Label(kApprox), "27");
  Skip(40);
  EXPECT_EQ(Label(kApprox), "00");
}

// The start countdown begins at 8 seconds: after 5.5 seconds 2.5 remain, shown as "02". The fifth
// player's arrival puts it back to "08" at once, with no frame in between.
TEST_F(WaitingScreenTest, JoinDuringStartingRestartsTheStartCountdown) {
  GameplayManager* match = GameplayManager::i();
  match->SetState(GameplayManager::State::Starting);
  match->AddPlayer(4, 4, false, "Four");
  EXPECT_TRUE(Shown(kStart));
  EXPECT_FALSE(Shown(kApprox));
  RunFor(5.5);
  EXPECT_EQ(Label(kStart), "02");
  match->AddPlayer(5, 5, false, "Five");
  EXPECT_EQ(Label(kStart), "08");
  EXPECT_EQ(Label("Canvas/HUD/WaitUI/PlayerCount"), "PLAYERS:    5 / 10");
}

// The test only dispatches the event and doesn't take player 3 out of the match itself. The label
// still has to leave the leaver out: 3 - 1 = 2.
TEST_F(WaitingScreenTest, DisconnectCountsWithoutTheLeaver) {
  Game::EventDataInt left;
  left.value = 3;
  Game::EventManager::i()->Dispatch(Game::EventNames::PlayerDisconnected, left);
  EXPECT_EQ(Label("Canvas/HUD/WaitUI/PlayerCount"), "PLAYERS:    2 / 10");
}

TEST_F(WaitingScreenTest, MatchStartShowsTheControlsOfTheLocalSide) {
  struct Case {
    std::vector<std::uint8_t> imposters;
    bool imposter;
  };
  // The local player is number 1. The second case puts it last in the list, so the HUD has to
  // search all the impostors and not just look at the first.
  for (const Case& c : {Case{{2}, false}, Case{{3, 1}, true}}) {
    SCOPED_TRACE(c.imposter);
    // The previous case's start hid the waiting screen, so it is brought back for each case;
    // otherwise the hidden check below would prove nothing the second time.
    hud->ShowWaitUI(UI::WaitPanel::Initial);
    Game::EventGameStartData start;
    start.Imposters = c.imposters;
    Game::EventManager::i()->Dispatch(Game::EventNames::GameStarted, start);
    EXPECT_FALSE(Shown("Canvas/HUD/WaitUI"));
    EXPECT_EQ(Shown("Canvas/HUD/GameplayUI/ImposterActions/KillButton"), c.imposter);
    EXPECT_EQ(Shown("Canvas/HUD/GameplayUI/CrewmateActions/UseButton"), !c.imposter);
    RunFor(1);  // the countdown no longer drives a label
    EXPECT_EQ(hud->WaitTimeLabel(), nullptr);
  }
}

// Other code and tests find these objects by path, so the names built from station numbers are a
// contract between the station file and the scene.
TEST_F(WaitingScreenTest, SceneHoldsTheStationObjectsByName) {
  const auto& s = *station;
  for (int n = 1; n <= 10; ++n) {
    auto* figure = engine::GameObject::FindInScenes("World/Player" + std::to_string(n));
    ASSERT_NE(figure, nullptr) << n;
    EXPECT_EQ(figure->ActiveSelf(), n <= 3) << n;  // the roster's figures only
  }
  EXPECT_EQ(engine::GameObject::FindInScenes("World/Player11"), nullptr);
  for (const auto& vent : s.Vents()) {
    const std::string path = "Station/Vents/Vent" + std::to_string(vent.number) + "/Pointers";
    auto* pointers = engine::GameObject::FindInScenes(path);
    ASSERT_NE(pointers, nullptr) << path;
    const auto destinations = s.VentDestinations(vent.number);
    // The equal count, together with finding each arrow by name below, means there is one arrow
    // for each destination and no extra ones.
    ASSERT_EQ(pointers->GetTransform()->childCount(), destinations.size());
    for (int to : destinations) {
      auto* arrow = pointers->Find("Pointer" + std::to_string(to));
      ASSERT_NE(arrow, nullptr);
      // The arrow's name carries the vent it leads to, while From holds the vent it starts from.
      EXPECT_EQ(arrow->GetComponent<ui::VentPointer>()->From, vent.number);
    }
  }
  for (const auto& task : s.TaskStations()) {
    EXPECT_NE(engine::GameObject::FindInScenes("Station/Tasks/" + task.ObjectName()), nullptr);
  }
  for (const auto& cam : s.Cameras()) {
    auto* lamp = engine::GameObject::FindInScenes("Station/Cameras/Camera" +
                                                  std::to_string(cam.number) + "/BlinkLight");
    ASSERT_NE(lamp, nullptr);
    // The lamps exist from the start but are switched off themselves, not merely hidden by a
    // parent.
    EXPECT_FALSE(lamp->ActiveSelf());
  }
  auto* blockers = engine::GameObject::FindInScenes("Station/LobbyBlockers");
  ASSERT_NE(blockers, nullptr);
  EXPECT_EQ(blockers->GetTransform()->childCount(), s.LobbyBlockers().size());
  // The vision light and the sensor ride on the local figure (player 1 here).
  EXPECT_NE(engine::GameObject::FindInScenes("World/Player1/CharacterLight"), nullptr);
  EXPECT_NE(engine::GameObject::FindInScenes("World/Player1/PlayerSensor"), nullptr);
  // The vent system must find each vent by its station number, and the object it returns must
  // carry that same number in its name.
  auto* vents = engine::GameObject::FindInScenes("Station/Vents")->GetComponent<Game::VentSystem>();
  for (const auto& vent : s.Vents()) {
    ASSERT_NE(vents->GetVent(vent.number), nullptr);
    EXPECT_EQ(vents->GetVent(vent.number)->name(), "Vent" + std::to_string(vent.number));
  }
}

}  // namespace
}  // namespace uitest
