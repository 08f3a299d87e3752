// The rules of a match as scripted clients meet them through the game server: each request
// accepted when legal, refused (Success false, or silence where its answer has no such field)
// when out of reach, on cooldown, dead, in a meeting or out of turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RulesFixture.h"
#include "server/VoteTally.h"

namespace server::test {
namespace {

using UDPPackets::GameUDPEndpoints;
using Vec2 = skarvel::sim::Vec2;

// Plays matches over the simulated network and checks each rule from both sides: the request that
// must pass and variants that must not. Play must come first, since it starts a fresh server and
// sorts the player numbers into imposters_ and agents_, which Imp and Agent read. Most tests then
// walk a table of cases: arrange spoils one condition, the packet count of a client is noted, the
// request is sent, and Run lets the simulated time pass before the count is compared. The vote
// arithmetic is tested directly through EjectedByVotes, without a server, and the bot test works
// on ServerFixture with settings of its own.
class Rules : public RulesFixture {};

// Arrangement shared by the kill cases: the killer, a victim one unit away, start cooldown over.
struct KillCase {
  const char* what;
  // Runs after the default placement and just before the kill request. The numbers come by
  // reference, so a case can swap the killer or the victim as well as move players or spend time.
  std::function<void(int& killer, int& victim)> arrange;
  bool accepted;
  // False only for the case that needs the start cooldown still running. Cases that leave it true
  // cannot be refused for that cooldown, so their refusal has another cause.
  bool waitForCooldown = true;
};

// Play already asserts that as many players as numImposters got a GameStart naming Imposters. What
// is left to check here is who they are, and only the named ones can be predicted.
TEST_F(Rules, NamedImposterNumbersFixTheSidesUpToTheirCount) {
  struct Case {
    const char* what;
    std::uint8_t count;
    // Order matters when there are more names than places: with count 1 and {2, 4}, player 2
    // becomes the Imposter and 4 does not. With count 2 and {3}, player 3 is certain and the
    // second is left open.
    std::vector<std::uint8_t> named;
    std::vector<int> imposters;  // among the Imposters; the rest picked at random
  };
  const Case cases[] = {
      {"one named", 1, {3}, {3}},
      {"two named, any order", 2, {4, 2}, {2, 4}},
      {"more named than Imposters: the first ones", 1, {2, 4}, {2}},
      {"fewer named than Imposters: the rest at random", 2, {3}, {3}},
      {"none named", 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatchSettings settings = Quick();
    settings.numImposters = c.count;
    settings.imposterNumbers = c.named;
    Play(settings);
    // An ASSERT inside Play only leaves Play itself, so without this check the loop would go on
    // with half-filled lists.
    if (HasFatalFailure()) return;
    EXPECT_EQ(imposters_.size(), c.count);
    for (const int n : c.imposters) {
      EXPECT_NE(std::find(imposters_.begin(), imposters_.end(), n), imposters_.end()) << n;
    }
  }
}

// Each case starts a new match with the victim one unit from the killer, which is within reach. A
// refused kill must leave the observer without a KillPlayerAck and raise the room's refusal count
// by exactly one, so a request lost on the way would not pass as a refusal.
TEST_F(Rules, KillNeedsALivingImposterNearALivingAgentOffCooldownOutsideMeetingsAndVents) {
  const KillCase cases[] = {
      {"in reach, off cooldown", [this](int&, int&) {}, true},
      {"out of reach",
       [this](int&, int& v) {
         this->PlaceAt(v, this->ParkingSpot(this->Imp()) + Vec2{4.5f, 0});
       },
       false},
      {"before the start cooldown is over", [this](int&, int&) {}, false, false},
      {"by an Agent", [this](int& k, int&) { k = this->Agent(1); }, false},
      {"of the killer itself", [this](int&, int& v) { v = this->Imp(); }, false},
      {"of a dead victim",
       [this](int& k, int& v) {
         this->Kill(k, v);
         // Waits out the killer's own cooldown, 5 s plus a margin, so that the second kill can
         // only fail because the victim is already dead.
         this->Run(this->settings_.killCooldownTime + 0.5);
         ASSERT_FALSE(this->room().FindPlayer(v)->alive);
       },
       false},
      {"on cooldown after the killer's own kill",
       [this](int& k, int&) {
         // Agent(1) is used up here, not the case's victim, who stays alive and in reach. Only 0.3
         // s of the 5 s cooldown have passed when the real request follows.
         this->PlaceAt(this->Agent(1), this->ParkingSpot(k) + Vec2{0, 1});
         this->Kill(k, this->Agent(1));
         this->Run(0.3);
         ASSERT_FALSE(this->room().FindPlayer(this->Agent(1))->alive);
       },
       false},
      {"in a meeting",
       [this](int&, int&) {
         this->PlaceAt(this->Agent(2), this->ObjectAt("EmergencyButton"));
         this->CallMeeting(this->Agent(2));
         this->Run(0.3);
         ASSERT_NE(this->room().GetMeeting(), Room::Meeting::None);
       },
       false},
      {"from inside a vent",
       [this](int& k, int& v) {
         this->PlaceAt(k, this->VentAt(8));
         this->Send(k, GameUDPEndpoints::EnterVent,
                    [](auto& b) { return UDPPackets::CreateEnterVent(b, 8); });
         this->Run(0.3);
         // The victim is moved next to the vent, half a unit away, so that distance cannot be what
         // stops the kill.
         this->PlaceAt(v, this->VentAt(8) + Vec2{0.5f, 0});
       },
       false},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    Play();
    if (c.waitForCooldown) {
      // With the quick settings this is 1 + 1 + 0.2 = 2.2 s. The plain Run(2.2) in other tests is
      // the same wait.
      Run(settings_.startTimeInSeconds + settings_.gameStartImposterActionCooldown + 0.2);
    }
    int killer = Imp();
    int victim = Agent(0);
    PlaceAt(victim, ParkingSpot(killer) + Vec2{1, 0});
    c.arrange(killer, victim);
    // Agent(2) is neither killer nor victim in any case of the table, so its packets show what a
    // bystander is told.
    const int observer = Agent(2);
    // Both baselines are read after arrange, because some arrangements carry out a kill of their
    // own that must not be counted as the tested one.
    const std::size_t before = Count(observer, GameUDPEndpoints::KillPlayerAck);
    const std::uint64_t refusedBefore = room().Refusals().Total();
    Kill(killer, victim);
    Run(0.3);
    EXPECT_EQ(Count(observer, GameUDPEndpoints::KillPlayerAck), before + (c.accepted ? 1 : 0));
    EXPECT_EQ(room().Refusals().Total(), refusedBefore + (c.accepted ? 0 : 1));
    if (c.accepted) {
      const auto* ack = Last<UDPPackets::KillPlayerAck>(observer, GameUDPEndpoints::KillPlayerAck);
      ASSERT_NE(ack, nullptr);
      EXPECT_EQ(ack->Initiator(), killer);
      EXPECT_EQ(ack->PlayerNumber(), victim);
      EXPECT_FLOAT_EQ(ack->X(), room().Position(victim).x);
      EXPECT_FLOAT_EQ(ack->Y(), room().Position(victim).y);
      ASSERT_EQ(room().Bodies().size(), 1u);
      EXPECT_EQ(room().Bodies()[0].player, victim);
    }
  }
}

// One Imposter faces three Agents. The first kill leaves 1 against 2 and play goes on; the second
// leaves 1 against 1, which ends the match. Agent(2) survives and reads the result.
TEST_F(Rules, KillsThatLeaveTheImposterSideEqualToTheAgentsEndTheMatchForIt) {
  Play();
  Run(2.2);
  for (int i = 0; i < 2; ++i) {
    PlaceAt(Agent(i), ParkingSpot(Imp()) + Vec2{1, 0});
    Kill(Imp(), Agent(i));
    // Outlasts the 5 s kill cooldown, without which the second kill would be refused and the match
    // would not end.
    Run(settings_.killCooldownTime + 0.3);
  }
  const auto* end = Last<UDPPackets::GameEnd>(Agent(2), GameUDPEndpoints::GameEnd);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Reason(), Room::kReasonKills);
  EXPECT_EQ(end->Winner(), Room::kImpostersWin);
  EXPECT_EQ(Must(end->Imposters()).Get(0), Imp());
}

// The body lies one unit from the Imposter's parking spot, and the reporter stands 1.5 units from
// it unless the case changes that. A refused report shows only as silence: no ReportBodyInfo
// arrives and no meeting opens.
TEST_F(Rules, ReportOfABodyInReachOpensTheMeetingWithTheDeadAndTheReporterAsTheClientReadsThem) {
  struct Case {
    const char* what;
    // Either number can be replaced. In the last case dead names a living player, although the
    // real body still lies within the reporter's reach.
    std::function<void(int& reporter, int& dead)> arrange;
    bool accepted;
  };
  const Case cases[] = {
      {"living reporter at the body", [this](int&, int&) {}, true},
      {"body out of reach",
       [this](int& r, int&) {
         this->PlaceAt(r, this->room().Bodies()[0].pos + Vec2{4, 0});
       },
       false},
      {"by the dead player", [this](int& r, int& d) { r = d; }, false},
      {"of a living player", [this](int&, int& d) { d = this->Agent(2); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play();
    Run(2.2);
    int dead = Agent(0);
    PlaceAt(dead, ParkingSpot(Imp()) + Vec2{1, 0});
    Kill(Imp(), dead);
    Run(0.3);
    ASSERT_EQ(room().Bodies().size(), 1u);
    int reporter = Agent(1);
    PlaceAt(reporter, room().Bodies()[0].pos + Vec2{0, 1.5f});
    c.arrange(reporter, dead);
    Report(reporter, dead);
    Run(0.3);
    const auto* info = Last<UDPPackets::ReportBodyInfo>(Agent(2), GameUDPEndpoints::ReportBody);
    EXPECT_EQ(info != nullptr, c.accepted);
    EXPECT_EQ(room().GetMeeting() != Room::Meeting::None, c.accepted);
    if (info != nullptr) {
      // The two fields read the other way round from their names: PlayerNumber carries the dead
      // player and KilledPlayer the reporter. Clients depend on this layout, so exchanging them in
      // the server breaks this check.
      EXPECT_EQ(info->PlayerNumber(), dead);
      EXPECT_EQ(info->KilledPlayer(), reporter);
      EXPECT_EQ(info->TimeToVote(), settings_.timeToVote);
      // Opening a meeting clears the bodies, so the same body cannot be reported again once play
      // resumes.
      EXPECT_TRUE(room().Bodies().empty());
      // A second report inside the meeting is out of turn.
      Report(reporter, dead);
      Run(0.3);
      EXPECT_EQ(Count(Agent(2), GameUDPEndpoints::ReportBody), 1u);
    }
  }
}

// The default caller stands at the button with the 2 s wait over and one meeting to spend, and
// each refused case takes away one of these conditions. Success is read from the packet count of
// Agent(2), who never calls in this table.
TEST_F(Rules, EmergencyMeetingAtTheButtonAfterItsWaitWithMeetingsLeftAndNoSabotage) {
  struct Case {
    const char* what;
    std::function<void(int& caller)> arrange;
    bool accepted;
    bool wait = true;
    // When set, the request carries the number of Agent(1) while it travels over the caller's
    // connection. The server must go by the connection and refuse the mismatch.
    bool inAnotherName = false;
  };
  const Case cases[] = {
      {"at the button after the wait", [this](int&) {}, true},
      {"before the wait is over", [this](int&) {}, false, false},
      {"away from the button",
       [this](int& c) {
         this->PlaceAt(c, this->ObjectAt("EmergencyButton") + Vec2{0, 4.5f});
       },
       false},
      {"in another player's name", [](int&) {}, false, true, true},
      {"with no meetings left",
       [this](int& c) {
         // Spends the single meeting that maxEmergencyMeetings allows, then lets it close and its
         // cooldown pass. Since a meeting ends with the players at their spawn points, the caller
         // has to be put back at the button, or distance would be the reason for the refusal.
         this->CallMeeting(c);
         this->Run(0.3);
         this->RunUntilPlay();
         this->Run(this->settings_.emergencyMeetingCooldownTime + 0.5);
         this->PlaceAt(c, this->ObjectAt("EmergencyButton"));
       },
       false},
      {"while a station-wide sabotage runs",
       [this](int&) {
         this->Sabotage(this->Imp(), 3);  // "Control"
         this->Run(0.3);
         ASSERT_EQ(this->room().CurrentSabotage(), 3);
       },
       false},
      {"by a dead player",
       [this](int& c) {
         // The start cooldown is over by now too, since the wait before arrange lasts 2.2 s, so
         // the Imposter can kill the caller on the spot. The dead caller stays at the button.
         this->PlaceAt(this->Imp(), this->ObjectAt("EmergencyButton") + Vec2{1, 0});
         this->Kill(this->Imp(), c);
         this->Run(0.3);
         ASSERT_FALSE(this->room().FindPlayer(c)->alive);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play();
    if (c.wait) Run(settings_.emergencyMeetingWaitTime + 0.2);
    int caller = Agent(0);
    PlaceAt(caller, ObjectAt("EmergencyButton"));
    c.arrange(caller);
    // Taken after arrange, so the meeting spent in the "no meetings left" case is already part of
    // the baseline.
    const std::size_t before = Count(Agent(2), GameUDPEndpoints::EmergencyMeeting);
    CallMeeting(caller, c.inAnotherName ? Agent(1) : 0);
    Run(0.3);
    EXPECT_EQ(Count(Agent(2), GameUDPEndpoints::EmergencyMeeting), before + (c.accepted ? 1 : 0));
    if (c.accepted) {
      const auto* info =
          Last<UDPPackets::EmergencyMeetingInfo>(Agent(2), GameUDPEndpoints::EmergencyMeeting);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->PlayerNumber(), caller);
      EXPECT_EQ(info->TimeToVote(), settings_.timeToVote);
    }
  }
}

// Follows one meeting from the report to the end of the match. Of five players one is killed,
// which leaves the Imposter and three Agents to vote, enough to show refused votes, a skip and a
// majority in the same round.
TEST_F(Rules, MeetingVotesOncePerLivingPlayerAndEjectingTheImposterEndsTheMatchByVote) {
  MatchSettings s = Quick();
  s.numImposters = 1;
  Play(s, 5);
  Run(2.2);
  const int dead = Agent(0);
  PlaceAt(dead, ParkingSpot(Imp()) + Vec2{1, 0});
  Kill(Imp(), dead);
  Run(0.3);
  PlaceAt(Agent(1), room().Bodies()[0].pos + Vec2{0, 1});
  Report(Agent(1), dead);
  Run(0.1);
  // The report went out 0.1 s earlier. That small offset is covered by the 0.3 s tolerance in the
  // timing check further down.
  const double opened = time_;

  // Discussion: votes are out of turn; movement is ignored.
  Vote(Agent(1), Imp());
  const Vec2 before = room().Position(Agent(2));
  Walk(Agent(2), {1, 0}, 20);
  Run(0.3);
  EXPECT_TRUE(C(Agent(1)).On(GameUDPEndpoints::RegisterVote).empty());
  // The server must drop the 20 inputs rather than store them, so the position is compared exactly
  // and not within a tolerance.
  EXPECT_EQ(room().Position(Agent(2)), before);

  // Voting opens after the client's banner plus TimeToVote.
  while (C(Agent(2)).On(GameUDPEndpoints::StartVoting).empty() && time_ < opened + 10) Step();
  const auto* voting = Last<UDPPackets::StartVoting>(Agent(2), GameUDPEndpoints::StartVoting);
  ASSERT_NE(voting, nullptr);
  EXPECT_EQ(voting->VotingTime(), s.votingTime);
  // The expected delay is 1 s of banner plus 2 s of discussion, so voting should open about 3 s
  // after the report.
  EXPECT_NEAR(time_ - opened, s.bannerSeconds + s.timeToVote, 0.3);

  struct VoteCase {
    const char* what;
    int voter;
    int target;
    int claimed;
    bool accepted;
  };
  // The order is part of the test. The faulty votes of Agent(1) come before its valid one, because
  // afterwards they would be refused merely as second votes. Eight cases at 0.3 s each take 2.4 s,
  // which stays inside the 4 s of voting time; adding cases may need a longer votingTime.
  const VoteCase votes[] = {
      {"by the dead", dead, Imp(), 0, false},
      {"for the dead", Agent(1), dead, 0, false},
      {"for nobody in the room", Agent(1), 9, 0, false},
      {"in another's name", Agent(1), Imp(), Agent(2), false},
      {"for the Imposter", Agent(1), Imp(), 0, true},
      {"a second vote", Agent(1), -1, 0, false},
      {"skip", Imp(), -1, 0, true},
      {"for the Imposter again", Agent(2), Imp(), 0, true},
  };
  // Running total of accepted votes. Agent(3) hears of each accepted vote and of no refused one,
  // so the two numbers must agree after every case.
  std::size_t heard = 0;
  for (const VoteCase& v : votes) {
    SCOPED_TRACE(v.what);
    Vote(v.voter, v.target, v.claimed);
    Run(0.3);
    const auto seen = C(Agent(3)).On(GameUDPEndpoints::RegisterVote);
    heard += v.accepted ? 1 : 0;
    // Has to be an ASSERT, since seen.back() below needs at least one packet.
    ASSERT_EQ(seen.size(), heard);
    if (v.accepted) {
      const auto* vote = C(Agent(3)).Read<UDPPackets::RegisterVote>(*seen.back());
      EXPECT_EQ(vote->PlayerNumber(), v.voter);
      EXPECT_EQ(vote->Vote(), 0) << "the choice stays secret";
    }
  }
  EXPECT_TRUE(C(Agent(3)).On(GameUDPEndpoints::VotingResult).empty());
  // The last living voter closes the vote before its time.
  Vote(Agent(3), Imp());
  Run(0.3);
  const auto* result = Last<UDPPackets::VotingResult>(Agent(1), GameUDPEndpoints::VotingResult);
  ASSERT_NE(result, nullptr);
  const auto& table = Must(result->Votes());
  // The table is indexed by player number and entry 0 belongs to nobody, so five players need six
  // entries.
  ASSERT_GT(table.size(), 5u);
  EXPECT_EQ(table.Get(static_cast<flatbuffers::uoffset_t>(Agent(1))), Imp());
  // -1 is a chosen skip, while kNoVote marks a player who cast nothing, such as the dead one
  // below. The tally here is three votes for the Imposter against one skip.
  EXPECT_EQ(table.Get(static_cast<flatbuffers::uoffset_t>(Imp())), -1);
  EXPECT_EQ(table.Get(static_cast<flatbuffers::uoffset_t>(dead)), Room::kNoVote);
  EXPECT_TRUE(result->Imposter());
  const auto* end = Last<UDPPackets::GameEnd>(Agent(1), GameUDPEndpoints::GameEnd);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Reason(), Room::kReasonVote);
  EXPECT_EQ(end->Winner(), Room::kAgentsWin);
}

// Two votes are cast, one skip and one for Agent(2). That is a tie at 1 to 1, so nobody is ejected
// and the match goes on, which lets the test measure when play resumes.
TEST_F(Rules, PlayResumesWhenTheClientsScriptHasRunWithEverybodyAtASpawnPoint) {
  Play();
  Run(settings_.emergencyMeetingWaitTime + 0.2);
  PlaceAt(Agent(0), ObjectAt("EmergencyButton"));
  CallMeeting(Agent(0));
  Run(0.2);
  while (room().GetMeeting() != Room::Meeting::Voting) Step();
  Vote(Agent(0), -1);
  Vote(Agent(1), Agent(2));
  // The others never vote: the time runs out.
  for (double end = time_ + settings_.votingTime + 1;
       C(Agent(0)).On(GameUDPEndpoints::VotingResult).empty() && time_ < end;) {
    Step();
  }
  ASSERT_FALSE(C(Agent(0)).On(GameUDPEndpoints::VotingResult).empty());
  const double resultAt = time_;
  // 2 s + 0.5 s per vote cast (two) + 3 s + the ejection animation + 2 s.
  const double script = 2.0 + 0.5 * 2 + 3.0 + settings_.ejectionSeconds + 2.0;
  RunUntilPlay();
  EXPECT_NEAR(time_ - resultAt, script, 0.5);
  for (const auto& [number, client] : byNumber_) {
    EXPECT_EQ(room().Position(number), room().World().SpawnPoint(number)) << number;
    EXPECT_TRUE(room().FindPlayer(number)->alive) << "a tie with the skips ejects nobody";
  }
}

// Four of the five players vote, so only Agent(2) is awaited when it drops out. The quick settings
// have no rejoin window, which turns the lost connection into a departure at once.
TEST_F(Rules, AVoterWhoLeavesDuringTheVoteIsNoLongerAwaitedNorCounted) {
  MatchSettings s = Quick();
  // Far longer than the test lets pass, so a result soon after the disconnect cannot come from the
  // timer running out.
  s.votingTime = 30;
  Play(s, 5);
  Run(settings_.emergencyMeetingWaitTime + 0.2);
  PlaceAt(Agent(0), ObjectAt("EmergencyButton"));
  CallMeeting(Agent(0));
  Run(0.2);
  while (room().GetMeeting() != Room::Meeting::Voting) Step();
  Vote(Agent(0), Agent(3));
  Vote(Agent(1), Agent(3));
  Vote(Imp(), Agent(3));
  Vote(Agent(3), -1);
  Run(0.3);
  // With one voter still missing the vote must stay open. Without this check, a vote that closed
  // too early would look like a success below.
  EXPECT_TRUE(C(Agent(0)).On(GameUDPEndpoints::VotingResult).empty());
  // The last living voter leaves: the vote closes at once, well before its 30 s.
  C(Agent(2)).Disconnect();
  Run(0.5);
  const auto* result = Last<UDPPackets::VotingResult>(Agent(0), GameUDPEndpoints::VotingResult);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(Must(result->Votes()).Get(static_cast<flatbuffers::uoffset_t>(Agent(2))),
            Room::kNoVote);
  EXPECT_FALSE(result->Imposter());
  EXPECT_FALSE(room().FindPlayer(Agent(3))->alive) << "three votes against one skip eject";
}

// Needs no server. Each table entry is the vote of the player with that index: a player number, -1
// for a skip or 0 for no vote. The result is the ejected player, or 0 for nobody.
TEST(VoteTally, OnePlayerAboveEveryOtherAndAboveTheSkipsIsEjected) {
  struct Case {
    const char* what;
    std::vector<std::int8_t> votes;  // entry 0 unused
    int ejected;
  };
  // In {0, 2, 2, -1, 3} player 2 has two votes against one for player 3 and one skip, so 2 goes.
  // In {0, 50, 0, 2} the table knows only players 1 to 3, so the vote for 50 is dropped; if it
  // counted, it would tie with the vote for 2 and eject nobody.
  const Case cases[] = {
      {"clear winner", {0, 2, 2, -1, 3}, 2}, {"two tie at two, one skip", {0, 2, 2, 3, 3, -1}, 0},
      {"nobody votes", {0, 0, 0, 0, 0}, 0},  {"two votes against two skips", {0, 2, 2, -1, -1}, 0},
      {"skips win", {0, -1, -1, 2}, 0},      {"votes for nobody do not count", {0, 50, 0, 2}, 2},
      {"single vote", {0, 3, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EjectedByVotes(c.votes), c.ejected) << c.what;
  }
}

// Unlike most requests here, a refused task start is answered: the asker gets exactly one
// TaskStartAck either way, and Success tells the outcome. A task end that comes too soon gets no
// answer at all.
TEST_F(Rules, TaskStartsAtItsOwnStationAndEndsNoSoonerThanItsMinigameAllows) {
  MatchSettings s = Quick();
  // 9: switch panel (3 s of fixed delays), 1: wire removal (none).
  s.assignedTasks = {9, 1};
  struct Case {
    const char* what;
    // By default Agent(0) stands at station 9. A case that changes who or task must also move the
    // player to the matching station, or distance alone would explain the refusal.
    std::function<void(int& who, int& task)> arrange;
    bool started;
  };
  const Case cases[] = {
      {"own task at its station", [this](int&, int&) {}, true},
      {"away from the station",
       [this](int& w, int& id) {
         this->PlaceAt(w, this->TaskAt(id) + Vec2{0, 3.5f});
       },
       false},
      {"a task not on the list",
       [this](int& w, int& id) {
         id = 10;
         this->PlaceAt(w, this->TaskAt(id));
       },
       false},
      {"by the Imposter",
       [this](int& w, int& id) {
         w = this->Imp();
         this->PlaceAt(w, this->TaskAt(id));
       },
       false},
      {"a task already done",
       [this](int& w, int& id) {
         id = 1;
         this->PlaceAt(w, this->TaskAt(1));
         this->TaskStart(w, 1);
         this->Run(0.2);
         this->TaskEnd(w, 1);
         this->Run(0.2);
         // Makes sure the first round was counted, as otherwise the second start would be refused
         // or granted for the wrong reason.
         ASSERT_EQ(this->room().TasksDone(), 1);
       },
       false},
      {"in a meeting",
       [this](int&, int&) {
         this->Run(this->settings_.emergencyMeetingWaitTime);
         this->PlaceAt(this->Agent(2), this->ObjectAt("EmergencyButton"));
         this->CallMeeting(this->Agent(2));
         this->Run(0.2);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play(s);
    int who = Agent(0);
    int task = 9;
    PlaceAt(who, TaskAt(task));
    c.arrange(who, task);
    const std::size_t acks = Count(who, GameUDPEndpoints::TaskStart);
    TaskStart(who, task);
    Run(0.3);
    ASSERT_EQ(Count(who, GameUDPEndpoints::TaskStart), acks + 1);
    const auto* ack = Last<UDPPackets::TaskStartAck>(who, GameUDPEndpoints::TaskStart);
    EXPECT_EQ(ack->Success(), c.started);
    // The rest of the loop follows a running task to its end, which a refused start does not have.
    if (!c.started) continue;
    // Too soon for the switch panel's 3 s of animations: silence; then accepted.
    const std::size_t statuses = Count(Agent(1), GameUDPEndpoints::TaskCompleteStatus);
    TaskEnd(who, task);
    Run(0.3);
    EXPECT_EQ(Count(Agent(1), GameUDPEndpoints::TaskCompleteStatus), statuses);
    // Together with the two short runs before it, about 3.6 s lie between the start and the second
    // TaskEnd, more than the 3 s the panel needs. The early attempt must not have cancelled the
    // task.
    Run(3.0);
    TaskEnd(who, task);
    Run(0.3);
    const auto* mine =
        Last<UDPPackets::TaskCompleteStatus>(who, GameUDPEndpoints::TaskCompleteStatus);
    const auto* theirs =
        Last<UDPPackets::TaskCompleteStatus>(Agent(1), GameUDPEndpoints::TaskCompleteStatus);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(mine->CompletedTaskID(), task);
    EXPECT_EQ(mine->TasksDone(), 1);
    // Others learn only that the total has grown. The 0 keeps from them which task was finished,
    // while the player who did it gets the real number.
    EXPECT_EQ(theirs->CompletedTaskID(), 0);
    EXPECT_EQ(theirs->TasksDone(), 1);
  }
}

// Each of the three Agents has one task. A ghost and a living Agent finish theirs, and the third
// is credited when its owner leaves.
TEST_F(Rules, EveryAgentTaskDoneEndsTheMatchGhostsAndLeaversIncluded) {
  MatchSettings s = Quick();
  s.assignedTasks = {1};  // wire removal: no fixed delay
  Play(s);
  Run(2.2);
  // A ghost's task counts.
  PlaceAt(Agent(0), ParkingSpot(Imp()) + Vec2{1, 0});
  Kill(Imp(), Agent(0));
  Run(0.3);
  // Agent(0) is dead by now and Agent(1) alive, and both send the same requests. The ghost is
  // placed at the station as well, so it meets the same distance rule.
  for (int i : {0, 1}) {
    PlaceAt(Agent(i), TaskAt(1));
    TaskStart(Agent(i), 1);
    Run(0.3);
    TaskEnd(Agent(i), 1);
    Run(0.3);
  }
  EXPECT_EQ(room().TasksDone(), 2);
  EXPECT_EQ(room().TotalTasks(), 3);
  // The last Agent with a task left leaves: its task counts as done, which ends the match.
  const int stay = Imp();
  C(Agent(2)).Disconnect();
  Run(0.5);
  const auto* gone = Last<UDPPackets::PlayerDisconnect>(stay, GameUDPEndpoints::PlayerDisconnect);
  ASSERT_NE(gone, nullptr);
  // Two tasks were done by hand and the leaver's one is added, which makes 3 of 3. The departure
  // packet itself carries the new total.
  EXPECT_EQ(gone->TasksDone(), 3);
  const auto* end = Last<UDPPackets::GameEnd>(stay, GameUDPEndpoints::GameEnd);
  ASSERT_NE(end, nullptr);
  // One Imposter against one living Agent: the departure rule speaks first.
  EXPECT_EQ(end->Reason(), Room::kReasonImpostersEqualAgents);
}

// Nobody dies or leaves, so the task count is the only thing that can end the match. A pause of
// 0.2 s between start and end is enough because task 1 has no fixed delay.
TEST_F(Rules, AllTasksDoneEndTheMatchForTheAgents) {
  MatchSettings s = Quick();
  s.assignedTasks = {1};
  Play(s);
  for (int i = 0; i < 3; ++i) {
    PlaceAt(Agent(i), TaskAt(1));
    TaskStart(Agent(i), 1);
    Run(0.2);
    TaskEnd(Agent(i), 1);
    Run(0.2);
  }
  const auto* end = Last<UDPPackets::GameEnd>(Imp(), GameUDPEndpoints::GameEnd);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Reason(), Room::kReasonTasks);
  EXPECT_EQ(end->Winner(), Room::kAgentsWin);
}

// An accepted sabotage is announced to the other players and a refused one to nobody, so
// Agent(1)'s packet count decides each case.
TEST_F(Rules, SabotageFromAnImposterOffCooldownOneStationWideAtATime) {
  struct Case {
    const char* what;
    std::function<void(int& who, int& id)> arrange;
    bool accepted;
    bool wait = true;
  };
  const Case cases[] = {
      {"lights after the start cooldown", [this](int&, int&) {}, true},
      {"door jam after the start cooldown", [this](int&, int& id) { id = 4; }, true},
      {"before the start cooldown", [this](int&, int&) {}, false, false},
      {"by an Agent", [this](int& w, int&) { w = this->Agent(0); }, false},
      {"an unknown sabotage", [this](int&, int& id) { id = 42; }, false},
      {"a second one while one runs",
       [this](int& w, int& id) {
         // Starts a station-wide sabotage first and then asks for a different one. The baseline
         // count is read afterwards and already includes the first announcement.
         this->Sabotage(w, 3);
         this->Run(0.3);
         id = 1;
       },
       false},
      {"in a meeting",
       [this](int&, int&) {
         this->PlaceAt(this->Agent(2), this->ObjectAt("EmergencyButton"));
         this->CallMeeting(this->Agent(2));
         this->Run(0.2);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play();
    if (c.wait) Run(2.2);
    int who = Imp();
    int id = 1;
    c.arrange(who, id);
    const std::size_t before = Count(Agent(1), GameUDPEndpoints::Sabotage);
    Sabotage(who, id);
    Run(0.3);
    ASSERT_EQ(Count(Agent(1), GameUDPEndpoints::Sabotage), before + (c.accepted ? 1 : 0));
    if (c.accepted) {
      EXPECT_EQ(Last<UDPPackets::Sabotage>(Agent(1), GameUDPEndpoints::Sabotage)->SabotageId(), id);
    }
  }
}

// Walks one repair from the sabotage to the cooldown that follows it. Starting is answered with
// Success true or false, whereas finishing too early is met with silence.
TEST_F(Rules, LightsRunUntilTheirRepairStationIsFixedInReachAfterItsMinigame) {
  Play();
  Run(2.2);
  Sabotage(Imp(), 1);  // "Electrical", repaired at station 17 (switch panel, 3 s)
  Run(0.3);
  ASSERT_EQ(room().CurrentSabotage(), 1);
  const int fixer = Agent(0);
  struct Case {
    const char* what;
    Vec2 at;
    int station;
    bool success;
  };
  // The successful start stands last on purpose: it leaves the fixer at station 17 with the repair
  // running, and the two attempts to finish below rely on both.
  const Case starts[] = {
      {"away from the station", TaskAt(17) + Vec2{0, 4}, 17, false},
      {"a station of another sabotage", TaskAt(18), 18, false},
      {"at the station", TaskAt(17), 17, true},
  };
  for (const Case& c : starts) {
    SCOPED_TRACE(c.what);
    PlaceAt(fixer, c.at);
    Send(fixer, GameUDPEndpoints::SabotageTaskStart, [&](auto& b) {
      return UDPPackets::CreateSabotageTaskStart(b, static_cast<std::int8_t>(c.station));
    });
    Run(0.3);
    const auto* ack =
        Last<UDPPackets::SabotageTaskStartAck>(fixer, GameUDPEndpoints::SabotageTaskStartAck);
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->Success(), c.success);
  }
  const auto fix = [&] {
    Send(fixer, GameUDPEndpoints::SabotageTaskEnd,
         [](auto& b) { return UDPPackets::CreateSabotageTaskEnd(b, 1, 17); });
    Run(0.3);
  };
  fix();  // sooner than the switch panel allows
  EXPECT_TRUE(C(Agent(1)).On(GameUDPEndpoints::SabotageTaskEndAck).empty());
  // The first attempt came 0.3 s after the start. With this wait the second comes about 3.6 s
  // after it, beyond the 3 s of the switch panel.
  Run(3.0);
  fix();
  const auto* done =
      Last<UDPPackets::SabotageTaskEndAck>(Agent(1), GameUDPEndpoints::SabotageTaskEndAck);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->TaskId(), 17);
  const auto* finish = Last<UDPPackets::SabotageFinish>(Agent(1), GameUDPEndpoints::SabotageFinish);
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->SabotageId(), 1);
  // 0 means that no sabotage is running. The same value after the next request shows that it was
  // refused.
  EXPECT_EQ(room().CurrentSabotage(), 0);
  // The buttons wait TimeToDisable before the next sabotage.
  Sabotage(Imp(), 3);
  Run(0.3);
  EXPECT_EQ(room().CurrentSabotage(), 0);
}

// Each sabotage is left unrepaired and checked shortly before and shortly after its time runs out.
// The reactor ends the match for the Imposters, and the others simply finish.
TEST_F(Rules, SabotageTimersEndTheReactorMatchTheIdentityBlackoutAndTheDoorJam) {
  struct Case {
    const char* what;
    int id;
    double seconds;  // TimeToComplete of the shipped table
    bool endsMatch;
  };
  const Case cases[] = {
      {"reactor unfixed", 2, 45, true},
      {"identity blackout", 3, 30, false},
      {"door jam of the Security room", 4, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play();
    Run(2.2);
    Sabotage(Imp(), c.id);
    Run(0.3);
    if (c.id == 4) {
      EXPECT_TRUE(room().World().DoorsClosed("Security"));
      // Shut doors hold a player who walks at them.
      PlaceAt(Agent(0), {55, 13.5f});
      Walk(Agent(0), {0, -1}, 30);
      Run(0.3);
      EXPECT_GT(room().Position(Agent(0)).y, 12.0f);
    }
    // Stops a little short of the limit. For the reactor 0.3 + 44 = 44.3 s have passed and nothing
    // may have ended; the next 1.5 s lead to 45.8 s, past the limit of 45.
    Run(c.seconds - 1.0);
    EXPECT_TRUE(C(Agent(1)).On(GameUDPEndpoints::SabotageFinish).empty());
    EXPECT_TRUE(C(Agent(1)).On(GameUDPEndpoints::GameEnd).empty());
    Run(1.5);
    if (c.endsMatch) {
      const auto* end = Last<UDPPackets::GameEnd>(Agent(1), GameUDPEndpoints::GameEnd);
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->Reason(), Room::kReasonSabotage);
      EXPECT_EQ(end->Winner(), Room::kImpostersWin);
    } else {
      const auto* finish =
          Last<UDPPackets::SabotageFinish>(Agent(1), GameUDPEndpoints::SabotageFinish);
      ASSERT_NE(finish, nullptr);
      EXPECT_EQ(finish->SabotageId(), c.id);
      EXPECT_FALSE(room().World().DoorsClosed("Security"));
    }
  }
}

// The limit counts uses of one sabotage and is separate from its cooldown, so the test has to wait
// out the cooldown before it can see the limit at work.
TEST_F(Rules, LimitedSabotageIsUsedUpAfterNumImpostersUsesUntilADoorJamRevivesIt) {
  Play();
  Run(2.2);
  Sabotage(Imp(), 3);  // "Control", limited to NumImposters (1) uses
  Run(31.0);
  ASSERT_EQ(room().CurrentSabotage(), 0);
  Run(31.0);  // past its TimeToDisable
  // The lights are ready at the same moment, which rules out a general cooldown as the reason why
  // sabotage 3 is not.
  EXPECT_FALSE(room().SabotageReady(3));
  EXPECT_TRUE(room().SabotageReady(1));
  // A door jam gives it the jam's cooldown (uses 1 is not above NumImposters 1).
  Sabotage(Imp(), 4);
  Run(10.5);
  EXPECT_TRUE(room().SabotageReady(3));
}

// All cases share one match and build on each other: the Imposter enters vent 1, moves to 3 and
// leaves there. Reordering them or adding one in between changes what the later ones mean.
TEST_F(Rules, VentsOnlyForALivingImposterInReachAndAlongTheConnections) {
  Play();
  Run(2.2);
  struct Case {
    const char* what;
    int who;  // 0: the Imposter
    GameUDPEndpoints endpoint;
    int vent;
    bool accepted;
  };
  const Case cases[] = {
      {"an Agent enters", 1, GameUDPEndpoints::EnterVent, 1, false},
      {"out of reach", 0, GameUDPEndpoints::EnterVent, 2, false},
      {"moving while outside", 0, GameUDPEndpoints::NavigateToVent, 2, false},
      {"entering in reach", 0, GameUDPEndpoints::EnterVent, 1, true},
      {"entering again", 0, GameUDPEndpoints::EnterVent, 1, false},
      {"to a vent of another group", 0, GameUDPEndpoints::NavigateToVent, 4, false},
      {"to a connected vent", 0, GameUDPEndpoints::NavigateToVent, 3, true},
      {"leaving by another vent", 0, GameUDPEndpoints::ExitVent, 1, false},
      {"leaving by its vent", 0, GameUDPEndpoints::ExitVent, 3, true},
  };
  PlaceAt(Imp(), VentAt(1));
  // The Agent stands within reach of vent 1, so its refusal is due to its side and not to
  // distance.
  PlaceAt(Agent(0), VentAt(1) + Vec2{0.3f, 0});
  std::size_t heard = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int who = c.who == 0 ? Imp() : Agent(0);
    const auto vent = static_cast<std::uint8_t>(c.vent);
    // The branches build different packet types, and a lambda needs a single return type. Union()
    // turns each typed offset into the common Offset<void>.
    Send(who, c.endpoint, [&](auto& b) -> flatbuffers::Offset<void> {
      if (c.endpoint == GameUDPEndpoints::EnterVent)
        return UDPPackets::CreateEnterVent(b, vent).Union();
      if (c.endpoint == GameUDPEndpoints::NavigateToVent)
        return UDPPackets::CreateNavigateToVent(b, vent).Union();
      return UDPPackets::CreateExitVent(b, vent).Union();
    });
    Run(0.3);
    heard += c.accepted ? 1 : 0;
    // Adds up all three kinds of packet, so a request answered on the wrong endpoint would still
    // be noticed as a change in the total.
    const std::size_t got = Count(Agent(1), GameUDPEndpoints::EnterVent) +
                            Count(Agent(1), GameUDPEndpoints::NavigateToVent) +
                            Count(Agent(1), GameUDPEndpoints::ExitVent);
    ASSERT_EQ(got, heard);
    if (c.accepted) {
      EXPECT_EQ(room().Position(Imp()), VentAt(c.vent));
    }
  }
}

// A camera grant or release changes a number of watchers that others see, so it is sent beyond the
// asker. Sensor answers go to the asker alone, which the zero count of player a confirms.
TEST_F(Rules, CameraReleaseReachesTheReleaserAndThoseNotWatchingAdminAnswersTheAskerOnly) {
  Play();
  Run(0.5);
  const int a = Agent(0), b = Agent(1), c = Agent(2), d = Imp();
  PlaceAt(a, ObjectAt("CameraScreen") + Vec2{0.5f, 0.5f});
  PlaceAt(b, ObjectAt("CameraScreen") + Vec2{-0.5f, 0.5f});
  SendEmpty(a, GameUDPEndpoints::AccessCamera);
  SendEmpty(c, GameUDPEndpoints::AccessCamera);  // far from the screen
  Run(0.3);
  SendEmpty(b, GameUDPEndpoints::AccessCamera);
  Run(0.3);
  // a's and b's grants went to everybody; c's refusal to c alone.
  EXPECT_EQ(Count(d, GameUDPEndpoints::AccessCamera), 2u);
  const auto grants = C(c).On(GameUDPEndpoints::AccessCamera);
  // Two grants meant for everybody plus the player's own refusal, so one of these three packets is
  // not a grant.
  ASSERT_EQ(grants.size(), 3u);
  EXPECT_EQ(room().CameraWatchers(), 2);

  SendEmpty(a, GameUDPEndpoints::ReleaseCamera);
  Run(0.3);
  EXPECT_EQ(Count(b, GameUDPEndpoints::ReleaseCamera), 0u) << "b still watches";
  for (int n : {a, c, d}) {
    const auto* ack = Last<UDPPackets::ReleaseCameraAck>(n, GameUDPEndpoints::ReleaseCamera);
    ASSERT_NE(ack, nullptr) << n;
    EXPECT_TRUE(ack->Success());
    // Two were watching and one has let go. The player who still watches gets no packet, as
    // checked just above.
    EXPECT_EQ(ack->NumPlayersUsingCamera(), 1);
  }
  // The last watcher leaves: the count reaches 0 for everybody else too.
  C(b).Disconnect();
  // With this player gone, one Imposter still faces two Agents, so the match stays open for the
  // sensor checks that follow.
  Run(0.5);
  EXPECT_EQ(room().CameraWatchers(), 0);

  struct Admin {
    const char* what;
    Vec2 at;
    bool granted;
  };
  const Admin admin[] = {{"away from the table", ObjectAt("HighTechRadar") + Vec2{0, 5}, false},
                         {"at the table", ObjectAt("HighTechRadar"), true}};
  for (const Admin& adm : admin) {
    SCOPED_TRACE(adm.what);
    PlaceAt(c, adm.at);
    SendEmpty(c, GameUDPEndpoints::AccessSensors);
    Run(0.3);
    EXPECT_EQ(Last<UDPPackets::AccessSensorsAck>(c, GameUDPEndpoints::AccessSensors)->Success(),
              adm.granted);
    EXPECT_EQ(Count(a, GameUDPEndpoints::AccessSensors), 0u);
  }
  SendEmpty(c, GameUDPEndpoints::ReleaseSensors);
  Run(0.3);
  EXPECT_TRUE(Last<UDPPackets::ReleaseSensorsAck>(c, GameUDPEndpoints::ReleaseSensors)->Success());
}

// Each case compares the message counts of all players before and after, so a message that reaches
// someone it should not is caught as surely as one that gets lost.
TEST_F(Rules, ChatReachesWhomTheStageAllowsAtMostOneShortMessageEveryThreeSeconds) {
  Play();
  Run(2.2);
  const int ghost = Agent(0);
  PlaceAt(ghost, ParkingSpot(Imp()) + Vec2{1, 0});
  Kill(Imp(), ghost);
  Run(3.5);
  const auto heard = [&](int n) { return Count(n, GameUDPEndpoints::ChatMessage); };
  struct Case {
    const char* what;
    int sender;
    std::string text;
    std::vector<int> receivers;
  };
  const std::string longest(100, 'x');
  const std::string tooLong(101, 'x');
  // The second message of the ghost has to follow its first directly. It is sent about 0.3 s
  // later, well within the 3 s limit, and must reach nobody.
  const Case play[] = {
      {"a living player during play", Agent(1), "hello", {}},
      {"a ghost during play", ghost, "boo", {ghost}},
      {"a ghost again within 3 s", ghost, "boo", {}},
  };
  double ghostSaid = 0.0;
  for (const Case& c : play) {
    SCOPED_TRACE(c.what);
    std::map<int, std::size_t> before;
    for (auto& [n, client] : byNumber_) before[n] = heard(n);
    // Keeps the time of the first ghost message only, since the repeat is refused and leaves no
    // line behind. 0.0 stands for "not yet sent", which works because the clock has moved on by
    // then.
    if (c.sender == ghost && ghostSaid == 0.0) ghostSaid = time_;
    Chat(c.sender, c.text);
    Run(0.3);
    for (auto& [n, client] : byNumber_) {
      const bool reaches =
          std::find(c.receivers.begin(), c.receivers.end(), n) != c.receivers.end();
      EXPECT_EQ(heard(n), before[n] + (reaches ? 1 : 0)) << "player " << n;
    }
  }
  const auto* line = Last<UDPPackets::ChatMessage>(ghost, GameUDPEndpoints::ChatMessage);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->PlayerNumber(), ghost);
  // The packet gives the time in milliseconds and the test clock runs in seconds, hence the
  // division.
  EXPECT_NEAR(static_cast<double>(line->Time()) / 1000.0, ghostSaid, 0.3);

  // Lets the 3 s limit expire for those who wrote during play, so that the meeting cases test only
  // stage and length.
  Run(3.0);
  PlaceAt(Agent(1), ObjectAt("EmergencyButton"));
  CallMeeting(Agent(1));
  Run(0.3);
  // Exactly 100 characters pass and 101 do not. The long one comes from Agent(2), who has not
  // written before, so the rate limit cannot be what stops it.
  const Case meeting[] = {
      {"a living player in a meeting", Agent(1), longest, {Agent(0), Agent(1), Agent(2), Imp()}},
      {"a ghost in a meeting", ghost, "it was red", {ghost}},
      {"longer than 100 characters", Agent(2), tooLong, {}},
  };
  for (const Case& c : meeting) {
    SCOPED_TRACE(c.what);
    std::map<int, std::size_t> before;
    for (auto& [n, client] : byNumber_) before[n] = heard(n);
    Chat(c.sender, c.text);
    Run(0.3);
    for (auto& [n, client] : byNumber_) {
      const bool reaches =
          std::find(c.receivers.begin(), c.receivers.end(), n) != c.receivers.end();
      EXPECT_EQ(heard(n), before[n] + (reaches ? 1 : 0)) << "player " << n;
    }
  }
}

TEST_F(Rules, ImposterDeparturesEndTheMatchByTheRemainingSides) {
  struct Case {
    const char* what;
    bool imposterLeaves;
    std::uint8_t reason;
    std::uint8_t winner;
  };
  const Case cases[] = {
      {"the last Imposter leaves", true, Room::kReasonImposterLeft, Room::kAgentsWin},
      {"Agents leave until the sides are equal", false, Room::kReasonImpostersEqualAgents,
       Room::kImpostersWin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play();
    // The result must be read by someone who stays: an Agent when the Imposter leaves, the
    // Imposter when two Agents do.
    const int watcher = c.imposterLeaves ? Agent(0) : Imp();
    if (c.imposterLeaves) {
      C(Imp()).Disconnect();
    } else {
      C(Agent(1)).Disconnect();
      // After the first departure the sides are 1 against 2 and play continues. This second one
      // makes them 1 against 1 and ends the match.
      C(Agent(2)).Disconnect();
    }
    Run(0.5);
    const auto* end = Last<UDPPackets::GameEnd>(watcher, GameUDPEndpoints::GameEnd);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Reason(), c.reason);
    EXPECT_EQ(end->Winner(), c.winner);
  }
}

// The Imposter's departure is just the quickest way to end a match. The room must outlive that end
// by the 3 s of the end screen and then be removed together with its connections.
TEST_F(Rules, AfterTheEndScreenTheRoomClosesAndItsClientsAreDisconnected) {
  Play();
  C(Imp()).Disconnect();
  Run(0.5);
  ASSERT_NE(Last<UDPPackets::GameEnd>(Agent(0), GameUDPEndpoints::GameEnd), nullptr);
  EXPECT_TRUE(C(Agent(0)).Connected()) << "the end screen gets its time";
  EXPECT_EQ(server_->RoomCount(), 1u);
  // Counted from the check above, this alone is longer than the end screen, so the room must be
  // gone whatever part of the first 0.5 s already counted.
  Run(settings_.endScreenSeconds + 0.5);
  EXPECT_EQ(server_->RoomCount(), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(C(Agent(i)).Connected()) << i;
  EXPECT_EQ(server_->ConnectedClients(), 0);
}

TEST_F(Rules, RequestsFasterThanAPersonAreLimitedPerKind) {
  Play();
  const int who = Agent(0);
  PlaceAt(who, TaskAt(1));
  // Sent without a step in between, so the 20 requests reach the limiter almost together. Whether
  // the task may start does not matter, because a refused start is answered too.
  for (int i = 0; i < 20; ++i) TaskStart(who, 1);
  Run(0.5);
  const std::size_t answered = Count(who, GameUDPEndpoints::TaskStart);
  // The burst is granted at once, and up to three more answers are allowed for what the limit
  // gives back during the 0.5 s. Beyond that the requests must be dropped without an answer.
  EXPECT_LE(answered, static_cast<std::size_t>(Room::kRequestBurst + 3));
  EXPECT_GE(answered, static_cast<std::size_t>(Room::kRequestBurst));
  // Another kind has its own allowance.
  SendEmpty(who, GameUDPEndpoints::AccessSensors);
  Run(0.3);
  EXPECT_EQ(Count(who, GameUDPEndpoints::AccessSensors), 1u);
}

// The wait is 4 s. One player joins at 0 s and another at 2 s, which moves the end of the
// countdown from 4 s to 6 s.
TEST_F(ServerFixture, ARoomWithBotsFillsUpWhenTheWaitingScreensCountdownRunsOut) {
  MatchSettings s;
  s.maxPlayers = 5;
  s.minPlayers = 5;
  s.idealWaitTimeInSeconds = 4;
  s.startTimeInSeconds = 1;
  Start(s, 1);
  auto& a = Join("Alice");
  const auto* ack = a.Last<UDPPackets::JoinMatchAck>(UDPPackets::GameUDPEndpoints::JoinMatch);
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(Must(ack->GameSettings()).IdealWaitTimeInSeconds(), 4);
  Run(2.0);
  auto& b = Join("Bob");  // a join restarts the countdown, on the client and here
  // Leads to 5 s, past the first player's countdown but before the restarted one. Bots arriving
  // here would mean that the second join did not restart it.
  Run(3.0);
  EXPECT_TRUE(b.On(UDPPackets::GameUDPEndpoints::PlayerJoin).empty()) << "still within the wait";
  Run(1.5);
  EXPECT_EQ(b.On(UDPPackets::GameUDPEndpoints::PlayerJoin).size(), 2u) << "two bots filled up";
  // Bots count as players for the start: once the room is full, the 1 s of start time passes and
  // the match begins without another join.
  Run(1.5);
  EXPECT_FALSE(a.On(UDPPackets::GameUDPEndpoints::GameStart).empty());
}

}  // namespace
}  // namespace server::test
