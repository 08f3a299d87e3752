// The world controller in the product's match scene (built from the shipped station, with the
// scene's own services, HUD, stick and features): figures following the roster and the world
// states, the local walk, start and end, kills, meetings, vents and the requests of the action
// buttons. Requests are read where they leave for the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/input/InputState.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/Text.h"
#include "match/BannerUI.h"
#include "match/Constants.h"
#include "match/EventNames.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "match/ServerMessages.h"
#include "match/SnapshotManager.h"
#include "match/VentSystem.h"
#include "match/World.h"
#include "net/PacketHelper.h"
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
using engine::Key;
using Game::GameplayManager;
using Game::GameStartEndUI;
using Game::PlayerController;
using Game::World;
using Strings = std::vector<std::string>;

// Notes every publication of the names it listens to, as "<name>:<payload>".
struct BusNotes {
  // One string for each publication heard, in the order heard. A game end won by group 3 for
  // reason 1 reads "g-eg:w3r1"; a publication that carries no game-end data reads "<name>:-".
  Strings entries;
  void Listen(std::string_view name) {
    names.emplace_back(name);
    // The listener keeps an index rather than a pointer to the name, since growth of `names` may
    // move its strings. It also keeps the address of this BusNotes, so the object must stay where
    // it is while its listeners are in use.
    listeners.push_back(Listener{this, names.size() - 1});
  }
  // Call this after the last Listen: it registers the address of each element of `listeners`, and
  // a later push_back could move those elements.
  void Attach() {
    for (Listener& l : listeners)
      Game::EventManager::i()->Listen(names[l.index], &l, &Listener::On);
  }

 private:
  struct Listener {
    BusNotes* notes;
    std::size_t index;
    void On(const Game::EventData* data) {
      // The cast yields null for other payloads, which then keep the dash, so one handler serves
      // every name listened to.
      std::string payload = "-";
      if (const auto* end = Game::EventCast<Game::EventGameEndData>(data)) {
        payload = "w" + std::to_string(end->WinnerGroup) + "r" + std::to_string(end->Reason);
      }
      notes->entries.push_back(notes->names[index] + ":" + payload);
    }
  };
  std::vector<std::string> names;
  std::vector<Listener> listeners;
};

// Each test calls BuildScene to join and load the match scene, feeds server messages in through
// Send, and advances frames with Step. What the client sends is caught by the hook set in SetUp:
// reliable messages become text in `requests`, input states are kept as raw bytes in `inputs`.
class WorldTest : public UiFixture {
 protected:
  static constexpr int kFigures = 10;

  void SetUp() override {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    // The hook captures this fixture, so the sender it replaces is kept and put back in TearDown;
    // otherwise the process-wide sender would go on pointing at a finished test.
    previousSender_ = net::PacketHelper::SetSender(
        [this](Endpoint endpoint, std::span<const std::uint8_t> bytes, bool reliable) {
          if (reliable) {
            requests.push_back(Describe(endpoint, bytes));
          } else if (endpoint == Endpoint::InputState) {
            // The bytes are copied because the span is just a view for the length of the call,
            // while tests parse the inputs after later frames. Other unreliable messages are
            // ignored.
            inputs.emplace_back(bytes.begin(), bytes.end());
          }
        });
    // Registering builds nothing yet. The lambda reads `station` when the scene is loaded, so the
    // station has to be in place by then and is shared by every load in the test.
    loop->scenes().Register(
        "Game", [this](engine::Scene& s) { ui::GameScene::Build(s, *station, kFigures); });
    // An empty scene to move to, which is how a test takes the match scene down without ending the
    // loop.
    loop->scenes().Register("Elsewhere", [](engine::Scene&) {});
  }
  void TearDown() override {
    // This runs before the base fixture's destructor destroys the loop, so anything sent while the
    // scene is torn down no longer reaches this object.
    net::PacketHelper::SetSender(std::move(previousSender_));
    GameplayManager::ResetForTests();
  }

