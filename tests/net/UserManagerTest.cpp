/*
 * Checks how the user manager signs in, keeps the account and passes a new game's connect token
 * on. Tests drive a scripted socket: they connect, queue router answers on it, run a step and then
 * decode what the client sent. The usual order is join, acknowledgement, user record request and
 * its answer, and only a known user skips the request on later connections. Results show up in the
 * current user, the stored preferences and the fixture's counters. Malformed answers must leave
 * all of these as they were.
 */
#include <gmock/gmock.h>

#include "RouterFixture.h"
#include "engine/Application.h"

namespace net::testing {
namespace {

using ::testing::ElementsAre;

// The returned pointer looks into the given bytes, so they must outlive it. A temporary is good
// only until the end of the full expression, which is why longer uses keep the decoded packet in a
// variable.
template <typename T>
const T* Root(const Bytes& bytes) {
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  EXPECT_TRUE(verifier.VerifyBuffer<T>(nullptr));
  return flatbuffers::GetRoot<T>(bytes.data());
}

class UserManagerTest : public RouterTest {
 protected:
  UserManager& Users() { return *UserManager::i(); }
};

// Follows a first start in order: what the join holds, what the record request holds, and then the
// change of state when the answer arrives.
TEST_F(UserManagerTest, FirstStartJoinsWithEmptyUserIdAndStoresTheAnsweredOne) {
  SocketRecord& socket = ConnectAndAck();
  ASSERT_THAT(Endpoints(socket), ElementsAre("JO", "UG"));

  const Sent join = Decode(socket.sent[0]);
  EXPECT_EQ(join.service, "r");
  const auto* routerJoin = Root<Packets::RouterJoin>(join.payload);
  EXPECT_EQ(routerJoin->Platform(), 5);
  EXPECT_EQ(routerJoin->BuildVersion()->str(), engine::Application::version());
  EXPECT_EQ(routerJoin->DeviceID()->str(), PlatformManager::Make()->GetDeviceID());
  ASSERT_NE(routerJoin->UserID(), nullptr);  // written even when empty
  EXPECT_EQ(routerJoin->UserID()->str(), "");

  const Sent get = Decode(socket.sent[1]);
  EXPECT_EQ(get.service, "u");
  const auto* userGet = Root<Packets::UserGet>(get.payload);
  ASSERT_NE(userGet->Name(), nullptr);  // written even when no name is stored
  EXPECT_EQ(userGet->Name()->str(), "");
  EXPECT_EQ(userGet->OS(), routerJoin->Platform());
  EXPECT_EQ(userGet->DeviceID()->str(), PlatformManager::Make()->GetDeviceID());
  EXPECT_EQ(userGet->BuildVersion()->str(), engine::Application::version());
  EXPECT_EQ(userGet->IP(), nullptr);
  EXPECT_EQ(userGet->AuthData(), nullptr);

  // The request has gone out but no answer has been read, so this shows that "done" depends on the
  // answer and not on the sending.
  EXPECT_FALSE(Users().IsUserGetDone());
  socket.QueueMessage(Envelope("u", "UG", UserGetAnswer("user-42", "Ada", "GC1")));
  Step();
  EXPECT_TRUE(Users().IsUserGetDone());
  ASSERT_TRUE(Users().CurrentUser.has_value());
  EXPECT_EQ(Users().CurrentUser->ID, "user-42");
  EXPECT_EQ(Users().CurrentUser->Name, "Ada");
  EXPECT_EQ(Users().CurrentUser->GameCode, "GC1");
  EXPECT_EQ(engine::Prefs::Shared().GetString(UserManager::kUserIdKey), "user-42");
  EXPECT_EQ(userLoaded, 1);
}

TEST_F(UserManagerTest, StoredNameAndIdGoIntoJoinAndUserGet) {
  // Both values are stored before connecting, because the join and the record request are built
  // while ConnectAndAck() runs.
  engine::Prefs::Shared().SetString(UserManager::kUserIdKey, "user-7");
  engine::Prefs::Shared().SetString(UserManager::kDisplayNameKey, "Bob");
  SocketRecord& socket = ConnectAndAck();
  ASSERT_EQ(socket.sent.size(), 2u);
  EXPECT_EQ(Root<Packets::RouterJoin>(Decode(socket.sent[0]).payload)->UserID()->str(), "user-7");
  EXPECT_EQ(Root<Packets::UserGet>(Decode(socket.sent[1]).payload)->Name()->str(), "Bob");
}

TEST_F(UserManagerTest, LaterJoinAckOnlyAnnouncesTheKnownUser) {
  SocketRecord& first = ConnectAndAck();
  first.QueueMessage(Envelope("u", "UG", UserGetAnswer("user-42", "Ada", "")));
  Step();
  Network::Disconnect();  // the match starts
  SocketRecord& second = ConnectAndAck();
  EXPECT_THAT(Endpoints(second), ElementsAre("JO"));
  // The second event comes from the acknowledgement alone; no record request was sent on this
  // socket.
  EXPECT_EQ(userLoaded, 2);
  EXPECT_EQ(Root<Packets::RouterJoin>(Decode(second.sent[0]).payload)->UserID()->str(), "user-42");
}

// A router of the local network (another player's machine) for the rest of the run: it never
// hears the stored account ID, its own answer is kept in memory only, and the usual router's
// account is claimed again when the client goes back to it.
TEST_F(UserManagerTest, SessionAccountOnAnotherRouterLeavesTheStoredAccountAlone) {
  engine::Prefs::Shared().SetString(UserManager::kUserIdKey, "user-7");
  SocketRecord& home = ConnectAndAck();
  home.QueueMessage(Envelope("u", "UG", UserGetAnswer("user-7", "Ada", "")));
  Step();
  const auto joinId = [](const SocketRecord& s) {
    return Root<Packets::RouterJoin>(Decode(s.sent[0]).payload)->UserID()->str();
  };
  // Retarget() has to come first: it creates the new socket, and factory->Last() would otherwise
  // return the one being replaced.
  const auto retargetAndAck = [&]() -> SocketRecord& {
    Manager().Retarget();
    SocketRecord& socket = factory->Last();
    socket.QueueOpen();
    socket.QueueMessage(Envelope("r", "JA"));
    Step();
    return socket;
  };

  // Host and account are both switched before the retarget, because the new socket's address and
  // its join are made from them.
  NetworkManager::HostName = "192.168.1.20";
  Users().UseSessionAccount();
  SocketRecord& lan = retargetAndAck();
  EXPECT_EQ(lan.address, "ws://192.168.1.20:80/ws");
  ASSERT_THAT(Endpoints(lan), ElementsAre("JO", "UG"));
  // An empty ID although "user-7" is stored and was in use: the other router must not learn it.
  EXPECT_EQ(joinId(lan), "");
  // The name does carry over. It comes from the first router's answer, as this test stores no
  // display name.
  EXPECT_EQ(Root<Packets::UserGet>(Decode(lan.sent[1]).payload)->Name()->str(), "Ada");
  lan.QueueMessage(Envelope("u", "UG", UserGetAnswer("lan-9", "Ada", "")));
  Step();
  EXPECT_EQ(Users().CurrentUser->ID, "lan-9");
  // The other router's "lan-9" is held in memory only, so the stored ID survives the visit.
  EXPECT_EQ(engine::Prefs::Shared().GetString(UserManager::kUserIdKey), "user-7");

  // Back in the menu after a match there: the same router, its account claimed.
  Network::Disconnect();
  SocketRecord& again = ConnectAndAck();
  EXPECT_THAT(Endpoints(again), ElementsAre("JO"));
  EXPECT_EQ(joinId(again), "lan-9");

  // The usual router again: the stored account, asked for anew.
  NetworkManager::HostName = "router.test";
  Users().UseStoredAccount();
  SocketRecord& back = retargetAndAck();
  // The record is requested again even though this router answered before, since switching
  // accounts drops the user held in memory.
  EXPECT_THAT(Endpoints(back), ElementsAre("JO", "UG"));
  EXPECT_EQ(joinId(back), "user-7");
}

TEST_F(UserManagerTest, RenameChangesNameAtOnceAndStoresNothing) {
  SocketRecord& socket = ConnectAndAck();
  socket.QueueMessage(Envelope("u", "UG", UserGetAnswer("user-42", "Ada", "")));
  Step();
  Users().UpdateUserName("Grace");
  // No step runs after the rename, so the new name cannot come from a router answer.
  EXPECT_EQ(Users().CurrentUser->Name, "Grace");
  EXPECT_FALSE(engine::Prefs::Shared().HasKey(UserManager::kDisplayNameKey));
  ASSERT_THAT(Endpoints(socket), ElementsAre("JO", "UG", "UP"));
  EXPECT_EQ(Root<Packets::UpdateProfile>(Decode(socket.sent[2]).payload)->Name()->str(), "Grace");
}

TEST_F(UserManagerTest, NewGameAnswerHandsTokenAndTimeToTheChannel) {
  SocketRecord& socket = ConnectAndAck();
  Users().StartNewGame();
  // Checked without a step in between: the request is sent from within StartNewGame().
  ASSERT_THAT(Endpoints(socket), ElementsAre("JO", "UG", "NG"));
  const Bytes newGame = Decode(socket.sent[2]).payload;
  EXPECT_NE(Root<Packets::NewGame>(newGame), nullptr);

  const Bytes token(2048, 0xA5);
  socket.QueueMessage(Envelope("u", "NG", NewGameAnswer(token, 1'700'000'000)));
  Step();
  // The token must arrive byte for byte, since the channel gets it straight from this hand-over.
  EXPECT_EQ(handedToken, token);
  EXPECT_EQ(handedTime, 1'700'000'000u);

  // A second answer is handed over too; the channel replaces its connection.
  const Bytes other(2048, 0x3C);
  socket.QueueMessage(Envelope("u", "NG", NewGameAnswer(other, 1'700'000'100)));
  Step();
  EXPECT_EQ(handedToken, other);
}

// The nested answer travels in a byte vector the sender need not align; reading it must not
// depend on where it lands.
TEST_F(UserManagerTest, AnswersAreReadAtAnyAlignment) {
  // All eight bytes of the time differ, so a value read from the wrong offset or in the wrong byte
  // order cannot match by chance.
  const Bytes answer = NewGameAnswer(Bytes(2048, 7), 0x0102030405060708ull);
  // Shifts 0 to 7 cover each possible position relative to an eight-byte boundary.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    Bytes buffer(shift, 0);
    buffer.insert(buffer.end(), answer.begin(), answer.end());
    // Cleared each round, otherwise the time from the previous shift would satisfy the check.
    handedTime.reset();
    // Calls the handler directly because going through an envelope would leave the payload's
    // position to the packet builder.
    Users().OnMessage("NG", std::span<const std::uint8_t>(buffer).subspan(shift));
    EXPECT_EQ(handedTime, 0x0102030405060708ull) << shift;
  }
}

struct BadAnswerCase {
  const char* name;
  const char* endpoint;
  Bytes payload;
  const char* reason;
};

// UserManagerTest already derives from the gtest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class BadAnswerTest : public UserManagerTest,
                      public ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(BadAnswerTest, IsDroppedAndCountedAndChangesNothing) {
  const BadAnswerCase& c = GetParam();
  engine::Prefs::Shared().SetString(UserManager::kUserIdKey, "user-7");
  SocketRecord& socket = ConnectAndAck();
  socket.QueueMessage(Envelope("u", c.endpoint, c.payload));
  // A well-formed packet queued behind the bad one. Its single notice shows that the rest of the
  // queue is still processed after the drop.
  socket.QueueMessage(Envelope("r", "SE"));
  Step();
  // Exactly one drop under exactly this reason, so an answer refused for a different cause fails
  // the case.
  EXPECT_EQ(DropLog::Count(c.reason), 1u);
  EXPECT_FALSE(Users().IsUserGetDone());
  EXPECT_EQ(userLoaded, 0);
  EXPECT_FALSE(handedTime.has_value());
  EXPECT_EQ(engine::Prefs::Shared().GetString(UserManager::kUserIdKey), "user-7");
  EXPECT_EQ(notices.size(), 1u);  // the socket carried on
  EXPECT_FALSE(socket.Closed());
}

// Takes a copy and cuts the last five bytes, so a 100-byte answer becomes 95. The input needs at
// least five bytes, or the unsigned size would wrap around.
Bytes Truncated(Bytes b) {
  b.resize(b.size() - 5);
  return b;
}

// Two kinds of refusal are covered. Empty, garbage and truncated payloads fail verification, while
// an empty account ID or a missing token sits in a well-formed answer and is refused for its
// content.
INSTANTIATE_TEST_SUITE_P(
    Answers, BadAnswerTest,
    ::testing::Values(
        BadAnswerCase{"UserGetEmpty", "UG", {}, "user record answer failed verification"},
        BadAnswerCase{"UserGetGarbage",
                      "UG",
                      {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4},
                      "user record answer failed verification"},
        BadAnswerCase{"UserGetTruncated", "UG", Truncated(UserGetAnswer("user-1", "A", "")),
                      "user record answer failed verification"},
        BadAnswerCase{"UserGetWithoutId", "UG", UserGetAnswer("", "A", ""),
                      "user record answer without an account ID"},
        BadAnswerCase{"NewGameEmpty", "NG", {}, "new-game answer failed verification"},
        BadAnswerCase{"NewGameTruncated", "NG", Truncated(NewGameAnswer(Bytes(64, 1), 5)),
                      "new-game answer failed verification"},
        BadAnswerCase{"NewGameWithoutToken", "NG", NewGameAnswer({}, 5),
                      "new-game answer without a connect token"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserManagerTest, GameInfoIsKept) {
  Users().SaveGameInfo(3, "ROOM42");
  EXPECT_EQ(Users().GetGameInfo().PlayerNumber, 3);
  EXPECT_EQ(Users().GetGameInfo().RoomID, "ROOM42");
}

// The connect token carries the game server's keys: no log line may show it, whether the
// answer is handed over, dropped for want of a channel, or malformed around it.
TEST_F(UserManagerTest, ConnectTokenNeverReachesTheLog) {
  // Starts with 13 characters and grows by three a round, reaching exactly 64 after 17 rounds.
  std::string secret = "TOKEN-SECRET-";
  while (secret.size() < 64) secret += "k3y";
  const Bytes token(secret.begin(), secret.end());
  SocketRecord& socket = ConnectAndAck();
  socket.QueueMessage(Envelope("u", "NG", NewGameAnswer(token, 9)));
  Step();
  // Removes the receiver, so the next answer is valid but has nowhere to go, which is a different
  // path from the malformed ones after it.
  UserManager::SetChannelHandOver({});
  socket.QueueMessage(Envelope("u", "NG", NewGameAnswer(token, 9)));
  socket.QueueMessage(Envelope("u", "NG", Truncated(NewGameAnswer(token, 9))));
  // Here the outer envelope is cut, whereas the message before it had an intact envelope around a
  // cut answer. Each fails at a different layer, and both could log what they were reading.
  Bytes broken = Envelope("u", "NG", NewGameAnswer(token, 9));
  broken.resize(broken.size() - 3);
  socket.QueueMessage(broken);
  Step();
  // Without any log lines the loop below would pass without having checked anything.
  ASSERT_FALSE(logLines.empty());
  for (const std::string& line : logLines) {
    // Two marks are searched for because a partial leak could show only the start of the token or
    // only its repeated filler.
    EXPECT_EQ(line.find("TOKEN"), std::string::npos) << line;
    EXPECT_EQ(line.find("k3y"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace net::testing
