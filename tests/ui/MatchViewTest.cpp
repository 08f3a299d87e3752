// What a player sees of the match scene built from the station: the waiting banner, the start and
// end screens, dead bodies, the figures and name tags the local player can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/input/InputState.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "hud/SecurityViews.h"
#include "hud/UI.h"
#include "match/Constants.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/ServerMessages.h"
#include "match/World.h"
#include "meetings/ChatFeature.h"
#include "meetings/MeetingFeature.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "tasks/TaskManager.h"
#include "ui/GameScene.h"
#include "ui/UiFactory.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Game::GameplayManager;

// Width of `text` laid out as written (no markup read), at the label's size.
float PlainWidth(const engine::Text& label, const std::string& text) {
  engine::Text plain;
  plain.SetFontSize(label.fontSize());
  plain.supportRichText = false;
  plain.SetText(text);
  return plain.preferredWidth();
}

// Records what touches the object it sits on.
class TouchLog final : public engine::Component, public engine::TriggerHandler {
 public:
  void OnTriggerEnter2D(engine::Collider2D* other) override {
    entered.push_back(other->gameObject()->name());
  }
  void OnTriggerExit2D(engine::Collider2D*) override {}
  std::vector<std::string> entered;
};

// A view on the HUD that answers keys as the scene's views do: Esc closes it while it is open.
// It notes every key it is offered.
class EscapableView final : public Game::MatchFeature {
 public:
  void Attach(Game::MessageRouter&) override {}
  bool OnKey(engine::Key key) override {
    offered.push_back(key);
    if (key != engine::Key::Escape || !open) return false;
    open = false;
    return true;
  }
  bool open = true;
  std::vector<engine::Key> offered;
};

// The match scene of a 10-player room joined as player 1 (an Agent) with three others.
class MatchViewTest : public UiFixture {
 protected:
  static constexpr const char* kRoomCode = "<color=red>QX4</color>";

  void SetUp() override { Join(kRoster); }
  void TearDown() override { GameplayManager::ResetForTests(); }

  void Join(const std::vector<fx::PlayerFields>& roster) {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, kRoomCode, {}, roster);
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
  // The path of a received body: the channel's verifier, then the match state's router.
  void Send(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }
  // Presses and releases `key` in the next frame, where the input pump puts it: after the
  // frame's input has begun and before the UI routes it.
  void Press(engine::Key key) {
    const auto hook = loop->AddInputHook([this, key] {
      present.input().KeyDown(key);
      present.input().KeyUp(key);
      present.PollInput(false);
    });
    Step();
    loop->RemoveHook(hook);
  }
  // Adds a view to the scene's features and returns it.
  EscapableView* AddView(std::string_view name, int updateOrder, int inputPriority) {
    auto view = std::make_unique<EscapableView>();
    EscapableView* added = view.get();
    world->GetComponent<Game::MatchFeatures>()->Add(name, updateOrder, inputPriority,
                                                    std::move(view));
    return added;
  }
  engine::Text* Label(const std::string& path) {
    auto* go = engine::GameObject::FindInScenes(path);
    return go != nullptr ? go->GetComponent<engine::Text>() : nullptr;
  }
  void Place(int number, float x, float y) {
    world->GetPlayerController(number)->transform()->SetPosition({x, y, 0});
  }
  engine::GameObject* Figure(int number) {
    return engine::GameObject::FindInScenes("World/Player" + std::to_string(number));
  }
  bool Drawn(int number) {
    auto* sprite = Figure(number)->GetComponent<engine::SpriteRenderer>();
    return sprite->isActiveAndEnabled();
  }
  engine::Text* Tag(int number) { return Label("Canvas/NameTags/Tag" + std::to_string(number)); }
  bool TagShown(int number) { return Tag(number)->gameObject()->ActiveInHierarchy(); }

  const std::vector<fx::PlayerFields> kRoster = {
      {1, 0, false, "Pilot"}, {2, 1, true, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}};
  std::optional<skarvel::sim::Station> station;
  Game::World* world = nullptr;
};

TEST_F(MatchViewTest, RoomCodeIsShownAsTheServerSentIt) {
  engine::Text* code = Label("Canvas/HUD/WaitUI/RoomCode");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), kRoomCode);
  EXPECT_EQ(code->preferredWidth(), PlainWidth(*code, kRoomCode))
      << "the markup is shown as characters, not read as a colour";
}

