// The in-match HUD of the match scene built from the station: what the local player's sensor
// hears, the context buttons it turns on and off, their cooldowns, keys and presses, and the way
// the buttons come back when the server refuses or stays silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "hud/ActionButton.h"
#include "hud/PlayerSensor.h"
#include "hud/UI.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/ServerMessages.h"
#include "match/World.h"
#include "net/PacketHelper.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Game::EntityType;
using Game::GameplayManager;
using hud::ActionButton;
using hud::UI;

// What the sensor announced, in order.
struct SensorLog {
  // Entries hold copies of the record's fields and of the object's name as a string, so a test can
  // still read them after the object has left the scene.
  struct Entry {
    bool on = false;
    EntityType type = EntityType::Player;
    int id = 0;
    std::string name;
  };
  void On(const Game::EventData* d) { Add(true, d); }
  void Off(const Game::EventData* d) { Add(false, d); }
  void Add(bool on, const Game::EventData* d) {
    // The cast yields null for an event of another kind, and such an event leaves no entry.
    const auto* s = Game::EventCast<Game::EventSensorTriggeredData>(d);
    if (s == nullptr) return;
    // A record whose object is not set is logged with an empty name, so its type and id can still
    // be checked.
    entries.push_back({on, s->type, s->id, s->object ? s->object->name() : ""});
  }
  std::vector<Entry> entries;
};

// The requests the buttons send, by endpoint, as the channel would get them.
struct SentLog {
  // The constructor puts its own sender in place and keeps the one it replaces. Requests sent
  // while the log lives are counted here and not passed on. The lambda captures this, so the log
  // must stay at its address until the destructor puts the previous sender back.
  SentLog() {
    previous = net::PacketHelper::SetSender(
        [this](Endpoint e, std::span<const std::uint8_t>, bool) { sent.push_back(e); });
  }
  ~SentLog() { net::PacketHelper::SetSender(previous); }
  int Count(Endpoint e) const { return static_cast<int>(std::count(sent.begin(), sent.end(), e)); }
  std::vector<Endpoint> sent;
  net::PacketHelper::Sender previous;
};

// The match scene of a 10-player room joined as player 1 with three others; the match settings
// are the fixtures' (start 5 s, first cooldown 10 s, kill cooldown 25 s, movement 3 units/s).
class HudTest : public UiFixture {
 protected:
  // The order matters: the event manager exists before the gameplay manager is made, and the join
  // answer is applied before the scene is loaded. A failed ASSERT ends SetUp, and googletest then
  // skips the test body, so the tests may use world and hud without checking them.
  void SetUp() override {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    // The answer makes number 1 the local player. Tests therefore choose the side by the list they
    // give Start: with 1 in it the player is an Imposter, without it an Agent.
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "QX4ZP1", {}, kRoster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
    // The builder runs when the scene is loaded and dereferences the station then, so the station
    // has to be in place before LoadScene.
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    // One frame runs after the load before the world and the HUD are looked up.
    Step();
    world = Game::World::i();
    ASSERT_NE(world, nullptr);
    hud = engine::GameObject::FindInScenes("Canvas/HUD")->GetComponent<UI>();
    ASSERT_NE(hud, nullptr);
    // The hook puts the key down for as long as pressed holds one. Press sets it for a single
    // frame and clears it again.
    loop->AddInputHook([this] {
      if (pressed) present.input().KeyDown(*pressed);
    });
    // The log's address serves as the listener's identity, and TearDown removes both registrations
    // with that same pointer.
    auto* bus = Game::EventManager::i();
    bus->Listen(Game::EventNames::SensorTriggeredOn, &log, &SensorLog::On);
    bus->Listen(Game::EventNames::SensorTriggeredOff, &log, &SensorLog::Off);
  }
  void TearDown() override {
    // The listeners go before the log does, since the bus would otherwise keep a pointer to a
    // member of a destroyed fixture.
    if (auto* bus = Game::EventManager::i()) bus->RemoveAllListeners(&log);
    GameplayManager::ResetForTests();
  }

