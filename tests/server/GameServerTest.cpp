// The game server driven by scripted clients over the simulated network, on a manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Must.h"
#include "ScriptedClient.h"
#include "ServerFixture.h"
#include "channel/Segmenter.h"
#include "schema/MessageFixtures.h"
#include "server/GameServer.h"

namespace server::test {
namespace {

using UDPPackets::GameUDPEndpoints;

TEST_F(ServerFixture, JoinGivesRosterNumbersAndColoursAndTellsTheOthers) {
  Start({});
  auto& a = Join("Alice");
  auto& b = Join("Bob");
  auto& c = Join("Cleo");

  const auto* ack = c.Last<UDPPackets::JoinMatchAck>(GameUDPEndpoints::JoinMatch);
  ASSERT_NE(ack, nullptr);
  EXPECT_TRUE(ack->Success());
  EXPECT_EQ(ack->PlayerIndex(), 3);
  ASSERT_NE(ack->RoomID(), nullptr);
  EXPECT_EQ(ack->RoomID()->str().size(), 6u);
  ASSERT_NE(ack->GameSettings(), nullptr);
  EXPECT_EQ(Must(ack->GameSettings()).MinPlayers(), settings_.minPlayers);
  EXPECT_EQ(Must(ack->GameSettings()).MovementSpeed(), settings_.movementSpeed);
  const auto* roster = &Must(Must(ack->CurrentGameState()).Players());
  ASSERT_EQ(roster->size(), 3u);
  const char* names[] = {"Alice", "Bob", "Cleo"};
  for (flatbuffers::uoffset_t i = 0; i < 3; ++i) {
    EXPECT_EQ(roster->Get(i)->Number(), i + 1);
    EXPECT_EQ(roster->Get(i)->Color(), i);
    EXPECT_FALSE(roster->Get(i)->Imposter());
    EXPECT_EQ(Must(roster->Get(i)->Name()).str(), names[i]);
  }
  // Alice heard of Bob and Cleo, Bob of Cleo, Cleo of nobody.
  EXPECT_EQ(a.On(GameUDPEndpoints::PlayerJoin).size(), 2u);
  EXPECT_EQ(b.On(GameUDPEndpoints::PlayerJoin).size(), 1u);
  EXPECT_EQ(c.On(GameUDPEndpoints::PlayerJoin).size(), 0u);
  const auto* joined = a.Last<UDPPackets::PlayerJoin>(GameUDPEndpoints::PlayerJoin);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(Must(joined->Players()).Get(0)->Number(), 3);
  EXPECT_EQ(Must(Must(joined->Players()).Get(0)->Name()).str(), "Cleo");

  // A lobby departure frees number and colour for the next joiner.
  b.Disconnect();
  Run(0.5);
  EXPECT_EQ(a.Last<UDPPackets::PlayerDisconnect>(GameUDPEndpoints::PlayerDisconnect)->Number(), 2);
  auto& d = Join("Dana");
  const auto* again = d.Last<UDPPackets::JoinMatchAck>(GameUDPEndpoints::JoinMatch);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->PlayerIndex(), 2);
  bool colourOne = false;
  for (const auto* p : Must(Must(again->CurrentGameState()).Players())) {
    if (p->Number() == 2) colourOne = p->Color() == 1;
  }
  EXPECT_TRUE(colourOne);
}

TEST_F(ServerFixture, ColourChangeFreeGoesToAllTakenOnlyBackToTheAsker) {
  Start({});
  auto& a = Join("Alice");
  auto& b = Join("Bob");
  struct Case {
    const char* what;
    std::uint8_t asked;
    std::uint8_t expectedColour;
    bool othersHear;
  };
  const Case cases[] = {
      {"free colour", 7, 7, true},
      {"colour of the other player", 1, 7, false},
      {"own colour", 7, 7, true},
      {"outside the colour table", 12, 7, false},
      {"far outside the colour table", 255, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = b.On(GameUDPEndpoints::PlayerCustomize).size();
    const auto mine = a.On(GameUDPEndpoints::PlayerCustomize).size();
    a.SendColor(c.asked);
    Run(0.3);
    ASSERT_EQ(a.On(GameUDPEndpoints::PlayerCustomize).size(), mine + 1);
    const auto* r = a.Last<UDPPackets::PlayerCustomizeResponse>(GameUDPEndpoints::PlayerCustomize);
    EXPECT_EQ(r->Initiator(), 1);
    EXPECT_EQ(r->PlayerNumber(), 1);
    EXPECT_EQ(r->ColorIndex(), c.expectedColour);
    EXPECT_EQ(b.On(GameUDPEndpoints::PlayerCustomize).size(), before + (c.othersHear ? 1 : 0));
  }
}

// Inputs of a wandering walk that presses into walls, ~one direction change a second.
sim::Vec2 WalkInput(int i) {
  const float angle = static_cast<float>(i / 50) * 2.1f;
  return {std::cos(angle) * 1.3f, std::sin(angle) * 0.9f};  // beyond 1: the server clamps
}

TEST_F(ServerFixture, SixHundredInputsGiveTheSharedRulesPositions) {
  Start({});
  auto& a = Join("Alice");
  const int number = 1;

  // What the shared rules say: position after k inputs, from the spawn, blockers in place.
  sim::MovementWorld reference(Station(), settings_.maxPlayers);
  reference.SetLobbyBlockers(true);
  std::vector<sim::Vec2> expected{reference.Position(number)};
  constexpr int kInputs = 600;
  for (int i = 0; i < kInputs; ++i) {
    const sim::Vec2 in = WalkInput(i);
    reference.Move(number, {std::clamp(in.x, -1.0f, 1.0f), std::clamp(in.y, -1.0f, 1.0f)},
                   settings_.movementSpeed);
    expected.push_back(reference.Position(number));
  }

  // A client as the avatar sends: every step all unconfirmed inputs (at most 25) from the last
  // confirmed ID; a malformed datagram and a wrong table now and then, which must change nothing.
  std::uint32_t confirmed = 0;
  int sent = 0;
  int checkedStates = 0;
  std::size_t seenStates = 0;
  const std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int step = 0; step < 3000 && confirmed < kInputs; ++step) {
    if (sent < kInputs && sent - static_cast<int>(confirmed) < 25) ++sent;
    flatbuffers::FlatBufferBuilder b;
    std::vector<UDPPackets::Vector2> none;
    std::vector<flatbuffers::Offset<UDPPackets::Vector2>> inputs;
    for (int id = static_cast<int>(confirmed); id < sent; ++id) {
      inputs.push_back(UDPPackets::CreateVector2(b, WalkInput(id).x, WalkInput(id).y));
    }
    b.Finish(UDPPackets::CreateInputState(b, confirmed, b.CreateVector(inputs)));
    a.Send(GameUDPEndpoints::InputState, b, false);
    if (step % 97 == 0) a.SendRaw(junk);
    if (step % 89 == 0) a.Link().Send(GameUDPEndpoints::PlayerCustomize, junk, true);
    Step();
    const auto states = a.On(GameUDPEndpoints::WorldState);
    for (; seenStates < states.size(); ++seenStates) {
      const auto* ws = a.Read<UDPPackets::WorldState>(*states[seenStates]);
      ASSERT_NE(ws, nullptr);
      for (const auto* entry : Must(ws->PlayerStates())) {
        if (entry->PlayerIndex() != number) continue;
        ASSERT_LE(entry->PredictionID(), static_cast<std::uint32_t>(sent));
        confirmed = std::max(confirmed, entry->PredictionID());
        const sim::Vec2 want = expected[entry->PredictionID()];
        ASSERT_EQ(static_cast<float>(entry->X()), want.x) << "after " << entry->PredictionID();
        ASSERT_EQ(static_cast<float>(entry->Y()), want.y) << "after " << entry->PredictionID();
        ++checkedStates;
      }
    }
  }
  EXPECT_EQ(confirmed, static_cast<std::uint32_t>(kInputs));
  EXPECT_GT(checkedStates, 250);  // about 30 a second for the ~10 s of walking
  EXPECT_NE(expected.back(), expected.front());
  EXPECT_TRUE(a.Connected());
  EXPECT_GT(server_->FindRoom(roomCode_)->Drops().Total(), 0u);
}

TEST_F(ServerFixture, InputsFasterThanRealTimeAreHeldBack) {
  Start({});
  auto& a = Join("Alice");
  Room& room = *server_->FindRoom(roomCode_);
  // A speed hack: 25 fresh inputs every step, each message starting at the last applied ID.
  const double seconds = 3.0;
  const int steps = static_cast<int>(seconds * 60);
  for (int step = 0; step < steps; ++step) {
    const std::uint32_t start = room.FindPlayer(1)->nextPrediction;
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<UDPPackets::Vector2>> inputs;
    for (int i = 0; i < 25; ++i) inputs.push_back(UDPPackets::CreateVector2(b, 1.0f, 0.0f));
    b.Finish(UDPPackets::CreateInputState(b, start, b.CreateVector(inputs)));
    a.Send(GameUDPEndpoints::InputState, b, false);
    Step();
  }
  const double applied = room.FindPlayer(1)->nextPrediction;
  EXPECT_LE(applied, seconds * Room::kInputsPerSecond + Room::kInputBurst + 1);
  EXPECT_GE(applied, seconds * Room::kInputsPerSecond * 0.9);
}

TEST_F(ServerFixture, OneInputMovesNoFurtherThanOneStepAtSpeedInAnyDirection) {
  Start({});
  auto& a = Join("Alice");
  Room& room = *server_->FindRoom(roomCode_);
  const double step = settings_.movementSpeed / 60.0;
  struct Case {
    sim::Vec2 input;
    double length;  // of the step, in steps at full speed
  };
  const Case cases[] = {
      {{1, -1}, 1.0}, {{-1, 1}, 1.0}, {{1e9f, 1e9f}, 1.0}, {{0.3f, 0.4f}, 0.5}, {{0, 1}, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input.x << "," << c.input.y);
    const sim::Vec2 before = room.Position(1);
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<UDPPackets::Vector2>> inputs{
        UDPPackets::CreateVector2(b, c.input.x, c.input.y)};
    b.Finish(UDPPackets::CreateInputState(b, room.FindPlayer(1)->nextPrediction,
                                          b.CreateVector(inputs)));
    a.Send(GameUDPEndpoints::InputState, b, false);
    Run(0.1);
    const sim::Vec2 after = room.Position(1);
    EXPECT_NEAR(std::hypot(after.x - before.x, after.y - before.y), c.length * step, 1e-4);
  }
}

TEST_F(ServerFixture, RoomCodesDoNotFollowTheSeed) {
  Start({});
  // A second server configured exactly like the fixture's, seed included.
  GameServerConfig config;
  config.seed = 7;
  auto transport = network_.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, 40001));
  GameServer twin(*transport, Station(), config);
  std::string error;
  ASSERT_TRUE(twin.Start(netcode::Address::IPv4(127, 0, 0, 1, 40001), error)) << error;
  const auto mine = server_->Admit("user-a", "Ada");
  const auto theirs = twin.Admit("user-a", "Ada");
  ASSERT_TRUE(mine && theirs);
  EXPECT_TRUE(UserIdentity::ValidRoomCode(mine->roomCode)) << mine->roomCode;
  EXPECT_NE(mine->roomCode, theirs->roomCode);
}