TEST_F(MatchViewTest, StartScreenShowsItsTwoLabelsAndTheEndScreenNotTheStartText) {
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Step();
  const std::string screen = "Overlay/GameStartEndUI/";
  EXPECT_EQ(Label(screen + "Label2")->text(), "There is");
  EXPECT_EQ(Label(screen + "Label2_1")->text(), "1 Skarvel");

  // An end reason the screens have no text for leaves the end view's own (empty) label.
  Send(Endpoint::GameEnd, fx::GameEnd(1, {2}, 9));
  Step();
  ASSERT_TRUE(engine::GameObject::FindInScenes("Overlay/GameStartEndUI")->ActiveInHierarchy());
  EXPECT_EQ(Label(screen + "Label2")->text(), "");
  EXPECT_EQ(Label(screen + "Label2_1")->text(), "");
}

// Each screen that takes the stick gives back only its own reason: the figure walks again once
// the reveal, the admin map and the meeting have all closed, whatever order they close in.
TEST_F(MatchViewTest, TheLocalFigureWalksOnlyOnceEveryScreenThatStoppedItHasClosed) {
  Game::PlayerController* me = world->GetPlayerController(1);
  ASSERT_NE(me, nullptr);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Send(Endpoint::AccessSensors, fx::AccessSensorsAck(true));
  Step();
  Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  EXPECT_TRUE(me->InputDisabled()) << "the admin map is still open";
  EXPECT_TRUE(
      world->GetComponent<Game::MatchFeatures>()->Find<hud::SecurityViews>()->AliveMapOpen());

  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 20));
  Send(Endpoint::ReleaseSensors, fx::ReleaseSensorsAck(true));
  EXPECT_TRUE(me->InputDisabled()) << "the meeting is still open";
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::Meeting));

  Game::EventManager::i()->Dispatch(Game::EventNames::MeetingUiHidden);
  EXPECT_FALSE(me->InputDisabled());
  EXPECT_FALSE(world->LocalInputBlocks().Any());
}

// Chat lines reach the scene's chat feature through the endpoint table; a sender who is no
// player of the room is dropped and counted.
TEST_F(MatchViewTest, ChatLinesReachTheScenesChatFeature) {
  auto* features = world->GetComponent<Game::MatchFeatures>();
  ASSERT_NE(features, nullptr);
  auto* chat = features->Find<meetings::ChatFeature>();
  ASSERT_NE(chat, nullptr);
  const std::uint64_t dropped = GameplayManager::i()->DroppedMessages();
  Send(Endpoint::ChatMessage, fx::ChatMessage(2, "where?", 99));
  Send(Endpoint::ChatMessage, fx::ChatMessage(200, "nobody"));
  Send(Endpoint::ChatMessage, {});  // every field default: sender 0
  ASSERT_EQ(chat->Lines().size(), 1u);
  EXPECT_EQ(chat->Lines()[0].text, "where?");
  EXPECT_EQ(chat->Lines()[0].sender, 2);
  EXPECT_EQ(chat->Lines()[0].time, 99u);
  EXPECT_EQ(GameplayManager::i()->DroppedMessages(), dropped + 2);
}