  // Delivers a server message without a network: the bytes must pass the verifier for their
  // endpoint and then go straight to the gameplay manager. A failed ASSERT leaves just this
  // helper; the calling test is marked as failed but runs on.
  void Send(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }
  // The match starts with these Imposters and tasks; the reveal has closed.
  void Start(const std::vector<std::uint8_t>& imposters,
             const std::vector<std::int8_t>& tasks = {3, 1, 8}) {
    // With the default tasks 3, 1 and 8, Tasks_3 belongs to the local player and Tasks_14 does
    // not, which the sensor tests rely on.
    Send(Endpoint::GameStart, fx::GameStart(imposters, tasks));
    Step();
    // Nothing in the test closes the start screen, so its closing is announced by hand.
    Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  }
  // Sets the position at once, with no walk in between. The sensor's answer to the new place is
  // read after a Step.
  void Place(int number, float x, float y) {
    world->GetPlayerController(number)->transform()->SetPosition({x, y, 0});
  }
  engine::Vector3 PositionOf(const std::string& path) {
    engine::GameObject* go = engine::GameObject::FindInScenes(path);
    EXPECT_NE(go, nullptr) << path;
    // A wrong path is recorded as a failure and yields a default vector, so the test goes on
    // without dereferencing null.
    return go != nullptr ? go->transform()->position() : engine::Vector3{};
  }
  // The local figure stands on `path`'s object (after a step away from everything).
  void StandAt(const std::string& path, float dx = 0, float dy = 0) {
    // The detour lets the sensor report the old surroundings as left, so that an object in reach
    // both before and after counts as newly entered. The log is cleared after these reports,
    // leaving just what the new place brings.
    Place(1, kNowhere.x, kNowhere.y);
    Step(2);
    log.entries.clear();
    const engine::Vector3 at = PositionOf(path);
    Place(1, at.x + dx, at.y + dy);
    Step(2);
  }
  // Whether the button is on screen: active, and not made invisible.
  static bool Visible(const ActionButton* b) {
    if (b == nullptr || !b->gameObject()->ActiveInHierarchy()) return false;
    const auto* group = b->GetComponent<engine::CanvasGroup>();
    // A button without a canvas group has nothing that could make it transparent, so being active
    // is enough.
    return group == nullptr || group->alpha > 0;
  }
  static bool Live(const ActionButton* b) { return Visible(b) && b->Interactable(); }
  // An empty result means that the label is missing or hidden; tests use it to say that no
  // cooldown is shown.
  std::string Cooldown(const ActionButton* b) {
    const engine::Text* text = b->CooldownText.Get();
    if (text == nullptr || !text->gameObject()->ActiveInHierarchy()) return "";
    return text->text();
  }
  // Holds `key` until `done` holds or `seconds` passed; true when it held.
  bool Walk(engine::Key key, const std::function<bool()>& done, double seconds) {
    // The condition is checked after a frame, never before the first one. The key is released in a
    // further frame, so the figure may be slightly beyond the spot where the condition first held,
    // while the result still tells what was seen before the release.
    present.input().KeyDown(key);
    bool reached = false;
    for (int i = 0; i < static_cast<int>(seconds / kFrame) && !reached; ++i) {
      Step();
      reached = done();
    }
    present.input().KeyUp(key);
    Step();
    return reached;
  }
  // One press of `key`, in a frame of its own (the frame's input starts after the presentation
  // has begun the frame, as the system's events do).
  void Press(engine::Key key) {
    pressed = key;
    Step();
    // Cleared before the next Step, or the hook would put the key down again and the release would
    // be lost.
    pressed.reset();
    present.input().KeyUp(key);
    Step();
  }

  static constexpr engine::Vector2 kNowhere{26.0f, 21.0f};  // nothing usable in reach
  const std::vector<fx::PlayerFields> kRoster = {
      {1, 0, false, "Pilot"}, {2, 1, false, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}};
  // Filled in SetUp, as it comes from a file that may fail to load. The scene is built from this
  // very object.
  std::optional<skarvel::sim::Station> station;
  // This pointer and hud are borrowed from the loaded scene; the fixture does not delete them.
  Game::World* world = nullptr;
  UI* hud = nullptr;
  SensorLog log;
  std::optional<engine::Key> pressed;
};

// ---------------------------------------------------------------------------------------------
// The sensor, on the scene's own objects and figures

struct Heard {
  const char* at;  // what the local figure stands on
  // No type means that the object named by the path must not be reported as entered.
  std::optional<EntityType> type;
  // Compared whenever a type is given, so for objects without a number the record has to carry 0.
  int id = 0;
};

// Checks one place in one of two ways. With a type, the first entered record of that type must
// have the expected id; records of other types are allowed, as neighbours may be in reach too.
// Without a type, no entered record may bear the object's name.
void ExpectHeard(const std::vector<SensorLog::Entry>& entries, const Heard& c) {
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
    return e.on && (!c.type || e.type == *c.type);
  });
  if (!c.type) {
    const bool usable = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
      // The name is what follows the last slash: "World/Player3" gives "Player3". For a path
      // without a slash, rfind returns npos, and adding 1 wraps to 0, so the whole string is
      // compared.
      return e.on && e.name == std::string(c.at).substr(std::string(c.at).rfind('/') + 1);
    });
    EXPECT_FALSE(usable) << c.at << " is not reported";
    return;
  }
  // Has to be fatal, since the next line dereferences the iterator.
  ASSERT_NE(it, entries.end()) << c.at;
  EXPECT_EQ(it->id, c.id) << c.at;
}

TEST_F(HudTest, SensorOfALivingAgentHearsStationsButNoFigures) {
  Start({2});
  for (const Heard& c : std::initializer_list<Heard>{
           {"World/Player3", std::nullopt},
           {"Station/Vents/Vent15", std::nullopt},
           {"Station/Tasks/Tasks_3", EntityType::TaskObject, 3},
           {"Station/Tasks/Tasks_14", std::nullopt},  // not this player's task
           {"Station/Usables/EmergencyButton", EntityType::EmergencyButton},
           {"Station/Usables/Wardrobe", EntityType::Wardrobe},
           {"Station/Usables/HighTechRadar", EntityType::Admin},
           {"Station/Usables/CameraScreen", EntityType::Camera},
       }) {
    // Paths starting with W are figures in the world, and the player stands 0.8 beside them.
    // Station objects are stood on exactly.
    StandAt(c.at, c.at[0] == 'W' ? 0.8f : 0.0f);
    ExpectHeard(log.entries, c);
  }
}