  // Joins as `own` with the roster and loads the match scene (leaving any loaded one first).
  void BuildScene(std::uint8_t own, const std::vector<fx::PlayerFields>& roster) {
    // A second build in one test first leaves the old match scene and runs a frame, so that the
    // old world is gone before the match state is reset and the new scene is loaded.
    if (World::i() != nullptr) {
      loop->scenes().LoadScene("Elsewhere");
      Step();
    }
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", own, "ROOM", {}, roster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    // The acknowledgement is applied before the scene loads, so the world finds its roster ready.
    // The local figure follows from the number `own`, not from the name: no roster in these tests
    // contains "Me".
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, "Me"));
    gm = GameplayManager::i();
    // Starting from an empty BusNotes drops the entries and listeners of an earlier build; both
    // names are then added before Attach takes the listeners' addresses.
    notes = {};
    notes.Listen(Game::EventNames::StartEndScreenClosed);
    notes.Listen(Game::EventNames::GameEnded);
    notes.Attach();
    loop->scenes().LoadScene("Game");
    Step();
    // The pointers below belong to the scene just loaded. They are looked up again on each build,
    // since those of an earlier scene do not outlive it.
    world = World::i();
    ASSERT_NE(world, nullptr);
    services = world->GetComponent<ui::MatchServices>();
    vents = engine::GameObject::FindInScenes("Station/Vents")->GetComponent<Game::VentSystem>();
    startEnd =
        engine::GameObject::FindInScenes("Overlay/GameStartEndUI")->GetComponent<GameStartEndUI>();
    banner = engine::GameObject::FindInScenes("Overlay/BannerUI")->GetComponent<Game::BannerUI>();
    colliders = engine::GameObject::FindInScenes("Station/Colliders");
    blockers = engine::GameObject::FindInScenes("Station/LobbyBlockers");
    ASSERT_TRUE(services && vents && startEnd && banner && colliders && blockers);
    // Requests sent during the load are forgotten, so a test compares just its own. `inputs` is
    // not cleared here; tests that count or replay inputs clear it themselves.
    requests.clear();
  }
  // The path of a received body: the channel's verifier, then the match state's router.
  void Send(Endpoint endpoint, const fx::Bytes& bytes, std::uint16_t seq = 0) {
    // Checking first makes a malformed fixture fail here rather than look like a message the match
    // state chose to drop. The sequence number matters to the tests that send world states; others
    // leave it at 0.
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    gm->OnMessage(endpoint, bytes, seq);
  }
  void Kill(std::uint8_t killer, std::uint8_t victim) {
    Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(killer, victim, 2.0f, 3.0f));
  }
  // Holds the keys of one of the eight headings (0: none).
  void Steer(int x, int y) {
    engine::InputState& in = present.input();
    // All four keys are released before the new heading is pressed. Without that, turning from
    // Steer(1, 1) to Steer(-1, 1) would leave Right held together with Left. The heading then
    // stays held over later frames until the next call.
    for (Key k : {Key::Left, Key::Right, Key::Up, Key::Down}) in.KeyUp(k);
    if (x != 0) in.KeyDown(x > 0 ? Key::Right : Key::Left);
    if (y != 0) in.KeyDown(y > 0 ? Key::Up : Key::Down);
  }
  PlayerController* Figure(int n) const { return world->GetPlayerController(n); }
  // Reads the figure's own active flag, which is also switched when ghosts are shown or hidden, so
  // it tells visibility and not presence in the match.
  bool Visible(int n) const { return Figure(n)->gameObject()->ActiveSelf(); }
  skarvel::sim::MovementWorld& Movement() const { return *services->Movement(); }
  std::string Notice() const {
    auto* notice = engine::GameObject::FindInScenes("Canvas/HUD/Notice");
    // A missing notice and one hidden by itself or by a parent both read as empty text, so a test
    // never sees the stale words of a hidden notice.
    if (notice == nullptr || !notice->ActiveInHierarchy()) return {};
    return notice->GetComponent<engine::Text>()->text();
  }

  static std::string Describe(Endpoint endpoint, std::span<const std::uint8_t> bytes) {
    const std::string name = UDPPackets::EnumNameGameUDPEndpoints(endpoint);
    // Yields the number that the request carries, or -1 for endpoints without one. A report of
    // body 2 becomes "ReportBody(2)", an endpoint outside the list becomes its bare name, and a
    // real 0 would still be printed as "(0)".
    const auto number = [&]() -> int {
      switch (endpoint) {
        case Endpoint::KillPlayer:
          return flatbuffers::GetRoot<UDPPackets::KillPlayer>(bytes.data())->PlayerNumber();
        case Endpoint::ReportBody:
          return flatbuffers::GetRoot<UDPPackets::ReportBody>(bytes.data())->PlayerNumber();
        case Endpoint::EnterVent:
          return flatbuffers::GetRoot<UDPPackets::EnterVent>(bytes.data())->VentIndex();
        case Endpoint::NavigateToVent:
          return flatbuffers::GetRoot<UDPPackets::NavigateToVent>(bytes.data())->VentIndex();
        case Endpoint::ExitVent:
          return flatbuffers::GetRoot<UDPPackets::ExitVent>(bytes.data())->VentIndex();
        default:
          return -1;
      }
    }();
    return number < 0 ? name : name + "(" + std::to_string(number) + ")";
  }

  std::optional<skarvel::sim::Station> station;
  // The pointers from here to `blockers` are not owned: BuildScene fills them, and those into the
  // scene go stale once it is left.
  GameplayManager* gm = nullptr;
  World* world = nullptr;
  ui::MatchServices* services = nullptr;
  Game::VentSystem* vents = nullptr;
  GameStartEndUI* startEnd = nullptr;
  Game::BannerUI* banner = nullptr;
  engine::GameObject* colliders = nullptr;
  engine::GameObject* blockers = nullptr;
  BusNotes notes;
  Strings requests;
  std::vector<fx::Bytes> inputs;

 private:
  net::PacketHelper::Sender previousSender_;
};

