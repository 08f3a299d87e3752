#include <gtest/gtest.h>

#include <random>
#include <set>

#include "TestStation.h"
#include "sim/BotWalker.h"
#include "sim/MovementWorld.h"
#include "sim/WaypointGraph.h"

namespace skarvel::sim {
namespace {

using test::TestStation;

constexpr float kSpeed = 5.0f;

TEST(WaypointGraph, ShortestPathFollowsEdgesAndAvoidsClosedOnes) {
  const WaypointGraph g(TestStation());
  const int lobby = g.Find("LobbyW");
  const int electrical = g.Find("Electrical");
  ASSERT_GE(lobby, 0);
  ASSERT_GE(electrical, 0);
  const std::vector<int> direct = g.ShortestPath(lobby, electrical);
  ASSERT_EQ(direct.size(), 3u);  // LobbyW, WestHall, Electrical
  EXPECT_EQ(g.NameOf(direct[1]), "WestHall");
  // With the west hall shut the way goes round through another part of the station.
  auto noWestHall = [&](Vec2 a, Vec2 b) {
    return !(a == g.Position(g.Find("WestHall")) || b == g.Position(g.Find("WestHall")));
  };
  const std::vector<int> detour = g.ShortestPath(lobby, electrical, noWestHall);
  ASSERT_GT(detour.size(), 3u);
  EXPECT_EQ(detour.front(), lobby);
  EXPECT_EQ(detour.back(), electrical);
  EXPECT_EQ(g.ShortestPath(lobby, lobby), std::vector<int>{lobby});
  EXPECT_TRUE(g.ShortestPath(lobby, electrical, [](Vec2, Vec2) { return false; }).empty());
  EXPECT_TRUE(g.ShortestPath(lobby, g.Size()).empty());
  // The nearest waypoint is the nearest one that may be walked to.
  EXPECT_EQ(g.NameOf(g.Nearest({26.5f, 22})), "LobbyW");
  auto notToLobbyW = [&](Vec2, Vec2 b) { return !(b == g.Position(lobby)); };
  EXPECT_NE(g.NameOf(g.Nearest({26.5f, 22}, notToLobbyW)), "LobbyW");
}

// A bot that starts pressed against a wall, a little inside the clearance that the waypoint
// edges keep, still finds its way out and to its goal.
TEST(BotWalker, StartsFromAgainstAWall) {
  const Station& s = TestStation();
  const WaypointGraph graph(s);
  MovementWorld world(s);
  world.SetLobbyBlockers(false);
  world.SetPosition(1, {2, 25});
  for (int i = 0; i < 120; ++i) world.Move(1, {0, 1}, kSpeed);  // into Electrical's north wall
  BotWalker bot(graph, &world);
  const int goal = graph.Find("LobbyButton");
  ASSERT_TRUE(bot.SetGoal(world.Position(1), goal));
  for (int i = 0; i < 60 * 30 && bot.HasGoal(); ++i) {
    world.Move(1, bot.Steer(world.Position(1), kSpeed), kSpeed);
  }
  EXPECT_EQ(bot.LastReached(), goal);
  EXPECT_LT(Distance(world.Position(1), graph.Position(goal)), BotWalker::kArriveDistance);
}

// Bots walk the station for ten simulated minutes through the shared movement rule, with
// door jams coming and going, and never leave the walkable floor.
TEST(BotWalker, WalksTenMinutesWithoutLeavingTheFloor) {
  const Station& s = TestStation();
  const WaypointGraph graph(s);
  MovementWorld world(s);
  world.SetLobbyBlockers(false);
  constexpr int kBots = 3;
  std::vector<BotWalker> bots;
  for (int b = 0; b < kBots; ++b) bots.emplace_back(graph, &world);
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> pick(0, graph.Size() - 1);
  const char* jammable[] = {"Security", "Armory", "Electrical", "Lobby", "Coolant"};
  std::set<int> visited;
  int goalsReached = 0;
  constexpr int kSteps = 10 * 60 * 60;
  for (int step = 0; step < kSteps; ++step) {
    // A 10 s jam of one room every 30 s.
    if (step % 1800 == 0) world.SetDoorsClosed(jammable[(step / 1800) % 5], true);
    if (step % 1800 == 600) world.SetDoorsClosed(jammable[(step / 1800) % 5], false);
    for (int b = 0; b < kBots; ++b) {
      BotWalker& bot = bots[static_cast<std::size_t>(b)];
      const int player = b + 1;
      if (!bot.HasGoal() && step % 30 == b) {
        if (bot.LastReached() >= 0) visited.insert(bot.LastReached());
        bot.SetGoal(world.Position(player), pick(rng));
      }
      const int before = bot.LastReached();
      world.Move(player, bot.Steer(world.Position(player), kSpeed), kSpeed);
      if (bot.LastReached() != before) {
        visited.insert(bot.LastReached());
        if (!bot.HasGoal()) ++goalsReached;
      }
      const Vec2 p = world.Position(player);
      ASSERT_TRUE(s.IsWalkable(p, Station::kPlayerRadius - 0.02f))
          << "bot " << player << " at " << p.x << "," << p.y << " on step " << step;
    }
  }
  EXPECT_GE(visited.size(), static_cast<std::size_t>(graph.Size()) * 9 / 10);
  EXPECT_GE(goalsReached, 60);
}

}  // namespace
}  // namespace skarvel::sim
