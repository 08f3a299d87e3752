// Matches of bots alone, on the room's own clock without a network: seeded, each reaches the end
// it was set up for within a bounded simulated time, with every bot action going through the
// room's rules.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "server/Room.h"

namespace server::test {
namespace {

using UDPPackets::GameUDPEndpoints;

class QuietOutput final : public RoomOutput {
 public:
  // The room requires an output, so this one discards whatever it sends and a match can run with
  // no client attached.
  void SendToClient(int, GameUDPEndpoints, std::span<const std::uint8_t>, bool) override {}
};

struct Outcome {
  std::uint8_t reason = 0;
  std::uint8_t winner = 0;
  double seconds = 0.0;
  int kills = 0;
  int meetings = 0;
  int sabotages = 0;
  // Holds the total of everything the room dropped, so a correct run of bots leaves it at zero.
  std::uint64_t malformed = 0;
};

// Steps a room of bots at 60 updates per simulated second until it leaves the Playing phase or
// `limit` is reached. Kills, meetings and sabotages are counted by comparing the room's state
// after each step with the state before it.
Outcome PlayBots(const MatchSettings& settings, int bots, std::uint64_t seed, double limit) {
  static const skarvel::sim::WaypointGraph graph(Station());
  QuietOutput output;
  Room room("BOTSXX", settings, Station(), graph, Tables(), seed, output);
  double time = 0.0;
  room.Update(time);
  for (int i = 0; i < bots; ++i) room.AddBot(time);
  room.StartNow(time);
  Outcome out;
  std::size_t bodies = 0;
  Room::Meeting meeting = Room::Meeting::None;
  int sabotage = 0;
  while (room.GetPhase() == Room::Phase::Playing && time < limit) {
    time += 1.0 / 60.0;
    room.Update(time);
    // Only growth counts, and `bodies` also follows the list down: sizes 1, 0, 1 give two kills.
    // The comparison also keeps the unsigned subtraction from wrapping.
    if (room.Bodies().size() > bodies) out.kills += static_cast<int>(room.Bodies().size() - bodies);
    bodies = room.Bodies().size();
    // Counts the step from None to Discussion, so a meeting that lasts many updates adds one.
    if (room.GetMeeting() == Room::Meeting::Discussion && meeting == Room::Meeting::None)
      ++out.meetings;
    meeting = room.GetMeeting();
    if (room.CurrentSabotage() != 0 && sabotage == 0) ++out.sabotages;
    sabotage = room.CurrentSabotage();
  }
  out.reason = room.EndReason();
  out.winner = room.EndWinner();
  // A match cut off by the limit reports at least `limit` here, which fails the caller's strict
  // comparison.
  out.seconds = time;
  out.malformed = room.Drops().Total();
  return out;
}

// Settings of quick bot matches: short meetings, bots that call meetings and sabotage.
MatchSettings Lively() {
  MatchSettings s;
  s.maxPlayers = 6;
  s.minPlayers = 2;
  s.startTimeInSeconds = 2;
  s.botMeetings = 1;
  s.botSabotage = 1;
  s.killCooldownTime = 25;
  s.tasksPerPlayer = 4;
  s.timeToVote = 5;
  s.votingTime = 10;
  return s;
}

// One way for a match to end. `tune` runs on top of the Lively settings, so a row states only what
// it changes.
struct EndCase {
  const char* what;
  void (*tune)(MatchSettings&);
  int bots;
  std::uint64_t seed;
  std::uint8_t reason;
  std::uint8_t winner;
};

// The first three rows share settings and bot count and differ only in their seed, so a change to
// bot behaviour or random draws can move them to another end.
const EndCase kEnds[] = {
    {"ejection by vote", [](MatchSettings&) {}, 6, 2, Room::kReasonVote, Room::kAgentsWin},
    {"tasks", [](MatchSettings&) {}, 6, 14, Room::kReasonTasks, Room::kAgentsWin},
    {"kills", [](MatchSettings&) {}, 6, 29, Room::kReasonKills, Room::kImpostersWin},
    {"reactor",
     [](MatchSettings& s) {
       // Holds back the competing ends so that sabotage can decide: a cooldown of 255 instead of
       // 25, no bot meetings and 16 tasks instead of 4.
       s.killCooldownTime = 255;
       s.gameStartImposterActionCooldown = 5;
       s.botMeetings = 0;
       s.tasksPerPlayer = 16;
     },
     4, 5, Room::kReasonSabotage, Room::kImpostersWin},
};

// Simulated seconds within which every one of these matches must be over.
constexpr double kLimit = 600.0;

TEST(BotMatch, SeededBotOnlyMatchesReachEachEnd) {
  for (const EndCase& c : kEnds) {
    SCOPED_TRACE(c.what);
    MatchSettings s = Lively();
    c.tune(s);
    const Outcome o = PlayBots(s, c.bots, c.seed, kLimit);
    EXPECT_EQ(o.reason, c.reason) << "after " << o.seconds << " s";
    EXPECT_EQ(o.winner, c.winner);
    EXPECT_LT(o.seconds, kLimit);
    EXPECT_EQ(o.malformed, 0u) << "every bot request is a well-formed one";
    // Each of these three lines reads as an implication: the count matters only in the row that
    // expects that end.
    EXPECT_TRUE(c.reason != Room::kReasonVote || o.meetings >= 1);
    EXPECT_TRUE(c.reason != Room::kReasonSabotage || o.sabotages >= 1);
    EXPECT_TRUE(c.reason != Room::kReasonKills || o.kills >= 2);
  }
}

TEST(BotMatch, DeparturesEndABotMatchForTheSideThatStays) {
  struct Case {
    const char* what;
    bool imposterLeaves;
    std::uint8_t reason;
    std::uint8_t winner;
  };
  const Case cases[] = {
      {"the Imposter leaves", true, Room::kReasonImposterLeft, Room::kAgentsWin},
      {"Agents leave until the sides are equal", false, Room::kReasonImpostersEqualAgents,
       Room::kImpostersWin},
  };
  static const skarvel::sim::WaypointGraph graph(Station());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuietOutput output;
    MatchSettings s = Lively();
    Room room("BOTSXX", s, Station(), graph, Tables(), 3, output);
    double time = 0.0;
    room.Update(time);
    for (int i = 0; i < 5; ++i) room.AddBot(time);
    ASSERT_TRUE(room.StartNow(time));
    for (; time < 10.0; time += 1.0 / 60.0) room.Update(time);
    ASSERT_EQ(room.GetPhase(), Room::Phase::Playing);
    // The numbers are gathered first so that Leave never runs while Players is being iterated.
    std::vector<int> leaving;
    for (const Room::Player& p : room.Players()) {
      if (p.imposter == c.imposterLeaves && p.alive) leaving.push_back(p.number);
    }
    // Stops as soon as the match ends. With one Imposter and four living Agents, the third
    // departure makes it one against one.
    for (std::size_t i = 0; i < leaving.size() && room.GetPhase() == Room::Phase::Playing; ++i) {
      room.Leave(leaving[i]);
      room.Update(time += 0.1);
    }
    EXPECT_EQ(room.EndReason(), c.reason);
    EXPECT_EQ(room.EndWinner(), c.winner);
  }
}

}  // namespace
}  // namespace server::test