// Each entry begins with the player's number and colour index and ends with the name. The numbers
// are the ones used for figures, kills and votes of who is local, so "Cy" is figure 3 with colour
// 11.
const std::vector<fx::PlayerFields> kRoster = {
    {1, 4, false, "Ada"}, {2, 0, false, "Bo"}, {3, 11, false, "Cy"}};

TEST_F(WorldTest, FiguresFollowTheRosterAsPlayersComeAndGo) {
  BuildScene(2, kRoster);
  EXPECT_EQ(world->CurrentPlayer(), Figure(2));
  EXPECT_EQ(world->OtherPlayers(), (std::vector<int>{1, 3}));
  EXPECT_EQ(Figure(3)->GetName(), "Cy");
  EXPECT_EQ(Figure(3)->GetColorIndex(), 11);
  EXPECT_TRUE(Visible(1) && Visible(2) && Visible(3));
  EXPECT_FALSE(Visible(4));

  // Player 1 leaves a room of three: the others shrink from {1, 3} to {3}, and the count, which
  // includes the local player, goes from 3 to 2.
  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(1));
  EXPECT_EQ(world->OtherPlayers(), std::vector<int>{3});
  EXPECT_EQ(world->NumPlayers(), 2);
  EXPECT_FALSE(Visible(1));
  // The roster and figures change as soon as the message is handled; the notice is read after a
  // frame has let the HUD catch up.
  Step();
  EXPECT_EQ(Notice(), "Ada has left the game");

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
    // `roster` is in the join acknowledgement and `joins` arrive afterwards one by one. `others`
    // and `present` are what the world must then report, where `present` counts the local player
    // too: others {1, 3} plus local player 2 make 3.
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
    // Every case joins as number 2, so a roster without 2 leaves the world with no local figure
    // until a PlayerJoin names that number.
    BuildScene(2, c.roster);
    for (const fx::PlayerFields& join : c.joins) Send(Endpoint::PlayerJoin, fx::PlayerJoin({join}));
    EXPECT_EQ(world->OtherPlayers(), c.others);
    EXPECT_EQ(world->NumPlayers(), c.present);
    EXPECT_EQ(world->CurrentPlayer(), c.current == 0 ? nullptr : Figure(c.current));
    std::vector<fx::PlayerStateFields> positions;
    // Each remote player gets a place of its own, such as (7, 5) for number 3, so figures that
    // were mixed up would show. These values are exact in float, which allows the comparison below
    // to be exact.
    for (int n : c.others) positions.push_back({static_cast<std::uint8_t>(n), 4.0 + n, 5.0, 0u});
    Send(Endpoint::WorldState, fx::WorldState(positions), 1);
    // World states pass through the snapshot buffer, so figures reach the stated place some frames
    // after the message rather than at once.
    Step(3);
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
  // In the first round the kill of 3 leaves a body and the departure takes 3 off the list. In
  // later rounds 3 has already left, so its kill adds no body, while each kill of 1 does: 1 + 3 =
  // 4 bodies.
  for (int round = 0; round < 3; ++round) {
    Kill(2, 3);
    Kill(2, 1);
    // Dispatched straight on the event bus, past the match state, so that the world itself has to
    // cope with hearing of the same departure three times.
    Game::EventManager::i()->Dispatch(Game::EventNames::PlayerDisconnected,
                                      3);  // as a repeated departure would
  }
  EXPECT_EQ(world->NumPlayers(), 2);
  EXPECT_EQ(world->OtherPlayers(), std::vector<int>{2});
  EXPECT_FALSE(Visible(3));
  EXPECT_EQ(world->DeadBodyCount(), 4u) << "one for 3, none after it left, and one per kill of 1";
}

TEST_F(WorldTest, WorldStatesMoveRemoteFiguresAndSkipUnknownNumbers) {
  BuildScene(1, kRoster);
  // Numbers 0 and 200 have no figure. Their entries must be skipped without losing the one for
  // player 2, and the state still counts as one received packet.
  Send(Endpoint::WorldState,
       fx::WorldState({{2, 4.0, 5.0, 0}, {0, 1.0, 1.0, 0}, {200, 1.0, 1.0, 0}}), 1);
  Step(3);
  const engine::Vector3 p = Figure(2)->transform()->position();
  EXPECT_EQ((engine::Vector2{p.x, p.y}), (engine::Vector2{4.0f, 5.0f}));
  EXPECT_EQ(Game::SnapshotManager::i()->PacketsReceived(), 1u);
}