TEST_F(HudTest, SensorOfAnImposterHearsAgentsAndVentsButNotFellowImposters) {
  Start({1, 2});
  for (const Heard& c : std::initializer_list<Heard>{
           {"World/Player3", EntityType::Player, 3},
           {"World/Player2", std::nullopt},
           {"Station/Vents/Vent15", EntityType::Vent, 15},
       }) {
    StandAt(c.at, c.at[0] == 'W' ? 0.8f : 0.0f);
    ExpectHeard(log.entries, c);
  }
  // Leaving is classified again: the Agent who leaves reach is reported off.
  StandAt("World/Player3", 0.8f);
  Place(1, kNowhere.x, kNowhere.y);
  Step(2);
  // Guards the calls to back() below, which must not be made on an empty vector.
  ASSERT_FALSE(log.entries.empty());
  EXPECT_FALSE(log.entries.back().on);
  EXPECT_EQ(log.entries.back().type, EntityType::Player);
  EXPECT_EQ(log.entries.back().id, 3);
}

TEST_F(HudTest, SensorOfAGhostHearsItsTasksButNoBodiesOrEmergencyButton) {
  Start({2});
  Place(1, 31.0f, 26.5f);
  // The arguments are the killer, the victim and the place: player 2 kills player 3, and the body
  // becomes DeadBody3.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 33.0f, 26.5f));  // a body near us
  Step(2);
  // Hearing the body while alive comes first; it proves that the silence about the same body after
  // death is due to the player's state and not to the body's place.
  StandAt("World/Bodies/DeadBody3");
  ExpectHeard(log.entries, {"World/Bodies/DeadBody3", EntityType::DeadBody, 3});

  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 1, 40.0f, 40.0f));  // now we are dead
  Step();
  for (const Heard& c : std::initializer_list<Heard>{
           {"World/Bodies/DeadBody3", std::nullopt},
           {"Station/Usables/EmergencyButton", std::nullopt},
           {"Station/Tasks/Tasks_3", EntityType::TaskObject, 3},
       }) {
    StandAt(c.at);
    ExpectHeard(log.entries, c);
  }
}

TEST(PlayerSensorNames, IgnoredAndMalformedNamesReportNothing) {
  // Without a world a living Agent is enough to read names that need no figure.
  Game::PlayerController me;
  // The names cover a prefix without a number ("Tasks_", "DeadBody"), a number that does not parse
  // ("Tasks_x1"), a negative one ("Vent-2"), known words inside other names ("WallWardrobe") and
  // the empty name.
  for (const char* name : {"Wall3", "WallWardrobe", "TableLobby", "Tab", "Tasks_", "Tasks_x1",
                           "DeadBody", "Vent-2", "Corridor", ""}) {
    EXPECT_FALSE(hud::PlayerSensor::Classify(name, me, nullptr, nullptr)) << name;
  }
  // The counterpart to the loop: with the same null arguments a well-formed name is classified, so
  // the refusals above come from the names.
  EXPECT_EQ(hud::PlayerSensor::Classify("Door3", me, nullptr, nullptr)->type,
            EntityType::RoomEnter);
}

// ---------------------------------------------------------------------------------------------
// The buttons the sensor's records turn on and off

struct Touch {
  bool on;
  EntityType type;
  // A scene path. The test looks it up and fails if nothing is there, so a renamed object cannot
  // pass unnoticed.
  const char* object;
  int id = 0;
};

struct RuleCase {
  const char* name;
  bool imposter;
  // Dispatched in this order, which matters: the later rows extend the earlier ones by leaving
  // what was entered.
  std::vector<Touch> touches;
  std::vector<std::string> visible;  // the context buttons on screen afterwards
};

