// What the scenes sound like through the sound service the program installs: the main menu's
// ambience and button clicks, and in the match scene its hum, the figures' steps and kills,
// meetings, vents and the start and end screens, all released when the match scene goes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/ServerMessages.h"
#include "match/SoundClips.h"
#include "match/World.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "sound/SoundManager.h"
#include "ui/GameScene.h"
#include "ui/MainMenuScene.h"
#include "ui/SoundHooks.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
namespace Clips = Game::SoundClips;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Game::GameplayManager;
using sound::SoundManager;

// Runs the scenes against the real SoundManager and the audio device of the test presentation, so
// a test asks which source plays which clip. SetUp leaves a new manager behind `sounds`; tests of
// the match scene then call JoinMatch and feed server messages through Send, while the menu and
// start-up tests build their own scene or object.
class SceneSoundTest : public UiFixture {
 protected:
  void SetUp() override {
    ui::InstallSoundService();
    SoundManager::ResetForTests();
    sounds = SoundManager::Make();
    ASSERT_NE(sounds, nullptr);
    // A scene with no sound of its own. Loading it takes the scene under test away, so whatever
    // still plays afterwards was left behind by that scene.
    loop->scenes().Register("Elsewhere", [](engine::Scene&) { engine::GameObject::Create("X"); });
  }
  void TearDown() override {
    // The match state and the click feedback are static and outlive the fixture, so both are
    // cleared to keep one test's match and click sound out of the next.
    GameplayManager::ResetForTests();
    engine::Button::SetClickFeedback({});
  }

  // Numbered sources playing `clip` now.
  int Playing(const char* clip) {
    // Source IDs run from 1 to SourceCount() inclusive. A source counts only while it plays, so a
    // stopped one that still holds the clip does not raise the number.
    int n = 0;
    for (int id = 1; id <= sounds->SourceCount(); ++id) {
      if (sounds->IsEffectPlaying(id) && sounds->Source(id)->clip == sounds->Clip(clip)) ++n;
    }
    return n;
  }
  bool NamedPlays(const std::string& name, const char* clip) {
    // Named sources are looked up apart from the numbered ones. A name without a source yields
    // null, which has to be ruled out before the clip is read.
    const engine::AudioSource* s = sounds->UniqueSource(name);
    return sounds->IsPlayingUniqueSource(name) && s != nullptr && s->clip == sounds->Clip(clip);
  }
  // The device's own counts, a second witness beside the manager's bookkeeping. They come back by
  // value, so a test can keep a number and compare it later.
  engine::AudioDevice::Tally Device() { return present.audio().Counts(); }

  // Polls three input frames: one without the pointer, one with the press, one with the release,
  // both at the centre of the rectangle (x 100 and width 40 give 120). No loop frame runs here, so
  // a test that checks the click sound straight afterwards expects it from the polling itself.
  void Click(engine::GameObject* go) {
    auto& in = present.input();
    in.BeginFrame();
    present.PollInput(false);
    const engine::RectF r = go->GetComponent<engine::RectTransform>()->rect();
    const engine::PointF at{r.x + r.w / 2, r.y + r.h / 2};
    in.BeginFrame();
    in.PointerDown(at);
    present.PollInput(false);
    in.BeginFrame();
    in.PointerUp(at);
    present.PollInput(false);
  }

  // The match scene of a room joined as player 1 (crew) with player 2 (hidden) and player 3.
  void JoinMatch() {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    // Kept in a member because the scene builder registered below reads it through `this` when the
    // scene loads, after the local load result may be gone.
    station.emplace(std::move(*load.station));
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    const std::vector<fx::PlayerFields> roster = {
        {1, 0, false, "Pilot"}, {2, 1, false, "Bo"}, {3, 5, false, "Cy"}};
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "QX4", {}, roster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    Step();
    world = Game::World::i();
    ASSERT_NE(world, nullptr);
  }
  // Hands the message straight to the manager without a network. Callers step the loop afterwards
  // where the result needs a frame to show.
  void Send(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }

