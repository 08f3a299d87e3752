/*
 * Checks how a player figure moves. The local figure predicts its steps from a scripted stick,
 * sends the inputs the server has not confirmed and reconciles with the states it receives; a
 * remote figure glides between snapshots. The fixture gives the local figure one movement world
 * and keeps a second as reference, in which Replay computes the expected positions. States are
 * built as bytes and verified before they reach the figure. The last tests replace hand-made
 * states with a scripted server that has its own world and sits behind a lossy, delaying link.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "MatchFixture.h"
#include "StationFixture.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "match/PlayerController.h"
#include "sim/MovementWorld.h"

namespace matchtest {
namespace {

using engine::Vector2;
using Game::PlayerController;
using skarvel::sim::MovementWorld;
using skarvel::sim::Vec2;

// Shared by the local figure, the reference world and, by default, the scripted server, which is
// what allows positions to be compared for exact equality.
constexpr float kSpeed = 5.0f;
constexpr int kLocal = 1;

// Read ignores the enabled flag, so a test that pushes the stick while input is disabled proves
// that the figure itself refuses the input.
struct ScriptedStick : PlayerController::Joystick {
  Vector2 value;
  bool enabled = true;
  Vector2 Read() const override { return value; }
  void Release() override { value = {}; }
  void SetEnabled(bool on) override { enabled = on; }
};

// Keeps every sent InputState as (StartPredictionID, inputs).
struct SentInputs : PlayerController::InputSender {
  struct Message {
    std::uint32_t start = 0;
    std::vector<Vector2> inputs;
  };
  std::vector<Message> messages;
  // The same messages undecoded, kept for the scripted link to deliver.
  std::vector<fx::Bytes> raw;
  void SendInputState(std::span<const std::uint8_t> bytes) override {
    // Copied first, because the decoded table points into the bytes it was verified from.
    raw.emplace_back(bytes.begin(), bytes.end());
    const auto* table = skarvel::schema::Verify<UDPPackets::InputState>(raw.back());
    ASSERT_NE(table, nullptr);
    Message m;
    m.start = table->StartPredictionID();
    // The vector is optional in the schema; a message without it is recorded with no inputs.
    if (table->Inputs() != nullptr) {
      for (const UDPPackets::Vector2* v : *table->Inputs()) m.inputs.push_back({v->X(), v->Y()});
    }
    messages.push_back(std::move(m));
  }
};

// A world state holding one player. The prediction id counts the inputs the server has applied, so
// 3 confirms inputs 0, 1 and 2.
fx::Bytes StateOf(std::uint8_t player, double x, double y, std::uint32_t predictionId) {
  return fx::WorldState({{player, x, y, predictionId}});
}

// The result points into the given bytes. A temporary is enough inside a single call expression,
// since it lives until that expression ends, but the reference must not be kept longer.
const UDPPackets::PlayerState& FirstPlayer(const fx::Bytes& bytes) {
  return *skarvel::schema::Verify<UDPPackets::WorldState>(bytes)->PlayerStates()->Get(0);
}

class PlayerControllerTest : public MatchFixture {
 protected:
  void SetUp() override {
    MatchFixture::SetUp();
    // Both worlds need the same blockers, or a replay could stop at an obstacle the figure never
    // met.
    movement.SetLobbyBlockers(false);
    reference.SetLobbyBlockers(false);
    local = MakeFigure(kLocal, movement.SpawnPoint(kLocal));
    local->SetIsCurrentPlayer(true, &stick, kSpeed, &movement, &sent);
  }

  PlayerController* MakeFigure(int number, Vec2 at) {
    engine::GameObject* object = engine::GameObject::Create("Player" + std::to_string(number));
    object->transform()->SetPosition({at.x, at.y, 0.0f});
    PlayerController* figure = object->AddComponent<PlayerController>();
    figure->Number = number;
    return figure;
  }
  Vec2 Where(const PlayerController* figure) const {
    const engine::Vector3 p = figure->transform()->position();
    return {p.x, p.y};
  }
  // Moves the reference rule's player 1 from `from` through `inputs`.
  Vec2 Replay(Vec2 from, const std::vector<Vector2>& inputs) {
    // Every replay sets its own start, so nothing carries over from an earlier one.
    reference.SetPosition(kLocal, from);
    for (Vector2 in : inputs) reference.Move(kLocal, {in.x, in.y}, kSpeed);
    return reference.Position(kLocal);
  }
  // Leaves the stick at the given input, so a later single step in the same test moves the same
  // way.
  void Walk(Vector2 input, int steps) {
    stick.value = input;
    for (int i = 0; i < steps; ++i) local->ReadAndSendInputState(static_cast<std::uint16_t>(i));
  }

  MovementWorld movement{TheStation()};
  MovementWorld reference{TheStation()};
  ScriptedStick stick;
  SentInputs sent;
  PlayerController* local = nullptr;
};

// Only the exact corner is scaled: (1, 1) becomes (0.7, 0.7), while (1, 0.99) is applied as it is,
// although it is almost as long.
TEST_F(PlayerControllerTest, AFullDiagonalIsSlowedAndANearOneIsNot) {
  struct Case {
    Vector2 stick;
    Vector2 applied;
  } const cases[] = {
      {{1.0f, 1.0f}, {0.7f, 0.7f}},
      {{-1.0f, 1.0f}, {-0.7f, 0.7f}},
      {{1.0f, 0.99f}, {1.0f, 0.99f}},
      {{0.0f, -1.0f}, {0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stick.x << "," << c.stick.y);
    local->Reset();
    const Vec2 start = Where(local);
    stick.value = c.stick;
    EXPECT_TRUE(local->ReadAndSendInputState(0));
    EXPECT_EQ(Where(local), Replay(start, {c.applied}));
    // The message carries the scaled input, so the server moves by the same value as the
    // prediction.
    EXPECT_EQ(sent.messages.back().inputs.back(), c.applied);
    EXPECT_EQ(local->AnimatorSpeed(), PlayerController::kWalkSpeed);
    EXPECT_EQ(local->Facing(), c.stick.x < 0 ? -1.0f : 1.0f);
    // Confirms the step at the place already predicted, so no unconfirmed input is left for the
    // next case.
    local->OnReceiveState(
        FirstPlayer(StateOf(kLocal, Where(local).x, Where(local).y, local->ClientPredictionID())));
  }
}

TEST_F(PlayerControllerTest, NoInputSendsNothingAndStopsTheWalk) {
  Walk({0.0f, 0.0f}, 3);
  EXPECT_TRUE(sent.messages.empty());
  EXPECT_EQ(local->AnimatorSpeed(), 0.0f);
  // Idle steps use up no prediction id.
  EXPECT_EQ(local->ClientPredictionID(), 0u);
}

// Were the last messages of a walk lost, a resting figure that sent nothing would stand forever
// where the server never put it.
TEST_F(PlayerControllerTest, ARestingFigureRepeatsItsUnconfirmedInputsUntilConfirmed) {
  Walk({1.0f, 0.0f}, 3);
  sent.messages.clear();
  Walk({0.0f, 0.0f}, 2);
  ASSERT_EQ(sent.messages.size(), 2u);
  // Each resting step resends all three inputs, not just the latest one.
  EXPECT_EQ(sent.messages.back().inputs.size(), 3u);
  const Vec2 here = Where(local);
  // Id 3 confirms all three inputs, which ends the repetition: the next two idle steps add no
  // message.
  local->OnReceiveState(FirstPlayer(StateOf(kLocal, here.x, here.y, 3)));
  Walk({0.0f, 0.0f}, 2);
  EXPECT_EQ(sent.messages.size(), 2u);
}

TEST_F(PlayerControllerTest, PredictionWaitsAtTheToleranceButKeepsSendingEveryUnconfirmedInput) {
  // Steps 1 to 25 predict inputs 0 to 24. The other five predict nothing but still send, which
  // gives 30 messages with 25 inputs in the last.
  Walk({1.0f, 0.0f}, 30);
  EXPECT_EQ(local->ClientPredictionID(), 25u);
  ASSERT_EQ(sent.messages.size(), 30u);
  EXPECT_EQ(sent.messages.back().start, 0u);
  EXPECT_EQ(sent.messages.back().inputs.size(), 25u);
  const Vec2 stalled = Where(local);

  local->OnReceiveState(FirstPlayer(StateOf(kLocal, stalled.x, stalled.y, 25)));
  EXPECT_EQ(local->Corrections(), 0u);
  // The stick is still pushed from the walk, so this step predicts input 25, the only one now
  // unconfirmed.
  EXPECT_TRUE(local->ReadAndSendInputState(0)) << "confirmation releases prediction";
  EXPECT_EQ(sent.messages.back().start, 25u);
  EXPECT_EQ(sent.messages.back().inputs.size(), 1u);
}

TEST_F(PlayerControllerTest, ReconciliationSnapsAndReplaysOnlyBeyondAThousandthOfAUnit) {
  struct Case {
    const char* what;
    float offset;  // server position minus the predicted one, in x
    bool corrected;
  } const cases[] = {
      {"agrees", 0.0f, false},
      {"within 0.001", 0.0009f, false},
      {"beyond 0.001", 0.0015f, true},
      {"far off", 0.4f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    local->Reset();
    const Vec2 start = Where(local);
    sent.messages.clear();
    Walk({0.0f, 1.0f}, 10);
    // The server applied 4 of the 10 and stands at what the client predicted after 4, moved.
    const std::vector<Vector2> all = sent.messages.back().inputs;
    // Nothing was confirmed during the walk, so its last message holds all ten inputs as they were
    // applied.
    ASSERT_EQ(all.size(), 10u);
    Vec2 server = Replay(start, {all.begin(), all.begin() + 4});
    server.x += c.offset;
    const Vec2 before = Where(local);
    // The counter is compared as a difference because it may already include earlier cases.
    const std::uint64_t corrections = local->Corrections();
    // Ten inputs predicted minus 6 means the server has applied four.
    local->OnReceiveState(
        FirstPlayer(StateOf(kLocal, server.x, server.y, local->ClientPredictionID() - 6)));
    EXPECT_EQ(local->Corrections() - corrections, c.corrected ? 1u : 0u);
    // A correction starts from the server's position and replays the six unconfirmed inputs.
    // Within the tolerance the figure does not move at all, not even by the small offset.
    EXPECT_EQ(Where(local), c.corrected ? Replay(server, {all.begin() + 4, all.end()}) : before);
    // Settle: the server confirms everything where the client now stands.
    local->OnReceiveState(
        FirstPlayer(StateOf(kLocal, Where(local).x, Where(local).y, local->ClientPredictionID())));
  }
}

TEST_F(PlayerControllerTest, UnusableServerStatesAreDroppedAndPredictionIdZeroCorrectsNothing) {
  Walk({1.0f, 0.0f}, 5);
  const Vec2 here = Where(local);
  // Id 0 says that no input has been applied yet, so the three-unit difference is ignored. The
  // state is not counted as dropped either: the total of 3 below comes from the unusable ones
  // alone.
  local->OnReceiveState(FirstPlayer(StateOf(kLocal, here.x + 3.0f, here.y, 0)));
  EXPECT_EQ(Where(local), here);
  EXPECT_EQ(local->LastReceivedClientPredictionID, 0u);

  // Five inputs were predicted, so id 6 is out of range. 1e300 is a finite double but far beyond
  // what a float can hold.
  const fx::Bytes unusable[] = {
      StateOf(kLocal, here.x + 3.0f, here.y, 6),  // confirms an input never predicted
      StateOf(kLocal, std::nan(""), here.y, 3),
      StateOf(kLocal, here.x, 1e300, 3),
  };
  for (const fx::Bytes& state : unusable) local->OnReceiveState(FirstPlayer(state));
  EXPECT_EQ(local->DroppedStates(), 3u);
  EXPECT_EQ(Where(local), here);
  EXPECT_EQ(local->LastReceivedClientPredictionID, 0u);
}

// A confirmation older than the last one would make every input since it count as unconfirmed
// again: more than a message may carry, and a replay of inputs the server applied long ago.
TEST_F(PlayerControllerTest, AConfirmationThatGoesBackIsDroppedAndTheResendStaysWithinTolerance) {
  Walk({1.0f, 0.0f}, 25);
  // Without this confirmation the second walk would stay stalled at the tolerance and the id would
  // never reach 50.
  local->OnReceiveState(FirstPlayer(StateOf(kLocal, Where(local).x, Where(local).y, 25)));
  Walk({1.0f, 0.0f}, 25);
  ASSERT_EQ(local->ClientPredictionID(), 50u);
  const Vec2 here = Where(local);
  const std::uint64_t corrections = local->Corrections();
  // Id 0 is included because, once 25 has been confirmed, it counts as a step back and is dropped,
  // unlike before the first confirmation.
  for (const std::uint32_t back : {24u, 1u, 0u}) {
    SCOPED_TRACE(back);
    local->OnReceiveState(FirstPlayer(StateOf(kLocal, here.x - 2.0f, here.y, back)));
    EXPECT_EQ(local->LastReceivedClientPredictionID, 25u);
  }
  EXPECT_EQ(local->DroppedStates(), 3u);
  EXPECT_EQ(local->Corrections(), corrections);
  EXPECT_EQ(Where(local), here);

  sent.messages.clear();
  Walk({0.0f, 0.0f}, 1);
  ASSERT_EQ(sent.messages.size(), 1u);
  // Inputs 25 to 49 are resent, exactly 25. Had id 24 been accepted, the message would need 26.
  EXPECT_EQ(sent.messages[0].start, 25u);
  EXPECT_EQ(sent.messages[0].inputs.size(), 25u);
  // The same confirmation again is no step back: it is taken and corrects the figure.
  local->OnReceiveState(FirstPlayer(StateOf(kLocal, here.x, here.y, 50)));
  local->OnReceiveState(FirstPlayer(StateOf(kLocal, here.x - 0.5f, here.y, 50)));
  EXPECT_EQ(local->DroppedStates(), 3u);
  EXPECT_EQ(local->Corrections(), corrections + 1);
  // With all 50 inputs confirmed there is nothing to replay, so the figure lands exactly on the
  // server's position.
  EXPECT_EQ(Where(local), (Vec2{here.x - 0.5f, here.y}));
}

TEST_F(PlayerControllerTest, RemoteFigureGlidesToEachNewPosition) {
  PlayerController* remote = MakeFigure(2, {0.0f, 0.0f});
  remote->SetSnapshotA({2, {3.0f, 0.0f}}, 1);
  ASSERT_TRUE(remote->StartLerping(10.0f));
  remote->PerformUpdate(10.0f + PlayerController::kLerpDuration / 2);
  EXPECT_NEAR(Where(remote).x, 1.5f, 1e-3f);
  EXPECT_EQ(remote->AnimatorSpeed(), PlayerController::kWalkSpeed);

  // A new target mid-glide: first to the old one, then toward the new.
  remote->SetSnapshotA({2, {3.0f, 6.0f}}, 2);
  // Setting the snapshot ends the running glide at its old target at once; StartLerping then
  // begins the new one from there.
  EXPECT_EQ(Where(remote), (Vec2{3.0f, 0.0f}));
  ASSERT_TRUE(remote->StartLerping(11.0f));
  // This glide runs straight up, so the facing from the earlier move to the right remains.
  EXPECT_EQ(remote->Facing(), 1.0f);
  remote->PerformUpdate(11.0f + PlayerController::kLerpDuration);
  EXPECT_EQ(Where(remote), (Vec2{3.0f, 6.0f}));
  EXPECT_FALSE(remote->IsLerping());

  // The same position again: no glide, and the walk stops on the fifth step without one.
  remote->SetSnapshotA({2, {3.0f, 6.0f}}, 3);
  EXPECT_FALSE(remote->StartLerping(12.0f));
  EXPECT_EQ(remote->AnimatorSpeed(), 0.0f) << "no glide was running";
  remote->SetSnapshotA({2, {0.0f, 6.0f}}, 4);
  ASSERT_TRUE(remote->StartLerping(13.0f));
  remote->PerformUpdate(14.0f);
  // The target lies to the left, but the single update came after the glide's end and only placed
  // the figure.
  EXPECT_EQ(remote->Facing(), 1.0f) << "arrived: no facing change";
  // The speed is checked before each update, so it must survive four updates without a glide and
  // drop to zero on the fifth.
  for (int step = 1; step <= 5; ++step) {
    EXPECT_EQ(remote->AnimatorSpeed(), PlayerController::kWalkSpeed) << "step " << step;
    remote->PerformUpdate(15.0f);
  }
  EXPECT_EQ(remote->AnimatorSpeed(), 0.0f);
}

TEST_F(PlayerControllerTest, VentGlideEasesOverHalfASecondAndNoInputIsSentWhileVenting) {
  engine::GameObject* from = engine::GameObject::Create("Vent1");
  engine::GameObject* to = engine::GameObject::Create("Vent2");
  from->transform()->SetPosition({2.0f, 2.0f, 0.0f});
  to->transform()->SetPosition({6.0f, 10.0f, 0.0f});
  local->transform()->SetPosition({2.0f, 2.0f, 0.0f});

  local->EnterVent(from);
  EXPECT_TRUE(local->IsVenting());
  EXPECT_FALSE(local->LabelVisible());
  EXPECT_EQ(local->AnimatorState(), "Imposter_Vent");
  stick.value = {1.0f, 0.0f};
  // The stick is pushed, so the refusal can come only from venting.
  EXPECT_FALSE(local->ReadAndSendInputState(0));
  EXPECT_TRUE(sent.messages.empty());

  local->NavigateToVent(to);
  EXPECT_EQ(local->GetCurrentVent(), to);
  // One frame at a time: the eased position uses the time before the frame is added.
  std::vector<Vec2> path;
  for (int frame = 0; frame < 40; ++frame) {
    // 0.125 has an exact binary form, so four such steps add up to exactly half a second and the
    // quarter points are hit without drift.
    clock.Advance(0.125);
    loop.RunFrame();
    path.push_back(Where(local));
  }
  ASSERT_GE(path.size(), 5u);
  EXPECT_EQ(path.back(), (Vec2{6.0f, 10.0f}));
  // QuadInOut at u = 0.25 covers 2 * 0.25^2 = 1/8 of the way; at u = 0.5 half.
  const auto near = [](Vec2 a, Vec2 b) {
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
  };
  // An eighth of the way from (2, 2) to (6, 10) adds (0.5, 1), and half of it adds (2, 4). The
  // search accepts any frame, so the test does not depend on which one starts the glide.
  EXPECT_TRUE(std::any_of(path.begin(), path.end(), [&](Vec2 p) { return near(p, {2.5f, 3.0f}); }));
  EXPECT_TRUE(std::any_of(path.begin(), path.end(), [&](Vec2 p) { return near(p, {4.0f, 6.0f}); }));

  local->ExitVent(to);
  EXPECT_FALSE(local->IsVenting());
  EXPECT_EQ(local->GetCurrentVent(), nullptr);
  EXPECT_TRUE(local->LabelVisible());
  EXPECT_EQ(local->AnimatorState(), "Imposter_VentExit");
  EXPECT_TRUE(local->ReadAndSendInputState(0));
}

TEST_F(PlayerControllerTest, DisabledInputRecentresTheStickAndStopsTheFigure) {
  stick.value = {1.0f, 0.0f};
  local->DisableInput();
  EXPECT_FALSE(stick.enabled);
  EXPECT_EQ(stick.value, (Vector2{}));
  // Pushed again because disabling released the stick; a centred stick would send nothing in any
  // case.
  stick.value = {1.0f, 0.0f};
  EXPECT_FALSE(local->ReadAndSendInputState(0));
  local->EnableInput();
  EXPECT_TRUE(stick.enabled);
  EXPECT_TRUE(local->ReadAndSendInputState(0));
}

// A scripted authoritative server on the same movement rule, behind a link that loses a share
// of the datagrams each way and delays them by a few steps (inputs with jitter, so they also
// arrive out of order).
class ScriptedServerTest : public PlayerControllerTest {
 protected:
  // The step number at which the link hands the bytes over.
  struct Datagram {
    int due = 0;
    fx::Bytes bytes;
  };

  // Each step runs in a fixed order: the figure moves and sends, the link delivers to the server,
  // the server may send a state, and due states reach the figure. The seed makes a run repeatable.
  void Run(double loss, int steps, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> jitter(2, 5);
    std::deque<Datagram> toServer, toClient;
    // Index of the next sent message to put on the link. A further Run in the same test begins at
    // the first message again, and the server skips those inputs because their ids lie below its
    // count.
    std::size_t forwarded = 0;
    for (int step = 0; step < steps; ++step) {
      // A walk that turns every 40 steps, bumps into walls, and rests at the end.
      const int leg = (step / 40) % 4;
      // The rest covers the final 120 steps, 780 to 899 of 900. The figure keeps resending during
      // it, which lets lost inputs and states be made up before the final comparison.
      stick.value = step >= steps - 120 ? Vector2{}
                    : leg == 0          ? Vector2{1.0f, 0.0f}
                    : leg == 1          ? Vector2{1.0f, 1.0f}
                    : leg == 2          ? Vector2{-1.0f, 0.3f}
                                        : Vector2{0.0f, -1.0f};
      local->ReadAndSendInputState(static_cast<std::uint16_t>(step));
      for (; forwarded < sent.raw.size(); ++forwarded) {
        // The draw lies in [0, 1), so a loss of 0 drops nothing. With 2 to 5 steps of delay, a
        // message sent at step 10 may be due at 15 and the one from step 11 at 13.
        if (chance(rng) >= loss) toServer.push_back({step + jitter(rng), sent.raw[forwarded]});
      }
      // Jitter leaves the queue unsorted by due step, so all of it is scanned, not just the front.
      for (auto it = toServer.begin(); it != toServer.end();) {
        if (it->due > step) {
          ++it;
          continue;
        }
        ServerReceive(it->bytes);
        it = toServer.erase(it);
      }
      if (step % 2 == 0 && chance(rng) >= loss) {
        const Vec2 p = server.Position(kLocal);
        // The delay is constant, so states stay in order and checking the front below is enough.
        // Position and count are taken together, since the figure replays from exactly this pair.
        toClient.push_back({step + 3, StateOf(kLocal, p.x, p.y, applied)});
      }
      while (!toClient.empty() && toClient.front().due <= step) {
        local->OnReceiveState(FirstPlayer(toClient.front().bytes));
        toClient.pop_front();
      }
    }
  }

  void ServerReceive(const fx::Bytes& bytes) {
    const auto* input = skarvel::schema::Verify<UDPPackets::InputState>(bytes);
    ASSERT_NE(input, nullptr);
    if (input->Inputs() == nullptr) return;
    std::uint32_t id = input->StartPredictionID();
    for (const UDPPackets::Vector2* v : *input->Inputs()) {
      // Takes only the next expected input. With 3 applied, a message holding inputs 0 to 4 has 0
      // to 2 skipped and 3 and 4 applied; one starting at 6 applies nothing and waits for a
      // resend.
      if (id++ != applied) continue;
      server.Move(kLocal, {v->X(), v->Y()}, serverSpeed);
      ++applied;
    }
  }

  MovementWorld server{TheStation()};
  // Number of inputs applied so far, and therefore also the id of the next one expected.
  std::uint32_t applied = 0;
  float serverSpeed = kSpeed;
};

TEST_F(ScriptedServerTest, LosslessLinkNeverCorrectsThePrediction) {
  server.SetLobbyBlockers(false);
  Run(0.0, 900, 1);
  EXPECT_EQ(local->Corrections(), 0u);
  EXPECT_EQ(applied, local->ClientPredictionID());
  // Exact equality holds because both worlds ran the same inputs in the same order at the same
  // speed.
  EXPECT_EQ(Where(local), server.Position(kLocal));
  EXPECT_NE(Where(local), movement.SpawnPoint(kLocal)) << "the figure walked";
}

TEST_F(ScriptedServerTest, TenPercentLossKeepsCorrectionsBoundedAndEndsWhereTheServerIs) {
  // The seeds continue on one figure and one server without a reset, so the limit of two
  // corrections covers all three runs together.
  for (unsigned seed : {2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    server.SetLobbyBlockers(false);
    Run(0.10, 900, seed);
    EXPECT_LE(local->Corrections(), 2u);
    EXPECT_EQ(applied, local->ClientPredictionID()) << "every input reached the server";
    EXPECT_EQ(Where(local), server.Position(kLocal));
  }
}

TEST_F(ScriptedServerTest, AServerThatDisagreesIsFollowed) {
  // The server walks slower than the client thinks.
  server.SetLobbyBlockers(false);
  // Against the client's 5, each unobstructed input takes the figure a quarter farther than the
  // server, so predictions must be corrected.
  serverSpeed = 4.0f;
  Run(0.10, 900, 5);
  EXPECT_GT(local->Corrections(), 0u);
  EXPECT_EQ(applied, local->ClientPredictionID());
  // Once every input is confirmed, a correction has nothing left to replay and puts the figure
  // where the server stands.
  EXPECT_EQ(Where(local), server.Position(kLocal));
}

}  // namespace
}  // namespace matchtest
