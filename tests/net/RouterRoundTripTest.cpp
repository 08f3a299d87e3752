// The router connection against a real WebSocket server on loopback: a small scripted router
// written here answers the join, the user record and the new-game request, sends heartbeats
// and closes sockets, over ws:// and over wss:// with a certificate made for the test.

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "RouterFixture.h"
#include "net/RouterSettings.h"
#include "net/TestCertificates.h"
#include "server/WebSocketServer.h"

namespace net::testing {
namespace {

using ::testing::ElementsAre;

// Answers like the router would, and records what the client sent.
class ScriptedRouter final : public server::WebSocketServerListener {
 public:
  explicit ScriptedRouter(server::WebSocketServer& server) : m_Server(server) {}

  void OnConnected(server::ConnectionId connection, std::string_view, std::string_view) override {
    connections.push_back(connection);
  }
  void OnClosed(server::ConnectionId connection, std::uint16_t, std::string_view) override {
    closed.push_back(connection);
  }
  void OnMessage(server::ConnectionId connection, std::span<const std::uint8_t> bytes) override {
    // The static scratch buffer is shared by all calls, and the parsed packet may point into it,
    // so the packet is used only within this call.
    static skarvel::schema::AlignedBytes scratch;
    const Packets::Packet* packet = Network::ReadPacket(bytes, scratch);
    // A failed ASSERT in a void method ends just this call. The failure is recorded and the test
    // body carries on pumping.
    ASSERT_NE(packet, nullptr);
    const std::string service = packet->Service()->str();
    // The endpoint is optional in a packet. If it is missing, the entry in received ends at the
    // slash, as in "r/".
    const std::string endpoint = packet->Endpoint() ? packet->Endpoint()->str() : "";
    received.push_back(service + "/" + endpoint);
    // The copy puts the nested buffer at the start of its own allocation instead of at whatever
    // offset it had inside the packet. The flatbuffers verifier checks alignment, so an odd offset
    // could fail a payload that is otherwise well formed.
    const Bytes payload(skarvel::schema::Bytes(packet->Payload()).begin(),
                        skarvel::schema::Bytes(packet->Payload()).end());
    if (endpoint == "JO") {
      flatbuffers::Verifier verifier(payload.data(), payload.size());
      ASSERT_TRUE(verifier.VerifyBuffer<Packets::RouterJoin>(nullptr));
      const auto* join = flatbuffers::GetRoot<Packets::RouterJoin>(payload.data());
      // The "<absent>" marker keeps a join without the field apart from one with an empty ID. The
      // first join is expected to carry "", which a plain fallback to "" would not prove.
      joinUserIds.push_back(join->UserID() ? join->UserID()->str() : "<absent>");
      joinDevice = join->DeviceID() ? join->DeviceID()->str() : "";
      joinVersion = join->BuildVersion() ? join->BuildVersion()->str() : "";
      joinPlatform = join->Platform();
      // Sent with an empty payload, and reached only after the join has passed verification. A
      // malformed join therefore goes unacknowledged and the waiting test times out.
      Reply(connection, "r", "JA");
    } else if (endpoint == "UG") {
      Reply(connection, "u", "UG", UserGetAnswer("user-99", "Nova", "G7"));
    } else if (endpoint == "UP") {
      // A rename is recorded but gets no reply, so tests have to look at renamedTo instead of
      // waiting for an answer.
      flatbuffers::Verifier verifier(payload.data(), payload.size());
      ASSERT_TRUE(verifier.VerifyBuffer<Packets::UpdateProfile>(nullptr));
      renamedTo = flatbuffers::GetRoot<Packets::UpdateProfile>(payload.data())->Name()->str();
    } else if (endpoint == "NG") {
      // Reads token and serverTime when the request arrives, so the test can compare what the
      // client handed over with these same members.
      Reply(connection, "u", "NG", NewGameAnswer(token, serverTime));
    }
  }

  void Reply(server::ConnectionId connection, std::string_view service, std::string_view endpoint,
             const Bytes& payload = {}) {
    const Bytes bytes = Network::CreatePacket(service, endpoint, payload, 0);
    EXPECT_TRUE(m_Server.Send(connection, bytes));
  }

