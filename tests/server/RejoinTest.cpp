// A player whose connection drops during the match: its seat and figure are held for the rejoin
// window (shown as away to the others; an away Imposter keeps the match going), the router's
// new-game request of that user is answered with a token for the same seat, and the join on it
// gets the match as it stands; after the window the seat is given up as a departure.
#include <algorithm>
#include <string>
#include <vector>

#include "RulesFixture.h"

namespace server::test {
namespace {

using skarvel::sim::Vec2;
using UDPPackets::GameUDPEndpoints;

class Rejoin : public RulesFixture {
 protected:
  static MatchSettings Window(int seconds) {
    MatchSettings s = Quick();
    s.rejoinGraceSeconds = static_cast<std::uint8_t>(seconds);
    s.timeToVote = 20;  // a meeting still runs when its player comes back
    return s;
  }

  // The entry of `number` in the last world state `viewer` received.
  const UDPPackets::PlayerState* StateOf(int viewer, int number) {
    const auto* world = Last<UDPPackets::WorldState>(viewer, GameUDPEndpoints::WorldState);
    if (world == nullptr || world->PlayerStates() == nullptr) return nullptr;
    for (const auto* p : *world->PlayerStates()) {
      if (p->PlayerIndex() == number) return p;
    }
    return nullptr;
  }

  // Play joins P1, P2, ... in order, and they get the numbers in that order.
  static std::string Name(int number) { return "P" + std::to_string(number); }

  // The user of `number` asks the router again: the ticket, then a new connection and its join.
  ScriptedClient& ComeBack(int number) {
    const auto ticket = server_->Admit("user-" + Name(number), Name(number));
    EXPECT_TRUE(ticket.has_value());
    EXPECT_EQ(ticket->roomCode, roomCode_) << "the token is for the room of the held seat";
    const auto port = static_cast<std::uint16_t>(51000 + clients_.size());
    clients_.push_back(std::make_unique<ScriptedClient>(
        network_.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, port))));
    ScriptedClient& client = *clients_.back();
    client.Connect(ticket->token, time_);
    for (int i = 0; i < 120 && !client.Connected(); ++i) Step();
    EXPECT_TRUE(client.Connected());
    client.SendJoin();
    for (int i = 0; i < 60 && client.On(GameUDPEndpoints::MatchRejoinState).empty(); ++i) Step();
    byNumber_[number] = &client;
    return client;
  }

  static std::vector<int> Numbers(const flatbuffers::Vector<std::uint8_t>* v) {
    return v != nullptr ? std::vector<int>(v->begin(), v->end()) : std::vector<int>{};
  }
  static std::vector<int> Ids(const flatbuffers::Vector<std::int8_t>* v) {
    return v != nullptr ? std::vector<int>(v->begin(), v->end()) : std::vector<int>{};
  }
};

TEST_F(Rejoin, ADroppedSeatIsHeldAwayForTheWindowAndGivenUpAfterIt) {
  struct Case {
    const char* what;
    bool imposter;
  };
  const Case cases[] = {{"an Agent", false}, {"the only Imposter", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play(Window(5));
    const int gone = c.imposter ? Imp() : Agent(0);
    const int watcher = Agent(1);
    const std::size_t left = Count(watcher, GameUDPEndpoints::PlayerDisconnect);
    C(gone).Disconnect();
    Run(4.5);
    EXPECT_EQ(room().GetPhase(), Room::Phase::Playing) << "no end while the window runs";
    EXPECT_EQ(Count(watcher, GameUDPEndpoints::PlayerDisconnect), left);
    const auto* seen = StateOf(watcher, gone);
    ASSERT_NE(seen, nullptr) << "the figure stays";
    EXPECT_TRUE(seen->Away());
    EXPECT_FALSE(StateOf(watcher, watcher)->Away());
    EXPECT_TRUE(room().HoldsSeatFor("user-" + Name(gone), time_));

    Run(1.0);
    EXPECT_FALSE(room().HoldsSeatFor("user-" + Name(gone), time_));
    if (c.imposter) {
      const auto* end = Last<UDPPackets::GameEnd>(watcher, GameUDPEndpoints::GameEnd);
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->Reason(), Room::kReasonImposterLeft);
      EXPECT_EQ(end->Winner(), Room::kAgentsWin);
    } else {
      EXPECT_EQ(Count(watcher, GameUDPEndpoints::PlayerDisconnect), left + 1);
      EXPECT_EQ(room().FindPlayer(gone), nullptr);
      EXPECT_EQ(room().GetPhase(), Room::Phase::Playing) << "the match goes on without it";
      // Asking again now finds no seat in the running match: a new room.
      const auto ticket = server_->Admit("user-" + Name(gone), Name(gone));
      ASSERT_TRUE(ticket.has_value());
      EXPECT_NE(ticket->roomCode, roomCode_);
    }
  }
}