// Feeds records straight into the bus, so neither positions nor the sensor play a part. The
// buttons are read right after the last dispatch with no frame in between, which means that the
// HUD must react within the dispatch itself.
TEST_F(HudTest, SensorRecordsShowTheButtonsOfTheirTables) {
  const char* emergency = "Station/Usables/EmergencyButton";
  const char* camera = "Station/Usables/CameraScreen";
  const char* admin = "Station/Usables/HighTechRadar";
  const char* fix = "Station/Tasks/Tasks_17";
  const char* vent15 = "Station/Vents/Vent15";
  const char* vent1 = "Station/Vents/Vent1";
  // The middle rows form a chain. At the emergency button sabotage turns invisible, and the camera
  // then hides the emergency button. Leaving the camera brings back the emergency button but not
  // yet sabotage, which returns when the emergency button is left as well.
  const std::vector<RuleCase> cases = {
      {"agent at start", false, {}, {"UseButton", "MapButton"}},
      {"imposter at start", true, {}, {"KillButton", "SabotageButton", "MapButton"}},
      {"imposter at the button and a camera: the camera takes its place",
       true,
       {{true, EntityType::EmergencyButton, emergency}, {true, EntityType::Camera, camera}},
       {"KillButton", "CameraButton", "MapButton"}},
      {"leaving the camera brings the button back, sabotage still invisible",
       true,
       {{true, EntityType::EmergencyButton, emergency},
        {true, EntityType::Camera, camera},
        {false, EntityType::Camera, camera}},
       {"KillButton", "EmergencyButton", "MapButton"}},
      {"leaving both brings sabotage back",
       true,
       {{true, EntityType::EmergencyButton, emergency},
        {true, EntityType::Camera, camera},
        {false, EntityType::Camera, camera},
        {false, EntityType::EmergencyButton, emergency}},
       {"KillButton", "SabotageButton", "MapButton"}},
      {"an agent at a camera loses the use button until it leaves",
       false,
       {{true, EntityType::Camera, camera}},
       {"CameraButton", "MapButton"}},
      {"an agent at the admin table keeps the use button",
       false,
       {{true, EntityType::Admin, admin}},
       {"UseButton", "RadarButton", "MapButton"}},
      {"an imposter at a fix station uses it in sabotage's place",
       true,
       {{true, EntityType::Sabotage, fix, 17}},
       {"KillButton", "UseButton", "MapButton"}},
      {"and gets sabotage back on leaving",
       true,
       {{true, EntityType::Sabotage, fix, 17}, {false, EntityType::Sabotage, fix, 17}},
       {"KillButton", "SabotageButton", "MapButton"}},
      {"two vents in reach, one left: the vent button stays",
       true,
       {{true, EntityType::Vent, vent15, 15},
        {true, EntityType::Vent, vent1, 1},
        {false, EntityType::Vent, vent15, 15}},
       {"KillButton", "SabotageButton", "VentButton", "MapButton"}},
      {"the last vent left hides it",
       true,
       {{true, EntityType::Vent, vent15, 15},
        {true, EntityType::Vent, vent1, 1},
        {false, EntityType::Vent, vent15, 15},
        {false, EntityType::Vent, vent1, 1}},
       {"KillButton", "SabotageButton", "MapButton"}},
  };
  // Just the buttons in this list are compared. Another visible one, such as the chat button,
  // would not make a row fail.
  const std::vector<std::pair<std::string, ActionButton*>> buttons = {
      {"KillButton", hud->KillButton.Get()},     {"SabotageButton", hud->SabotageButton.Get()},
      {"VentButton", hud->VentButton.Get()},     {"UseButton", hud->UseButton.Get()},
      {"ReportButton", hud->ReportButton.Get()}, {"EmergencyButton", hud->EmergencyButton.Get()},
      {"CameraButton", hud->CameraButton.Get()}, {"RadarButton", hud->RadarButton.Get()},
      {"MapButton", hud->MapButton.Get()}};
  auto* bus = Game::EventManager::i();
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Out of reach of everything, with the controls of the side.
    hud->CameraButton.Get()->ClearSensorData();
    hud->RadarButton.Get()->ClearSensorData();
    // Rows such as the one with the camera end with sabotage invisible. The scene is shared by all
    // rows, so this must be undone before the next one.
    hud->SabotageButton.Get()->SetVisible(true);
    hud->ShowGameplayUI(c.imposter);
    for (const Touch& t : c.touches) {
      Game::EventSensorTriggeredData data;
      data.type = t.type;
      data.id = static_cast<std::uint8_t>(t.id);
      data.object = engine::GameObject::FindInScenes(t.object);
      ASSERT_TRUE(data.object) << t.object;
      bus->Dispatch(
          t.on ? Game::EventNames::SensorTriggeredOn : Game::EventNames::SensorTriggeredOff, data);
    }
    std::vector<std::string> visible;
    for (const auto& [name, button] : buttons) {
      if (Visible(button)) visible.push_back(name);
    }
    std::vector<std::string> expected = c.visible;
    // Both lists are sorted because the rows name a set of buttons, not an order.
    std::sort(expected.begin(), expected.end());
    std::sort(visible.begin(), visible.end());
    EXPECT_EQ(visible, expected);
  }
}

TEST_F(HudTest, ADeadPlayerAtAFixStationGetsNoUseButton) {
  Start({2});
  // The sabotage comes first and the death second, so the station is in use for a sabotage when
  // the dead player touches it.
  Send(Endpoint::Sabotage, fx::Sabotage(2));
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 1, 40.0f, 40.0f));
  Step();
  Game::EventSensorTriggeredData data;
  data.type = EntityType::Sabotage;
  data.id = 17;
  data.object = engine::GameObject::FindInScenes("Station/Tasks/Tasks_17");
  // The record is dispatched by hand, past the sensor's own filter for the dead. The HUD has to
  // turn it down by itself, storing no entry and leaving the button off.
  Game::EventManager::i()->Dispatch(Game::EventNames::SensorTriggeredOn, data);
  EXPECT_EQ(hud->UseButton.Get()->GetSensorDataCount(), 0);
  EXPECT_FALSE(hud->UseButton.Get()->Interactable());
}

// ---------------------------------------------------------------------------------------------
// The kill cooldown

TEST_F(HudTest, AnImposterWalkingToAnAgentGetsTheKillButtonExactlyWhenTheCooldownEnds) {
  Start({1});
  Place(1, 31.0f, 26.5f);
  // The gap is 2.5 units, which takes less than a second at 3 units/s. The limit of 3 s below
  // leaves room, and the cooldown of 15 s outlasts the walk.
  Place(3, 33.5f, 26.5f);  // a little beyond reach; no server confirms the walk, so keep it short
  hud::KillActionButton* kill = hud->KillButton.Get();
  ASSERT_TRUE(Visible(kill));
  EXPECT_TRUE(kill->IsCooldownActive());
  EXPECT_EQ(Cooldown(kill), "14 Sec") << "5 s of start and 10 s more, one frame gone";

  ASSERT_TRUE(Walk(
      engine::Key::Right, [&] { return kill->HasEntries(); }, 3.0))
      << "the sensor hears the Agent on the way";
  EXPECT_FALSE(kill->Interactable()) << "the cooldown still runs";
  // The target is remembered while the button stays off. This is what lets the end of the cooldown
  // enable the button without a new record from the sensor.
  EXPECT_TRUE(kill->EnablesAfterCooldown());

  int frames = 0;
  // The limit of 1200 frames turns a cooldown that never ends into a failure at the check below
  // instead of an endless loop. The button is checked before each Step, so the last check falls on
  // the frame just before the end.
  while (kill->IsCooldownActive() && frames < 20 * 60) {
    EXPECT_FALSE(kill->Interactable());
    Step();
    ++frames;
  }
  EXPECT_FALSE(kill->IsCooldownActive());
  EXPECT_TRUE(kill->Interactable()) << "on the frame the cooldown ended";
  EXPECT_EQ(Cooldown(kill), "");

  // After the local player's own kill: the kill cooldown, and no target any more.
  SentLog sent;
  Press(engine::Key::Q);
  EXPECT_EQ(sent.Count(Endpoint::KillPlayer), 1);
  // The key press sends just a request; it is this answer, naming player 1 as the killer, that
  // starts the kill cooldown and removes the target.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(1, 3, 33.5f, 26.5f));
  Step();
  EXPECT_TRUE(kill->IsCooldownActive());
  // The cooldown starts at 25 s and one frame has passed, so slightly less than 25 is left and the
  // whole seconds read 24.
  EXPECT_EQ(Cooldown(kill), "24 Sec");
  EXPECT_FALSE(kill->Interactable());
  EXPECT_EQ(kill->GetSensorDataCount(), 0);
}