// One user holds one seat: asking again for a private room before anyone joined it keeps that
// room (a double click opens no second one), and going to Play instead gives its seat back, so
// the unused private room goes.
TEST_F(ServerFixture, PrivateRoomRequestsKeepOneSeatPerUser) {
  Start({});
  const auto first = server_->AdmitTo("user-a", "Ada", {"", true});
  const auto again = server_->AdmitTo("user-a", "Ada", {"", true});
  ASSERT_TRUE(first.ticket && again.ticket);
  EXPECT_EQ(first.ticket->roomCode, again.ticket->roomCode);
  EXPECT_EQ(server_->RoomCount(), 1u);
  EXPECT_EQ(server_->ReservedSeats(), 1u);

  const auto play = server_->Admit("user-a", "Ada");
  ASSERT_TRUE(play.has_value());
  EXPECT_NE(play->roomCode, first.ticket->roomCode);
  Step();
  EXPECT_EQ(server_->FindRoom(first.ticket->roomCode), nullptr);
  EXPECT_EQ(server_->ReservedSeats(), 1u);
}

// A seat held for a user who never came, in a room whose match began, ended and closed within
// the token's lifetime: the user's next request must not reach for the closed room.
TEST_F(ServerFixture, ASeatHeldInARoomThatClosedIsForgotten) {
  MatchSettings s;
  s.minPlayers = 2;
  s.maxPlayers = 3;
  s.endScreenSeconds = 1;
  Start(s);
  ScriptedClient& a = Join("a");
  Join("b");
  const auto held = server_->Admit("user-late", "Late");
  ASSERT_TRUE(held.has_value());
  ASSERT_EQ(held->roomCode, roomCode_);
  ASSERT_TRUE(server_->FindRoom(roomCode_)->StartNow(time_));
  a.Disconnect();  // one of two leaves: the match ends
  Run(3.0);
  ASSERT_EQ(server_->FindRoom(roomCode_), nullptr) << "the room closed after its end screen";
  const auto again = server_->Admit("user-late", "Late");
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->roomCode, roomCode_);
}