// The task messages reach the scene's task manager through the endpoint table; the assignment
// at the start is in place before the match state raises "g-sg".
TEST_F(MatchViewTest, TaskMessagesReachTheScenesTaskManagerWithTheAssignmentFirst) {
  auto* tasks = world->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>();
  ASSERT_NE(tasks, nullptr);
  struct AtStart {
    tasks::TaskManager* tasks = nullptr;
    int total = -1;
    void On(const Game::EventData*) { total = tasks->TotalTasks(); }
  } probe{tasks};
  Game::EventManager::i()->Listen(Game::EventNames::GameStarted, &probe, &AtStart::On);
  const std::uint64_t dropped = GameplayManager::i()->DroppedMessages();

  Send(Endpoint::GameStart, fx::GameStart({2}, {3, 1, 8}, 9));
  EXPECT_EQ(probe.total, 9) << "assigned before g-sg";
  EXPECT_EQ(tasks->GetTasksList(), (std::vector<std::int8_t>{3, 1, 8}));
  EXPECT_FALSE(tasks->LocalIsImposter());
  tasks->SetCurrentTask(3);
  Send(Endpoint::TaskStart, fx::TaskStartAck(false));
  EXPECT_FALSE(tasks->GetGameTask(3)->IsShown());
  Send(Endpoint::TaskStart, fx::TaskStartAck(true));
  EXPECT_TRUE(tasks->GetGameTask(3)->IsShown());
  Send(Endpoint::TaskCompleteStatus, fx::TaskCompleteStatus(11, 7));
  EXPECT_EQ(tasks->TasksDone(), 11);
  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(3, 6));
  EXPECT_EQ(tasks->TasksDone(), 6) << "the count that comes with a leaver";
  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(9, 2));
  EXPECT_EQ(tasks->TasksDone(), 6) << "a leaver the match state refused goes no further";
  EXPECT_EQ(GameplayManager::i()->DroppedMessages(), dropped + 1);
  Game::EventManager::i()->RemoveAllListeners(&probe);
}

// An open minigame stops the local figure; a meeting closes it, keeping the task it served, and
// the task panel shows in the scene's HUD.
TEST_F(MatchViewTest, AMeetingClosesTheOpenMinigameWhichHeldTheFigure) {
  auto* tasks = world->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>();
  ASSERT_NE(tasks, nullptr);
  Send(Endpoint::GameStart, fx::GameStart({2}, {3, 9}, 9));
  Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  Step();
  auto* panel = engine::GameObject::FindInScenes("Canvas/HUD/TasksPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->ActiveInHierarchy());
  EXPECT_EQ(Label("Canvas/HUD/TasksPanel/Task1")->text(), "Coolant: Repair Pipes");
  tasks->SetCurrentTask(9);
  Send(Endpoint::TaskStart, fx::TaskStartAck(true));
  Step();
  tasks::GameTask* minigame = tasks->GetGameTask(9);
  ASSERT_TRUE(minigame->IsShown());
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::Minigame));
  EXPECT_TRUE(world->GetPlayerController(1)->InputDisabled());

  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 20));
  Step();
  EXPECT_FALSE(minigame->IsShown());
  EXPECT_FALSE(world->LocalInputBlocks().Holds(Game::InputBlock::Minigame));
  EXPECT_EQ(tasks->CurrentTaskID(), 9) << "the task waits for the next use";
  Game::EventManager::i()->Dispatch(Game::EventNames::MeetingUiHidden);
  EXPECT_FALSE(world->GetPlayerController(1)->InputDisabled());
}

// An open minigame is the view on top of the keys: Esc closes it, and no key press goes further
// down the scene's features while it is open.
TEST_F(MatchViewTest, EscClosesTheOpenMinigameAndItsKeysGoNoFurther) {
  auto* features = world->GetComponent<Game::MatchFeatures>();
  auto* tasks = features->Find<tasks::TaskManager>();
  Send(Endpoint::GameStart, fx::GameStart({2}, {3, 9}, 9));
  Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  Step();
  EXPECT_FALSE(tasks->OnKey(engine::Key::Space)) << "nothing open: keys pass by";
  tasks->SetCurrentTask(3);
  Send(Endpoint::TaskStart, fx::TaskStartAck(true));
  Step();
  ASSERT_TRUE(tasks->GetGameTask(3)->IsShown());
  EXPECT_TRUE(features->OfferKey(engine::Key::Space));
  EXPECT_TRUE(tasks->GetGameTask(3)->IsShown());
  EXPECT_TRUE(features->OfferKey(engine::Key::Escape));
  EXPECT_FALSE(tasks->GetGameTask(3)->IsShown());
  EXPECT_FALSE(world->LocalInputBlocks().Any());
}

