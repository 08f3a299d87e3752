/*
 * Drives a NetworkManager through a scripted socket factory and a manual clock, so that hours of
 * waiting would cost no real time. A test queues opens, errors, messages or closes on a socket
 * record, then runs frames, since queued events take effect only when the main loop runs. Each
 * connection attempt adds one entry to factory->records, so the size of that list counts attempts
 * and createdAt tells when they began. Results are read from the manager's state, the endpoints
 * decoded from what a socket was sent, and the notices collected by the fixture. Frames last 1/32
 * s, which lets the timing checks compare exact values.
 */
#include <gmock/gmock.h>

#include "RouterFixture.h"
#include "net/WebSocketUrl.h"

namespace net::testing {
namespace {

using ::testing::ElementsAre;
using State = NetworkManager::State;

// One row of the port table. An empty storedPort leaves the preference unwritten, which is a
// different case from a stored port that matches neither port nor altPort.
struct PortCase {
  const char* name;
  std::optional<int> storedPort;
  int port;
  int altPort;
  const char* expected;
};

class AddressTest : public RouterTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(AddressTest, FirstAttemptUsesStoredPortOnlyWhenItIsOneOfTheTwo) {
  const PortCase& c = GetParam();
  // Stored before the first call to Manager(), so the preference is in place before the manager
  // exists.
  if (c.storedPort) engine::Prefs::Shared().SetInt(NetworkManager::kCurrentPortKey, *c.storedPort);
  Manager().Port = c.port;
  Manager().AltPort = c.altPort;
  Manager().Connect();
  ASSERT_EQ(factory->records.size(), 1u);
  EXPECT_EQ(factory->Last().address, c.expected);
  EXPECT_TRUE(factory->Last().openCalled);
  EXPECT_EQ(Manager().GetState(), State::Connecting);
}

// A stored 8080 is ignored when both ports are 80, and the attempt goes to 80. With 80 and 8080
// configured the same stored value wins, and the first attempt goes to 8080.
INSTANTIATE_TEST_SUITE_P(
    Ports, AddressTest,
    ::testing::Values(PortCase{"NothingStored", std::nullopt, 80, 80, "ws://router.test:80/ws"},
                      PortCase{"StrangerPortStored", 8080, 80, 80, "ws://router.test:80/ws"},
                      PortCase{"AltPortStored", 8080, 80, 8080, "ws://router.test:8080/ws"},
                      PortCase{"FirstPortStored", 80, 80, 8080, "ws://router.test:80/ws"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RouterTest, SecureSettingBuildsWssAddress) {
  // Secure and HostName are static settings. The fixture's SetUp writes them again before the next
  // test, so a test may change them without restoring them.
  NetworkManager::Secure = true;
  Manager().Connect();
  EXPECT_EQ(factory->Last().address, "wss://router.test:80/ws");
}

// The settings keep an IPv6 router host without brackets; the address must bracket it so that
// the socket can read the host and the port apart.
TEST_F(RouterTest, IPv6HostIsBracketedInTheAddress) {
  NetworkManager::HostName = "::1";
  Manager().Connect();
  EXPECT_EQ(factory->Last().address, "ws://[::1]:80/ws");
  // Parsing the address again proves the round trip: the brackets separate the host from the port
  // and are gone from the parsed host.
  std::string error;
  const auto parsed = ParseWebSocketUrl(factory->Last().address, error);
  ASSERT_TRUE(parsed.has_value()) << error;
  EXPECT_EQ(parsed->host, "::1");
  EXPECT_EQ(parsed->port, 80);
}

// Every attempt fails at once; the gaps between attempts and the ports they use follow the
// back-off: 0, 0.5 ... 3.0 s, and a port switch on every third reconnection.
TEST_F(RouterTest, FailedAttemptsBackOffAndAlternatePorts) {
  Manager().Port = 80;
  Manager().AltPort = 8080;
  Manager().Connect();
  // Stops at 11 attempts; the waits add up to 22.5 s plus ten frames, so the 60 s limit is reached
  // only if reconnecting stalls. The inner condition queues one error per socket, because a second
  // one would blur which frame ended the attempt.
  while (factory->records.size() < 11 && Now() < 60) {
    if (!factory->Last().Closed() && factory->Last().pending.empty()) factory->Last().QueueError();
    RunFor(kFrame);
  }
  ASSERT_EQ(factory->records.size(), 11u);
  std::vector<double> gaps;
  for (std::size_t k = 1; k < factory->records.size(); ++k) {
    // The error is seen on the frame after the attempt; the gap counts from that frame.
    gaps.push_back(factory->records[k]->createdAt - factory->records[k - 1]->createdAt - kFrame);
  }
  // Reconnection k waits 0.5 s times (k - 1), capped at 3.0 s: k = 3 waits 1.0 s, k = 7 reaches
  // 3.0 s and k = 8 stays there.
  const std::vector<double> expected = {0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.0, 3.0, 3.0};
  ASSERT_EQ(gaps.size(), expected.size());
  for (std::size_t k = 0; k < gaps.size(); ++k) EXPECT_DOUBLE_EQ(gaps[k], expected[k]) << k;
  std::vector<std::string> addresses;
  for (const auto& r : factory->records) addresses.push_back(r->address);
  const std::string a = "ws://router.test:80/ws", b = "ws://router.test:8080/ws";
  // Attempt k (k >= 1) is reconnection k; reconnections 3, 6, 9 switch.
  EXPECT_THAT(addresses, ElementsAre(a, a, a, b, b, b, a, a, a, b, b));
}

TEST_F(RouterTest, SuccessfulOpenResetsBackOffAndStoresPort) {
  Manager().Port = 80;
  Manager().AltPort = 8080;
  Manager().Connect();
  for (int k = 0; k < 4; ++k) {
    factory->Last().QueueError();
    // 3.1 s outlasts the longest wait, so a pass yields exactly one new attempt: one record at
    // first, five after four passes. The third reconnection switches to 8080 and the fourth stays
    // on it, which is the port expected below.
    RunFor(3.1);
  }
  ASSERT_EQ(factory->records.size(), 5u);
  EXPECT_EQ(Manager().GetReconnectCount(), 4);
  EXPECT_EQ(Manager().GetCurrentPort(), 8080);
  factory->Last().QueueOpen();
  RunFor(kFrame);
  EXPECT_EQ(Manager().GetState(), State::Connected);
  EXPECT_EQ(Manager().GetReconnectCount(), 0);
  EXPECT_EQ(engine::Prefs::Shared().GetInt(NetworkManager::kCurrentPortKey), 8080);
  EXPECT_THAT(Endpoints(factory->Last()), ElementsAre("JO"));

  // The next failure reconnects at once again.
  factory->Last().QueueError();
  RunFor(kFrame);
  // The open set the reconnect count to zero, so the wait is 0 s and the sixth attempt starts in
  // the same frame that sees the error.
  EXPECT_EQ(factory->records.size(), 6u);
}

// Runs for 120 s, far past the 20 s after which a silent socket is given up, so only the
// heartbeats can explain why there is still one record.
TEST_F(RouterTest, HeartbeatsEveryFiveSecondsKeepTheSocket) {
  SocketRecord& socket = ConnectAndAck();
  for (int k = 0; k < 24; ++k) {
    RunFor(5.0);
    socket.QueueMessage(Envelope("r", "HB"));
  }
  // A heartbeat queued at the end of a pass is handled by the next frame. This extra frame lets
  // the 24th be answered; without it the count below would be 23.
  RunFor(kFrame);
  EXPECT_EQ(factory->records.size(), 1u);
  EXPECT_EQ(Manager().GetState(), State::Acked);
  // Each heartbeat is answered.
  const auto endpoints = Endpoints(socket);
  EXPECT_EQ(std::count(endpoints.begin(), endpoints.end(), "HBA"), 24);
}

// Wherever the last heartbeat falls in the watchdog's 5 s cycle, the socket is given up 15 to
// 20 s after it.
TEST_F(RouterTest, WatchdogGivesUpFifteenToTwentySecondsAfterLastHeartbeat) {
  for (const double offset : {0.05, 1.0, 2.5, 4.0, 4.95}) {
    // Calling the fixture's hooks by hand gives each offset a new manager and a clock at 0.
    // Tearing down first balances the SetUp already made by the framework, whose own TearDown then
    // matches the last SetUp here.
    TearDown();
    SetUp();
    SocketRecord& socket = ConnectAndAck();
    RunFor(10 + offset);
    socket.QueueMessage(Envelope("r", "HB"));
    RunFor(kFrame);
    // Taken after the frame that handles the heartbeat, because the silence counts from handling,
    // not from queueing. The 30 s limit in the loop below ends the wait if the socket is never
    // given up.
    const double lastHeartbeat = Now();
    while (factory->records.size() == 1 && Now() < lastHeartbeat + 30) RunFor(kFrame);
    ASSERT_EQ(factory->records.size(), 2u) << offset;
    const double gaveUp = factory->Last().createdAt - lastHeartbeat;
    EXPECT_GE(gaveUp, 15.0 - 1e-6) << offset;
    EXPECT_LE(gaveUp, 20.0 + 1e-6) << offset;
    // Given up but not closed: it may still answer.
    EXPECT_FALSE(socket.Closed());
  }
}

// The attempt starts at time 0 and never opens or fails. As 15.0 s is a whole number of frames
// (480), the second attempt can be checked for that exact time.
TEST_F(RouterTest, HangingOpenIsGivenUpAfterFifteenSeconds) {
  Manager().Connect();
  RunUntil(14.9);
  EXPECT_EQ(factory->records.size(), 1u);
  RunUntil(15.05);
  ASSERT_EQ(factory->records.size(), 2u);
  EXPECT_DOUBLE_EQ(factory->Last().createdAt, 15.0);
}

TEST_F(RouterTest, LateOpeningLastSocketIsAdoptedAndTheNewAttemptClosedAsStranger) {
  Manager().Connect();
  // This reference is still used after a second record is added; the list holds its records
  // through pointers, so growing it does not move them.
  SocketRecord& first = factory->Last();
  RunUntil(15.05);  // given up; the new attempt starts at once (first reconnection)
  ASSERT_EQ(factory->records.size(), 2u);
  SocketRecord& second = factory->Last();
  first.QueueOpen();
  RunFor(kFrame);
  EXPECT_EQ(Manager().GetState(), State::Connected);
  EXPECT_THAT(Endpoints(first), ElementsAre("JO"));
  // Adopting the first socket does not touch the newer attempt. That one is closed only once it
  // opens, and before any join is sent on it.
  EXPECT_FALSE(second.Closed());

  second.QueueOpen();
  RunFor(kFrame);
  EXPECT_TRUE(second.Closed());
  EXPECT_TRUE(second.sent.empty());

  // The adopted socket is the current one: its join answer counts.
  first.QueueMessage(Envelope("r", "JA"));
  RunFor(kFrame);
  EXPECT_EQ(Manager().GetState(), State::Acked);
  EXPECT_TRUE(Manager().IsConnected());
}

// The reverse order of the test above: the newer socket opens first and keeps its place, so the
// older one is closed on opening and the state does not change.
TEST_F(RouterTest, LastSocketOpeningAfterNewOneIsClosed) {
  Manager().Connect();
  SocketRecord& first = factory->Last();
  RunUntil(15.05);
  SocketRecord& second = factory->Last();
  second.QueueOpen();
  RunFor(kFrame);
  first.QueueOpen();
  RunFor(kFrame);
  EXPECT_TRUE(first.Closed());
  EXPECT_EQ(Manager().GetState(), State::Connected);
  EXPECT_THAT(Endpoints(second), ElementsAre("JO"));
}

TEST_F(RouterTest, MessageFromSocketNotInUseClosesItAndIsNotRouted) {
  SocketRecord& first = ConnectAndAck();
  RunUntil(20.1);  // no heartbeat: first becomes the last socket, a new attempt starts
  ASSERT_EQ(factory->records.size(), 2u);
  first.open = true;
  first.QueueMessage(Envelope("r", "FU"));
  RunFor(kFrame);
  EXPECT_TRUE(first.Closed());
  // FU on a socket in use raises the Update notice, so an empty list shows that the message was
  // not routed.
  EXPECT_TRUE(notices.empty());

  // Even a socket that is already forgotten gets closed again when it speaks.
  const int closes = first.closeCalls;
  first.QueueMessage(Envelope("r", "SE"));
  RunFor(kFrame);
  EXPECT_GT(first.closeCalls, closes);
  EXPECT_TRUE(notices.empty());
}

// The menu may connect again while an attempt still runs (a match started during a reconnection);
// the older socket is then a stranger and is closed when it opens, without a join.
TEST_F(RouterTest, ConnectDuringAnAttemptReplacesItsSocket) {
  Manager().Connect();
  SocketRecord& older = factory->Last();
  Network::Connect();
  // No frame has run since the first Connect: the second attempt starts inside the call itself and
  // does not wait for the first to end.
  ASSERT_EQ(factory->records.size(), 2u);
  SocketRecord& newer = factory->Last();
  older.QueueOpen();
  newer.QueueOpen();
  Step();
  EXPECT_TRUE(older.Closed());
  EXPECT_TRUE(older.sent.empty());
  EXPECT_THAT(Endpoints(newer), ElementsAre("JO"));
  EXPECT_EQ(Manager().GetState(), State::Connected);
}

TEST_F(RouterTest, RequestsBeforeJoinAckAreDropped) {
  Manager().Connect();
  SocketRecord& socket = factory->Last();
  socket.QueueOpen();
  Step();
  // Dropped means not held back either: had this request been kept for later, the list after the
  // ack would hold NG twice.
  UserManager::i()->StartNewGame();
  Network::Send("r", "HBA");
  EXPECT_THAT(Endpoints(socket), ElementsAre("JO"));
  EXPECT_FALSE(Manager().IsConnected());

  socket.QueueMessage(Envelope("r", "JA"));
  Step();
  EXPECT_TRUE(Manager().IsConnected());
  UserManager::i()->StartNewGame();
  // UG follows the ack by itself, while NG comes from the second StartNewGame.
  EXPECT_THAT(Endpoints(socket), ElementsAre("JO", "UG", "NG"));
}

TEST_F(RouterTest, ErrorOnCurrentSocketClosesItAndReconnects) {
  SocketRecord& socket = ConnectAndAck();
  socket.QueueError();
  Step();
  EXPECT_TRUE(socket.Closed());
  // After a successful open the first reconnection has no wait, so closing the old socket and
  // starting the new one fit in one frame.
  EXPECT_EQ(factory->records.size(), 2u);
  EXPECT_EQ(Manager().GetState(), State::Connecting);
  EXPECT_FALSE(Manager().IsConnected());
}

// A close from the router, unlike an error, starts no reconnection. The ack was the last message,
// so nothing happens at 14 s, and by 21 s the 15 to 20 s window has passed.
TEST_F(RouterTest, RouterClosingTheSocketLeavesItToTheWatchdog) {
  SocketRecord& socket = ConnectAndAck();
  socket.QueueClosed();
  RunFor(14.0);
  EXPECT_EQ(factory->records.size(), 1u);
  RunFor(7.0);
  EXPECT_EQ(factory->records.size(), 2u);
}

TEST_F(RouterTest, ReloadStopsEverythingUntilConnect) {
  SocketRecord& socket = ConnectAndAck();
  Network::Disconnect();
  EXPECT_EQ(Manager().GetState(), State::None);
  EXPECT_TRUE(socket.Closed());
  // Long enough for both the watchdog (20 s at most) and the longest back-off wait (3 s) to have
  // started an attempt, had either still been running.
  RunUntil(60);
  EXPECT_EQ(factory->records.size(), 1u);

  Network::Connect();
  EXPECT_EQ(factory->records.size(), 2u);
  EXPECT_EQ(Manager().GetState(), State::Connecting);
}

// Disconnect stops a connection that was acked, as the test above shows, but before the ack it
// changes nothing. The second error is followed by a 0.5 s wait, so the third attempt falls within
// the 1.0 s run.
TEST_F(RouterTest, DisconnectBeforeAckLeavesAttemptsRunning) {
  Manager().Connect();
  factory->Last().QueueError();
  Step();
  Network::Disconnect();
  EXPECT_EQ(Manager().GetState(), State::Connecting);
  factory->Last().QueueError();
  RunFor(1.0);
  EXPECT_EQ(factory->records.size(), 3u);
}

TEST_F(RouterTest, ReloadCancelsPendingAttempt) {
  Manager().Connect();
  factory->Last().QueueError();
  Step();
  factory->Last().QueueError();
  Step();  // next attempt due in 0.5 s
  // Called between attempts, with no live socket to close, so what is tested is the waiting
  // reconnection itself. Left in place, it would add a third record within the 10 s.
  Manager().Reload();
  RunFor(10);
  EXPECT_EQ(factory->records.size(), 2u);
  EXPECT_EQ(Manager().GetReconnectCount(), 0);
}

TEST_F(RouterTest, DestructionClosesSocketsAndNeverReconnects) {
  SocketRecord& socket = ConnectAndAck();
  engine::Object::Destroy(Manager().gameObject());
  Step();
  EXPECT_TRUE(socket.Closed());
  // Asked through i() because Manager() goes through Make(), which would create a new manager
  // here.
  EXPECT_EQ(NetworkManager::i(), nullptr);
  RunFor(30);
  EXPECT_EQ(factory->records.size(), 1u);
}

TEST_F(RouterTest, RouterEndpointsAreRouted) {
  SocketRecord& socket = ConnectAndAck();
  socket.QueueMessage(Envelope("r", "FU"));
  socket.QueueMessage(Envelope("r", "SE"));
  socket.QueueMessage(Envelope("r", "HB"));
  // Services g and s, and the unknown router endpoint below, cause no notice, answer or change of
  // state. The UG in the expected list comes from the ack.
  socket.QueueMessage(Envelope("g", "XX"));
  socket.QueueMessage(Envelope("s", "XX"));
  socket.QueueMessage(Envelope("r", "??"));
  Step();
  EXPECT_THAT(notices, ElementsAre(Network::Notice::Update, Network::Notice::ServerError));
  EXPECT_THAT(Endpoints(socket), ElementsAre("JO", "UG", "HBA"));
  EXPECT_EQ(Manager().GetState(), State::Acked);
}

// Malformed envelopes are dropped and counted; the socket stays up and later good envelopes
// are still handled.
TEST_F(RouterTest, MalformedEnvelopesAreDroppedAndSocketKept) {
  SocketRecord& socket = ConnectAndAck();
  Bytes truncated = Envelope("r", "FU");
  truncated.resize(truncated.size() / 2);
  Bytes badOffset = Envelope("r", "FU");
  // The first bytes of the buffer are the root offset, low byte first. F0 FF makes it 65520, far
  // beyond the end of this small buffer.
  badOffset[0] = 0xF0;
  badOffset[1] = 0xFF;
  flatbuffers::FlatBufferBuilder fbb;
  // A zero offset leaves the service field out. The buffer is still well formed, so it passes
  // verification and is dropped by the later check, under its own count: four and one for the five
  // bad messages.
  fbb.Finish(Packets::CreatePacket(fbb, 0, fbb.CreateString("FU")));
  const Bytes noService = Finish(fbb);
  for (const Bytes& bad : {Bytes{}, Bytes{1, 2, 3}, truncated, badOffset, noService}) {
    socket.QueueMessage(bad);
  }
  socket.QueueMessage(Envelope("r", "SE"));
  Step();
  EXPECT_THAT(notices, ElementsAre(Network::Notice::ServerError));
  EXPECT_FALSE(socket.Closed());
  EXPECT_EQ(DropLog::Count("router envelope failed verification"), 4u);
  EXPECT_EQ(DropLog::Count("router envelope without service"), 1u);
  EXPECT_TRUE(Manager().IsConnected());
}

TEST_F(RouterTest, CreatePacketWritesOnlyWhatIsGiven) {
  const Bytes empty = Network::CreatePacket("r", "HBA", {}, 0);
  const Sent a = Decode(empty);
  EXPECT_EQ(a.service, "r");
  EXPECT_EQ(a.endpoint, "HBA");
  EXPECT_TRUE(a.payload.empty());
  EXPECT_FALSE(a.hasUserID);
  // Decode turns a missing payload into empty bytes, so the raw table is read to tell a field left
  // out from one that is present but empty. The pointer refers into the bytes of empty, which must
  // outlive it.
  const Packets::Packet* p = flatbuffers::GetRoot<Packets::Packet>(empty.data());
  EXPECT_EQ(p->Payload(), nullptr);
  EXPECT_EQ(p->DeviceID(), nullptr);
  // A zero sequence stays off the wire: the shortest envelope with both strings.
  const Bytes withZero = Network::CreatePacket("r", "HBA", {}, 0);
  EXPECT_LT(withZero.size(), Network::CreatePacket("r", "HBA", {}, 1).size());

  const Sent b = Decode(Network::CreatePacket("u", "UP", Bytes{9, 8, 7}, 5, "id-1"));
  EXPECT_EQ(b.payload, (Bytes{9, 8, 7}));
  EXPECT_EQ(b.sequenceID, 5);
  EXPECT_TRUE(b.hasUserID);
}

}  // namespace
}  // namespace net::testing