// Each entry for the local player used to reconcile on its own, each replaying every unconfirmed
// input: a state of hundreds of such entries froze the frame.
TEST_F(WorldTest, TheLocalFigureReconcilesOncePerStepAgainstTheNewestConfirmation) {
  BuildScene(1, kRoster);
  // With the lobby blockers off, the walk is not cut short by them, so the steps taken here yield
  // a steady run of predicted inputs.
  Movement().SetLobbyBlockers(false);
  Steer(0, 1);
  Step(12);
  // The figure is brought to rest before its position and prediction number are read, so the frame
  // stepped later adds no walking of its own to the result.
  Steer(0, 0);
  Step(2);
  PlayerController* local = Figure(1);
  const std::uint32_t predicted = local->ClientPredictionID();
  // Besides proving that the walk was predicted, this keeps `predicted - 1` above zero, which the
  // remainder below divides by.
  ASSERT_GE(predicted, 10u);
  const engine::Vector3 at = local->transform()->position();
  // The confirmed place is well off the predicted one, so accepting it must count as a correction
  // and must be visible in the position.
  const float newestX = at.x + 0.75f;
  // Three states in one step, each with 300 disagreeing entries for the local player; the
  // newest confirmation is in the middle state, and the last state's entries are older.
  for (std::uint16_t seq = 1; seq <= 3; ++seq) {
    std::vector<fx::PlayerStateFields> entries;
    for (int k = 0; k < 300; ++k) {
      const bool newest = seq == 2 && k == 150;
      // Older entries cycle through 1 to predicted - 1. With predicted at 12, k = 10 confirms 11
      // and k = 11 starts again at 1, so none of them ties with the newest.
      const std::uint32_t confirms =
          newest ? predicted : 1 + static_cast<std::uint32_t>(k) % (predicted - 1);
      // The stale entries lie 1 to 3.99 units to the left while the newest lies 0.75 to the right,
      // so reconciling against the wrong entry would leave the figure on the wrong side.
      entries.push_back(
          {1, newest ? double{newestX} : double{at.x} - 1.0 - k * 0.01, double{at.y}, confirms});
    }
    entries.push_back({2, 4.0, 5.0, 0});
    Send(Endpoint::WorldState, fx::WorldState(entries), seq);
  }
  // All three states are waiting when this single frame runs. One correction out of 900 local
  // entries shows that they were merged, and since the newest one confirms the last prediction, no
  // walking is left to replay on top of newestX.
  Step();
  EXPECT_EQ(local->Corrections(), 1u);
  EXPECT_EQ(local->LastReceivedClientPredictionID, predicted);
  EXPECT_FLOAT_EQ(local->transform()->position().x, newestX);
  EXPECT_FLOAT_EQ(local->transform()->position().y, at.y);
  // After a single frame the remote figure may still be gliding or may have arrived already;
  // either shows that its entry was not lost among the local ones.
  EXPECT_TRUE(Figure(2)->IsLerping() || Figure(2)->transform()->position().x == 4.0f);
}

// The scene's stick (steered by the keys) moves the local figure by the shared rule, one input
// per physics step, each sent on to the server.
TEST_F(WorldTest, LocalWalkMovesByTheSharedRuleEachPhysicsStep) {
  BuildScene(1, kRoster);
  Movement().SetLobbyBlockers(false);
  Steer(1, 0);
  const engine::Vector3 before = Figure(1)->transform()->position();
  // Inputs from the frame that BuildScene ran are dropped, so the counts below cover these ten
  // frames alone.
  inputs.clear();
  Step(10);
  EXPECT_GT(Figure(1)->transform()->position().x, before.x);
  // The lower bounds leave a little slack because frames and physics steps need not line up
  // exactly; the upper bound of ten inputs rules out sending more than one per frame.
  EXPECT_GE(Figure(1)->ClientPredictionID(), 8u);
  EXPECT_GE(inputs.size(), 9u) << "an input state every physics step";
  EXPECT_LE(inputs.size(), 10u);
}