// The map marks the task manager's stations: an Agent's unfinished tasks, and a hidden player's
// pretend ones (he has none to do, but his map must look like an Agent's).
TEST_F(MatchViewTest, TheMapMarksTheTaskManagersStationsPretendOnesForAHiddenPlayer) {
  auto* tasks = world->GetComponent<Game::MatchFeatures>()->Find<tasks::TaskManager>();
  ASSERT_NE(tasks, nullptr);
  Send(Endpoint::GameStart, fx::GameStart({1}, {3, 9}, 9));
  Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  Step();
  ASSERT_TRUE(tasks->LocalIsImposter());
  EXPECT_TRUE(tasks->GetTasksList().empty()) << "nothing to use";
  auto* hudUi = engine::GameObject::FindInScenes("Canvas/HUD")->GetComponent<hud::UI>();
  hudUi->ToggleWorldMap();
  Step();
  auto marked = [](int id) {
    auto* go = engine::GameObject::FindInScenes("Views/WorldMap/Frame/Map/Tasks/Task" +
                                                std::to_string(id));
    return go != nullptr && go->ActiveInHierarchy();
  };
  EXPECT_TRUE(marked(3));
  EXPECT_TRUE(marked(9));
  EXPECT_FALSE(marked(1));
}

// The voting messages reach the scene's meeting feature; a voter who is no player of the room
// and an overlong result are dropped and counted.
TEST_F(MatchViewTest, VotingMessagesReachTheScenesMeetingFeature) {
  auto* meeting = world->GetComponent<Game::MatchFeatures>()->Find<meetings::MeetingFeature>();
  ASSERT_NE(meeting, nullptr);
  const std::uint64_t dropped = GameplayManager::i()->DroppedMessages();
  Send(Endpoint::StartVoting, fx::StartVoting(30));
  Send(Endpoint::RegisterVote, fx::RegisterVote(3, 1));
  Send(Endpoint::RegisterVote, fx::RegisterVote(0));
  Send(Endpoint::RegisterVote, fx::RegisterVote(3, 2));
  EXPECT_EQ(meeting->VotingTime(), 30);
  EXPECT_EQ(meeting->Voted(), (std::vector<std::uint8_t>{3}));
  Send(Endpoint::VotingResult, fx::VotingResult({0, 3, -1}, true));
  EXPECT_EQ(meeting->ResultVotes(), (std::vector<int>{0, 3, -1}));
  EXPECT_TRUE(meeting->ResultImposter());
  Send(Endpoint::VotingResult, fx::VotingResult(std::vector<std::int8_t>(257, 1), false));
  EXPECT_EQ(meeting->ResultVotes(), (std::vector<int>{0, 3, -1}));
  EXPECT_EQ(GameplayManager::i()->DroppedMessages(), dropped + 2);
}

// The camera answers reach the HUD's security views: the blink lights follow the watchers, and
// the view opens (stopping the figure) only when the local player asked for it.
TEST_F(MatchViewTest, CameraAnswersLightTheCamerasAndOpenTheViewTheLocalPlayerAskedFor) {
  auto* views = world->GetComponent<Game::MatchFeatures>()->Find<hud::SecurityViews>();
  ASSERT_NE(views, nullptr);
  auto* blink = engine::GameObject::FindInScenes("Station/Cameras/Camera1/BlinkLight");
  ASSERT_NE(blink, nullptr);
  Game::PlayerController* me = world->GetPlayerController(1);

  Send(Endpoint::AccessCamera, fx::AccessCameraAck(true));  // someone else watches
  EXPECT_TRUE(blink->ActiveSelf());
  EXPECT_FALSE(views->CameraViewOpen());
  EXPECT_FALSE(me->InputDisabled());

  views->SetCameraAccess(true);
  Send(Endpoint::AccessCamera, fx::AccessCameraAck(true));
  EXPECT_TRUE(views->CameraViewOpen());
  EXPECT_TRUE(me->InputDisabled());
  Send(Endpoint::ReleaseCamera, fx::ReleaseCameraAck(true, 2));
  EXPECT_TRUE(blink->ActiveSelf()) << "two still watch";
  EXPECT_FALSE(views->CameraViewOpen());
  EXPECT_FALSE(views->IsCameraAccess());
  EXPECT_FALSE(me->InputDisabled());
  Send(Endpoint::ReleaseCamera, fx::ReleaseCameraAck(true, 0));
  EXPECT_FALSE(blink->ActiveSelf());

  views->SetCameraAccess(true);
  Send(Endpoint::AccessCamera, fx::AccessCameraAck(false));
  EXPECT_FALSE(views->IsCameraAccess()) << "refused";
  EXPECT_FALSE(views->CameraViewOpen());
}