TEST_F(HudTest, ATargetLeavingBeforeTheCooldownEndsLeavesTheKillButtonOff) {
  Start({1});
  Place(1, 31.0f, 26.5f);
  Place(3, 32.5f, 26.5f);
  Step(2);
  hud::KillActionButton* kill = hud->KillButton.Get();
  // The target has to be stored first, or the test would pass without a target ever having left.
  ASSERT_TRUE(kill->HasEntries());
  Place(1, kNowhere.x, kNowhere.y);
  Step(2);
  // Past the 5 s of start and 10 s of first cooldown, so the cooldown ends with nobody in reach.
  Skip(16);
  EXPECT_FALSE(kill->IsCooldownActive());
  EXPECT_FALSE(kill->Interactable());
}

TEST_F(HudTest, TheKillCooldownWaitsInAVentAndInTheCameraViewAndRestartsAfterAMeeting) {
  Start({1});
  hud::KillActionButton* kill = hud->KillButton.Get();
  // The answer comes without a press before it, so the pause and the EXIT caption follow from the
  // server's message alone.
  Send(Endpoint::EnterVent, fx::EnterVentAck(1, 15));
  Step();
  EXPECT_TRUE(kill->IsCooldownPaused());
  EXPECT_TRUE(hud->VentButton.Get()->AltModeActive());
  EXPECT_EQ(hud->VentButton.Get()->Caption.Get()->text(), "EXIT");
  // Read after the pause has begun. The value must be the same after a second of running frames.
  const float left = kill->CooldownTime;
  RunFor(1.0);
  EXPECT_FLOAT_EQ(kill->CooldownTime, left);
  Send(Endpoint::ExitVent, fx::ExitVentAck(1, 15));
  Step();
  EXPECT_FALSE(kill->IsCooldownPaused());
  EXPECT_FALSE(hud->VentButton.Get()->AltModeActive());

  // Blocking the input is how the test plays an open camera view; no view is opened.
  world->BlockLocalInput(Game::InputBlock::CameraView, true);  // the camera view is open
  Step();
  EXPECT_TRUE(kill->IsCooldownPaused());
  world->BlockLocalInput(Game::InputBlock::CameraView, false);
  Step();
  EXPECT_FALSE(kill->IsCooldownPaused());

  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 20));
  Game::EventManager::i()->Dispatch(Game::EventNames::MeetingUiHidden);
  Step();
  // Nearly all of the first 15 s were still left, as the second in the vent did not count.
  // Resuming them would show 14, so 11 proves a restart: 12 s less one frame.
  EXPECT_EQ(Cooldown(kill), "11 Sec") << "the post-meeting cooldown of 12 s";
}

// ---------------------------------------------------------------------------------------------
// Recovery from refusals and silence

TEST_F(HudTest, ARefusedKillFreesThePrimaryActionsAfterABoundedWait) {
  Start({1});
  Place(1, 31.0f, 26.5f);
  Place(3, 32.5f, 26.5f);
  Skip(16);
  hud::KillActionButton* kill = hud->KillButton.Get();
  ASSERT_TRUE(kill->Interactable());
  SentLog sent;
  Press(engine::Key::Q);
  ASSERT_EQ(sent.Count(Endpoint::KillPlayer), 1);
  EXPECT_FALSE(kill->Interactable());
  // The wait for an answer is shared: pressing kill turns sabotage off too, though sabotage was
  // not pressed.
  EXPECT_FALSE(hud->SabotageButton.Get()->Interactable());
  // The server refuses a kill in silence; the wait is bounded.
  RunFor(static_cast<double>(UI::kAnswerWaitSeconds) - 0.2);
  EXPECT_FALSE(kill->Interactable());
  // The two runs bracket the limit: the first stops 0.2 s short of it, apart from the frames of
  // the press, and the second goes about 0.2 s past it.
  RunFor(0.4);
  EXPECT_FALSE(hud->AwaitingAnswer());
  EXPECT_TRUE(kill->Interactable()) << "the target is still in reach";
  EXPECT_TRUE(hud->SabotageButton.Get()->Interactable());
}