// The whole client path on the frame loop: inputs out of the local figure, a scripted server on
// the same movement rule with a walking second player, world states back in through the match
// state and the snapshot buffer, over a link that loses a share of the datagrams each way.
TEST_F(WorldTest, AgainstAScriptedServerTheLocalWalkAgreesAndTheOtherGlides) {
  struct Case {
    // `loss` is the share of datagrams dropped in each direction, and the fixed seed drops the
    // same ones on every run with the same library.
    double loss;
    unsigned seed;
  } const cases[] = {{0.0, 1}, {0.10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loss);
    Steer(0, 0);
    BuildScene(1, {{1, 4, false, "Ada"}, {2, 0, false, "Bo"}});
    Movement().SetLobbyBlockers(false);
    skarvel::sim::MovementWorld server(*station);
    server.SetLobbyBlockers(false);
    // The server starts both players where the client's figures stand, so any later difference
    // comes from movement and not from the start.
    for (int n = 1; n <= 2; ++n) {
      const engine::Vector3 p = Figure(n)->transform()->position();
      server.SetPosition(n, {p.x, p.y});
    }
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const float speed = gm->GetGameDetails().MovementSpeed;
    // Counts the local inputs the server has applied, which makes it the id of the next one it
    // expects. It goes back to the client as the confirmation in each world state.
    std::uint32_t applied = 0;
    std::uint16_t sequence = 0;
    std::size_t forwarded = 0;
    bool otherGlided = false;
    inputs.clear();
    for (int step = 0; step < 600; ++step) {
      // Eight seconds of walking, turning between right and left every 100 steps, then two seconds
      // at rest, in which inputs and states lost near the end can still be made up for.
      if (step < 480) {
        Steer(step % 200 < 100 ? 1 : -1, 1);
      } else {
        Steer(0, 0);
      }
      Step();
      for (; forwarded < inputs.size(); ++forwarded) {
        // A lost datagram is passed over for good: the loop still advances `forwarded`. With a
        // loss of 0 the draw is never below it, so nothing is dropped.
        if (chance(rng) < c.loss) continue;
        const auto* in = skarvel::schema::Verify<UDPPackets::InputState>(inputs[forwarded]);
        ASSERT_NE(in, nullptr);
        std::uint32_t id = in->StartPredictionID();
        for (const UDPPackets::Vector2* v : *in->Inputs()) {
          // A datagram holds a run of inputs, which may overlap ones already applied. With applied
          // = 5 and ids 3 to 6, ids 3 and 4 are skipped, then 5 and 6 move the player and applied
          // becomes 7. A run starting past 5 would match nothing, so inputs are neither repeated
          // nor taken out of order.
          if (id++ == applied) {
            server.Move(1, {v->X(), v->Y()}, speed);
            ++applied;
          }
        }
      }
      if (step < 480) server.Move(2, {0.0f, step % 120 < 60 ? 1.0f : -1.0f}, speed);
      // The server answers every second step. A lost state uses up no sequence number; the next
      // one sent carries newer positions and the newer confirmation.
      if (step % 2 == 0 && chance(rng) >= c.loss) {
        const auto p1 = server.Position(1);
        const auto p2 = server.Position(2);
        Send(Endpoint::WorldState, fx::WorldState({{1, p1.x, p1.y, applied}, {2, p2.x, p2.y, 0}}),
             ++sequence);
      }
      // Sampled after every step, because gliding is a passing state and the figure is at rest
      // again by the end.
      otherGlided = otherGlided || Figure(2)->IsLerping();
    }
    // A few frames without new messages let the last buffered snapshots play out, so the remote
    // figure reaches its final place.
    Step(4);
    const auto near = [](engine::Vector3 a, skarvel::sim::Vec2 b) {
      return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
    };
    // Every predicted input was applied exactly once. The four frames above are not forwarded to
    // the server, so this also needs the prediction number to stand still while the figure does.
    EXPECT_EQ(applied, Figure(1)->ClientPredictionID());
    EXPECT_TRUE(near(Figure(1)->transform()->position(), server.Position(1)));
    EXPECT_TRUE(near(Figure(2)->transform()->position(), server.Position(2)));
    EXPECT_TRUE(otherGlided);
    EXPECT_EQ(Figure(2)->AnimatorSpeed(), 0.0f) << "the other stands still at the end";
    // Without loss the same rule on the same inputs must agree without any correction; with a
    // tenth of the datagrams gone, a couple are tolerated as long as both sides end in the same
    // place.
    if (c.loss == 0.0) {
      EXPECT_EQ(Figure(1)->Corrections(), 0u);
    } else {
      EXPECT_LE(Figure(1)->Corrections(), 2u);
    }
  }
}