struct EndCase {
  const char* what;
  bool imposterLeaves;
  std::uint8_t winner;
  std::uint8_t reason;
};

class EndRules : public ServerFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndRules, StartTellsRolesAndADepartureEndsTheMatch) {
  MatchSettings s;
  s.minPlayers = 3;
  s.maxPlayers = 4;
  s.numImposters = 1;
  s.startTimeInSeconds = 2;
  Start(s);
  std::vector<ScriptedClient*> players = {&Join("Alice"), &Join("Bob"), &Join("Cleo")};
  // A fourth user is sent to the room but arrives after the start.
  auto& late = Connect("Late");
  Run(2.5);

  int imposter = 0;
  for (int i = 0; i < 3; ++i) {
    const auto* start = players[i]->Last<UDPPackets::GameStart>(GameUDPEndpoints::GameStart);
    ASSERT_NE(start, nullptr) << i;
    EXPECT_EQ(Must(start->Tasks()).size(), s.tasksPerPlayer);
    EXPECT_EQ(start->TotalTasks(), 2 * s.tasksPerPlayer);
    if (Must(start->Imposters()).size() > 0) {
      ASSERT_EQ(start->Imposters()->size(), 1u);
      EXPECT_EQ(start->Imposters()->Get(0), i + 1) << "an Imposter learns only its own side";
      EXPECT_EQ(imposter, 0) << "one Imposter";
      imposter = i + 1;
    }
  }
  ASSERT_NE(imposter, 0);
  // Everyone back at a spawn point.
  Room& room = *server_->FindRoom(roomCode_);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(room.Position(n), room.World().SpawnPoint(n));

