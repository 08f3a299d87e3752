#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "TestStation.h"
#include "sim/MovementWorld.h"

namespace skarvel::sim {
namespace {

using test::TestStation;

constexpr float kSpeed = 5.0f;
constexpr float kR = Station::kPlayerRadius;
// Box2D lets a body sink this far into a wall before pushing it out.
constexpr float kSlop = 0.01f;

// A walk that bumps into walls, corners and the lobby table: random directions held for
// half a second each, including full diagonals and idle steps.
std::vector<Vec2> WanderingInputs(int steps, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> axis(-1, 1);
  std::vector<Vec2> inputs;
  Vec2 held;
  for (int i = 0; i < steps; ++i) {
    if (i % 30 == 0) held = {static_cast<float>(axis(rng)), static_cast<float>(axis(rng))};
    inputs.push_back(held);
  }
  return inputs;
}

bool SameBits(Vec2 a, Vec2 b) { return std::memcmp(&a, &b, sizeof(Vec2)) == 0; }

TEST(MovementDeterminism, SameInputsGiveTheSamePositionBitForBit) {
  MovementWorld server(TestStation());
  MovementWorld client(TestStation());
  server.SetLobbyBlockers(false);
  client.SetLobbyBlockers(false);
  // Other players stand elsewhere in one world only: they must not matter.
  client.SetPosition(2, server.Position(1));
  client.SetPosition(3, {7, 22});
  const std::vector<Vec2> inputs = WanderingInputs(6000, 7);
  int wallContacts = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Vec2 before = server.Position(1);
    server.Move(1, inputs[i], kSpeed);
    client.Move(1, inputs[i], kSpeed);
    ASSERT_TRUE(SameBits(server.Position(1), client.Position(1))) << "step " << i;
    const float expected = Length(inputs[i]) * kSpeed * MovementWorld::kStepSeconds;
    if (Distance(before, server.Position(1)) < expected - 1e-4f) ++wallContacts;
  }
  EXPECT_GT(wallContacts, 100) << "the walk should have scraped along walls";
}

// The client snaps to a position the server confirmed and replays the unconfirmed inputs:
// it must land exactly where the server's uninterrupted run did.
TEST(MovementDeterminism, ReplayFromASavedPositionMatchesTheUninterruptedRun) {
  MovementWorld original(TestStation());
  original.SetLobbyBlockers(false);
  const std::vector<Vec2> inputs = WanderingInputs(3000, 11);
  std::vector<Vec2> trail;
  for (const Vec2& in : inputs) {
    trail.push_back(original.Position(1));
    original.Move(1, in, kSpeed);
  }
  trail.push_back(original.Position(1));
  MovementWorld replay(TestStation());
  replay.SetLobbyBlockers(false);
  for (std::size_t from : {0u, 25u, 1234u, 2999u}) {
    replay.SetPosition(1, trail[from]);
    for (std::size_t i = from; i < inputs.size(); ++i) replay.Move(1, inputs[i], kSpeed);
    EXPECT_TRUE(SameBits(replay.Position(1), trail.back())) << "replayed from step " << from;
  }
}

TEST(MovementRule, OneInputIsOneStepAtSpeed) {
  MovementWorld w(TestStation());
  const Vec2 start{31, 26.5f};  // spawn 1, open floor around it
  struct Case {
    Vec2 input;
    Vec2 delta;  // after one step at kSpeed
  };
  const float d = kSpeed / 60.0f;
  const float diagonal = d / std::sqrt(2.0f);  // a full diagonal is no faster than a straight line
  const Case cases[] = {{{1, 0}, {d, 0}},
                        {{0, -1}, {0, -d}},
                        {{1, 1}, {diagonal, diagonal}},
                        {{1, -1}, {diagonal, -diagonal}},
                        {{0.6f, 0.8f}, {0.6f * d, 0.8f * d}},  // length 1: unchanged
                        {{0.5f, 0.5f}, {d / 2, d / 2}},        // inside the circle: unchanged
                        {{0.5f, 0}, {d / 2, 0}},
                        {{3, -7}, {diagonal, -diagonal}},  // clamped to 1, -1, then to length 1
                        {{std::numeric_limits<float>::quiet_NaN(), 1}, {0, d}},
                        {{0, 0}, {0, 0}}};
  for (const Case& c : cases) {
    w.SetPosition(1, start);
    ASSERT_TRUE(w.Move(1, c.input, kSpeed));
    EXPECT_NEAR(w.Position(1).x, start.x + c.delta.x, 1e-5f) << c.input.x << "," << c.input.y;
    EXPECT_NEAR(w.Position(1).y, start.y + c.delta.y, 1e-5f) << c.input.x << "," << c.input.y;
  }
  // A speed that is not a number moves nothing; the player stops after every step.
  w.SetPosition(1, start);
  w.Move(1, {1, 0}, std::numeric_limits<float>::quiet_NaN());
  w.Move(1, {0, 0}, kSpeed);
  EXPECT_TRUE(SameBits(w.Position(1), start));
  EXPECT_FALSE(w.Move(0, {1, 0}, kSpeed));
  EXPECT_FALSE(w.Move(13, {1, 0}, kSpeed));
  EXPECT_FALSE(w.SetPosition(1, {std::numeric_limits<float>::infinity(), 0}));
  EXPECT_FALSE(w.SetPosition(1, {1e30f, 5}));
  EXPECT_TRUE(SameBits(w.Position(1), start));
}

// Two seconds of pushing against something: the player ends up in front of it.
TEST(MovementRule, WallsAndObstaclesStopThePlayer) {
  struct Case {
    const char* what;
    Vec2 start;
    Vec2 input;
    float limit;  // the coordinate the player must not pass
    bool alongX;
    bool fromBelow;  // moving towards larger coordinates
  };
  const Case cases[] = {
      {"north wall of Electrical", {2, 25}, {0, 1}, 28 - kR, false, true},
      {"west wall of Electrical", {3, 22}, {-1, 0}, 0 + kR, true, false},
      {"lobby table from the west", {27, 22}, {1, 0}, 29.5f - kR, true, true},
      {"diagonal into a corner", {60, 42}, {1, 1}, 62 - kR, true, true},
      {"corridor side wall", {18, 22}, {0, 1}, 24 - kR, false, true},
  };
  for (const Case& c : cases) {
    MovementWorld w(TestStation());
    w.SetPosition(1, c.start);
    for (int i = 0; i < 120; ++i) w.Move(1, c.input, kSpeed);
    const float v = c.alongX ? w.Position(1).x : w.Position(1).y;
    if (c.fromBelow) {
      EXPECT_LE(v, c.limit + kSlop) << c.what;
      EXPECT_GE(v, c.limit - 0.05f) << c.what << ": should have reached it";
    } else {
      EXPECT_GE(v, c.limit - kSlop) << c.what;
      EXPECT_LE(v, c.limit + 0.05f) << c.what << ": should have reached it";
    }
    EXPECT_TRUE(TestStation().IsWalkable(w.Position(1), kR - kSlop)) << c.what;
  }
}

// Walk west out of the Lobby for three seconds; returns where the player stopped.
float WalkWestFromLobby(MovementWorld& w) {
  w.SetPosition(1, {26, 22});
  for (int i = 0; i < 180; ++i) w.Move(1, {-1, 0}, kSpeed);
  return w.Position(1).x;
}

TEST(MovementRule, LobbyBlockersHoldPlayersUntilTheStart) {
  MovementWorld w(TestStation());
  EXPECT_TRUE(w.LobbyBlockersActive());
  EXPECT_NEAR(WalkWestFromLobby(w), 22 + kR, 0.05f);
  w.SetLobbyBlockers(false);
  EXPECT_LT(WalkWestFromLobby(w), 14.0f);
}

TEST(MovementRule, ShutDoorsBlockOnlyTheirRoom) {
  MovementWorld w(TestStation());
  w.SetLobbyBlockers(false);
  ASSERT_TRUE(w.SetDoorsClosed("Electrical", true));
  EXPECT_TRUE(w.DoorsClosed("Electrical"));
  EXPECT_NEAR(WalkWestFromLobby(w), 14.5f + kR, 0.05f);  // stopped at the Electrical door
  EXPECT_FALSE(w.IsPathOpen({18, 22}, {7, 22}));
  EXPECT_TRUE(w.IsPathOpen({26, 22}, {18, 22}));
  ASSERT_TRUE(w.SetDoorsClosed("Security", true));
  ASSERT_TRUE(w.SetDoorsClosed("Electrical", false));
  EXPECT_LT(WalkWestFromLobby(w), 12.0f);
  EXPECT_FALSE(w.SetDoorsClosed("Reactor", true));  // no door set there
}

TEST(MovementRule, PlayersPassThroughEachOther) {
  MovementWorld w(TestStation());
  w.SetPosition(1, {26, 26});
  w.SetPosition(2, {27, 26});
  for (int i = 0; i < 36; ++i) w.Move(1, {1, 0}, kSpeed);
  EXPECT_NEAR(w.Position(1).x, 29.0f, 1e-3f);
  EXPECT_TRUE(SameBits(w.Position(2), {27, 26}));
}

TEST(MovementRule, GhostsCrossWallsButNotTheStationEdge) {
  MovementWorld w(TestStation());
  ASSERT_TRUE(w.SetGhost(1, true));
  w.SetPosition(1, {31, 26.5f});
  for (int i = 0; i < 60 * 7; ++i) w.Move(1, {-1, 0}, kSpeed);  // through the lobby wall
  EXPECT_NEAR(w.Position(1).x, 0 + kR, 0.05f);
  w.SetGhost(1, false);
  w.ResetToSpawn(1);
  EXPECT_TRUE(SameBits(w.Position(1), TestStation().Spawns()[0]));
}

// A door that shuts on a player standing in the doorway pushes him out, to one side.
TEST(MovementRule, ADoorShuttingOnAPlayerPushesHimOut) {
  MovementWorld w(TestStation());
  const Rect door = TestStation().FindDoorSet("Electrical")->boxes[2];  // east doorway
  w.SetPosition(1, door.Center());
  w.SetDoorsClosed("Electrical", true);
  for (int i = 0; i < 30; ++i) w.Move(1, {0, 0}, kSpeed);
  EXPECT_GE(door.DistanceTo(w.Position(1)), Station::kPlayerRadius - kSlop);
  EXPECT_TRUE(TestStation().IsWalkable(w.Position(1), Station::kPlayerRadius - kSlop));
}

}  // namespace
}  // namespace skarvel::sim