TEST_F(HudTest, ATargetThatDiesInReachLeavesTheKillButton) {
  Start({1, 2});
  Place(1, 31.0f, 26.5f);
  Place(3, 32.5f, 26.5f);
  Skip(16);
  hud::KillActionButton* kill = hud->KillButton.Get();
  ASSERT_TRUE(kill->Interactable());
  // Imposter 2 makes this kill. The target has to leave the button although the local player
  // neither pressed nor moved.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 32.5f, 26.5f));
  Step(2);
  EXPECT_EQ(kill->GetSensorDataCount(), 0);
  EXPECT_FALSE(kill->Interactable());
  SentLog sent;
  Press(engine::Key::Q);
  EXPECT_EQ(sent.Count(Endpoint::KillPlayer), 0) << "no kill of the dead";
}

TEST_F(HudTest, BodiesStayUntilTheMeetingOpensAndThenLeaveTheReportButton) {
  Place(1, 31.0f, 26.5f);
  Start({2});
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 32.5f, 26.5f));
  Step(2);
  hud::ReportActionButton* report = hud->ReportButton.Get();
  ASSERT_TRUE(Live(report));
  SentLog sent;
  Press(engine::Key::R);
  EXPECT_EQ(sent.Count(Endpoint::ReportBody), 1);
  // The report is just a request. Removing the body on the press would lose it if the server
  // refused.
  EXPECT_EQ(world->DeadBodyCount(), 1u) << "the server has not decided yet";
  // The server's answer opens the meeting, which clears the body from the world and its entry from
  // the report button.
  Send(Endpoint::ReportBody, fx::ReportBodyInfo(1, 3, 20));
  Step(2);
  EXPECT_EQ(world->DeadBodyCount(), 0u);
  EXPECT_FALSE(Visible(report));
  EXPECT_EQ(report->GetSensorDataCount(), 0);
}

TEST_F(HudTest, ARefusedTaskStartFreesTheUseButtonWhileTheStationIsInReach) {
  Start({2});
  StandAt("Station/Tasks/Tasks_3");
  hud::UseActionButton* use = hud->UseButton.Get();
  ASSERT_TRUE(Live(use));
  SentLog sent;
  Press(engine::Key::E);
  EXPECT_EQ(sent.Count(Endpoint::TaskStart), 1);
  EXPECT_FALSE(use->Interactable());
  Send(Endpoint::TaskStart, fx::TaskStartAck(false));
  // Checked with no Step after the answer, so the button must be freed while the message is
  // handled, not in a later frame.
  EXPECT_TRUE(use->Interactable());
  // Accepted: the minigame has the player now; the button waits for it to close.
  Press(engine::Key::E);
  Send(Endpoint::TaskStart, fx::TaskStartAck(true));
  EXPECT_FALSE(use->Interactable());
}

// ---------------------------------------------------------------------------------------------
// Keys and presses

TEST_F(HudTest, KeysWorkOnlyTheButtonsThatAreLiveAndEscOpensTheSettings) {
  int settings = 0;
  int closed = 0;
  hud->openers.settings = [&] { ++settings; };
  Start({2});
  SentLog sent;
  // Nothing in reach: E, Q, R and V send nothing.
  for (engine::Key key : {engine::Key::E, engine::Key::Q, engine::Key::R, engine::Key::V}) {
    Press(key);
  }
  EXPECT_TRUE(sent.sent.empty());
  Press(engine::Key::Escape);
  EXPECT_EQ(settings, 1);
  // Returns true on its first call alone, as if one view were open. The first Escape is used up by
  // closing it and settings stays at 1; on the second Escape nothing is closed, so settings
  // becomes 2.
  hud->closeTopView = [&] { return ++closed == 1; };
  Press(engine::Key::Escape);
  EXPECT_EQ(settings, 1) << "the open view closed first";
  Press(engine::Key::Escape);
  EXPECT_EQ(settings, 2);

  // The emergency button in reach: E opens the meeting popup.
  int popups = 0;
  hud->openers.emergencyPopup = [&] { ++popups; };
  StandAt("Station/Usables/EmergencyButton");
  Press(engine::Key::E);
  EXPECT_EQ(popups, 1);
}

TEST_F(HudTest, TheVentPressClearsTheOtherTargetsAndAsksForTheNearestVent) {
  Start({1});
  StandAt("Station/Vents/Vent15", 0.2f);
  hud::VentActionButton* vent = hud->VentButton.Get();
  ASSERT_TRUE(Live(vent));
  // Dispatched by hand, as player 3 need not stand near the vent; the record just has to be stored
  // on the kill button.
  Game::EventSensorTriggeredData agent;  // an Agent in reach too
  agent.type = EntityType::Player;
  agent.id = 3;
  agent.object = engine::GameObject::FindInScenes("World/Player3");
  Game::EventManager::i()->Dispatch(Game::EventNames::SensorTriggeredOn, agent);
  ASSERT_EQ(hud->KillButton.Get()->GetSensorDataCount(), 1);
  SentLog sent;
  Press(engine::Key::V);
  EXPECT_EQ(hud->KillButton.Get()->GetSensorDataCount(), 0) << "no kill from inside a vent";
  EXPECT_EQ(sent.Count(Endpoint::EnterVent), 1);
  // The button takes on its EXIT face at the press, ahead of the answer. That is why silence must
  // turn it back, as checked at the end.
  EXPECT_TRUE(vent->AltModeActive());
  EXPECT_FALSE(vent->Interactable()) << "until the server answers";
  EXPECT_EQ(vent->Caption.Get()->text(), "EXIT");
  // No answer (refused): the button is back as it was.
  RunFor(static_cast<double>(UI::kAnswerWaitSeconds) + 0.2);
  // The player is still at the vent, so the button is usable again as well as back in its normal
  // mode.
  EXPECT_TRUE(vent->Interactable());
  EXPECT_FALSE(vent->AltModeActive());
  EXPECT_EQ(vent->Caption.Get()->text(), "VENT");
}