struct TriggerLog : engine::Component, engine::TriggerHandler {
  // The log belongs to the caller, and both notices append to it in the order in which physics
  // reports them.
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
// step for the triggers the local player's sensor walks through.
TEST_F(WorldTest, TheLocalWalkReachesTriggersThroughTheScenesPhysics) {
  BuildScene(1, kRoster);
  Movement().SetLobbyBlockers(false);
  PlayerController* local = Figure(1);
  Strings log;
  engine::GameObject* area = engine::GameObject::Create("Area");
  const engine::Vector3 start = local->transform()->position();
  // The box's near edge lies 1.8 units to the right of the start, since it is 0.4 wide around a
  // centre 2 units away. The frame before the walk proves that the sensor does not touch it yet.
  area->transform()->SetPosition({start.x + 2.0f, start.y, 0.0f});
  auto* box = area->AddComponent<engine::BoxCollider2D>();
  box->SetTrigger(true);
  box->SetSize({0.4f, 0.4f});
  area->AddComponent<TriggerLog>(&log);
  Step();
  ASSERT_EQ(log, Strings{}) << "out of the sensor's reach before the walk";
  Steer(1, 0);
  Step(30);  // half a second of walking
  ASSERT_GT(local->transform()->position().x, start.x + 0.5f) << "the walk brings it in reach";
  ASSERT_FALSE(log.empty()) << "no trigger notice: the physics did not advance";
  // Just the first entry is checked: it must name the sensor entering, whatever notices follow as
  // the walk goes on.
  EXPECT_EQ(log.front(), "enter PlayerSensor");
}

TEST_F(WorldTest, StartRevealsRolesOpensTheLobbyAndReturnsInputWhenTheScreenCloses) {
  BuildScene(2, kRoster);
  // The figure is moved far from its spawn point first, otherwise the check that the start brings
  // it back would pass without any move.
  Figure(2)->transform()->SetPosition({50.0f, 50.0f, 0.0f});
  Send(Endpoint::GameStart, fx::GameStart({2}));
  // No frame is run before these checks: roles, blockers, input and the chosen view must change
  // while the message is being handled.
  EXPECT_EQ(GameStartEndUI::UISubView, GameStartEndUI::SubView::Imposter);
  EXPECT_TRUE(Figure(2)->IsImposter());
  EXPECT_FALSE(Figure(1)->IsImposter());
  EXPECT_FALSE(blockers->ActiveSelf());
  EXPECT_FALSE(Movement().LobbyBlockersActive());
  EXPECT_TRUE(Figure(2)->InputDisabled());
  EXPECT_EQ(Figure(2)->transform()->position().x, Figure(2)->SpawnPosition().x) << "back at spawn";
  EXPECT_TRUE(startEnd->Shown());
  EXPECT_EQ(startEnd->AnimatorState(), "GameStartImposterEntry");

  // 342 frames, enough for the start screen to play out. Its closing is announced on the bus, and
  // input is free again after that.
  RunFor(5.7);
  EXPECT_FALSE(startEnd->Shown());
  ASSERT_FALSE(notes.entries.empty());
  EXPECT_EQ(notes.entries.back(), "ui-gseuc:-");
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

  // These figures have no audio attached, so the presentation runs on its own length, which ends
  // within 70 frames. It has to be over before the next kill, so that the wait checked there
  // belongs to the local death.
  Step(70);  // the remote kill's presentation ends
  EXPECT_FALSE(world->WaitingForKillPresentation());
  Kill(2, 1);  // the local player dies: the banner, and the ghost view shows every ghost
  EXPECT_TRUE(banner->gameObject()->ActiveSelf());
  EXPECT_EQ(banner->Heading(), "Bo has killed you");
  EXPECT_EQ(banner->AnimatorState(), "Kill_Banner");
  // The killer stands first and the victim second: Bo has colour 0 and Ada colour 4 in the roster
  // above.
  EXPECT_EQ(banner->Character1(), Game::Constants::CharacterColor(0));
  EXPECT_EQ(banner->Character2(), Game::Constants::CharacterColor(4));
  EXPECT_TRUE(world->WaitingForKillPresentation());
  // Figure 3 was hidden by its own death while the local player lived. The local player's death
  // brings it back, now on the ghost layer.
  EXPECT_TRUE(Visible(3));
  EXPECT_TRUE(Figure(3)->OnGhostLayer());
  // Each wall group keeps only its ghost version (child 0).
  for (std::size_t g = 0; g < colliders->transform()->childCount(); ++g) {
    engine::Transform* group = colliders->transform()->GetChild(g);
    ASSERT_GE(group->childCount(), 1u);
    EXPECT_TRUE(group->GetChild(0)->gameObject()->ActiveSelf());
    for (std::size_t c = 1; c < group->childCount(); ++c) {
      EXPECT_FALSE(group->GetChild(c)->gameObject()->ActiveSelf())
          << group->GetChild(c)->gameObject()->name();
    }
  }
  Kill(2, 4);
  EXPECT_TRUE(Visible(4)) << "a dead local player keeps seeing the new ghost";
  // 190 frames, a little over three seconds, within which the local death's banner closes and the
  // wait ends with it.
  Step(60 * 3 + 10);
  EXPECT_FALSE(banner->gameObject()->ActiveSelf());
  EXPECT_FALSE(world->WaitingForKillPresentation());
}

TEST_F(WorldTest, TheEndScreenWaitsForARunningKillPresentation) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  // The start screen must have closed by itself before the end is sent, or Shown() would be true
  // because of the start and not the end.
  RunFor(6.0);
  Kill(2, 3);
  Send(Endpoint::GameEnd, fx::GameEnd(2, {2}, 3));
  Step(2);
  // Two frames in, the remote kill is still being presented and holds the end screen back; 60 more
  // frames take it past that, and the end then appears without another message.
  EXPECT_FALSE(startEnd->Shown());
  Step(60);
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
  // The same scene takes all three results in turn, so each must replace the view left by the one
  // before. Groups 1 and 3 both give the crew view.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.winner));
    Send(Endpoint::GameEnd, fx::GameEnd(c.winner, {2}, 1));
    EXPECT_EQ(GameStartEndUI::UISubView, c.view);
    // No GameStart was sent in this test, so the role can come only from the list carried by the
    // end message.
    EXPECT_TRUE(Figure(2)->IsImposter());
  }
}