  SoundManager* sounds = nullptr;
  std::optional<skarvel::sim::Station> station;
  Game::World* world = nullptr;
};

TEST_F(SceneSoundTest, TheStartUpMakesTheSoundServiceAndInstallsIt) {
  // SetUp has already made a manager, so it is destroyed and the instance cleared first; otherwise
  // the checks below could pass on that one. `sounds` must not be used after this.
  engine::Object::Destroy(sounds->gameObject());
  Step();
  SoundManager::ResetForTests();
  ASSERT_EQ(SoundManager::i(), nullptr);
  ui::InstallSoundService();
  engine::GameObject::Create("GameSystem")->AddComponent<ui::GameSystem>();
  Step();
  ASSERT_NE(SoundManager::i(), nullptr);
  EXPECT_EQ(&Game::Sounds::Get(), SoundManager::i());
  // Source IDs start at 1, so a positive result means that a source took the clip.
  EXPECT_GT(Game::Sounds::Get().PlayEffect(Clips::kVote), 0);
}

TEST_F(SceneSoundTest, TheMainMenuPlaysItsAmbienceOnceAndItsButtonsClick) {
  auto& scenes = loop->scenes();
  scenes.Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
  scenes.LoadScene("MainMenu");
  Step();
  net::UserManager::i()->CurrentUser = net::User{"u1", "Pilot", ""};
  Game::EventManager::i()->Dispatch(Game::EventNames::UserReady);
  RunFor(2.2);
  EXPECT_EQ(Playing(Clips::kMenuAmbience), 1);
  Game::EventManager::i()->Dispatch(Game::EventNames::UserReady);  // the account again
  // As long as the first wait, so a second ambience would have had time to start and make the
  // count 2.
  RunFor(2.2);
  EXPECT_EQ(Playing(Clips::kMenuAmbience), 1);

  // The ambience has already been counted as a play, so the click is measured as a difference of
  // one.
  const long long before = Device().plays;
  Click(engine::GameObject::FindInScenes("Canvas/MainView/PlayWithFriendsButton"));
  EXPECT_EQ(Playing(Clips::kButtonClick), 1);
  EXPECT_EQ(Device().plays, before + 1);

  scenes.LoadScene("Elsewhere");
  Step(2);
  EXPECT_EQ(Playing(Clips::kMenuAmbience), 0);
}

TEST_F(SceneSoundTest, TheMatchHumsUntilItsSceneGoesAndThenNothingIsLeftPlaying) {
  JoinMatch();
  EXPECT_EQ(Playing(Clips::kAmbience), 1);
  // Player 2 kills player 3. The source's name carries the victim's ID, hence "killer3".
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 33.0f, 26.5f));
  Step();
  EXPECT_TRUE(NamedPlays("killer3", Clips::kKill));

  loop->scenes().LoadScene("Elsewhere");
  Step(2);
  EXPECT_EQ(Playing(Clips::kAmbience), 0);
  EXPECT_FALSE(sounds->IsPlayingUniqueSource("killer3"));
  // The named source is gone altogether, while the numbered ones are all back in the free pool.
  // The device count below would also reveal a voice the manager had lost track of.
  EXPECT_EQ(sounds->UniqueSource("killer3"), nullptr);
  EXPECT_EQ(sounds->FreeCount(), sounds->SourceCount());
  EXPECT_EQ(Device().voices, 0);
}

TEST_F(SceneSoundTest, AKillSoundsWhereTheVictimFell) {
  JoinMatch();
  Game::PlayerController* victim = world->GetPlayerController(3);
  victim->transform()->SetPosition({33.0f, 26.5f, 0});
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 33.0f, 26.5f));
  Step();
  // The victim's figure is hidden from a living player at once; its sound is not.
  EXPECT_FALSE(victim->gameObject()->ActiveInHierarchy());
  ASSERT_TRUE(NamedPlays("killer3", Clips::kKill));
  const engine::AudioSource* source = sounds->UniqueSource("killer3");
  EXPECT_FLOAT_EQ(source->transform()->position().x, 33.0f);
  EXPECT_FLOAT_EQ(source->transform()->position().y, 26.5f);
  // A blend of 1 makes the sound fully positional, so distance from the listener matters.
  EXPECT_EQ(source->spatialBlend, 1.0f);
  EXPECT_EQ(source->maxDistance, Game::PlayerController::kHearingDistance);
  EXPECT_GT(Device().audibleVoices, 1);  // the hum and the kill
}