  late.SendJoin();
  Run(0.5);
  const auto* refused = late.Last<UDPPackets::JoinMatchAck>(GameUDPEndpoints::JoinMatch);
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->Success());
  ASSERT_NE(refused->Message(), nullptr);
  EXPECT_EQ(refused->Message()->str(), "That match has started");

  const EndCase& c = GetParam();
  const int leaver = c.imposterLeaves ? imposter : (imposter % 3) + 1;
  players[leaver - 1]->Disconnect();
  Run(0.5);
  for (int n = 1; n <= 3; ++n) {
    if (n == leaver) continue;
    SCOPED_TRACE(n);
    const auto* gone =
        players[n - 1]->Last<UDPPackets::PlayerDisconnect>(GameUDPEndpoints::PlayerDisconnect);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->Number(), leaver);
    const auto* end = players[n - 1]->Last<UDPPackets::GameEnd>(GameUDPEndpoints::GameEnd);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Winner(), c.winner);
    EXPECT_EQ(end->Reason(), c.reason);
    ASSERT_EQ(end->Imposters()->size(), 1u);
    EXPECT_EQ(end->Imposters()->Get(0), imposter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Departures, EndRules,
    ::testing::Values(EndCase{"ImposterLeaves", true, Room::kAgentsWin, Room::kReasonImposterLeft},
                      EndCase{"AgentLeavesImpostersEqualAgents", false, Room::kImpostersWin,
                              Room::kReasonImpostersEqualAgents}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ServerFixture, GarbageFromAConnectedClientIsDroppedAndTheConnectionKept) {
  Start({});
  auto& a = Join("Alice");
  const std::vector<std::vector<std::uint8_t>> datagrams = {
      {0},
      std::vector<std::uint8_t>(64, 0xFF),
      std::vector<std::uint8_t>(900, 0x00),
      {12, 0, 0, 0, 8, 0, 12, 0, 4, 0, 8, 0, 8, 0, 0, 0},
  };
  for (const auto& d : datagrams) a.SendRaw(d);
  // A well-formed envelope whose InputState is another table entirely.
  flatbuffers::FlatBufferBuilder wrong;
  wrong.Finish(
      UDPPackets::CreateGameEnd(wrong, 2, wrong.CreateVector(std::vector<std::uint8_t>{1, 2, 3})));
  a.Send(GameUDPEndpoints::InputState, wrong, false);
  Run(0.5);
  EXPECT_TRUE(a.Connected());
  a.SendColor(9);
  Run(0.3);
  const auto* r = a.Last<UDPPackets::PlayerCustomizeResponse>(GameUDPEndpoints::PlayerCustomize);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ColorIndex(), 9);
}