TEST_F(Rejoin, AUserBackWithinTheWindowGetsItsSeatAndWhatItMissed) {
  Play(Window(30));
  Run(2.2);  // past the start cooldown
  const int away = Agent(0);
  const int victim = Agent(1);
  const int other = Agent(2);
  const auto* start = Last<UDPPackets::GameStart>(away, GameUDPEndpoints::GameStart);
  const std::vector<int> tasks = Ids(start->Tasks());
  ASSERT_FALSE(tasks.empty());
  C(away).Disconnect();
  Run(0.3);

  // Missed while away: a kill with its body, the lights going out.
  PlaceAt(victim, ParkingSpot(Imp()) + Vec2{1, 0});
  Kill(Imp(), victim);
  Sabotage(Imp(), 1);
  Run(0.3);
  ASSERT_EQ(room().Bodies().size(), 1u);
  ASSERT_EQ(room().CurrentSabotage(), 1);

  ScriptedClient& back = ComeBack(away);
  const auto* ack = back.Last<UDPPackets::JoinMatchAck>(GameUDPEndpoints::JoinMatch);
  ASSERT_NE(ack, nullptr);
  EXPECT_TRUE(ack->Success());
  EXPECT_EQ(ack->PlayerIndex(), away);
  EXPECT_EQ(ack->RoomID()->str(), roomCode_);
  const auto* state = back.Last<UDPPackets::MatchRejoinState>(GameUDPEndpoints::MatchRejoinState);
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->Players(), nullptr);
  EXPECT_EQ(state->Players()->size(), 4u);
  for (const auto* p : *state->Players()) {
    EXPECT_FALSE(p->Imposter()) << "an Agent learns no role, player " << int(p->Number());
  }
  EXPECT_EQ(Numbers(state->Dead()), std::vector<int>{victim});
  ASSERT_NE(state->Bodies(), nullptr);
  ASSERT_EQ(state->Bodies()->size(), 1u);
  EXPECT_EQ(state->Bodies()->Get(0)->Number(), victim);
  EXPECT_FLOAT_EQ(state->Bodies()->Get(0)->X(), room().Bodies()[0].pos.x);
  EXPECT_EQ(Ids(state->Tasks()), tasks);
  EXPECT_EQ(Ids(state->TasksLeft()), tasks);
  EXPECT_EQ(state->TasksDone(), room().TasksDone());
  EXPECT_EQ(state->TotalTasks(), room().TotalTasks());
  EXPECT_EQ(state->MeetingsLeft(), settings_.maxEmergencyMeetings);
  EXPECT_EQ(state->RunningSabotage(), 1);
  EXPECT_EQ(Ids(state->FixStationsLeft()), room().FixStationsLeft());
  EXPECT_EQ(state->MeetingPhase(), 0);
  EXPECT_EQ(Count(other, GameUDPEndpoints::MatchRejoinState), 0u) << "for the rejoiner only";

  // Back in play: the others see it again, and it walks.
  Run(0.2);
  EXPECT_FALSE(StateOf(other, away)->Away());
  const Vec2 before = room().Position(away);
  predictions_[away] = StateOf(away, away)->PredictionID();
  Walk(away, {1, 0}, 10);
  Run(0.3);
  EXPECT_GT(room().Position(away).x, before.x);

  // Away again while a body is reported: it comes back into the meeting's discussion.
  C(away).Disconnect();
  Run(0.3);
  PlaceAt(other, room().Bodies()[0].pos);
  Report(other, victim);
  Run(0.3);
  ASSERT_EQ(room().GetMeeting(), Room::Meeting::Discussion);
  ScriptedClient& again = ComeBack(away);
  const auto* meeting =
      again.Last<UDPPackets::MatchRejoinState>(GameUDPEndpoints::MatchRejoinState);
  ASSERT_NE(meeting, nullptr);
  EXPECT_EQ(meeting->MeetingPhase(), 1);
  EXPECT_EQ(meeting->MeetingCaller(), other);
  EXPECT_EQ(meeting->MeetingBody(), victim);
  EXPECT_GT(meeting->MeetingSecondsLeft(), 0);
  EXPECT_LE(meeting->MeetingSecondsLeft(), settings_.bannerSeconds + settings_.timeToVote);
  EXPECT_EQ(meeting->Bodies()->size(), 0u) << "a report clears the floor";
}

TEST_F(Rejoin, WithoutAWindowADropIsADepartureAtOnce) {
  Play(Window(0));
  const std::size_t left = Count(Agent(1), GameUDPEndpoints::PlayerDisconnect);
  C(Agent(0)).Disconnect();
  Run(0.3);
  EXPECT_EQ(Count(Agent(1), GameUDPEndpoints::PlayerDisconnect), left + 1);
}

}  // namespace
}  // namespace server::test