TEST_F(SceneSoundTest, AWalkingFigureSoundsItsStepsUntilItStops) {
  JoinMatch();
  Game::PlayerController* bo = world->GetPlayerController(2);
  // A copy of the starting point: each message adds to it, not to the moving figure, so the last
  // of the 20 lies 20 * 0.08 = 1.6 units away.
  const engine::Vector3 from = bo->transform()->position();
  for (int i = 1; i <= 20; ++i) {
    Send(Endpoint::WorldState, fx::WorldState({{2, static_cast<double>(from.x) + 0.08 * i,
                                                static_cast<double>(from.y), 0}}));
    Step();
  }
  EXPECT_TRUE(NamedPlays("Player2", Clips::kFootstep));
  EXPECT_TRUE(sounds->UniqueSource("Player2")->loop);
  // The footstep clip loops and would not end by itself; a second without new positions has to
  // stop it.
  RunFor(1.0);
  EXPECT_FALSE(sounds->IsPlayingUniqueSource("Player2"));
}

struct MatchSoundCase {
  const char* name;
  Endpoint endpoint;
  // A plain function pointer, so the message is built when the test runs and not when the cases
  // are registered.
  fx::Bytes (*message)();
  const char* clip;
};

class MatchMomentSound : public SceneSoundTest,
                         public ::testing::WithParamInterface<MatchSoundCase> {};

TEST_P(MatchMomentSound, SoundsItsClip) {
  const MatchSoundCase& c = GetParam();
  JoinMatch();
  // An end needs a started match, and the start also makes player 1 crew. The role reveal case
  // gets no extra start, since GameStart is itself the message under test.
  if (c.endpoint == Endpoint::GameEnd) {
    Send(Endpoint::GameStart, fx::GameStart({2}));
    Step();
  }
  Send(c.endpoint, c.message());
  Step(3);
  // Exactly one, so a clip started twice for the same moment fails too.
  EXPECT_EQ(Playing(c.clip), 1);
}

// The case names become the test name suffixes, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Moments, MatchMomentSound,
    ::testing::Values(MatchSoundCase{"EmergencyMeeting", Endpoint::EmergencyMeeting,
                                     [] { return fx::EmergencyMeetingInfo(2); },
                                     Clips::kEmergencyAlarm},
                      MatchSoundCase{"BodyReported", Endpoint::ReportBody,
                                     [] { return fx::ReportBodyInfo(2, 3); }, Clips::kReportAlarm},
                      MatchSoundCase{"RoleReveal", Endpoint::GameStart,
                                     [] { return fx::GameStart({2}); }, Clips::kRoleReveal},
                      // Player 1 is crew: the crew's win is a victory, the hidden side's a defeat.
                      MatchSoundCase{"CrewWins", Endpoint::GameEnd,
                                     [] { return fx::GameEnd(1, {2}, 1); }, Clips::kVictory},
                      MatchSoundCase{"HiddenSideWins", Endpoint::GameEnd,
                                     [] { return fx::GameEnd(2, {2}, 2); }, Clips::kDefeat}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneSoundTest, AFigureUsingAVentSoundsAtTheVent) {
  JoinMatch();
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Step();
  Send(Endpoint::EnterVent, fx::EnterVentAck(2, 1));
  Step();
  EXPECT_TRUE(NamedPlays("vent2", Clips::kVentEnter));
  // Entering and leaving share the source named after player 2, so the exit clip has to take the
  // place of the entry clip there.
  Send(Endpoint::ExitVent, fx::ExitVentAck(2, 1));
  Step();
  EXPECT_TRUE(NamedPlays("vent2", Clips::kVentExit));
}

}  // namespace
}  // namespace uitest