TEST_F(ServerFixture, ReliableSequencesFromJustBelowTheWrapNeitherFreezeTheServerNorTakeEffect) {
  Start({});
  auto& a = Join("Alice");
  // A reliable envelope of 32 colour changes under 65504 .. 65535, which lie right behind the
  // next sequence the server awaits from this client, then the same 30,000 sequences further on,
  // far ahead of it; each cut into client pieces.
  std::vector<skarvel::fixtures::PacketFields> packets;
  for (int s = 65535; s >= 65504; --s) {
    packets.emplace_back(GameUDPEndpoints::PlayerCustomize, skarvel::fixtures::PlayerCustomize(3),
                         static_cast<std::uint16_t>(s));
  }
  channel::Segmenter pieces(1);
  for (int round = 0; round < 2; ++round) {
    pieces.Send(skarvel::fixtures::UDPPacket(true, packets), packets.front().sequence, true,
                [&](std::span<const std::uint8_t> d) { a.SendRaw(d); });
    for (auto& p : packets) p.sequence = static_cast<std::uint16_t>(p.sequence - 30000);
  }
  Run(0.3);  // returns: Update does not spin on the window
  EXPECT_TRUE(a.Connected());
  a.SendColor(9);
  Run(0.3);
  const auto answers = a.On(GameUDPEndpoints::PlayerCustomize);
  ASSERT_EQ(answers.size(), 1u) << "the forged sequences changed nothing";
  const auto* r = a.Last<UDPPackets::PlayerCustomizeResponse>(GameUDPEndpoints::PlayerCustomize);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ColorIndex(), 9);
}

}  // namespace
}  // namespace server::test
