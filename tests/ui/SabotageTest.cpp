// Sabotages as the match scene shows them: the Imposter's map buttons and their cooldowns and
// limits, what each player sees of the lights, reactor and identity sabotages and of a door jam,
// the fix stations with their pointers, the undoing for a new ghost, and the broadcasts the
// manager refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/light/ShadowCaster2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "hud/Pointer.h"
#include "match/Constants.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/ServerMessages.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "match/World.h"
#include "sabotage/SabotageButton.h"
#include "sabotage/SabotageManager.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"
#include "ui/GameScene.h"
#include "ui/MatchServices.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Game::GameplayManager;
using sabotage::SabotageManager;

// The station's sabotage table (assets/config/SabotagesConfig.json).
constexpr int kLights = 1;    // fix station 17, no countdown
constexpr int kReactor = 2;   // fix stations 18 and 19, 45 s
constexpr int kControl = 3;   // limited, no fix stations, 30 s
constexpr int kSecurity = 4;  // door jams: 10 s shut, 20 s more before the next
constexpr int kArmory = 5;
constexpr int kAllButtons[] = {1, 2, 3, 4, 5, 6, 7, 8};

// The sound service as the sabotage uses it: which looping clips play now.
class RecordingSounds final : public Game::Sounds {
 public:
  int PlayEffect(std::string_view clip, bool looping, float) override {
    played.emplace_back(clip);
    if (looping) playing.insert(next);
    return next++;
  }
  int PlayMusic(std::string_view, bool, float) override { return 0; }
  void StopEffect(int id) override { playing.erase(id); }
  void StopMusic(int) override {}
  bool IsEffectPlaying(int id) const override { return playing.count(id) != 0; }
  void PlayFromUniqueSource(std::string_view, std::string_view, bool, float, engine::Transform*,
                            float) override {}
  void StopUniqueSource(std::string_view) override {}
  bool IsPlayingUniqueSource(std::string_view) const override { return false; }
  void MuteAllAudioSources(bool) override {}
  bool IsMute() const override { return false; }
  void ReleaseAllAudioSources() override {}

  std::vector<std::string> played;
  std::set<int> playing;
  int next = 1;
};

// The match scene of a room joined as player 1 with three others, Bo (2) and player 1 the
// candidates for the Imposter.
class SabotageTest : public UiFixture {
 protected:
  void TearDown() override {
    Game::Sounds::Install(nullptr);
    GameplayManager::ResetForTests();
  }

  // Joins with `imposters` Imposters in the settings and starts the match with `startImposters`.
  void StartMatch(const std::vector<std::uint8_t>& startImposters, std::uint8_t imposters = 1) {
    Game::Sounds::Install(&sounds);
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    fx::Settings settings;
    settings.numImposters = imposters;
    settings.startTimeInSeconds = 5;
    settings.gameStartImposterActionCooldown = 10;
    settings.emergencyMeetingImposterActionCooldown = 12;
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "ROOM", settings, kRoster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    Step();
    world = Game::World::i();
    ASSERT_NE(world, nullptr);
    manager = SabotageManager::Instance();
    ASSERT_NE(manager, nullptr);
    Send(Endpoint::GameStart, fx::GameStart(startImposters));
    Step();
  }
  void Send(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }
  void Start(int id) { Send(Endpoint::Sabotage, fx::Sabotage(static_cast<std::int8_t>(id))); }
  void Finish(int id) {
    Send(Endpoint::SabotageFinish, fx::SabotageFinish(static_cast<std::int8_t>(id)));
  }
  void MeetingOver() { Game::EventManager::i()->Dispatch(Game::EventNames::MeetingUiHidden); }
  void KillMe() { Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 1, 30, 22)); }
  engine::Text* Label(const std::string& path) {
    auto* go = engine::GameObject::FindInScenes(path);
    return go != nullptr ? go->GetComponent<engine::Text>() : nullptr;
  }
  std::string Countdown() { return Label("SabotageOverlay/GameEndsTime")->text(); }
  // The sabotage line of the task panel.
  engine::Text* Line() { return Label("Canvas/HUD/TasksPanel/SabotageRow/SabTask"); }
  bool LineShown() {
    return engine::GameObject::FindInScenes("Canvas/HUD/TasksPanel/SabotageRow")->ActiveSelf();
  }
  skarvel::sim::MovementWorld& Movement() {
    return *world->GetComponent<ui::MatchServices>()->Movement();
  }
  float Grey() {
    auto* floor = engine::GameObject::FindInScenes("Station/Rooms/Lobby");
    return floor->GetComponent<engine::SpriteRenderer>()->material->GetFloat("_EffectAmount");
  }

  const std::vector<fx::PlayerFields> kRoster = {
      {1, 0, false, "Pilot"}, {2, 3, false, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}};
  RecordingSounds sounds;
  std::optional<skarvel::sim::Station> station;
  Game::World* world = nullptr;
  SabotageManager* manager = nullptr;
};