// The broadcasts the world consumes reach it (none is counted as unhandled); a meeting call or
// report naming a number outside the room is dropped, counted, and opens nothing.
TEST_F(WorldTest, BroadcastsReachTheWorldAndOutOfRangeCallersAreDropped) {
  BuildScene(1, kRoster);
  // Compared as a difference, since messages dropped before this point are of no interest here.
  const std::uint64_t before = gm->DroppedMessages();
  Send(Endpoint::Sabotage, fx::Sabotage(2));
  Send(Endpoint::SabotageTaskEndAck, fx::SabotageTaskEndAck(18));  // a fix station of sabotage 2
  Send(Endpoint::SabotageFinish, fx::SabotageFinish(2));
  EXPECT_EQ(gm->DroppedMessages(), before);

  // One report names player 0 and one meeting call names player 12; with the empty report that
  // makes three drops. The valid report further down then shows that the world does open a meeting
  // for numbers within the room.
  Send(Endpoint::ReportBody, fx::ReportBodyInfo(3, 0));
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(12));
  Send(Endpoint::ReportBody, {});  // every field default: players 0
  EXPECT_EQ(gm->DroppedMessages(), before + 3);
  EXPECT_FALSE(world->UIBusy());
  EXPECT_FALSE(world->LocalInputBlocks().Any());

  Send(Endpoint::ReportBody, fx::ReportBodyInfo(3, 1, 15));
  EXPECT_TRUE(world->UIBusy());
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::Meeting));
}

TEST_F(WorldTest, AGameEndDuringAMeetingIsShownWhenTheMeetingCloses) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 15));
  EXPECT_TRUE(world->UIBusy());
  notes.entries.clear();
  Send(Endpoint::GameEnd, fx::GameEnd(3, {2}, 1));
  // The end is held back while the meeting is open: nothing is published yet. The meeting screen's
  // closing then releases it with its winner and reason unchanged.
  EXPECT_EQ(notes.entries, Strings{});
  Game::EventManager::i()->Dispatch(Game::EventNames::MeetingUiHidden);
  EXPECT_EQ(notes.entries, Strings{"g-eg:w3r1"});
  Step(2);
  EXPECT_TRUE(startEnd->Shown());
  EXPECT_EQ(startEnd->MainLabel(), "CONTAINED SKARVEL!");
}

TEST_F(WorldTest, AMeetingStopsTheLocalFigureUntilItsScreenCloses) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({3}));
  // Announces the start screen's closing directly instead of waiting for it. That lifts the
  // start's hold on input, so the block checked below is due to the meeting and its end is enough
  // to free the figure.
  Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  Kill(3, 2);
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(1, 20));
  EXPECT_TRUE(world->UIBusy());
  EXPECT_TRUE(Figure(1)->InputDisabled());
  Game::EventManager::i()->Dispatch(Game::EventNames::MeetingUiHidden);
  EXPECT_FALSE(world->UIBusy());
  EXPECT_FALSE(Figure(1)->InputDisabled());
}

TEST_F(WorldTest, RequestsFromTheActionButtons) {
  BuildScene(1, kRoster);
  // The local player is made the imposter, so that the kill and vent requests below come from a
  // role that may use them.
  Send(Endpoint::GameStart, fx::GameStart({1}));
  Kill(1, 2);
  ASSERT_EQ(world->DeadBodyCount(), 1u);
  requests.clear();
  world->ReportDeadBody(2);
  EXPECT_EQ(world->DeadBodyCount(), 1u) << "bodies stay until the server opens the meeting";
  world->ExitVent(3);  // not venting: nothing is sent
  world->NavigateToVent(17);
  world->KillPlayer(3);
  // Four calls give two requests: both vent calls are refused while the player is not in a vent.
  EXPECT_EQ(requests, (Strings{"ReportBody(2)", "KillPlayer(3)"}));

  requests.clear();
  world->EnterVent(2);
  // The test plays the server's part and answers each request. Once the entry is acknowledged,
  // NavigateToVent and ExitVent are sent where they were refused before.
  Send(Endpoint::EnterVent, fx::EnterVentAck(1, 2));
  EXPECT_TRUE(Figure(1)->IsVenting());
  EXPECT_TRUE(vents->GetVent(2)->Find("Pointers")->ActiveSelf());
  world->NavigateToVent(3);
  Send(Endpoint::NavigateToVent, fx::NavigateToVentAck(1, 3));
  // The arrows move with the player: those of the vent left behind go dark as those of the new one
  // light up, so one set shows at a time.
  EXPECT_FALSE(vents->GetVent(2)->Find("Pointers")->ActiveSelf());
  EXPECT_TRUE(vents->GetVent(3)->Find("Pointers")->ActiveSelf());
  world->ExitVent(3);
  Send(Endpoint::ExitVent, fx::ExitVentAck(1, 3));
  EXPECT_FALSE(Figure(1)->IsVenting());
  EXPECT_FALSE(vents->GetVent(3)->Find("Pointers")->ActiveSelf());
  EXPECT_EQ(requests, (Strings{"EnterVent(2)", "NavigateToVent(3)", "ExitVent(3)"}));
}