  // Readable, so a leak into a log line would show.
  Bytes token = [] {
    // Adds six bytes a round and stops at 2052 (342 rounds), then the resize trims the result to
    // exactly 2048 bytes with the readable pattern intact.
    Bytes t;
    while (t.size() < 2048) t.insert(t.end(), {'t', 'o', 'k', '3', 'n', '-'});
    t.resize(2048);
    return t;
  }();
  std::uint64_t serverTime = 1'766'400'000;
  std::vector<server::ConnectionId> connections;
  std::vector<server::ConnectionId> closed;
  std::vector<std::string> received;
  std::vector<std::string> joinUserIds;
  std::string joinDevice;
  std::string joinVersion;
  int joinPlatform = -1;
  std::string renamedTo;

 private:
  server::WebSocketServer& m_Server;
};

class RouterRoundTripTest : public RouterTest {
 protected:
  // Starts the server, then points the client's connection settings at it. Call it before
  // Network::Connect(), and fill caPem first if the client should trust a test authority, because
  // the value is copied into the settings here.
  void StartRouter(server::WebSocketServer::Options options, bool tls) {
    m_Server = std::make_unique<server::WebSocketServer>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_Server->Start(error)) << error;
    router = std::make_unique<ScriptedRouter>(*m_Server);
    RouterSettings settings;
    std::string urlError;
    // Built after Start() because the address needs the port that the running server reports.
    ASSERT_TRUE(settings.SetUrl(std::string(tls ? "wss" : "ws") +
                                    "://127.0.0.1:" + std::to_string(m_Server->Port()) + "/ws",
                                urlError))
        << urlError;
    settings.extraCaPem = caPem;
    // Check() returns a value when it refuses the settings, so an empty result is the good
    // outcome. Apply() comes last and copies them into the static NetworkManager configuration
    // that Connect() uses.
    ASSERT_FALSE(settings.Check().has_value());
    settings.Apply();
  }

  void TearDown() override {
    RouterTest::TearDown();  // the client's sockets go first
    // Still null if the test never called StartRouter.
    if (m_Server) m_Server->Stop();
  }

