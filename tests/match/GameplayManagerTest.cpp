/*
 * Tests the match state as server messages change it: roster, lobby and match states, host
 * settings, chat and the end of the match. Join sets up a room, and Send passes a message through
 * the verifier and on to the match state. The results are read from the getters, from the journal
 * of published events and from the scene stub. Two kinds of refusal are kept apart: Send returns
 * false for a body that fails verification, while a well-formed message with unusable values
 * returns true and raises DroppedMessages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatchFixture.h"
#include "sim/HostSettings.h"

namespace matchtest {
namespace {

using Strings = std::vector<std::string>;

// Fields are number, colour, a flag and name. Colour 11 is the highest valid one, and the name of
// player 2 lets a test see whether the server's name or the account name was used.
const std::vector<fx::PlayerFields> kThree = {
    {1, 4, false, "Ada"}, {2, 0, false, "Server name"}, {3, 11, false, "Cy"}};

class GameplayManagerTest : public MatchFixture {};

TEST_F(GameplayManagerTest, JoinFillsTheRosterWithTheAccountNameForTheLocalPlayer) {
  Join(2, kThree, {}, "Account");
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
  ASSERT_NE(gm->GetLocalPlayer(), nullptr);
  EXPECT_EQ(gm->GetLocalPlayer()->Name, "Account");
  EXPECT_TRUE(gm->GetLocalPlayer()->IsCurrent);
  EXPECT_FALSE(gm->GetPlayer(1)->IsCurrent);
  EXPECT_EQ(gm->GetPlayer(3)->ColorIndex, 11);
  EXPECT_EQ(gm->GetGameDetails().RoomID, "ROOM");
  // A number without a player gives null, so callers have to check before they use the result.
  EXPECT_EQ(gm->GetPlayer(7), nullptr);
}

TEST_F(GameplayManagerTest, RefusedOrUnusableJoinPublishesTheFailureAndChangesNothing) {
  struct Case {
    const char* what;
    fx::Bytes ack;
    std::string event;
  } const cases[] = {
      {"refused", fx::JoinMatchRefused("room is full"), "g-rjf:room is full"},
      {"own number 0", fx::JoinMatchAck(true, "ok", 0), "g-rjf:The server sent an invalid answer."},
      {"own number past MaxPlayers", fx::JoinMatchAck(true, "ok", 11),
       "g-rjf:The server sent an invalid answer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so without this the second case would also see the event of the
    // first.
    journal.entries.clear();
    // The table is a view into the bytes of c.ack, which must stay alive while the table is used.
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(c.ack);
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(gm->ApplyJoinMatchAck(*table, "Me"));
    EXPECT_EQ(journal.entries, Strings{c.event});
    // Still 0 after each case: a rejected answer must not leave a partly filled roster.
    EXPECT_EQ(gm->GetNumPlayers(), 0);
  }
}

TEST_F(GameplayManagerTest, WaitingAndStartingFollowThePlayerCount) {
  fx::Settings settings;
  settings.minPlayers = 4;
  Join(1, kThree, settings);
  EXPECT_EQ(gm->GetState(), State::WaitingForPlayers);

  // The fourth player reaches the minimum of 4, so the state moves from waiting to starting.
  Send(Endpoint::PlayerJoin, fx::PlayerJoin({{4, 6, false, "Dee"}}));
  EXPECT_EQ(gm->GetState(), State::Starting);
  EXPECT_EQ(journal.entries, Strings{"g-pj:4"});

  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(3));
  EXPECT_EQ(gm->GetState(), State::WaitingForPlayers);
  // In the lobby a leaving player is erased from the roster, and the count of 3 falls below the
  // minimum again.
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(journal.entries, (Strings{"g-pj:4", "g-pd:3"}));

  fx::Settings two;
  two.minPlayers = 2;
  // The same three players now meet a minimum of 2, so joining alone is enough to enter Starting.
  Join(1, kThree, two);
  EXPECT_EQ(gm->GetState(), State::Starting);

  // Once the match runs, a late join does not take it back to the lobby.
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Send(Endpoint::PlayerJoin, fx::PlayerJoin({{5, 6, false, "Late"}}));
  EXPECT_EQ(gm->GetState(), State::Playing);
}

TEST_F(GameplayManagerTest, HostSettingsApplyInTheLobbyWithinTheirRangesOnly) {
  // Builds the message from the value array in order. As the checks below show, index 0 is the
  // number of Imposters, 1 the kill cooldown, 2 the movement speed and 3 the meetings per player.
  const auto roomSettings = [](int host, skarvel::sim::HostSettingValues v) {
    flatbuffers::FlatBufferBuilder b;
    return fx::Finish(b, UDPPackets::CreateRoomSettings(b, static_cast<std::uint8_t>(host), v[0],
                                                        v[1], v[2], v[3], v[4], v[5], v[6]));
  };
  struct Case {
    const char* what;
    int host;
    skarvel::sim::HostSettingValues values;
    // Settings apply as a whole or not at all: with speed 11, the valid cooldown of 35 in the same
    // message must be ignored too.
    bool applied;
  } const cases[] = {
      {"the host's values", 2, {2, 35, 7, 3, 45, 60, 4}, true},
      {"no host: nobody may change them", 0, {1, 20, 4, 1, 30, 30, 5}, true},
      {"speed above its range", 2, {2, 35, 11, 3, 45, 60, 4}, false},
      {"no voting time", 2, {2, 35, 7, 3, 45, 0, 4}, false},
      {"more Skarvels than a room of 6 may start with", 2, {3, 35, 7, 3, 45, 60, 4}, false},
      {"a host not in the roster", 5, {2, 35, 7, 3, 45, 60, 4}, false},
  };
  fx::Settings six;
  // A room of 6 makes the Imposter limit visible: 2 are accepted, while 3 are refused.
  six.maxPlayers = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Join(1, kThree, six);
    gm->SetSceneLink(&scene);
    // Reset for each case because the scene stub is shared and counts across cases.
    scene.settingsChanged = 0;
    // A copy, not a reference, since the message below may change the settings that it is compared
    // with.
    const Game::GameSettingsPOD before = gm->GetGameDetails();
    const std::uint64_t dropped = gm->DroppedMessages();
    // True even for the refused cases, because the body is well-formed; the refusal shows up in
    // the dropped count instead.
    ASSERT_TRUE(Send(Endpoint::RoomSettings, roomSettings(c.host, c.values)));
    const Game::GameSettingsPOD& now = gm->GetGameDetails();
    EXPECT_EQ(scene.settingsChanged, c.applied ? 1 : 0);
    EXPECT_EQ(gm->DroppedMessages(), dropped + (c.applied ? 0 : 1));
    EXPECT_EQ(now.MovementSpeed, c.applied ? c.values[2] : before.MovementSpeed);
    EXPECT_EQ(now.KillCooldownTime, c.applied ? c.values[1] : before.KillCooldownTime);
    EXPECT_EQ(now.NumImposters, c.applied ? c.values[0] : before.NumImposters);
    EXPECT_EQ(now.NumOfEmergencyMeetingPerUser,
              c.applied ? c.values[3] : before.NumOfEmergencyMeetingPerUser);
    // A refused message must not change the host either, so it stays at 0, meaning no host.
    EXPECT_EQ(gm->GetRoomHostSettings().host, c.applied ? c.host : 0);
    EXPECT_EQ(gm->IsLocalPlayerHost(), false);
  }
  // The local player as host; once the match runs, the settings stay as they were.
  Join(1, kThree, six);
  gm->SetSceneLink(&scene);
  ASSERT_TRUE(Send(Endpoint::RoomSettings, roomSettings(1, {1, 20, 4, 1, 30, 30, 5})));
  EXPECT_TRUE(gm->IsLocalPlayerHost());
  Send(Endpoint::GameStart, fx::GameStart({2}));
  scene.settingsChanged = 0;
  ASSERT_TRUE(Send(Endpoint::RoomSettings, roomSettings(1, {1, 20, 9, 1, 30, 30, 5})));
  // The speed stays at 4 from the lobby message; the 9 sent during the match is ignored, and the
  // scene isn't told of any change.
  EXPECT_EQ(gm->GetGameDetails().MovementSpeed, 4.0f);
  EXPECT_EQ(scene.settingsChanged, 0);
}

// During a match the entry remains with its Left flag set, unlike in the lobby, where the same
// message erases the player. Code that walks the roster during a match has to expect players who
// have left.
TEST_F(GameplayManagerTest, DisconnectDuringTheMatchKeepsTheEntry) {
  Join(1, kThree);
  gm->SetSceneLink(&scene);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(3, 6));
  ASSERT_NE(gm->GetPlayer(3), nullptr);
  EXPECT_TRUE(gm->GetPlayer(3)->Left);
}

TEST_F(GameplayManagerTest, GameStartMarksImposters) {
  struct Case {
    std::vector<std::uint8_t> imposters;
    bool localImposter;
    std::string event;
  } const cases[] = {
      {{2}, true, "g-sg:[2]"},
      {{3}, false, "g-sg:[3]"},
      {{3, 0, 99, 3}, false, "g-sg:[3]"},  // out-of-range and repeated numbers left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Joining again starts each case afresh. The journal isn't cleared here, yet each case expects
    // just its own event, so a join must leave it empty.
    Join(2, kThree);
    gm->SetSceneLink(&scene);
    Send(Endpoint::GameStart, fx::GameStart(c.imposters, {3, 1, 8}, 9));
    EXPECT_EQ(gm->GetState(), State::Playing);
    EXPECT_EQ(gm->GetLocalPlayer()->Imposter, c.localImposter);
    EXPECT_EQ(journal.entries, Strings{c.event});
  }
}

// An open meeting screen holds back only the event. The Finished state, the Imposter marks and the
// end data are stored at once in both cases, so they can be read before the event is published.
TEST_F(GameplayManagerTest, GameEndWaitsForAnOpenMeetingScreen) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "meeting open" : "no meeting");
    Join(1, kThree);
    gm->SetSceneLink(&scene);
    scene.uiBusy = busy;
    Send(Endpoint::GameEnd, fx::GameEnd(2, {2, 3}, 1));
    EXPECT_EQ(gm->GetState(), State::Finished);
    EXPECT_TRUE(gm->GetPlayer(2)->Imposter);
    EXPECT_TRUE(gm->GetPlayer(3)->Imposter);
    EXPECT_EQ(gm->GetGameEndData().WinnerGroup, 2);
    EXPECT_EQ(journal.entries, busy ? Strings{} : Strings{"g-eg:w2[2,3]r1"});
  }
}

TEST_F(GameplayManagerTest, ColourChangeCarriesTheOldColour) {
  Join(1, {{1, 0, false, "A"}, {2, 3, false, "B"}});
  Send(Endpoint::PlayerCustomize, fx::PlayerCustomizeResponse(2, 2, 7));
  // The old colour 3 has to be read before 7 is stored, since afterwards the roster no longer
  // holds it.
  EXPECT_EQ(journal.entries, Strings{"g-pc:2 3>7"});
  EXPECT_EQ(gm->GetPlayer(2)->ColorIndex, 7);
}

TEST_F(GameplayManagerTest, ChatIsForTheLobbyAndForGhosts) {
  Join(1, kThree);
  gm->SetSceneLink(&scene);
  EXPECT_TRUE(gm->IsInGameChatAvailable());
  Send(Endpoint::GameStart, fx::GameStart({2}));
  EXPECT_FALSE(gm->IsInGameChatAvailable());
  // Death is read from the scene here, not from a message: changing the stub's flag is enough to
  // open the chat again.
  scene.localDead = true;
  EXPECT_TRUE(gm->IsInGameChatAvailable());
}

// Each message of the match state reaches its one event, with the fields mapped as the scene
// reads them.
TEST_F(GameplayManagerTest, MessagesReachTheirEvent) {
  struct Case {
    Endpoint endpoint;
    fx::Bytes bytes;
    Strings events;
  };
  // Vent 16 is the highest number accepted, and 17 is refused in a later test. Ping publishes
  // nothing but must not count as dropped either.
  const std::vector<Case> cases = {
      {Endpoint::WorldState, fx::WorldState(), {"g-wsr:seq 77"}},
      {Endpoint::EnterVent, fx::EnterVentAck(2, 3), {"g-ven:2@3"}},
      {Endpoint::NavigateToVent, fx::NavigateToVentAck(2, 4), {"g-vng:2@4"}},
      {Endpoint::ExitVent, fx::ExitVentAck(2, 16), {"g-vex:2@16"}},
      {Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, 1.5f, 2.5f), {"g-pk:2>3"}},
      {Endpoint::Ping, {}, {}},
  };
  Join(1, kThree);
  gm->SetSceneLink(&scene);
  for (const Case& c : cases) {
    SCOPED_TRACE(UDPPackets::EnumNameGameUDPEndpoints(c.endpoint));
    journal.entries.clear();
    // The sequence number 77 is handed over beside the body, and the world state event must carry
    // it along.
    Send(c.endpoint, c.bytes, 77);
    EXPECT_EQ(journal.entries, c.events);
  }
  EXPECT_EQ(gm->DroppedMessages(), 0u);
  // The kill message also changes the roster: the victim is marked dead in addition to the event
  // being published.
  EXPECT_TRUE(gm->GetPlayer(3)->Dead);
}

// Numbers from the server index the roster, the figures and the vents: anything out of range, or
// naming a player who is not there, is dropped and counted, and reaches no listener.
TEST_F(GameplayManagerTest, OutOfRangeOrMalformedMessagesAreDroppedAndCounted) {
  const fx::Bytes garbage = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4};
  struct Case {
    const char* what;
    Endpoint endpoint;
    fx::Bytes bytes;
  };
  // Each case breaks one rule. The last has an empty body, which reads as all defaults, so its
  // player number is 0 and no such player exists.
  const std::vector<Case> cases = {
      {"join number 0", Endpoint::PlayerJoin, fx::PlayerJoin({{0, 1, false, "Zero"}})},
      {"join past MaxPlayers", Endpoint::PlayerJoin, fx::PlayerJoin({{11, 1, false, "Eleven"}})},
      {"join colour 12", Endpoint::PlayerJoin, fx::PlayerJoin({{4, 12, false, "Dee"}})},
      {"join of a number present", Endpoint::PlayerJoin, fx::PlayerJoin({{2, 5, false, "Again"}})},
      {"kill of an absent victim", Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 9)},
      {"kill by player 0", Endpoint::KillPlayerAck, fx::KillPlayerAck(0, 3)},
      {"kill at NaN", Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 3, std::nanf(""), 0.0f)},
      {"colour 12", Endpoint::PlayerCustomize, fx::PlayerCustomizeResponse(2, 2, 12)},
      {"colour of an absent player", Endpoint::PlayerCustomize,
       fx::PlayerCustomizeResponse(2, 8, 3)},
      {"vent 0", Endpoint::EnterVent, fx::EnterVentAck(2, 0)},
      {"vent 17", Endpoint::NavigateToVent, fx::NavigateToVentAck(2, 17)},
      {"vent by an absent player", Endpoint::ExitVent, fx::ExitVentAck(9, 3)},
      {"disconnect of an absent player", Endpoint::PlayerDisconnect, fx::PlayerDisconnect(9)},
      {"empty vent: player 0", Endpoint::EnterVent, {}},
  };
  Join(1, kThree);
  gm->SetSceneLink(&scene);
  std::uint64_t dropped = gm->DroppedMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Send(c.endpoint, c.bytes)) << "well-formed: the match state's checks refuse it";
    // Exactly one more per message, so a message can neither vanish uncounted nor be counted
    // twice.
    EXPECT_EQ(gm->DroppedMessages(), dropped + 1);
    dropped = gm->DroppedMessages();
    EXPECT_EQ(journal.entries, Strings{});
  }
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
  // Colour 0 is what player 2 joined with, so neither the refused colour change nor the repeated
  // join has overwritten it.
  EXPECT_EQ(gm->GetPlayer(2)->ColorIndex, 0);
  EXPECT_FALSE(gm->GetPlayer(3)->Dead);
}

// A body that is not its endpoint's table stops at the verifier and reaches no consumer.
TEST_F(GameplayManagerTest, MalformedBodiesStopAtTheVerifier) {
  const fx::Bytes garbage = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4};
  Join(1, kThree);
  gm->SetSceneLink(&scene);
  const State before = gm->GetState();
  for (Endpoint e : {Endpoint::PlayerJoin, Endpoint::GameStart, Endpoint::GameEnd,
                     Endpoint::KillPlayerAck, Endpoint::EnterVent, Endpoint::ChatMessage}) {
    SCOPED_TRACE(UDPPackets::EnumNameGameUDPEndpoints(e));
    // False here, unlike for out-of-range values: the body is stopped before the match state sees
    // it.
    EXPECT_FALSE(Send(e, garbage));
  }
  // Endpoints the client never takes (its own requests, heartbeats) are refused whatever the body.
  EXPECT_FALSE(Game::VerifyServerMessage(Endpoint::KillPlayer, {}));
  EXPECT_FALSE(Game::VerifyServerMessage(Endpoint::InputState, {}));
  EXPECT_EQ(journal.entries, Strings{});
  EXPECT_EQ(gm->GetState(), before);
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
}

// A body-less message is its table with every field at its default, for the verifier and for
// every consumer alike.
TEST_F(GameplayManagerTest, BodilessMessagesAreAllDefaults) {
  Join(1, kThree);
  gm->SetSceneLink(&scene);
  for (Endpoint e : {Endpoint::WorldState, Endpoint::GameStart, Endpoint::GameEnd,
                     Endpoint::TaskCompleteStatus, Endpoint::JoinMatch, Endpoint::Sabotage}) {
    SCOPED_TRACE(UDPPackets::EnumNameGameUDPEndpoints(e));
    EXPECT_TRUE(Game::VerifyServerMessage(e, {}));
  }
  const fx::Bytes none;
  // With no body, the list of Imposters is absent and must be treated as empty: the match starts,
  // and the event names nobody.
  ASSERT_TRUE(Send(Endpoint::GameStart, none));
  EXPECT_EQ(gm->GetState(), State::Playing);
  EXPECT_EQ(journal.entries, Strings{"g-sg:[]"});
  EXPECT_EQ(gm->DroppedMessages(), 0u);
}

TEST_F(GameplayManagerTest, JoinOfSeveralAddsOnlyTheNewAndValidOnes) {
  fx::Settings settings;
  settings.minPlayers = 5;
  Join(1, kThree, settings);
  // Each entry is judged by itself: 3 is already there, the first 4 is added, the second 4 is now
  // a repeat, and 14 lies past MaxPlayers. That makes one event and three drops, and four players
  // stay below the minimum of 5.
  Send(Endpoint::PlayerJoin, fx::PlayerJoin({{3, 1, false, "Cy again"},
                                             {4, 2, false, "Dee"},
                                             {4, 2, false, "Dee twice"},
                                             {14, 2, false, "Far"}}));
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(gm->GetPlayer(3)->Name, "Cy");
  EXPECT_EQ(gm->GetState(), State::WaitingForPlayers) << "only one of the four joined";
  EXPECT_EQ(journal.entries, Strings{"g-pj:4"});
  EXPECT_EQ(gm->DroppedMessages(), 3u);
}

TEST_F(GameplayManagerTest, SceneMessagesWithoutAMatchSceneAreDropped) {
  Join(1, kThree);
  // SetSceneLink isn't called in this test, so these two messages have no scene to go to, and each
  // one is counted as dropped.
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(2));
  Send(Endpoint::Sabotage, fx::Sabotage(2));
  EXPECT_EQ(gm->DroppedMessages(), 2u);
  Send(Endpoint::GameStart, fx::GameStart({2}));
  EXPECT_EQ(gm->GetState(), State::Playing) << "the match state itself needs no scene";
  EXPECT_EQ(journal.entries, Strings{"g-sg:[2]"});
}

}  // namespace
}  // namespace matchtest