// A player leaving the running match is named on the HUD's notice line for five seconds.
TEST_F(MatchViewTest, ALeaverIsNamedOnTheNoticeLineForFiveSeconds) {
  auto* notice = engine::GameObject::FindInScenes("Canvas/HUD/Notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->ActiveInHierarchy());
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(3));
  Step();
  EXPECT_TRUE(notice->ActiveInHierarchy());
  EXPECT_EQ(Label("Canvas/HUD/Notice")->text(), "Cy has left the game");
  RunFor(4.5);
  EXPECT_TRUE(notice->ActiveInHierarchy());
  RunFor(1.0);
  EXPECT_FALSE(notice->ActiveInHierarchy());
}

// A key press goes down the scene's features by input priority and stops at the first that
// takes it, whatever order they were added or update in: the view on top takes Esc and closes,
// the next Esc goes to the view under it, and a key no view takes reaches every feature.
TEST_F(MatchViewTest, TheOpenViewOnTopTakesEscBeforeTheViewsUnderIt) {
  EscapableView* under = AddView("under", 0, 1);
  EscapableView* top = AddView("top", 100, 90);
  using K = engine::Key;

  Press(K::Escape);
  EXPECT_FALSE(top->open);
  EXPECT_TRUE(under->open);
  EXPECT_EQ(under->offered, std::vector<K>{}) << "taken by the view on top";

  Press(K::Escape);
  EXPECT_FALSE(under->open);
  Press(K::Tab);
  EXPECT_EQ(top->offered, (std::vector<K>{K::Escape, K::Escape, K::Tab}));
  EXPECT_EQ(under->offered, (std::vector<K>{K::Escape, K::Tab}));
}

// What is typed into a text field, and the Esc that leaves it, is the field's: no feature is
// offered it, though the field has given up the focus by the time the features are asked.
TEST_F(MatchViewTest, KeysThatWentToATextFieldAreNoCommandForTheFeatures) {
  EscapableView* view = AddView("view", 0, 90);
  engine::InputField* field =
      ui::UiFactory::Input("Field", engine::GameObject::FindInScenes("Canvas/HUD"), {0.5f, 0.5f},
                           {0, 0}, {300, 40}, "", 20);
  field->ActivateInputField();
  Press(engine::Key::Tab);
  Press(engine::Key::Escape);
  EXPECT_EQ(present.ui().Focused(), nullptr) << "Esc left the field";
  EXPECT_TRUE(view->open);
  EXPECT_EQ(view->offered, std::vector<engine::Key>{});

  Press(engine::Key::Escape);
  EXPECT_FALSE(view->open) << "the next Esc is a command again";
}

TEST_F(MatchViewTest, DeadBodyLiesWhereTheVictimFellInItsColourAndMeetsTheSensor) {
  auto* sensor = engine::GameObject::FindInScenes("World/Player1/PlayerSensor");
  ASSERT_NE(sensor, nullptr);
  auto* touches = sensor->AddComponent<TouchLog>();
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Place(1, 31.0f, 26.5f);
  Step();
  // Player 3 falls 2 units east of the local player: within the sensor's reach of a body.
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 33.0f, 26.5f));
  Step(3);

  auto* body = engine::GameObject::FindInScenes("World/Bodies/DeadBody3");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->ActiveInHierarchy());
  EXPECT_FLOAT_EQ(body->transform()->position().x, 33.0f);
  EXPECT_FLOAT_EQ(body->transform()->position().y, 26.5f);
  ASSERT_GT(body->transform()->childCount(), 0u);
  auto* sprite =
      body->transform()->GetChild(0)->gameObject()->GetComponent<engine::SpriteRenderer>();
  ASSERT_NE(sprite, nullptr) << "a body is drawn";
  EXPECT_TRUE(sprite->isActiveAndEnabled());
  EXPECT_NE(sprite->sprite, nullptr);
  EXPECT_EQ(sprite->color, Game::Constants::CharacterColor(5)) << "the victim's colour";
  const engine::Vector3 scale = sprite->transform()->lossyScale();
  EXPECT_GT(sprite->size.x * scale.x, 0.3f);
  EXPECT_LT(sprite->size.x * scale.x, 1.5f) << "about the size of a figure";
  auto* trigger = body->GetComponent<engine::CircleCollider2D>();
  ASSERT_NE(trigger, nullptr);
  EXPECT_TRUE(trigger->isTrigger());
  EXPECT_NE(std::find(touches->entered.begin(), touches->entered.end(), "DeadBody3"),
            touches->entered.end())
      << "the local player's sensor touches the body";
}

