// Bots of a practice room on the room's own clock, without a network.
#include <gtest/gtest.h>

#include <set>

#include "ServerFixture.h"
#include "server/Bot.h"
#include "server/Room.h"

namespace server::test {
namespace {

using UDPPackets::GameUDPEndpoints;

class CountingOutput final : public RoomOutput {
 public:
  void SendToClient(int, GameUDPEndpoints endpoint, std::span<const std::uint8_t>, bool) override {
    if (endpoint == GameUDPEndpoints::GameStart) ++starts;
    if (endpoint == GameUDPEndpoints::WorldState) ++worldStates;
  }
  int starts = 0;
  int worldStates = 0;
};

TEST(PracticeBots, FillTheRoomAndWalkTheStationForTenMinutes) {
  MatchSettings settings;
  settings.maxPlayers = 10;
  settings.minPlayers = 4;
  settings.startTimeInSeconds = 5;
  // At most two kills in the ten minutes; the user does none of its tasks, so the match runs on.
  settings.killCooldownTime = 255;
  settings.gameStartImposterActionCooldown = 255;
  settings.botMeetings = 0;  // the walk is measured; meetings would stop it and vote bots out
  const skarvel::sim::Station& station = Station();
  const skarvel::sim::WaypointGraph graph(station);
  CountingOutput output;
  Room room("PRACTC", settings, station, graph, Tables(), 11, output);
  double time = 0.0;
  room.Update(time);
  while (room.AddBot(time)) {
  }
  EXPECT_EQ(room.PlayerCount(), settings.maxPlayers);
  // Leave a seat for the user: bots fill up to the configured size, here all but one.
  room.Leave(settings.maxPlayers);
  ASSERT_GT(room.Join({"user-1", "Solo", "PRACTC"}, 0, time).player, 0);

  std::vector<skarvel::sim::Vec2> last(settings.maxPlayers + 1);
  std::vector<float> walked(settings.maxPlayers + 1, 0.0f);
  std::set<std::pair<int, int>> cells;  // 2-unit squares visited by any bot
  constexpr double kSeconds = 600.0;
  constexpr double kStep = 1.0 / 60.0;
  for (int step = 0; time < kSeconds; ++step) {
    time += kStep;
    room.Update(time);
    if (step % 30 != 0) continue;
    for (int n = 1; n < settings.maxPlayers; ++n) {
      const skarvel::sim::Vec2 p = room.Position(n);
      ASSERT_TRUE(station.IsFloor(p)) << "bot " << n << " left the floor at t=" << time;
      ASSERT_TRUE(station.IsWalkable(p, skarvel::sim::Station::kPlayerRadius * 0.9f))
          << "bot " << n << " inside a wall at t=" << time << " (" << p.x << ", " << p.y << ")";
      if (step > 0) walked[n] += skarvel::sim::Distance(p, last[n]);
      last[n] = p;
      cells.emplace(static_cast<int>(std::floor(p.x / 2)), static_cast<int>(std::floor(p.y / 2)));
    }
  }
  EXPECT_EQ(output.starts, 1);  // the lone user's match started with the bots
  EXPECT_EQ(room.GetPhase(), Room::Phase::Playing);
  for (int n = 1; n < settings.maxPlayers; ++n) {
    EXPECT_GT(walked[n], 300.0f) << "bot " << n << " hardly moved";  // of ~3000 at full speed
  }
  EXPECT_GT(cells.size(), 100u) << "the bots kept to a small corner";
  EXPECT_GT(output.worldStates, 29 * 600);
}

}  // namespace
}  // namespace server::test