// Another player's vent trip moves its figure but shows the local player no arrows.
TEST_F(WorldTest, OnlyTheLocalPlayersVentShowsItsArrows) {
  BuildScene(1, kRoster);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Send(Endpoint::EnterVent, fx::EnterVentAck(2, 5));
  EXPECT_TRUE(Figure(2)->IsVenting());
  EXPECT_EQ(vents->ActiveVent(), nullptr);
  for (int n = 1; n <= Game::VentSystem::kVentCount; ++n) {
    // Numbers without a vent are passed over, so the loop can cover the whole range whatever the
    // station holds.
    if (engine::GameObject* vent = vents->GetVent(n)) {
      EXPECT_FALSE(vent->Find("Pointers")->ActiveSelf()) << n;
    }
  }
}

TEST_F(WorldTest, LeavingTheSceneUnlinksTheWorld) {
  BuildScene(1, kRoster);
  EXPECT_EQ(gm->GetSceneLink(), world);
  // Taking the scene down must clear the world, the snapshot buffer and the match state's link to
  // the world, or the next message would be handed to a destroyed object.
  loop->scenes().LoadScene("Elsewhere");
  Step();
  EXPECT_EQ(World::i(), nullptr);
  EXPECT_EQ(Game::SnapshotManager::i(), nullptr);
  EXPECT_EQ(gm->GetSceneLink(), nullptr);
  const std::uint64_t before = gm->DroppedMessages();
  Send(Endpoint::ReportBody, fx::ReportBodyInfo(3, 1, 15));  // reaches no world: unhandled
  Send(Endpoint::PlayerJoin, fx::PlayerJoin({{4, 6, false, "Dee"}}));
  // Of the two messages only the report needs a world and is dropped; the join is handled by the
  // match state alone.
  EXPECT_EQ(gm->DroppedMessages(), before + 1);
  EXPECT_NE(gm->GetPlayer(4), nullptr) << "the match state still follows the roster";
}

struct FakeAudio : PlayerController::Audio {
  std::vector<std::string> played;
  std::vector<std::string> playing;
  void Play(std::string_view source, Clip clip, bool loop, float volume, engine::Vector3,
            float maxDistance) override {
    // Written as source, clip number, loop or once, volume cut to four characters and range: 0.05
    // prints as "0.050000" and is kept as "0.05".
    played.push_back(std::string(source) + " clip" + std::to_string(static_cast<int>(clip)) +
                     (loop ? " loop " : " once ") + std::to_string(volume).substr(0, 4) + " " +
                     std::to_string(static_cast<int>(maxDistance)));
    // No time passes in this fake, so a source counts as playing until Stop is called, even for a
    // clip played once.
    playing.emplace_back(source);
  }
  void Stop(std::string_view source) override { std::erase(playing, std::string(source)); }
  bool IsPlaying(std::string_view source) const override {
    return std::find(playing.begin(), playing.end(), source) != playing.end();
  }
  // Every clip lasts half a second, the length that the kill presentation test below measures
  // against.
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
  EXPECT_EQ(audio.played,
            (std::vector<std::string>{"Player2 clip0 loop 0.05 15", "Player1 clip0 loop 0.20 15"}));
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 15));
  Figure(2)->PlaySound();
  // Opening the meeting stopped the other player's steps, and the PlaySound after it started
  // nothing; the local player's own loop is left running.
  EXPECT_EQ(audio.playing, std::vector<std::string>{"Player1"});
  EXPECT_EQ(audio.played.size(), 2u);
  // The figures outlive this local object, so they are detached from it before the test returns.
  Figure(1)->SetAudio(nullptr);
  Figure(2)->SetAudio(nullptr);
}

TEST_F(WorldTest, ARemoteKillsPresentationLastsAsLongAsItsKillSound) {
  BuildScene(1, kRoster);
  FakeAudio audio;
  // The fake goes to the victim's figure, since that is the one that plays the kill sound.
  Figure(3)->SetAudio(&audio);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Kill(2, 3);
  EXPECT_EQ(audio.played, std::vector<std::string>{"killer3 clip1 once 0.30 15"});
  // 25 frames are about 0.42 s, still within the half-second clip; ten more make about 0.58 s,
  // just past it.
  Step(25);
  EXPECT_TRUE(world->WaitingForKillPresentation());
  Step(10);
  EXPECT_FALSE(world->WaitingForKillPresentation());
  Figure(3)->SetAudio(nullptr);
}

}  // namespace
}  // namespace uitest