TEST_F(MatchViewTest, OthersAndTheirTagsShowOnlyInSightUntilTheLocalPlayerIsAGhost) {
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Place(1, 31.0f, 26.5f);  // in the lobby, south of its north wall
  Place(2, 36.0f, 33.5f);  // within reach, but behind the lobby's north wall
  Place(3, 34.0f, 24.0f);  // in the lobby, in plain sight
  Place(4, 5.0f, 5.0f);    // far out of reach
  Step();
  EXPECT_TRUE(Drawn(1));
  EXPECT_FALSE(Drawn(2));
  EXPECT_TRUE(Drawn(3));
  EXPECT_FALSE(Drawn(4));
  EXPECT_TRUE(TagShown(1));
  EXPECT_FALSE(TagShown(2));
  EXPECT_TRUE(TagShown(3));
  EXPECT_FALSE(TagShown(4));

  Place(2, 33.0f, 27.0f);  // walks into sight
  Step();
  EXPECT_TRUE(Drawn(2));
  EXPECT_TRUE(TagShown(2));

  Place(2, 36.0f, 33.5f);
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 1, 31.0f, 26.5f));
  Step();
  for (int n : {2, 3, 4}) {
    EXPECT_TRUE(Drawn(n)) << n << ": a ghost sees everyone";
    EXPECT_TRUE(TagShown(n)) << n;
  }
}

TEST_F(MatchViewTest, NameTagsOfFiguresStandingTogetherDoNotOverlap) {
  Place(1, 31.0f, 26.5f);
  Place(2, 31.2f, 26.4f);
  Place(3, 30.8f, 26.6f);
  Place(4, 31.0f, 26.0f);
  Step();
  std::vector<engine::RectF> boxes;
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(TagShown(n)) << n;
    const auto* rect = Tag(n)->GetComponent<engine::RectTransform>();
    EXPECT_GE(rect->sizeDelta.x, Tag(n)->preferredWidth()) << n << ": the box holds the name";
    boxes.push_back({rect->anchoredPosition.x - rect->sizeDelta.x / 2,
                     rect->anchoredPosition.y - rect->sizeDelta.y / 2, rect->sizeDelta.x,
                     rect->sizeDelta.y});
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const engine::RectF& a = boxes[i];
      const engine::RectF& b = boxes[j];
      const bool overlap = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
      EXPECT_FALSE(overlap) << "tags of players " << i + 1 << " and " << j + 1;
    }
  }
}

// Names of 12 characters, the longest an account may have, wide letters included.
class LongNamesTest : public MatchViewTest {
 protected:
  void SetUp() override {
    Join({{1, 0, false, "WWWWWWWWWWWW"},
          {2, 1, true, "Commander123"},
          {3, 5, false, "mmmmmmmmmmmm"},
          {4, 9, false, "Ab"}});
  }
};

TEST_F(LongNamesTest, RevealAndEndScreenNamesStayOnOneLine) {
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Step();
  Send(Endpoint::GameEnd, fx::GameEnd(1, {2}, 2));  // the agents' screen lists players 1, 3, 4
  Step();
  int names = 0;
  for (int slot = 0; slot < 10; ++slot) {
    engine::Text* name =
        Label("Overlay/GameStartEndUI/Avatars/Slot" + std::to_string(slot) + "/Name");
    ASSERT_NE(name, nullptr);
    if (!name->gameObject()->ActiveInHierarchy() || name->text().empty()) continue;
    ++names;
    const auto* rect = name->GetComponent<engine::RectTransform>();
    EXPECT_LE(name->preferredWidth(), rect->sizeDelta.x) << name->text();
    EXPECT_FALSE(name->wrap) << name->text() << ": never broken inside a word";
    EXPECT_GE(name->fontSize(), 9) << name->text();
  }
  EXPECT_EQ(names, 3);
}

}  // namespace
}  // namespace uitest