// ---------------------------------------------------------------------------------------------
// One button on its own, on the scene's kill button

TEST_F(HudTest, CooldownCountsDownInWholeSecondsAndEndsAtZero) {
  hud::KillActionButton* kill = hud->KillButton.Get();
  hud->ShowGameplayUI(true);
  struct Case {
    float seconds;
    const char* shown;  // after one frame
    // True when the time given is used up by the first frame; zero and negative times count as
    // used up too.
    bool endsOnFirstFrame;
  };
  // One frame takes 14.7 to just under it, shown as 14, and 0.9 still shows as 0 while the
  // cooldown runs. A time of 1/120 s is shorter than a frame, so it ends at once and the label is
  // hidden.
  for (const Case c : {Case{14.7f, "14 Sec", false}, Case{0.9f, "0 Sec", false},
                       Case{1.0f / 120, "", true}, Case{0, "", true}, Case{-3, "", true}}) {
    SCOPED_TRACE(c.seconds);
    kill->ClearSensorData();
    kill->ActivateCooldown(c.seconds);
    Step();
    EXPECT_EQ(kill->IsCooldownActive(), !c.endsOnFirstFrame);
    EXPECT_EQ(Cooldown(kill), c.shown);
    // Longer than the longest case of 14.7 s, so no cooldown reaches into the next case.
    Skip(16);
    EXPECT_FALSE(kill->IsCooldownActive());
    EXPECT_FALSE(kill->Interactable()) << "no target: the end enables nothing";
  }
  // The fraction is cut off, not rounded: 14.7 gives 14 and not 15.
  EXPECT_EQ(ActionButton::FormatCooldown(14.7f), "14 Sec");
  EXPECT_EQ(ActionButton::FormatCooldown(0.2f), "0 Sec");
}

TEST_F(HudTest, FacesFollowTheModeAndVisibilityKeepsTheFace) {
  hud->ShowGameplayUI(true);
  hud::VentActionButton* vent = hud->VentButton.Get();
  vent->Show();
  vent->Disable();
  // The mode and the enabled state are separate. Changing the mode of a disabled button must pick
  // the inactive sprite of the new mode and not enable it.
  vent->SetAltModeActive(true);
  EXPECT_FALSE(vent->Interactable());
  EXPECT_EQ(vent->GetComponent<engine::Image>()->sprite, vent->AltInactiveSprite);
  vent->Enable();
  EXPECT_EQ(vent->GetComponent<engine::Image>()->sprite, vent->AltActiveSprite);

  hud::SabotageActionButton* sabotage = hud->SabotageButton.Get();
  sabotage->Disable();
  // No frame runs in the rest of this test, so the 3 s stay whole and the label depends on the
  // calls alone.
  sabotage->ActivateCooldown(3);
  sabotage->SetVisible(false);
  EXPECT_FALSE(Visible(sabotage));
  EXPECT_EQ(Cooldown(sabotage), "");
  sabotage->SetVisible(true);
  EXPECT_FALSE(sabotage->Interactable()) << "the inactive face stays inactive";
  EXPECT_NE(Cooldown(sabotage), "") << "time remains";
  // Stopped before the button is hidden and shown again: becoming visible must not bring back a
  // label for a cooldown that is over.
  sabotage->DeactivateCooldown();
  sabotage->SetVisible(false);
  sabotage->SetVisible(true);
  EXPECT_EQ(Cooldown(sabotage), "") << "no time left";
}

TEST_F(HudTest, EntriesAreKeptByObjectAndTheNearestFirstStoredWins) {
  Start({1});
  Place(1, 31.0f, 26.5f);
  Step();
  hud::KillActionButton* kill = hud->KillButton.Get();
  // The frame before may have let the sensor store entries. No further frame runs, so from here on
  // the button holds just what the test adds.
  kill->ClearSensorData();
  const auto record = [](EntityType type, int id, const char* path) {
    Game::EventSensorTriggeredData d;
    d.type = type;
    d.id = static_cast<std::uint8_t>(id);
    d.object = engine::GameObject::FindInScenes(path);
    return d;
  };
  // Seen from the local figure at (31, 26.5), players 3 and 4 are 2 units away and player 2 is 3
  // units away. Player 2 is added first to show that distance counts before order.
  Place(3, 33.0f, 26.5f);
  Place(4, 29.0f, 26.5f);  // as far on the other side
  Place(2, 31.0f, 29.5f);
  kill->AddSensorData(record(EntityType::Player, 2, "World/Player2"));
  kill->AddSensorData(record(EntityType::Player, 3, "World/Player3"));
  kill->AddSensorData(record(EntityType::Player, 4, "World/Player4"));
  // Adding the same object again keeps the count at 3 and its place in the order. Moved to the
  // end, it would lose the tie to player 4.
  kill->AddSensorData(record(EntityType::Player, 3, "World/Player3"));  // replaces its own
  EXPECT_EQ(kill->GetSensorDataCount(), 3);
  EXPECT_EQ(kill->GetDataForClosestObject()->id, 3) << "of equal distances the first stored";
  kill->RemoveSensorData(record(EntityType::Vent, 3, "World/Player3"));
  EXPECT_EQ(kill->GetSensorDataCount(), 3) << "another type for the same object stays";
  // Object and type match while the id is 0 instead of 3, and the entry still goes.
  kill->RemoveSensorData(record(EntityType::Player, 0, "World/Player3"));
  EXPECT_EQ(kill->GetDataForClosestObject()->id, 4) << "the id is not compared";
  kill->ClearSensorData();
  // With no entries the result is empty, so a caller has to test it before reading the id.
  EXPECT_FALSE(kill->GetDataForClosestObject());
}

}  // namespace
}  // namespace uitest

