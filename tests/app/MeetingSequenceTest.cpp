// Two people's programs (headless, with the built-in player) in one match with four bots against
// the local server, which the test ticks itself and whose bots it drives through the room's own
// request path, so every step is forced: the sides are fixed (bot 1 is the Skarvel, both people
// Agents) and the bots neither kill, call meetings nor report on their own.
//
// A bot calls a meeting and the table votes one person out: that player plays on as a ghost on
// both programs (hidden for the living, a ghost to itself that sees the other ghosts and whose
// report button stays dead on a body). The Skarvel kills, a bot reports the body, the table votes
// the Skarvel out, and both programs show the crew's end screen for an end by the vote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "server/GameServer.h"
#include "server/LocalServer.h"
#include "server/Room.h"

namespace {

using child_program::Child;
using child_program::Events;
using child_program::Find;
using UDPPackets::GameUDPEndpoints;

// Generous: the clients run under the sanitizers on a small, busy machine.
constexpr double kStepSeconds = 150;

constexpr int kSkarvel = 1;
constexpr int kVictim = 2;
constexpr int kReporter = 3;
constexpr int kCaller = 4;

bool Has(const std::vector<std::string>& events, const std::string& line, std::size_t from = 0) {
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i] == line) return true;
  }
  return false;
}

std::string LastWith(const std::vector<std::string>& events, std::string_view start) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->rfind(start, 0) == 0) return it->substr(start.size());
  }
  return {};
}

class MeetingSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("skarvel-meeting-sequence-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    server::LocalServerConfig config;
    config.ownThread = false;
    config.bots = 4;
    config.seed = 5;
    server::MatchSettings& s = config.settings;
    s.numImposters = 1;
    s.maxPlayers = 6;
    s.minPlayers = 6;
    s.idealWaitTimeInSeconds = 250;  // no bot takes the second person's seat
    s.startTimeInSeconds = 2;
    s.imposterNumbers = {kSkarvel};
    s.botMeetings = 0;
    s.botSabotage = 0;
    s.botKills = 0;
    s.gameStartImposterActionCooldown = 1;
    s.emergencyMeetingImposterActionCooldown = 1;
    s.emergencyMeetingWaitTime = 1;
    s.emergencyMeetingCooldownTime = 1;
    s.maxEmergencyMeetings = 3;
    s.timeToVote = 5;
    s.votingTime = 40;  // ends early: everybody votes
    s.tasksPerPlayer = 3;
    s.endScreenSeconds = 30;
    std::string error;
    ASSERT_TRUE(local.Start(config, error)) << error;
    for (const char* name : {"a", "b"}) {
      clients.push_back(std::make_unique<Child>(
          std::string(SKARVEL_BINARY_DIR) + "/src/skarvel",
          std::vector<std::string>{"--headless", "--autoplay", "--router", local.RouterUrl(),
                                   "--prefs", (dir / name / "prefs").string()},
          dir / (std::string(name) + ".out")));
      ASSERT_TRUE(clients.back()->Started());
    }
  }

  void TearDown() override {
    for (auto& c : clients) c->Stop(std::chrono::seconds(60));
    local.Stop();
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }

  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Ticks the server until `done` holds (the clients' events read every 0.1 s).
  bool Pump(const std::function<bool()>& done, double seconds = kStepSeconds) {
    const double until = Now() + seconds;
    double nextRead = 0;
    while (Now() < until) {
      local.Tick(Now());
      if (Now() >= nextRead) {
        nextRead = Now() + 0.1;
        a = Events(clients[0]->Output());
        b = Events(clients[1]->Output());
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
  }

  server::Room* TheRoom() {
    if (local.Game() == nullptr || local.Game()->Rooms().empty()) return nullptr;
    return local.Game()->Rooms().front().get();
  }

  // A request made by a bot, through the room's handlers.
  void BotVote(server::Room& room, int bot, int target) {
    flatbuffers::FlatBufferBuilder f(64);
    f.Finish(UDPPackets::CreateRegisterVote(f, static_cast<std::uint8_t>(bot),
                                            static_cast<std::int8_t>(target)));
    room.BotRequest(bot, GameUDPEndpoints::RegisterVote, f);
  }
  // Ticks until the vote opens, then casts the bots' votes at once (before any bot would).
  bool BotsVote(const std::vector<std::pair<int, int>>& votes) {
    server::Room& room = *TheRoom();
    if (!Pump([&] { return room.GetMeeting() == server::Room::Meeting::Voting; })) return false;
    for (const auto& [bot, target] : votes) BotVote(room, bot, target);
    for (const auto& [bot, target] : votes) {
      if (!room.FindPlayer(bot)->voted) return false;
    }
    return true;
  }

  std::string Dump() {
    return "=== a ===\n" + clients[0]->Output() + "\n=== b ===\n" + clients[1]->Output();
  }

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::filesystem::path dir;
  server::LocalServer local;
  std::vector<std::unique_ptr<Child>> clients;
  std::vector<std::string> a, b;
};

TEST_F(MeetingSequenceTest, AnEjectedAgentPlaysOnAsAGhostAndVotingOutTheLastSkarvelEndsTheMatch) {
  // Both people join (players 5 and 6 after the four bots), both are Agents, both can walk.
  ASSERT_TRUE(Pump([&] {
    return Find(a, "ui-gseuc") && Find(b, "ui-gseuc") && Has(a, "input on") && Has(b, "input on");
  })) << Dump();
  server::Room& room = *TheRoom();
  ASSERT_EQ(room.GetPhase(), server::Room::Phase::Playing);
  EXPECT_EQ(a[*Find(a, "reveal ")].rfind("reveal crew", 0), 0u);
  EXPECT_EQ(b[*Find(b, "reveal ")].rfind("reveal crew", 0), 0u);
  const int numberB = std::stoi(LastWith(b, "me "));
  const int numberA = std::stoi(LastWith(a, "me "));
  ASSERT_EQ(numberA + numberB, 11) << "the people are players 5 and 6";
  // Names as typed (the banner's label takes no markup) and as the ejection text shows them,
  // escaped inside its markup.
  const auto name = [&](int number) {
    const server::Room::Player* p = room.FindPlayer(number);
    return p != nullptr ? p->name : std::string("?");
  };
  const auto escaped = [&](int number) { return "<noparse>" + name(number) + "</noparse>"; };
  const std::string caller = name(kCaller), reporter = name(kReporter);
  const std::string skarvel = escaped(kSkarvel), ghost = escaped(numberB);

  // Meeting 1: a bot at the button calls it; the four bots vote b out, the people skip.
  const skarvel::sim::UsableObject* button = room.GetStation().FindObject("EmergencyButton");
  ASSERT_NE(button, nullptr);
  double nextTry = 0;
  ASSERT_TRUE(Pump([&] {
    if (room.GetMeeting() != server::Room::Meeting::None) return true;
    if (Now() >= nextTry) {
      nextTry = Now() + 0.5;
      room.Place(kCaller, button->pos);
      flatbuffers::FlatBufferBuilder f(64);
      f.Finish(UDPPackets::CreateEmergencyMeeting(f, kCaller));
      room.BotRequest(kCaller, GameUDPEndpoints::EmergencyMeeting, f);
    }
    return false;
  }));
  ASSERT_TRUE(BotsVote({{1, numberB}, {2, numberB}, {3, numberB}, {4, numberB}})) << Dump();
  const std::string ejectedB = "ejected " + std::to_string(numberB) + " ghost";
  ASSERT_TRUE(Pump([&] {
    return room.GetMeeting() == server::Room::Meeting::None && Has(a, ejectedB) &&
           Has(b, ejectedB) && Find(a, "meeting-closed") && Find(b, "meeting-closed");
  })) << Dump();
  for (const auto* events : {&a, &b}) {
    EXPECT_EQ(LastWith(*events, "meeting "), caller + " has called a Meeting!");
    EXPECT_TRUE(Find(*events, "discussion") && Find(*events, "voting"));
    EXPECT_EQ(LastWith(*events, "tally "), std::to_string(numberB));
    EXPECT_EQ(LastWith(*events, "ejection "), ghost + "  was not the SKARVEL|Not_Imposter");
  }
  EXPECT_FALSE(room.FindPlayer(numberB)->alive);
  EXPECT_EQ(room.GetPhase(), server::Room::Phase::Playing) << "one Agent out: play goes on";
  // The living do not see the ghost; the ghost sees everyone.
  ASSERT_TRUE(Pump([&] { return LastWith(a, "visible ") == "1,2,3,4"; }, 20))
      << LastWith(a, "visible ");
  EXPECT_EQ(LastWith(b, "visible "), "1,2,3,4," + std::to_string(numberA));

  // The Skarvel kills bot 2 where the ghost is; the ghost sees that ghost, goes to the body and
  // cannot report it; the living person put at the body can.
  const std::size_t killedFrom = a.size();
  const std::size_t killedFromB = b.size();
  nextTry = 0;
  ASSERT_TRUE(Pump([&] {
    if (!room.FindPlayer(kVictim)->alive) return true;
    if (Now() >= nextTry) {
      nextTry = Now() + 0.5;
      const skarvel::sim::Vec2 at = room.Position(numberB);
      room.Place(kSkarvel, at);
      room.Place(kVictim, at);
      flatbuffers::FlatBufferBuilder f(64);
      f.Finish(UDPPackets::CreateKillPlayer(f, kVictim));
      room.BotRequest(kSkarvel, GameUDPEndpoints::KillPlayer, f);
    }
    return false;
  }));
  const std::string near = "body-near " + std::to_string(kVictim) + " report ";
  ASSERT_TRUE(Pump([&] {
    return Has(b, near + "off", killedFromB) && LastWith(a, "visible ") == "1,3,4";
  })) << Dump();
  EXPECT_TRUE(Has(b, "kill 1 2", killedFromB));
  EXPECT_EQ(LastWith(b, "visible "), "1,2,3,4," + std::to_string(numberA))
      << "the ghost sees the new ghost";
  nextTry = 0;
  ASSERT_TRUE(Pump([&] {
    if (Has(a, near + "on", killedFrom)) return true;
    if (Now() >= nextTry) {
      nextTry = Now() + 2.0;
      room.Place(numberA, room.Bodies().at(0).pos);
    }
    return false;
  })) << Dump();
  EXPECT_FALSE(Has(b, near + "on", killedFromB)) << "a ghost never gets the report button";

  // Meeting 2: a bot reports the body; the vote puts the Skarvel out (the person votes for the
  // killer it saw, the ghost cannot vote) and the match ends by the vote for the crew.
  nextTry = 0;
  ASSERT_TRUE(Pump([&] {
    if (room.GetMeeting() != server::Room::Meeting::None) return true;
    if (Now() >= nextTry) {
      nextTry = Now() + 0.5;
      room.Place(kReporter, room.Bodies().at(0).pos);
      flatbuffers::FlatBufferBuilder f(64);
      f.Finish(UDPPackets::CreateReportBody(f, kVictim));
      room.BotRequest(kReporter, GameUDPEndpoints::ReportBody, f);
    }
    return false;
  }));
  ASSERT_TRUE(BotsVote({{kSkarvel, kReporter}, {kReporter, kSkarvel}, {kCaller, kSkarvel}}))
      << Dump();
  // (The room goes once its people have left the end screen: it is read while it is there.)
  int endReason = -1;
  ASSERT_TRUE(Pump([&] {
    if (endReason < 0 && TheRoom() == &room && room.GetPhase() == server::Room::Phase::Ended) {
      endReason = room.EndReason();
    }
    return Find(a, "end-reason ") && Find(b, "end-reason ");
  })) << Dump();
  EXPECT_EQ(endReason, server::Room::kReasonVote);
  for (const auto* events : {&a, &b}) {
    EXPECT_EQ(LastWith(*events, "meeting "), reporter + " has reported Body!");
    EXPECT_EQ(LastWith(*events, "tally "), std::to_string(kSkarvel));
    EXPECT_EQ(LastWith(*events, "ejection "),
              skarvel + "  was a <color=#FF0000>SKARVEL|Ejection_UI_Anim");
    EXPECT_EQ(LastWith(*events, "end "), "crew|CONTAINED SKARVEL!");
    EXPECT_EQ(LastWith(*events, "end-reason "), "1");
  }
}

}  // namespace