// The Imposter's buttons through the moments that set their cooldowns, as data: what happens,
// then for each button whether it is usable and how much cooldown it has left.
TEST_F(SabotageTest, MapButtonCooldownsAndLimitsFollowTheMoments) {
  enum class Do { Start, Finish, MeetingOver, Wait };
  struct Action {
    Do what;
    float value;  // the sabotage ID or the seconds
  };
  struct Want {
    int id;
    bool usable;
    float cooldownLeft;  // 0: none runs
  };
  struct Case {
    const char* what;
    std::uint8_t imposters;
    std::vector<Action> actions;
    std::vector<Want> wants;
  };
  const float start = 5 + 10;  // the start time and the first-action cooldown
  const Case cases[] = {
      {"match start: every button waits for the first action",
       1,
       {},
       {{kLights, false, start}, {kControl, false, start}, {kSecurity, false, start}}},
      {"the start cooldown ends: every button is usable",
       1,
       {{Do::Wait, start + 0.5f}},
       {{kLights, true, 0}, {kReactor, true, 0}, {kControl, true, 0}, {kArmory, true, 0}}},
      {"a door jam: its own button waits both times, other doors stay, the others its length",
       1,
       {{Do::Wait, start + 0.5f}, {Do::Start, kArmory}},
       {{kArmory, false, 30}, {kSecurity, true, 0}, {kLights, false, 10}, {kControl, false, 10}}},
      {"a second jam restarts only the station-wide cooldowns shorter than its length",
       1,
       {{Do::Wait, start + 0.5f}, {Do::Start, kArmory}, {Do::Wait, 6}, {Do::Start, kSecurity}},
       {{kLights, false, 10}, {kArmory, false, 24}, {kSecurity, false, 30}}},
      {"a station-wide sabotage disables all; its end gives every button its disable time",
       1,
       {{Do::Wait, start + 0.5f}, {Do::Start, kReactor}, {Do::Wait, 2}, {Do::Finish, kReactor}},
       {{kReactor, false, 30}, {kLights, false, 30}, {kSecurity, false, 30}}},
      {"a running cooldown goes on through a station-wide sabotage and still enables its button",
       1,
       {{Do::Wait, start + 0.5f}, {Do::Start, kArmory}, {Do::Start, kLights}, {Do::Wait, 10.5f}},
       {{kControl, true, 0}, {kArmory, false, 19.5f}}},
      {"after a meeting every button waits the meeting cooldown",
       1,
       {{Do::Wait, start + 0.5f}, {Do::MeetingOver, 0}},
       {{kLights, false, 12}, {kControl, false, 12}, {kArmory, false, 12}}},
      {"with two Imposters a limited sabotage used twice stays off after its end and a meeting",
       2,
       {{Do::Wait, start + 0.5f},
        {Do::Start, kControl},
        {Do::Finish, kControl},
        {Do::Wait, 30.5f},
        {Do::Start, kControl},
        {Do::Finish, kControl},
        {Do::Wait, 30.5f},
        {Do::MeetingOver, 0},
        {Do::Wait, 12.5f}},
       {{kControl, false, 0}, {kLights, true, 0}}},
      {"a door jam gives the used-up sabotage the jam's cooldown (the jam's rule is above the "
       "limit)",
       2,
       {{Do::Wait, start + 0.5f},
        {Do::Start, kControl},
        {Do::Finish, kControl},
        {Do::Wait, 30.5f},
        {Do::Start, kControl},
        {Do::Finish, kControl},
        {Do::Wait, 30.5f},
        {Do::Start, kSecurity},
        {Do::Wait, 10.5f}},
       {{kControl, true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch({1}, c.imposters);
    for (const Action& a : c.actions) {
      switch (a.what) {
        case Do::Start:
          Start(static_cast<int>(a.value));
          break;
        case Do::Finish:
          Finish(static_cast<int>(a.value));
          break;
        case Do::MeetingOver:
          MeetingOver();
          break;
        case Do::Wait:
          Skip(a.value);
          break;
      }
    }
    for (const Want& w : c.wants) {
      SCOPED_TRACE("button " + std::to_string(w.id));
      sabotage::SabotageButton* b = manager->Button(w.id);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->IsEnabled(), w.usable);
      if (w.cooldownLeft > 0) {
        EXPECT_TRUE(b->IsCooldownActive());
        EXPECT_NEAR(b->CurrentCooldownTime, w.cooldownLeft, 0.3f);
      } else {
        EXPECT_FALSE(b->IsCooldownActive());
      }
    }
    TearDown();
  }
}

// Door jams do not count as a running sabotage: two at once keep their own cooldowns and leave
// meetings possible.
TEST_F(SabotageTest, TwoDoorJamsAtOnceKeepTheirOwnCooldownsAndAreNoRunningSabotage) {
  StartMatch({1});
  Skip(15.5);
  Start(kArmory);
  Skip(4);
  Start(kSecurity);
  EXPECT_FALSE(manager->IsSabotage());
  EXPECT_NEAR(manager->Button(kArmory)->CurrentCooldownTime, 26, 0.3f);
  EXPECT_NEAR(manager->Button(kSecurity)->CurrentCooldownTime, 30, 0.3f);
  EXPECT_EQ(manager->RunningDoorJams(), (std::vector<int>{kArmory, kSecurity}));
}

// Who sees what, as data: a living Agent loses his vision and the identities; an Imposter and a
// ghost keep both; everybody reads the lights message and the lights line.
TEST_F(SabotageTest, EachPlayerGetsTheEffectsOfHisRole) {
  struct Case {
    const char* who;
    std::vector<std::uint8_t> imposters;
    bool ghost;
    float vision;
    bool namesHidden;
  };
  const Case cases[] = {
      {"living Agent", {2}, false, SabotageManager::kSabotagedVision, true},
      {"Imposter", {1}, false, SabotageManager::kNormalVision, false},
      {"ghost", {2}, true, SabotageManager::kNormalVision, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    StartMatch(c.imposters);
    if (c.ghost) KillMe();
    Step();
    Start(kLights);
    EXPECT_EQ(Label("SabotageOverlay/GameEnds")->text(),
              "Oh no! Something\xE2\x80\x99s wrong with the lights");
    Step(5);
    EXPECT_EQ(Line()->text(), "Fix Lights(95%)");
    EXPECT_EQ(Line()->color, Game::Constants::SabotageFixColorColors[0]);
    Step(100);
    EXPECT_FLOAT_EQ(manager->VisionSize(), c.vision);
    EXPECT_EQ(Line()->text(), "Fix Lights");
    EXPECT_EQ(Line()->color, (engine::Color{1, 0, 0, 1}));
    Finish(kLights);
    Step(110);
    EXPECT_FLOAT_EQ(manager->VisionSize(), SabotageManager::kNormalVision);

    Start(kControl);
    Step(110);
    Game::PlayerController* bo = world->GetPlayerController(2);
    EXPECT_EQ(bo->LabelText().empty(), c.namesHidden);
    EXPECT_FLOAT_EQ(Grey(), c.namesHidden ? 1.0f : 0.0f);
    Finish(kControl);
    Step(110);
    EXPECT_EQ(bo->LabelText(), "Bo");
    EXPECT_EQ(bo->BodyTint(), Game::Constants::CharacterColor(3));
    EXPECT_FLOAT_EQ(Grey(), 0.0f);
    TearDown();
  }
}

// A lights sabotage fixed while the vision still shrinks: the shrink stops and the vision grows
// back to its full reach instead of ending small.
TEST_F(SabotageTest, AQuicklyFixedLightsSabotageGivesTheFullVisionBack) {
  StartMatch({2});
  Start(kLights);
  Step(30);
  ASSERT_LT(manager->VisionSize(), SabotageManager::kNormalVision);
  Finish(kLights);
  Step(150);
  EXPECT_FLOAT_EQ(manager->VisionSize(), SabotageManager::kNormalVision);
  EXPECT_EQ(Line()->text(), "") << "no later percentage line after the end";
}

// The countdown shows T, T, T-1, ... 1 over T seconds; one of a sabotage that ended early stops
// with it and leaves the next sabotage's countdown alone.
TEST_F(SabotageTest, ACountdownStopsWithItsSabotageAndTheNextCountsAlone) {
  StartMatch({2});
  Start(kReactor);
  Step();
  EXPECT_EQ(Countdown(), "45");
  RunFor(2.5);
  Finish(kReactor);
  RunFor(0.3);
  Start(kControl);
  std::vector<std::string> shown{Countdown()};
  RunFor(0.5);  // read between the seconds
  for (int s = 0; s < 31; ++s) {
    RunFor(1.0);
    shown.push_back(Countdown());
  }
  std::vector<std::string> want{"30", "30"};
  for (int n = 29; n >= 1; --n) want.push_back(std::to_string(n));
  want.push_back("1");
  EXPECT_EQ(shown, want);
}

// The alarm, its blink and its countdown stop when the match ends, before the end screen.
TEST_F(SabotageTest, TheEndOfTheMatchStopsTheReactorAlarmAndItsBlink) {
  StartMatch({2});
  Start(kReactor);
  RunFor(1.2);
  ASSERT_TRUE(manager->RedBlinking());
  ASSERT_EQ(sounds.playing.size(), 1u);
  Send(Endpoint::GameEnd, fx::GameEnd(2, {2}, 6));
  EXPECT_FALSE(manager->RedBlinking());
  EXPECT_TRUE(sounds.playing.empty()) << "the looping alarm is stopped";
  EXPECT_FALSE(engine::GameObject::FindInScenes("SabotageOverlay/RedEffect")->ActiveSelf());
  EXPECT_FALSE(engine::GameObject::FindInScenes("SabotageOverlay/GameEndsTime")->ActiveSelf());
}

// What the server never sends is dropped and counted: a sabotage no button is bound to, the end
// of one that does not run, a repair of a station that is not under repair.
TEST_F(SabotageTest, BroadcastsForUnboundOrNotRunningSabotagesAreDroppedAndCounted) {
  StartMatch({2});
  struct Case {
    const char* what;
    Endpoint endpoint;
    fx::Bytes bytes;
  };
  const Case cases[] = {
      {"sabotage not on the map", Endpoint::Sabotage, fx::Sabotage(99)},
      {"sabotage 0", Endpoint::Sabotage, fx::Sabotage(0)},
      {"end of a station-wide one not running", Endpoint::SabotageFinish, fx::SabotageFinish(2)},
      {"end of a door jam not running", Endpoint::SabotageFinish, fx::SabotageFinish(5)},
      {"end of an unknown one", Endpoint::SabotageFinish, fx::SabotageFinish(-3)},
      {"repair of a station not under repair", Endpoint::SabotageTaskEndAck,
       fx::SabotageTaskEndAck(17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = GameplayManager::i()->DroppedMessages();
    Send(c.endpoint, c.bytes);
    EXPECT_EQ(GameplayManager::i()->DroppedMessages(), before + 1);
    EXPECT_FALSE(manager->IsSabotage());
    EXPECT_TRUE(manager->RunningDoorJams().empty());
  }
}

// The reactor names two fix stations: the red line, a pointer at each, and marks; a repair by
// anyone drops that station's pointer and mark; the identity blackout has neither line nor
// pointers.
TEST_F(SabotageTest, FixStationsAndTheirPointersFollowTheServersRepairs) {
  StartMatch({2});
  Start(kReactor);
  EXPECT_EQ(Line()->text(), "Coolant & Energy: Increase Liquid Flow");
  EXPECT_EQ(Line()->color, (engine::Color{1, 0, 0, 1}));
  EXPECT_TRUE(manager->IsActiveSabotageTask(18));
  EXPECT_TRUE(manager->IsActiveSabotageTask(19));
  ASSERT_NE(manager->PointerAt(18), nullptr);
  ASSERT_NE(manager->PointerAt(19), nullptr);
  Send(Endpoint::SabotageTaskEndAck, fx::SabotageTaskEndAck(18));
  EXPECT_EQ(manager->PointerAt(18), nullptr);
  EXPECT_NE(manager->PointerAt(19), nullptr);
  EXPECT_FALSE(manager->IsActiveSabotageTask(18));
  Finish(kReactor);
  EXPECT_EQ(manager->PointerAt(19), nullptr);
  EXPECT_FALSE(LineShown());

  Start(kControl);
  EXPECT_TRUE(manager->FixStations().empty());
  EXPECT_FALSE(LineShown());
  for (int task : {17, 18, 19}) EXPECT_EQ(manager->PointerAt(task), nullptr);
}

// A fix station's mark outlines that station alone; the identity blackout greys every
// station's outline with the world and gives the colours back at its end.
TEST_F(SabotageTest, AFixMarkOutlinesOnlyItsStationAndTheBlackoutGreysEveryOutline) {
  StartMatch({2});
  const auto material = [](int id) {
    auto* go = engine::GameObject::FindInScenes("Station/Tasks/Tasks_" + std::to_string(id));
    return go->GetComponent<engine::SpriteRenderer>()->material;
  };
  Start(kReactor);
  ASSERT_NE(material(18), nullptr);
  EXPECT_GT(material(18)->GetFloat("_Thickness"), 0);
  EXPECT_EQ(material(18)->GetColor("_OutlineColor"), (engine::Color{1, 0, 0, 1}));
  ASSERT_NE(material(15), nullptr);
  EXPECT_EQ(material(15)->GetFloat("_Thickness"), 0) << "a station of nobody's in the Lobby";
  Finish(kReactor);

  Start(kControl);
  Step(110);
  for (const auto& task : station->TaskStations()) {
    SCOPED_TRACE(task.id);
    EXPECT_FLOAT_EQ(material(task.id)->GetFloat("_EffectAmount"), 1.0f);
  }
  Finish(kControl);
  Step(110);
  for (const auto& task : station->TaskStations()) {
    SCOPED_TRACE(task.id);
    EXPECT_FLOAT_EQ(material(task.id)->GetFloat("_EffectAmount"), 0.0f);
  }
}

// The arrows to the reactor's stations stay off the task panel wherever the local player
// stands, the panel grown by the sabotage line included.
TEST_F(SabotageTest, FixPointersKeepClearOfTheTaskPanel) {
  StartMatch({2});
  Start(kReactor);
  const engine::RectF panel = engine::GameObject::FindInScenes("Canvas/HUD/TasksPanel")
                                  ->GetComponent<engine::RectTransform>()
                                  ->rect();
  const engine::Vector3 spots[] = {{31, 18, 0}, {38, 16, 0}, {30, 5, 0}, {58, 4, 0}, {34, 28, 0}};
  for (const engine::Vector3& at : spots) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    world->CurrentPlayer()->transform()->SetPosition(at);
    Step(3);
    for (int i = 0; i < 2; ++i) {
      auto* arrow = engine::GameObject::FindInScenes("Canvas/HUD/FixPointer" + std::to_string(i));
      ASSERT_NE(arrow, nullptr);
      if (!arrow->ActiveInHierarchy()) continue;
      const engine::RectF r = arrow->GetComponent<engine::RectTransform>()->rect();
      const bool over = r.x < panel.x + panel.w && panel.x < r.x + r.w && r.y < panel.y + panel.h &&
                        panel.y < r.y + r.h;
      EXPECT_FALSE(over) << "arrow " << i << " at " << r.x << "," << r.y;
    }
  }
}

// A jam shuts the room's doors for the shared movement rule (from inside and from outside),
// shows them with their shadows, and opens them again at its end.
TEST_F(SabotageTest, AJamShutsTheDoorsOnBothSidesAndItsEndOpensThem) {
  StartMatch({2});
  skarvel::sim::MovementWorld& move = Movement();
  // The Armory's east doorway spans x 14..14.5 at y 4..8.
  auto walk = [&](float fromX, float dir) {
    move.SetPosition(1, {fromX, 6});
    for (int i = 0; i < 120; ++i) move.Move(1, {dir, 0}, 5);
    return move.Position(1).x;
  };
  Start(kArmory);
  auto* set = engine::GameObject::FindInScenes("Station/Doors/Armory");
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->ActiveSelf());
  EXPECT_LT(walk(11, 1), 14.0f) << "from inside the Armory";
  EXPECT_GT(walk(17, -1), 14.5f) << "from the hall";
  auto* leaf = set->Find("Door1/Leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_TRUE(leaf->GetComponent<engine::ShadowCaster2D>()->isActiveAndEnabled());
  RunFor(0.6);
  EXPECT_FLOAT_EQ(set->Find("Door1/Gap")->transform()->localScale().y, 0.0f) << "shut";

  Finish(kArmory);
  EXPECT_LT(walk(17, -1), 12.0f) << "open to walk through at once";
  RunFor(0.6);
  EXPECT_FALSE(set->ActiveSelf()) << "the set goes when the doors have opened";
}

// A player killed in the dark gets his vision back at once while the sabotage runs on, and the
// doors stop blocking and shadowing him.
TEST_F(SabotageTest, ANewGhostGetsItsVisionBackAndWalksThroughDoors) {
  StartMatch({2});
  Start(kLights);
  Step(105);
  ASSERT_FLOAT_EQ(manager->VisionSize(), SabotageManager::kSabotagedVision);
  Start(kArmory);
  KillMe();
  Step(110);
  EXPECT_TRUE(manager->IsSabotage());
  EXPECT_FLOAT_EQ(manager->VisionSize(), SabotageManager::kNormalVision);
  auto* leaf = engine::GameObject::FindInScenes("Station/Doors/Armory/Door1/Leaf");
  EXPECT_FALSE(leaf->GetComponent<engine::ShadowCaster2D>()->castsShadows);
}

// The vision as the off-screen renderer draws it: the visibility polygon of the frame shrinks to
// the sabotaged reach while the lights are out and grows back after the repair.
class SabotageVisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Presentation::Options o;
    o.mode = engine::Presentation::Mode::Offscreen;
    present.emplace(o);
    ASSERT_TRUE(present->ok()) << present->error();
    loop.emplace(clock);
    present->Attach(*loop);
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::ResetForTests();
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "ROOM", {},
                                           {{1, 5, false, "Pilot"}, {2, 1, false, "Bo"}});
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(
        *skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack), "Pilot"));
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    Frames(1);
    GameplayManager::i()->OnMessage(Endpoint::GameStart, fx::GameStart({2}), 0);
    // The open middle of the Lobby, south of its table.
    Game::World::i()->CurrentPlayer()->transform()->SetPosition({31, 18, 0});
    Frames(2);
  }
  void TearDown() override {
    loop.reset();
    GameplayManager::ResetForTests();
    Game::EventManager::ResetForTests();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1.0 / 60.0);
      loop->RunFrame();
    }
  }
  // Area of the drawn visibility polygon, square world units.
  double SeenArea() const {
    const auto& poly = present->VisionPolygon();
    double twice = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      twice += static_cast<double>(a.x) * static_cast<double>(b.y) -
               static_cast<double>(b.x) * static_cast<double>(a.y);
    }
    return std::fabs(twice) / 2;
  }

  std::optional<engine::Presentation> present;  // outlives the loop
  engine::ManualClock clock;
  std::optional<engine::MainLoop> loop;
  std::optional<skarvel::sim::Station> station;
};