// ---------------------------------------------------------------------------------------------
// Layout at 1280x720

namespace uitest {
namespace {

struct Box {
  std::string name;
  engine::RectF rect;
};

// The HUD's visible pieces: its buttons, the joystick, the waiting banner and the notice.
void Collect(engine::GameObject* go, std::vector<Box>& out) {
  // An inactive or fully transparent object ends the descent, so its children are left out even if
  // they are active themselves.
  if (!go->ActiveInHierarchy()) return;
  if (const auto* group = go->GetComponent<engine::CanvasGroup>(); group && group->alpha <= 0) {
    return;
  }
  // Buttons and the joystick are known by their component, the other pieces by object name.
  // Renaming one of these would drop it from the layout check.
  const bool piece = go->GetComponent<engine::Button>() != nullptr ||
                     go->GetComponent<engine::Joystick>() != nullptr || go->name() == "WaitUI" ||
                     go->name() == "Notice" || go->name() == "TasksPanel" ||
                     go->name() == "SabotageMap";
  if (piece) {
    out.push_back({go->name(), go->GetComponent<engine::RectTransform>()->rect()});
    return;  // a piece's own children are part of it
  }
  for (std::size_t i = 0; i < go->transform()->childCount(); ++i) {
    Collect(go->transform()->GetChild(i)->gameObject(), out);
  }
}

// The comparisons are strict, so boxes that share an edge do not overlap: one from 0 to 100 and
// one starting at 100 fail the test 100 < 100.
bool Overlap(const engine::RectF& a, const engine::RectF& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST_F(HudTest, NoTwoVisibleHudPiecesOverlapAt1280x720) {
  const auto touch = [](EntityType type, const char* path, int id = 0) {
    Game::EventSensorTriggeredData d;
    d.type = type;
    d.id = static_cast<std::uint8_t>(id);
    d.object = engine::GameObject::FindInScenes(path);
    Game::EventManager::i()->Dispatch(Game::EventNames::SensorTriggeredOn, d);
  };
  // Checks one state of the HUD: enough pieces are visible, they lie within the screen, and no two
  // of them overlap. The minimum count keeps the check from passing on a HUD that shows too
  // little; on failure the names found are printed.
  const auto check = [&](const char* state, std::size_t atLeast) {
    SCOPED_TRACE(state);
    hud->ShowNotice("Bo has left the game", 5);
    present.PollInput(false);  // lays out what was shown since the last frame
    std::vector<Box> boxes;
    Collect(engine::GameObject::FindInScenes("Canvas/HUD"), boxes);
    std::string names;
    for (const Box& b : boxes) names += b.name + " ";
    EXPECT_GE(boxes.size(), atLeast) << names;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const engine::RectF& r = boxes[i].rect;
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 1280 && r.y + r.h <= 720)
          << boxes[i].name << " leaves the screen";
      // Starting at i + 1 compares a pair once and never a box with itself.
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        EXPECT_FALSE(Overlap(r, boxes[j].rect)) << boxes[i].name << " and " << boxes[j].name;
      }
    }
  };
  touch(EntityType::Wardrobe, "Station/Usables/Wardrobe");
  check("waiting at the wardrobe", 5);

  Start({1});
  Place(1, 31.0f, 26.5f);
  // This kill supplies DeadBody4, which the touches below look up by path; the frames after it
  // come before that lookup.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 4, 32.0f, 26.5f));
  Step(2);
  touch(EntityType::Player, "World/Player3", 3);
  touch(EntityType::Vent, "Station/Vents/Vent15", 15);
  touch(EntityType::DeadBody, "World/Bodies/DeadBody4", 4);
  touch(EntityType::Admin, "Station/Usables/HighTechRadar");
  touch(EntityType::Wardrobe, "Station/Usables/Wardrobe");
  check("an Imposter with every button up", 9);
  hud->openers.sabotageMap();
  // One more piece than in the state before, which is the map itself.
  check("an Imposter with the sabotage map open over the HUD", 10);
  // Closed through its own button, so the map is not up when the Agent's layout is checked.
  engine::GameObject::FindInScenes("Canvas/HUD/SabotageMap/Close")
      ->GetComponent<engine::Button>()
      ->onClick.Invoke();

  // Switches the same scene to an Agent's controls without a new match. The touches after it are
  // sent anew for this set of buttons.
  hud->ShowGameplayUI(false);
  touch(EntityType::TaskObject, "Station/Tasks/Tasks_3", 3);
  touch(EntityType::DeadBody, "World/Bodies/DeadBody4", 4);
  touch(EntityType::Admin, "Station/Usables/HighTechRadar");
  // Shown directly, since no touch in this test brings up the chat button.
  hud->ChatButton.Get()->Show();
  check("an Agent at a station, a body and the admin table, with the chat", 8);
}

}  // namespace
}  // namespace uitest
