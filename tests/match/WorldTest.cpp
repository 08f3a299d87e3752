/*
 * Runs the match scene's world object on a frame loop against scripted server messages.
 * BuildScene() joins a roster, creates the figures, vents, colliders and screens, hands their
 * pointers to the world and runs one frame. Tests then send messages through the match state or
 * publish events on the bus, and read the outcome from the figures, the screens and the recorded
 * service calls. Time is moved by Frame(), a sixtieth of a second per step, so waits are written
 * as frame counts. Fakes for the services, the joystick, the input sender and the audio take the
 * place of the outside world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "MatchFixture.h"
#include "StationFixture.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "match/BannerUI.h"
#include "match/Constants.h"
#include "match/GameStartEndUI.h"
#include "match/SnapshotManager.h"
#include "match/VentSystem.h"
#include "match/World.h"
#include "match/WorldServices.h"
#include "sim/MovementWorld.h"

namespace matchtest {
namespace {

using Game::GameStartEndUI;
using Game::PlayerController;
using Game::World;
using Strings = std::vector<std::string>;

// Turns outgoing requests into lines of text in one list, so a single comparison checks the calls,
// their arguments and their order. A bool goes through std::to_string and prints as 0 or 1, which
// is why a report opens with "ShowChatUI(1,". The float passed to ShowNotice is left out of the
// text.
struct RecordingServices : Game::WorldServices {
  Strings calls;

  void SendKillPlayer(std::uint8_t n) override {
    Note("SendKillPlayer(" + std::to_string(n) + ")");
  }
  void SendReportBody(std::uint8_t n) override {
    Note("SendReportBody(" + std::to_string(n) + ")");
  }
  void SendExitVent(std::uint8_t n) override { Note("SendExitVent(" + std::to_string(n) + ")"); }
  void SendNavigateToVent(std::uint8_t n) override {
    Note("SendNavigateToVent(" + std::to_string(n) + ")");
  }
  void DisconnectGameServer() override { Note("Disconnect"); }
  void CloseRouterConnection() override { Note("CloseRouter"); }
  void ShowNotice(const std::string& text, float) override { Note("Notice(" + text + ")"); }
  void ShowChatUI(bool report, std::uint8_t a, std::uint8_t b, std::uint8_t t) override {
    Note("ShowChatUI(" + std::to_string(report) + "," + std::to_string(a) + "," +
         std::to_string(b) + "," + std::to_string(t) + ")");
  }
  void Sabotage(int id) override { Note("Sabotage(" + std::to_string(id) + ")"); }
  void FinishSabotage(int id) override { Note("FinishSabotage(" + std::to_string(id) + ")"); }
  void SabotageTaskComplete(int id) override {
    Note("SabotageTaskComplete(" + std::to_string(id) + ")");
  }
  void ActivateKillCooldown(bool afterMeeting) override {
    Note(std::string("KillCooldown(") + (afterMeeting ? "meeting" : "kill") + ")");
  }

 private:
  void Note(std::string s) { calls.push_back(std::move(s)); }
};

struct Stick : PlayerController::Joystick {
  engine::Vector2 value;
  engine::Vector2 Read() const override { return value; }
};

struct QueuedInputs : PlayerController::InputSender {
  std::vector<fx::Bytes> messages;
  void SendInputState(std::span<const std::uint8_t> bytes) override {
    // Copies the bytes, because a span owns nothing and the queue is read after the call has
    // returned.
    messages.emplace_back(bytes.begin(), bytes.end());
  }
};

class WorldTest : public MatchFixture {
 protected:
  static constexpr int kFigures = 10;

  // The scene ends before the services and the movement rule it points at go away.
  void TearDown() override {
    if (World::i() != nullptr) {
      // Destroy() only marks the object; the frame after it carries out the teardown while the
      // services and the movement rule still exist.
      engine::Object::Destroy(World::i()->gameObject());
      Frame();
    }
    MatchFixture::TearDown();
  }

  // Builds the scene for a join as `own` with the roster, and runs its first frame.
  void BuildScene(std::uint8_t own, const std::vector<fx::PlayerFields>& roster) {
    Join(own, roster);
    engine::GameObject* worldObject = engine::GameObject::Create("World");
    engine::GameObject::Create("Shadows", worldObject->transform());  // child 0 is no figure
    for (int n = 1; n <= kFigures; ++n) {
      engine::GameObject* figure =
          engine::GameObject::Create("Player" + std::to_string(n), worldObject->transform());
      // Figures start at the movement rule's own spawn points, so the scene and the rule agree
      // before the first step.
      const skarvel::sim::Vec2 spawn = movement.SpawnPoint(n);
      figure->transform()->SetPosition({spawn.x, spawn.y, 0.0f});
      figure->AddComponent<PlayerController>();
    }
    engine::GameObject* vents = engine::GameObject::Create("Vents");
    for (int n = 1; n <= Game::VentSystem::kVentCount; ++n) {
      engine::GameObject* vent =
          engine::GameObject::Create("Vent" + std::to_string(n), vents->transform());
      vent->transform()->SetPosition({static_cast<float>(n), 1.0f, 0.0f});
      engine::GameObject::Create("Pointers", vent->transform())->SetActive(false);
    }
    ventSystem = engine::GameObject::Create("VentSystem")->AddComponent<Game::VentSystem>();
    ventSystem->SetVents(vents);
    colliders = engine::GameObject::Create("Colliders");
    for (int g = 0; g < 2; ++g) {
      engine::GameObject* group =
          engine::GameObject::Create("Walls" + std::to_string(g), colliders->transform());
      // Three pieces per group, because the ghost view keeps the first piece of a group active and
      // switches off the others; a single piece could not show the difference.
      for (int c = 0; c < 3; ++c)
        engine::GameObject::Create("Piece" + std::to_string(c), group->transform());
    }
    blockers = engine::GameObject::Create("LobbyBlockers");
    startEnd = engine::GameObject::Create("StartEnd")->AddComponent<GameStartEndUI>();
    engine::GameObject* bannerObject = engine::GameObject::Create("Banner");
    banner = bannerObject->AddComponent<Game::BannerUI>();
    bannerObject->SetActive(false);

    // The world is added after the objects its references name, and SetSceneRefs() comes before
    // Frame(), so the references are in place when its first frame runs.
    world = worldObject->AddComponent<World>();
    World::SceneRefs refs;
    refs.services = &services;
    refs.movement = &movement;
    refs.joystick = &stick;
    refs.sender = &inputs;
    refs.ventSystem = ventSystem;
    refs.startEndUI = startEnd;
    refs.bannerUI = banner;
    refs.lobbyBlockers = blockers;
    refs.colliders = colliders;
    world->SetSceneRefs(refs);
    Frame();
  }
  void Frame(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(1.0 / 60.0);
      loop.RunFrame();
    }
  }
  PlayerController* Figure(int n) const { return world->GetPlayerController(n); }
  bool Visible(int n) const { return Figure(n)->gameObject()->ActiveSelf(); }
  void Publish(std::string_view name, const Game::EventData& data) { bus->Dispatch(name, data); }
  // Kills through the server's acknowledgement instead of touching the figures, so the match state
  // and the world both take their usual part in the death.
  void Kill(std::uint8_t killer, std::uint8_t victim) {
    Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(killer, victim, 2.0f, 3.0f));
  }

  skarvel::sim::MovementWorld movement{TheStation()};
  RecordingServices services;
  Stick stick;
  QueuedInputs inputs;
  Game::VentSystem* ventSystem = nullptr;
  engine::GameObject* colliders = nullptr;
  engine::GameObject* blockers = nullptr;
  GameStartEndUI* startEnd = nullptr;
  Game::BannerUI* banner = nullptr;
  World* world = nullptr;
};

// The second value is the colour index: Cy's 11 is what GetColorIndex() returns for figure 3.
const std::vector<fx::PlayerFields> kRoster = {
    {1, 4, false, "Ada"}, {2, 0, false, "Bo"}, {3, 11, false, "Cy"}};

TEST_F(WorldTest, FiguresFollowTheRosterAsPlayersComeAndGo) {
  BuildScene(2, kRoster);
  EXPECT_EQ(World::i(), world);
  EXPECT_EQ(world->CurrentPlayer(), Figure(2));
  EXPECT_EQ(world->OtherPlayers(), (std::vector<int>{1, 3}));
  EXPECT_EQ(Figure(3)->GetName(), "Cy");
  EXPECT_EQ(Figure(3)->GetColorIndex(), 11);
  EXPECT_TRUE(Visible(1) && Visible(2) && Visible(3));
  EXPECT_FALSE(Visible(4));
  EXPECT_EQ(services.calls, Strings{"CloseRouter"});

  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(1));
  EXPECT_EQ(world->OtherPlayers(), std::vector<int>{3});
  // The count includes the local player, while OtherPlayers() leaves it out: here 2 and 3 are
  // present, and 3 is the one other.
  EXPECT_EQ(world->NumPlayers(), 2);
  EXPECT_FALSE(Visible(1));
  EXPECT_EQ(services.calls.back(), "Notice(Ada has left the game)");

  Send(Endpoint::PlayerJoin, fx::PlayerJoin({{4, 6, false, "Dee"}}));
  Send(Endpoint::PlayerJoin, fx::PlayerJoin({{4, 6, false, "Dee"}}));  // repeated: one figure
  EXPECT_EQ(world->OtherPlayers(), (std::vector<int>{3, 4}));
  EXPECT_EQ(world->NumPlayers(), 3);
  EXPECT_TRUE(Visible(4));
}

// The server may send a roster without the local player (it joins later, or never): every other
// player still gets a figure that follows the world states, and the local one takes its figure
// when it joins.
TEST_F(WorldTest, AnyRosterGivesEachPresentPlayerAFigure) {
  struct Case {
    const char* what;
    std::vector<fx::PlayerFields> roster;
    std::vector<fx::PlayerFields> joins;
    std::vector<int> others;
    int present;
    int current;  // 0: no local figure
  } const cases[] = {
      {"empty roster, then another joins", {}, {{4, 6, false, "Dee"}}, {4}, 1, 0},
      {"roster without the local player",
       {{1, 4, false, "Ada"}, {3, 11, false, "Cy"}},
       {},
       {1, 3},
       2,
       0},
      {"the local player joins after the others",
       {{1, 4, false, "Ada"}, {3, 11, false, "Cy"}},
       {{2, 0, false, "Bo"}},
       {1, 3},
       3,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so the scene of the case before has to be gone before the next
    // is built. In the first case there is no world yet and nothing to remove.
    if (World::i() != nullptr) {
      engine::Object::Destroy(World::i()->gameObject());
      Frame();
    }
    BuildScene(2, c.roster);
    for (const fx::PlayerFields& join : c.joins) Send(Endpoint::PlayerJoin, fx::PlayerJoin({join}));
    EXPECT_EQ(world->OtherPlayers(), c.others);
    EXPECT_EQ(world->NumPlayers(), c.present);
    EXPECT_EQ(world->CurrentPlayer(), c.current == 0 ? nullptr : Figure(c.current));
    std::vector<fx::PlayerStateFields> positions;
    // The target depends on the number, x = 5 for player 1 and x = 7 for player 3, so a figure
    // that followed another player's entry would be noticed.
    for (int n : c.others) positions.push_back({static_cast<std::uint8_t>(n), 4.0 + n, 5.0, 0u});
    Send(Endpoint::WorldState, fx::WorldState(positions), 1);
    // Three frames let the figures finish their glide, so the positions can be compared exactly.
    Frame(3);
    for (int n : c.others) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(Visible(n));
      const engine::Vector3 p = Figure(n)->transform()->position();
      EXPECT_EQ((engine::Vector2{p.x, p.y}), (engine::Vector2{4.0f + n, 5.0f}));
    }
  }
}

// Visibility (Activated) flips as ghosts are shown and hidden; counting presence by it let a
// killed player who left be counted out again and again, until the count went below zero and
// indexed before the start of the list of others.
TEST_F(WorldTest, AKilledPlayerWhoLeftIsCountedOutOnce) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  // The first round leaves two bodies, for 3 and for 1. Player 3 has left by the second round, so
  // rounds two and three add just the one for player 1: 2 + 1 + 1 = 4. The number of players drops
  // from 3 to 2 once and stays there.
  for (int round = 0; round < 3; ++round) {
    Kill(2, 3);
    Kill(2, 1);
    bus->Dispatch(Game::EventNames::PlayerDisconnected, 3);  // as a repeated departure would
  }
  EXPECT_EQ(world->NumPlayers(), 2);
  EXPECT_EQ(world->OtherPlayers(), std::vector<int>{2});
  EXPECT_FALSE(Visible(3));
  EXPECT_EQ(world->DeadBodyCount(), 4u) << "one for 3, none after it left, and one per kill of 1";
}

TEST_F(WorldTest, WorldStatesMoveRemoteFiguresAndSkipUnknownNumbers) {
  BuildScene(1, kRoster);
  // Numbers 0 and 200 name no figure, since the scene has 1 to 10. They are skipped entry by
  // entry: the same state still moves figure 2 and counts as one received packet.
  gm->OnMessage(Endpoint::WorldState,
                fx::WorldState({{2, 4.0, 5.0, 0}, {0, 1.0, 1.0, 0}, {200, 1.0, 1.0, 0}}), 1);
  Frame(3);
  const engine::Vector3 p = Figure(2)->transform()->position();
  EXPECT_EQ((engine::Vector2{p.x, p.y}), (engine::Vector2{4.0f, 5.0f}));
  EXPECT_EQ(Game::SnapshotManager::i()->PacketsReceived(), 1u);
}

// Each entry for the local player used to reconcile on its own, each replaying every unconfirmed
// input: a state of hundreds of such entries froze the frame.
TEST_F(WorldTest, TheLocalFigureReconcilesOncePerStepAgainstTheNewestConfirmation) {
  BuildScene(1, kRoster);
  movement.SetLobbyBlockers(false);
  stick.value = {0.0f, 1.0f};
  Frame(12);
  // The stick is released before the position is read, so later frames do not walk the figure away
  // from `at` and the expected correction stays exact.
  stick.value = {};
  Frame();
  PlayerController* local = Figure(1);
  const std::uint32_t predicted = local->ClientPredictionID();
  ASSERT_GE(predicted, 10u);
  const engine::Vector3 at = local->transform()->position();
  // The newest confirmation lies 0.75 to the right, while the older entries lie at least 1.0 to
  // the left, so the final position tells which entry was used.
  const float newestX = at.x + 0.75f;
  // Three states in one step, each with 300 disagreeing entries for the local player; the
  // newest confirmation is in the middle state, and the last state's entries are older.
  for (std::uint16_t seq = 1; seq <= 3; ++seq) {
    std::vector<fx::PlayerStateFields> entries;
    for (int k = 0; k < 300; ++k) {
      const bool newest = seq == 2 && k == 150;
      // The older entries cycle through 1 to predicted - 1, so they name real inputs but stay
      // below the newest. With predicted = 10, k = 8 confirms 9 and k = 9 starts again at 1.
      // Because the newest sits at k = 150 of the second state, taking simply the first or the
      // last entry would fail the test.
      const std::uint32_t confirms =
          newest ? predicted : 1 + static_cast<std::uint32_t>(k) % (predicted - 1);
      entries.push_back(
          {1, newest ? double{newestX} : double{at.x} - 1.0 - k * 0.01, double{at.y}, confirms});
    }
    entries.push_back({2, 4.0, 5.0, 0});
    Send(Endpoint::WorldState, fx::WorldState(entries), seq);
  }
  Frame();
  // One correction for the 900 entries that name the local player.
  EXPECT_EQ(local->Corrections(), 1u);
  EXPECT_EQ(local->LastReceivedClientPredictionID, predicted);
  EXPECT_FLOAT_EQ(local->transform()->position().x, newestX);
  EXPECT_FLOAT_EQ(local->transform()->position().y, at.y);
  // A frame after the states, the other figure may still be gliding or may have arrived, and both
  // are right.
  EXPECT_TRUE(Figure(2)->IsLerping() || Figure(2)->transform()->position().x == 4.0f);
}

TEST_F(WorldTest, LocalWalkMovesByTheSharedRuleEachPhysicsStep) {
  BuildScene(1, kRoster);
  movement.SetLobbyBlockers(false);
  stick.value = {1.0f, 0.0f};
  const engine::Vector3 before = Figure(1)->transform()->position();
  Frame(10);
  EXPECT_GT(Figure(1)->transform()->position().x, before.x);
  // The bound is 9 rather than 10, which leaves room for one of the ten frames to pass without a
  // physics step.
  EXPECT_GE(Figure(1)->ClientPredictionID(), 9u);
}

// The whole client path on the frame loop: inputs out of the local figure, a scripted server on
// the same movement rule with a walking second player, world states back in through the match
// state and the snapshot buffer, over a link that loses a share of the datagrams each way.
TEST_F(WorldTest, AgainstAScriptedServerTheLocalWalkAgreesAndTheOtherGlides) {
  struct Case {
    double loss;
    unsigned seed;
  } const cases[] = {{0.0, 1}, {0.10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loss);
    if (World::i() != nullptr) {
      engine::Object::Destroy(World::i()->gameObject());
      Frame();
    }
    BuildScene(1, {{1, 4, false, "Ada"}, {2, 0, false, "Bo"}});
    // The server has a movement world of its own on the same station, so the two sides share the
    // rule but not their positions, and agreement has to come from the messages.
    skarvel::sim::MovementWorld server(TheStation());
    // Fixed seeds make the pattern of lost datagrams repeat from run to run.
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const float speed = gm->GetGameDetails().MovementSpeed;
    std::uint32_t applied = 0;
    std::uint16_t sequence = 0;
    // Index of the next queued message, kept across steps so that a message is offered to the
    // server once. A lost message is not offered again; its inputs can arrive only if a later
    // message repeats them.
    std::size_t forwarded = 0;
    bool otherGlided = false;
    inputs.messages.clear();
    // The players walk for 480 steps, eight seconds, and then stand still for 120. The quiet
    // stretch gives the last inputs and world states time to get across despite losses, so both
    // sides have settled when they are compared.
    for (int step = 0; step < 600; ++step) {
      stick.value =
          step < 480 ? engine::Vector2{step % 200 < 100 ? 1.0f : -1.0f, 0.5f} : engine::Vector2{};
      Frame();
      for (; forwarded < inputs.messages.size(); ++forwarded) {
        if (chance(rng) < c.loss) continue;
        const auto* in =
            skarvel::schema::Verify<UDPPackets::InputState>(inputs.messages[forwarded]);
        ASSERT_NE(in, nullptr);
        // A message holds a run of inputs numbered from StartPredictionID, and runs may overlap.
        // With applied = 5 and a run starting at 3, inputs 3 and 4 are passed over and the rest
        // are applied once each, in order. A run starting at 7 would apply nothing, because input
        // 5 is still to come and skipping it would make the server's walk differ from the
        // client's.
        std::uint32_t id = in->StartPredictionID();
        for (const UDPPackets::Vector2* v : *in->Inputs()) {
          if (id++ == applied) {
            server.Move(1, {v->X(), v->Y()}, speed);
            ++applied;
          }
        }
      }
      if (step < 480) server.Move(2, {0.0f, step % 120 < 60 ? 1.0f : -1.0f}, speed);
      // States go out on every second step at most, thirty a second, so the remote figure has to
      // glide between them.
      if (step % 2 == 0 && chance(rng) >= c.loss) {
        const auto p1 = server.Position(1);
        const auto p2 = server.Position(2);
        // `applied` serves as the confirmation: it is the number of player 1's inputs already
        // contained in p1, which lets the client compare p1 with its own prediction for that same
        // input.
        Send(Endpoint::WorldState, fx::WorldState({{1, p1.x, p1.y, applied}, {2, p2.x, p2.y, 0}}),
             ++sequence);
      }
      otherGlided = otherGlided || Figure(2)->IsLerping();
    }
    // Lets the remote figure finish its last glide before the positions are compared.
    Frame(4);
    const auto near = [](engine::Vector3 a, skarvel::sim::Vec2 b) {
      return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
    };
    // Equal counts mean that all predicted inputs reached the server in the end, even where
    // messages were lost.
    EXPECT_EQ(applied, Figure(1)->ClientPredictionID());
    EXPECT_TRUE(near(Figure(1)->transform()->position(), server.Position(1)));
    EXPECT_TRUE(near(Figure(2)->transform()->position(), server.Position(2)));
    EXPECT_TRUE(otherGlided);
    EXPECT_EQ(Figure(2)->AnimatorSpeed(), 0.0f) << "the other stands still at the end";
    if (c.loss == 0.0) {
      EXPECT_EQ(Figure(1)->Corrections(), 0u);
    } else {
      EXPECT_LE(Figure(1)->Corrections(), 2u);
    }
  }
}

// Sits on the trigger area and logs the name of the other object, so an entry names the figure
// that walked in and not the area.
struct TriggerLog : engine::Component, engine::TriggerHandler {
  explicit TriggerLog(Strings* log) : log_(log) {}
  void OnTriggerEnter2D(engine::Collider2D* other) override {
    log_->push_back("enter " + other->gameObject()->name());
  }
  void OnTriggerExit2D(engine::Collider2D* other) override {
    log_->push_back("exit " + other->gameObject()->name());
  }
  Strings* log_;
};

// The figures move by the shared movement rule; the scene's physics still has to advance every
// step for the triggers the local figure walks through.
TEST_F(WorldTest, TheLocalWalkReachesTriggersThroughTheScenesPhysics) {
  present.emplace(engine::Presentation::Options{});
  present->Attach(loop);
  BuildScene(1, kRoster);
  movement.SetLobbyBlockers(false);
  PlayerController* local = Figure(1);
  local->gameObject()->AddComponent<engine::Rigidbody2D>();
  local->gameObject()->AddComponent<engine::CircleCollider2D>()->radius = 0.3f;
  Strings log;
  engine::GameObject* area = engine::GameObject::Create("Tasks_3");
  const engine::Vector3 start = local->transform()->position();
  // The area is centred 1.0 to the right of the start. Its half width of 0.2 and the figure's
  // radius of 0.3 mean that they touch after 0.5 of walking, so the figure starts outside and an
  // entry must come from the walk.
  area->transform()->SetPosition({start.x + 1.0f, start.y, 0.0f});
  auto* box = area->AddComponent<engine::BoxCollider2D>();
  box->isTrigger = true;
  box->size = {0.4f, 0.4f};
  area->AddComponent<TriggerLog>(&log);
  Frame();
  stick.value = {1.0f, 0.0f};
  Frame(30);  // half a second of walking
  ASSERT_GT(local->transform()->position().x, start.x + 1.0f) << "the walk passes the area";
  ASSERT_FALSE(log.empty()) << "no trigger notice: the physics did not advance";
  // Only the first entry is checked, since the figure may have left the area again by now and
  // logged an exit.
  EXPECT_EQ(log.front(), "enter Player1");
}

TEST_F(WorldTest, StartRevealsRolesOpensTheLobbyAndReturnsInputWhenTheScreenCloses) {
  BuildScene(2, kRoster);
  // Moved far away first, so that the return to the spawn point can be seen.
  Figure(2)->transform()->SetPosition({50.0f, 50.0f, 0.0f});
  Send(Endpoint::GameStart, fx::GameStart({2}));
  EXPECT_EQ(GameStartEndUI::UISubView, GameStartEndUI::SubView::Imposter);
  EXPECT_TRUE(Figure(2)->IsImposter());
  EXPECT_FALSE(Figure(1)->IsImposter());
  EXPECT_FALSE(blockers->ActiveSelf());
  EXPECT_FALSE(movement.LobbyBlockersActive());
  EXPECT_TRUE(Figure(2)->InputDisabled());
  EXPECT_EQ(Figure(2)->transform()->position().x, Figure(2)->SpawnPosition().x) << "back at spawn";
  EXPECT_TRUE(startEnd->Shown());
  EXPECT_EQ(startEnd->AnimatorState(), "GameStartImposterEntry");

  // 340 frames, a little under six seconds, are enough for the start screen to close by itself;
  // input comes back with the closing.
  Frame(60 * 5 + 40);
  EXPECT_FALSE(startEnd->Shown());
  EXPECT_EQ(journal.entries.back(), "ui-gseuc:-");
  EXPECT_FALSE(Figure(2)->InputDisabled());
}

TEST_F(WorldTest, ARemoteKillHidesTheVictimFromTheLivingButNotFromGhosts) {
  BuildScene(
      1, {{1, 4, false, "Ada"}, {2, 0, false, "Bo"}, {3, 11, false, "Cy"}, {4, 2, false, "Di"}});
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Kill(2, 3);
  EXPECT_FALSE(Visible(3));
  EXPECT_FALSE(Figure(3)->IsAlive());
  EXPECT_EQ(world->DeadBodyCount(), 1u);

  Frame(70);  // the remote kill's presentation ends
  EXPECT_FALSE(world->WaitingForKillPresentation());
  Kill(2, 1);  // the local player dies: the banner, and the ghost view shows every ghost
  EXPECT_TRUE(banner->gameObject()->ActiveSelf());
  EXPECT_EQ(banner->Heading(), "Bo has killed you");
  EXPECT_EQ(banner->AnimatorState(), "Kill_Banner");
  // Character1 is the killer and Character2 the victim: Bo has colour 0 and Ada has colour 4 in
  // the roster above.
  EXPECT_EQ(banner->Character1(), Game::Constants::CharacterColor(0));
  EXPECT_EQ(banner->Character2(), Game::Constants::CharacterColor(4));
  EXPECT_TRUE(world->WaitingForKillPresentation());
  // Figure 3 was hidden while the local player lived. The local death brings it back, without any
  // new message about player 3.
  EXPECT_TRUE(Visible(3));
  EXPECT_TRUE(Figure(3)->OnGhostLayer());
  for (std::size_t g = 0; g < colliders->transform()->childCount(); ++g) {
    engine::Transform* group = colliders->transform()->GetChild(g);
    EXPECT_TRUE(group->GetChild(0)->gameObject()->ActiveSelf());
    EXPECT_FALSE(group->GetChild(1)->gameObject()->ActiveSelf());
    EXPECT_FALSE(group->GetChild(2)->gameObject()->ActiveSelf());
  }
  Kill(2, 4);
  EXPECT_TRUE(Visible(4)) << "a dead local player keeps seeing the new ghost";
  // The banner's presentation has ended after a little more than three seconds.
  Frame(60 * 3 + 10);
  EXPECT_FALSE(banner->gameObject()->ActiveSelf());
  EXPECT_FALSE(world->WaitingForKillPresentation());
}

TEST_F(WorldTest, TheEndScreenWaitsForARunningKillPresentation) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  // Six seconds let the start screen close first. Otherwise Shown() below could be true because of
  // that screen and would say nothing about the end screen.
  Frame(60 * 6);
  Kill(2, 3);
  Send(Endpoint::GameEnd, fx::GameEnd(2, {2}, 3));
  // The connection is dropped as soon as the end arrives; it is the screen that waits for the kill
  // presentation.
  EXPECT_EQ(services.calls.back(), "Disconnect");
  Frame(2);
  EXPECT_FALSE(startEnd->Shown());
  Frame(60);
  EXPECT_TRUE(startEnd->Shown());
  EXPECT_EQ(startEnd->MainLabel(), "TOO MANY DEAD AGENTS!");
}

TEST_F(WorldTest, WinnerGroupPicksTheEndView) {
  struct Case {
    std::uint8_t winner;
    GameStartEndUI::SubView view;
  } const cases[] = {{2, GameStartEndUI::SubView::Imposter},
                     {1, GameStartEndUI::SubView::Crew},
                     {3, GameStartEndUI::SubView::Crew}};
  BuildScene(1, kRoster);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.winner));
    Send(Endpoint::GameEnd, fx::GameEnd(c.winner, {2}, 1));
    EXPECT_EQ(GameStartEndUI::UISubView, c.view);
    // No GameStart was sent in this test, so the role comes from the list {2} inside GameEnd.
    EXPECT_TRUE(Figure(2)->IsImposter());
  }
}

// The broadcasts the world consumes: the sabotage ones go on to the sabotage manager; a meeting
// call or report naming a number outside the room is dropped, counted, and opens nothing.
TEST_F(WorldTest, BroadcastsReachTheWorldAndOutOfRangeCallersAreDropped) {
  BuildScene(1, kRoster);
  services.calls.clear();
  Send(Endpoint::Sabotage, fx::Sabotage(2));
  Send(Endpoint::SabotageFinish, fx::SabotageFinish(2));
  Send(Endpoint::SabotageTaskEndAck, fx::SabotageTaskEndAck(21));
  EXPECT_EQ(services.calls,
            (Strings{"Sabotage(2)", "FinishSabotage(2)", "SabotageTaskComplete(21)"}));

  services.calls.clear();
  // The counter runs on over the whole match, so the test compares with its value from just
  // before.
  const std::uint64_t dropped = gm->DroppedMessages();
  // One valid number is not enough: 3 is in the roster, but the 0 beside it drops the message. 12
  // lies past the ten figures, and the empty body reads as 0 for both players.
  Send(Endpoint::ReportBody, fx::ReportBodyInfo(3, 0));
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(12));
  Send(Endpoint::ReportBody, {});  // every field default: players 0
  EXPECT_EQ(gm->DroppedMessages(), dropped + 3);
  EXPECT_EQ(services.calls, Strings{});
  EXPECT_FALSE(world->UIBusy());

  Send(Endpoint::ReportBody, fx::ReportBodyInfo(3, 1, 15));
  EXPECT_TRUE(world->UIBusy());
  EXPECT_EQ(services.calls, Strings{"ShowChatUI(1,3,1,15)"});
}

TEST_F(WorldTest, AGameEndDuringAMeetingIsShownWhenTheMeetingCloses) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 15));
  EXPECT_TRUE(world->UIBusy());
  EXPECT_EQ(services.calls.back(), "ShowChatUI(0,1,3,15)");
  journal.entries.clear();
  Send(Endpoint::GameEnd, fx::GameEnd(3, {2}, 1));
  // The journal was cleared just before GameEnd, so an empty one shows that the end event is held
  // back while the meeting is open. MeetingUiHidden then releases it with the winner and the list
  // it arrived with.
  EXPECT_EQ(journal.entries, Strings{});
  bus->Dispatch(Game::EventNames::MeetingUiHidden);
  EXPECT_EQ(journal.entries.back(), "g-eg:w3[2]r1");
  Frame(2);
  EXPECT_TRUE(startEnd->Shown());
  EXPECT_EQ(startEnd->MainLabel(), "CONTAINED SKARVEL!");
}

// The kill cooldown restarts after a meeting for a living Skarvel only: once ejected, later
// meetings do not hand the kill button back.
TEST_F(WorldTest, AnEjectedSkarvelGetsNoKillCooldownWhenLaterMeetingsClose) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({1}));
  // Published by hand in place of the frames the start screen would need to close.
  bus->Dispatch(Game::EventNames::StartEndScreenClosed);
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 15));
  // Cleared while the meeting is open, so the count below covers what its closing causes and
  // nothing from before.
  services.calls.clear();
  bus->Dispatch(Game::EventNames::MeetingUiHidden);
  EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "KillCooldown(meeting)"), 1);

  // Player 1 is ejected during this second meeting. The closing that is checked belongs to a third
  // one, called by player 2, when the Skarvel is already dead.
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 15));
  Game::EventKillPlayerData ejected;
  ejected.PlayerNumber = 1;
  Publish(Game::EventNames::PlayerEjected, ejected);
  ASSERT_FALSE(Figure(1)->IsAlive());
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(2, 15));
  services.calls.clear();
  bus->Dispatch(Game::EventNames::MeetingUiHidden);
  EXPECT_EQ(std::count(services.calls.begin(), services.calls.end(), "KillCooldown(meeting)"), 0);
  EXPECT_FALSE(Figure(1)->InputDisabled()) << "the ghost walks on";
}

TEST_F(WorldTest, MeetingCalledByTheLocalPlayerNamesTheFirstOtherLivingPlayer) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({3}));
  Kill(3, 2);
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(1, 20));
  // Player 1 is the caller and goes in third place. Player 2 is dead, so the first other living
  // player is 3.
  EXPECT_EQ(services.calls.back(), "ShowChatUI(0,3,1,20)");
  EXPECT_TRUE(Figure(1)->InputDisabled());
}

TEST_F(WorldTest, RequestsFromTheActionButtons) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({1}));
  Kill(1, 2);
  ASSERT_EQ(world->DeadBodyCount(), 1u);
  services.calls.clear();
  world->ReportDeadBody(2);
  EXPECT_EQ(world->DeadBodyCount(), 0u) << "bodies go before the server's broadcast";
  world->ExitVent(3);  // not venting: nothing is sent
  world->NavigateToVent(17);
  EXPECT_EQ(services.calls, Strings{"SendReportBody(2)"});

  // Venting follows the server's acknowledgements, not the local requests. The ExitVent(3) above
  // sent nothing because the figure was not in a vent; the same call below is sent, and even then
  // the figure stays in until ExitVentAck arrives.
  Send(Endpoint::EnterVent, fx::EnterVentAck(1, 2));
  EXPECT_TRUE(Figure(1)->IsVenting());
  EXPECT_TRUE(ventSystem->GetVent(2)->Find("Pointers")->ActiveSelf());
  Send(Endpoint::NavigateToVent, fx::NavigateToVentAck(1, 3));
  // Moving takes the arrows from the old vent to the new one, so a single vent offers destinations
  // at a time.
  EXPECT_FALSE(ventSystem->GetVent(2)->Find("Pointers")->ActiveSelf());
  EXPECT_TRUE(ventSystem->GetVent(3)->Find("Pointers")->ActiveSelf());
  world->ExitVent(3);
  EXPECT_EQ(services.calls.back(), "SendExitVent(3)");
  Send(Endpoint::ExitVent, fx::ExitVentAck(1, 3));
  EXPECT_FALSE(Figure(1)->IsVenting());
  EXPECT_FALSE(ventSystem->GetVent(3)->Find("Pointers")->ActiveSelf());
}

TEST_F(WorldTest, LeavingTheSceneUnlinksAndDisconnects) {
  BuildScene(1, kRoster);
  engine::Object::Destroy(world->gameObject());
  Frame();
  EXPECT_EQ(World::i(), nullptr);
  EXPECT_EQ(Game::SnapshotManager::i(), nullptr);
  // The match state outlives the scene, so its link has to be cleared: otherwise the PlayerJoin
  // sent below would be passed to a world that no longer exists.
  EXPECT_EQ(gm->GetSceneLink(), nullptr);
  EXPECT_EQ(services.calls.back(), "Disconnect");
  Send(Endpoint::PlayerJoin, fx::PlayerJoin({{4, 6, false, "Dee"}}));  // reaches no world
}

}  // namespace
}  // namespace matchtest

namespace matchtest {
namespace {

// Keeps two lists: `played` is the history of started sounds, and `playing` is the set running
// now. No time passes in here, so even a sound that does not loop stays in `playing` until Stop()
// is called for its source.
struct FakeAudio : PlayerController::Audio {
  std::vector<std::string> played;
  std::vector<std::string> playing;
  void Play(std::string_view source, Clip clip, bool loop, float volume, engine::Vector3,
            float maxDistance) override {
    // The volume is cut to four characters and the distance to a whole number, so 0.05 and 15 read
    // as "0.05 15" in the expected strings.
    played.push_back(std::string(source) + " clip" + std::to_string(static_cast<int>(clip)) +
                     (loop ? " loop " : " once ") + std::to_string(volume).substr(0, 4) + " " +
                     std::to_string(static_cast<int>(maxDistance)));
    playing.emplace_back(source);
  }
  void Stop(std::string_view source) override { std::erase(playing, std::string(source)); }
  bool IsPlaying(std::string_view source) const override {
    return std::find(playing.begin(), playing.end(), source) != playing.end();
  }
  // Half a second is 30 frames, the length that the kill presentation test below relies on.
  float ClipLength(Clip) const override { return 0.5f; }
};

TEST_F(WorldTest, FootstepsOfOthersAreQuietAndStopWhileAMeetingIsOpen) {
  BuildScene(1, kRoster);
  FakeAudio audio;
  Figure(1)->SetAudio(&audio);
  Figure(2)->SetAudio(&audio);
  Figure(2)->PlaySound();
  Figure(2)->PlaySound();  // already playing: not started again
  Figure(1)->PlaySound();
  // The local player's own steps play at 0.20 and another player's at 0.05. The second call for
  // figure 2 adds no entry.
  EXPECT_EQ(audio.played,
            (std::vector<std::string>{"Player2 clip0 loop 0.05 15", "Player1 clip0 loop 0.20 15"}));
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 15));
  // With the meeting open, this call starts nothing, and Player2 is no longer in the list
  // afterwards. Player1, whose PlaySound() is not called again, stays in it.
  Figure(2)->PlaySound();
  EXPECT_EQ(audio.playing, std::vector<std::string>{"Player1"});
  EXPECT_EQ(audio.played.size(), 2u);
}

TEST_F(WorldTest, ARemoteKillsPresentationLastsAsLongAsItsKillSound) {
  BuildScene(1, kRoster);
  FakeAudio audio;
  Figure(3)->SetAudio(&audio);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Kill(2, 3);
  EXPECT_EQ(audio.played, std::vector<std::string>{"killer3 clip1 once 0.30 15"});
  // After 25 frames, about 0.42 seconds, the clip of 0.5 seconds is still running; ten more bring
  // the total to 0.58 and the wait is over.
  Frame(25);
  EXPECT_TRUE(world->WaitingForKillPresentation());
  Frame(10);
  EXPECT_FALSE(world->WaitingForKillPresentation());
}

}  // namespace
}  // namespace matchtest