TEST_F(SabotageVisionTest, TheDrawnVisionShrinksWhileTheLightsAreOutAndGrowsBack) {
  const double normal = SeenArea();
  ASSERT_GT(normal, 50.0) << "a wide view of the Lobby";
  GameplayManager::i()->OnMessage(Endpoint::Sabotage, fx::Sabotage(kLights), 0);
  Frames(50);
  const double halfway = SeenArea();
  EXPECT_LT(halfway, normal);
  Frames(60);
  const double small = SeenArea();
  const double disc = 3.14159265 * static_cast<double>(SabotageManager::kSabotagedVision) *
                      static_cast<double>(SabotageManager::kSabotagedVision);
  EXPECT_NEAR(small, disc, disc * 0.05) << "the sabotaged reach, with no wall that close";
  EXPECT_LT(small, halfway);
  GameplayManager::i()->OnMessage(Endpoint::SabotageFinish, fx::SabotageFinish(kLights), 0);
  Frames(110);
  EXPECT_NEAR(SeenArea(), normal, normal * 0.01);
}

// A shut door seen from one side: its leaf shows lit on that side, and the room behind it stays
// hidden.
TEST_F(SabotageVisionTest, AShutDoorsLeafShowsLitAndHidesWhatLiesBehind) {
  // The Lobby's north doorway spans x 29..33 at y 29.5..30; the viewer stands south of it.
  Game::World::i()->CurrentPlayer()->transform()->SetPosition({31, 26, 0});
  GameplayManager::i()->OnMessage(Endpoint::Sabotage, fx::Sabotage(7), 0);  // the Lobby's doors
  Frames(40);
  auto* leaf = engine::GameObject::FindInScenes("Station/Doors/Lobby");
  ASSERT_NE(leaf, nullptr);
  ASSERT_TRUE(leaf->ActiveSelf());
  auto inside = [&](engine::PointF p) {
    const auto& poly = present->VisionPolygon();
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
          p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
        in = !in;
      }
    }
    return in;
  };
  bool found = false;
  for (const auto& set : station->Doors()) {
    if (set.room != "Lobby") continue;
    for (const auto& box : set.boxes) {
      if (box.y0 < 29 || box.x0 > 31 || box.x1 < 31) continue;  // the north door
      found = true;
      const engine::PointF mid{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
      EXPECT_TRUE(inside(mid)) << "the leaf is lit";
      EXPECT_FALSE(inside({mid.x, box.y1 + 1.0f})) << "behind it stays dark";
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace uitest