  // Pumps the server and the client until `done` holds or 10 s of real time pass. The client's
  // clock advances one frame per round, so watchdog seconds pass much faster than real ones.
  template <typename Done>
  bool PumpUntil(Done done) {
    // The limit uses the real steady clock because the client's own clock is advanced by hand and
    // says nothing about how long the sockets have had.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before any pumping, so one that already holds returns true without
    // running a frame.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      m_Server->Poll(*router);
      RunFor(kFrame);
      // Gives the real sockets some time between rounds; without it the loop would spin and the
      // simulated clock would race far ahead of the network.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Declared before router, so it is destroyed after it. The scripted router keeps a plain
  // reference to this server.
  std::unique_ptr<server::WebSocketServer> m_Server;
  std::unique_ptr<ScriptedRouter> router;
  std::string caPem;
};

// Walks one connection through the whole exchange: join, user record, rename, new game and
// heartbeat. Later steps depend on the state left by earlier ones.
TEST_F(RouterRoundTripTest, JoinUserRenameAndNewGameOverLoopback) {
  StartRouter({}, false);
  Network::Connect();
  ASSERT_TRUE(PumpUntil([&] { return userLoaded == 1; }));
  // ElementsAre matches the complete list, so an extra or repeated request before the user was
  // loaded would fail here too.
  EXPECT_THAT(router->received, ElementsAre("r/JO", "u/UG"));
  EXPECT_THAT(router->joinUserIds, ElementsAre(""));
  EXPECT_EQ(router->joinDevice, PlatformManager::Make()->GetDeviceID());
  EXPECT_EQ(router->joinPlatform, PlatformManager::Make()->GetPlatform());
  EXPECT_EQ(router->joinVersion, PlatformManager::Make()->GetBuildVersion());
  EXPECT_EQ(engine::Prefs::Shared().GetString(UserManager::kUserIdKey), "user-99");
  EXPECT_EQ(UserManager::i()->CurrentUser->Name, "Nova");
  EXPECT_EQ(engine::Prefs::Shared().GetInt(NetworkManager::kCurrentPortKey), m_Server->Port());

  UserManager::i()->UpdateUserName("Orion");
  UserManager::i()->StartNewGame();
  // Waiting for the new-game answer covers the rename as well: it was sent first on the same
  // ordered socket, so the router has handled it by the time it answers "NG".
  ASSERT_TRUE(PumpUntil([&] { return handedTime.has_value(); }));
  EXPECT_EQ(router->renamedTo, "Orion");
  EXPECT_EQ(handedToken, router->token);
  EXPECT_EQ(*handedTime, router->serverTime);

  // A heartbeat is answered.
  router->Reply(router->connections.back(), "r", "HB");
  ASSERT_TRUE(PumpUntil([&] { return router->received.back() == "r/HBA"; }));

  ASSERT_FALSE(logLines.empty());  // at least the "connected" line
  // The token repeats "tok3n-", so even a short piece of it in a log line would contain the
  // searched text.
  for (const std::string& line : logLines) EXPECT_EQ(line.find("tok3n"), std::string::npos) << line;
}

TEST_F(RouterRoundTripTest, RouterClosingTheSocketLeadsToAReconnect) {
  StartRouter({}, false);
  Network::Connect();
  ASSERT_TRUE(PumpUntil([&] { return userLoaded == 1; }));
  m_Server->Close(router->connections.front());
  // Waits for the second join to reach the router before looking at the client, which separates
  // the reconnect from the user announcement that follows its acknowledgement.
  ASSERT_TRUE(PumpUntil([&] { return router->joinUserIds.size() == 2; }));
  // The user is known: the second join only announces it again.
  ASSERT_TRUE(PumpUntil([&] { return userLoaded == 2; }));
  EXPECT_THAT(router->joinUserIds, ElementsAre("", "user-99"));
  // The record was requested on the first connection only. The second userLoaded event therefore
  // came from the user already in memory.
  EXPECT_EQ(std::count(router->received.begin(), router->received.end(), "u/UG"), 1);
  EXPECT_TRUE(NetworkManager::i()->IsConnected());
}

TEST_F(RouterRoundTripTest, SecureRoundTripWithTestCertificate) {
  // The client dials a numeric address, so the certificate has to name it as an IP entry; a DNS
  // entry would not match.
  const nettest::TestPki pki = nettest::MakeTestPki("IP:127.0.0.1");
  // Has to be set before StartRouter, which copies it into the connection settings.
  caPem = pki.caCertificatePem;
  server::WebSocketServer::Options options;
  options.tlsCertificateChainPem = pki.leafCertificatePem;
  options.tlsPrivateKeyPem = pki.leafPrivateKeyPem;
  StartRouter(options, true);
  // rfind with position 0 can match only at the start, so a result of 0 means the address begins
  // with this prefix.
  EXPECT_EQ(NetworkManager::Make()->BuildAddress().rfind("wss://127.0.0.1:", 0), 0u);
  Network::Connect();
  ASSERT_TRUE(PumpUntil([&] { return userLoaded == 1; }));
  UserManager::i()->StartNewGame();
  ASSERT_TRUE(PumpUntil([&] { return handedTime.has_value(); }));
  EXPECT_EQ(handedToken, router->token);
}

TEST_F(RouterRoundTripTest, SecureSocketRefusesAnUntrustedCertificate) {
  const nettest::TestPki pki = nettest::MakeTestPki("IP:127.0.0.1");
  server::WebSocketServer::Options options;
  options.tlsCertificateChainPem = pki.leafCertificatePem;
  options.tlsPrivateKeyPem = pki.leafPrivateKeyPem;
  StartRouter(options, true);  // the client is not told to trust the test authority
  Network::Connect();
  // Two reconnects show that the refusal is final for each attempt and that the client keeps
  // trying, not merely that the first handshake was slow.
  ASSERT_TRUE(PumpUntil([&] { return NetworkManager::i()->GetReconnectCount() >= 2; }));
  // No join may get through, since the handshake has to fail before any packet is sent.
  EXPECT_TRUE(router->received.empty());
  EXPECT_EQ(userLoaded, 0);
}

}  // namespace
}  // namespace net::testing
