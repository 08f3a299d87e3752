// The WebSocket client against our WebSocket server, both on loopback inside the test.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/TestCertificates.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketListener.h"
#include "server/WebSocketServer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using net::WebSocketClient;
using server::ConnectionId;
using server::WebSocketServer;

// Upper bound for a wait, so a lost event fails a test instead of hanging it. ClosedByPeer() casts
// it to whole seconds: anything under 1s would become 0, which SO_RCVTIMEO takes as "wait
// forever".
constexpr auto kDeadline = 10s;

// Byte i is i * 31 + seed modulo 256, so Pattern(3, 3) is 3, 34, 65. As 31 is odd, the sequence
// repeats only after 256 bytes, which makes dropped, swapped or shifted bytes show up in a
// comparison. Size 0 gives an empty message.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

// Encodes a message number as four bytes, lowest first: 199 becomes {199, 0, 0, 0}. Each number
// gives a different payload, so comparing lists of them catches loss, repeats and reordering.
Bytes Index(std::uint32_t i) {
  return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
          static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 24)};
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Records a socket's events in order, with the socket each one named.
class ClientRecorder : public net::WebSocketListener {
 public:
  struct Entry {
    std::string kind;
    // Kept only to compare identity. A handler may destroy the socket after the entry is recorded,
    // so this pointer can dangle and must not be dereferenced.
    WebSocketClient* socket;
    std::uint16_t code = 0;
    std::string text;
    Bytes bytes;
  };

  // The entry is stored before the hook runs, because the hook may destroy the socket. Nothing may
  // touch `socket` after the hook returns; OnWebSocketError keeps the same order.
  void OnWebSocketOpen(WebSocketClient& socket) override {
    entries.push_back({"open", &socket, 0, {}, {}});
    if (onOpen) onOpen(socket);
  }
  void OnWebSocketError(WebSocketClient& socket, std::string_view error) override {
    entries.push_back({"error", &socket, 0, std::string(error), {}});
    if (onError) onError(socket);
  }
  void OnWebSocketClosed(WebSocketClient& socket, std::uint16_t code,
                         std::string_view reason) override {
    entries.push_back({"closed", &socket, code, std::string(reason), {}});
  }
  // Copies the payload, so the entry does not depend on how long the bytes behind the span live.
  void OnWebSocketMessage(WebSocketClient& socket, std::span<const std::uint8_t> bytes) override {
    entries.push_back({"message", &socket, 0, {}, Bytes(bytes.begin(), bytes.end())});
  }

  // Returns the first entry of that kind, or null. The pointer goes into `entries`, so the next
  // recorded event can invalidate it: use it at once and don't hold it across a Poll().
  const Entry* Find(const std::string& kind) const {
    for (const auto& entry : entries) {
      if (entry.kind == kind) return &entry;
    }
    return nullptr;
  }
  bool Has(const std::string& kind) const { return Find(kind) != nullptr; }
  std::vector<Bytes> Messages() const {
    std::vector<Bytes> out;
    for (const auto& entry : entries) {
      if (entry.kind == "message") out.push_back(entry.bytes);
    }
    return out;
  }
  // The event kinds in order, runs of messages folded: "open message closed".
  std::string Kinds() const {
    std::string out;
    for (const auto& entry : entries) {
      // `out` ends with the last kind added, so only adjacent messages fold: open, message,
      // message, closed gives "open message closed". Tests can then check the order of events
      // without depending on the number of messages.
      if (entry.kind == "message" && out.ends_with("message")) continue;
      if (!out.empty()) out += ' ';
      out += entry.kind;
    }
    return out;
  }

  std::vector<Entry> entries;
  std::function<void(WebSocketClient&)> onOpen;
  std::function<void(WebSocketClient&)> onError;
};

class ServerRecorder : public server::WebSocketServerListener {
 public:
  struct Closed {
    ConnectionId connection;
    std::uint16_t code;
    std::string reason;
  };

  void OnConnected(ConnectionId connection, std::string_view remoteAddress,
                   std::string_view) override {
    connected.push_back(connection);
    remote = std::string(remoteAddress);
  }
  void OnMessage(ConnectionId connection, std::span<const std::uint8_t> bytes) override {
    messages.emplace_back(bytes.begin(), bytes.end());
    // Runs inside the server's Poll(), so Send() is called back into the server from its own
    // callback. `server` must be set before `echo` is turned on.
    if (echo) server->Send(connection, bytes);
  }
  void OnClosed(ConnectionId connection, std::uint16_t code, std::string_view reason) override {
    closed.push_back({connection, code, std::string(reason)});
  }
  // Looks up by connection because `closed` collects the closes of every connection in a test.
  // Null means no close has been delivered yet; the pointer is good until the next OnClosed().
  const Closed* FindClosed(ConnectionId connection) const {
    for (const auto& entry : closed) {
      if (entry.connection == connection) return &entry;
    }
    return nullptr;
  }

  WebSocketServer* server = nullptr;
  bool echo = false;
  std::vector<ConnectionId> connected;
  std::vector<Bytes> messages;
  std::vector<Closed> closed;
  std::string remote;
};

// `listener` starts out pointing at this object's own `events`, so a Peer must stay at one
// address; a copy or move would still report to the old one. Tests may redirect `listener` to a
// shared recorder, reset `socket`, or clear `poll` to leave events waiting.
struct Peer {
  std::unique_ptr<WebSocketClient> socket;
  ClientRecorder events;
  net::WebSocketListener* listener = &events;
  bool poll = true;
};

// A TCP port that accepts connections (in the kernel's backlog) and never answers.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0 here, so bind() lets the kernel pick a free port and getsockname()
    // writes the choice back into `address`. The calls must run in this order, and || stops at the
    // first failure. With no accept() call, a client's TCP connect succeeds but its upgrade
    // request gets no answer.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "could not open a silent listener";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A plain TCP connection to a local port that sends nothing.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // ADD_FAILURE marks the test failed and carries on; the ASSERT macros return from the function
    // and can't be used in a constructor.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "could not connect to port " << port;
    }
  }
  ~RawConnection() { ::close(fd_); }

  // Waits (up to kDeadline) until the peer closes or resets the connection; false on a timeout
  // or if it sends anything first.
  bool ClosedByPeer() {
    timeval wait{};
    wait.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kDeadline).count();
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    // recv() gives 0 for an orderly close and -1 with ECONNRESET for a reset. A timeout is also -1
    // but with another errno, and a received byte gives 1, so both of those count as false.
    const ssize_t got = ::recv(fd_, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
  }

 private:
  int fd_ = -1;
};

// Runs a server and any number of clients from the test's thread. Events reach the recorders only
// through Poll(), so nothing is recorded unless PumpUntil() or the test itself polls, and the
// recorders need no locking. Members are destroyed in reverse order: the clients go first, then
// the server's recorder, then the server.
class WebSocketLoopbackTest : public ::testing::Test {
 protected:
  // May be called again within a test: the new server replaces the old one, while `serverEvents_`
  // keeps what it has recorded. A failed ASSERT here leaves only this helper, not the calling
  // test.
  void StartServer(WebSocketServer::Options options = {}) {
    server_ = std::make_unique<WebSocketServer>(std::move(options));
    serverEvents_.server = server_.get();
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    ASSERT_NE(server_->Port(), 0);
  }

  std::string Url(const std::string& scheme = "ws", const std::string& host = "127.0.0.1",
                  const std::string& path = "/ws") const {
    return scheme + "://" + host + ":" + std::to_string(server_->Port()) + path;
  }

  // The returned reference stays valid when more peers are added, because the vector holds
  // pointers and the Peer objects themselves never move.
  Peer& AddPeer(WebSocketClient::Options options = {}) {
    peers_.push_back(std::make_unique<Peer>());
    peers_.back()->socket = std::make_unique<WebSocketClient>(std::move(options));
    return *peers_.back();
  }

  // Polls the server and every polled peer until `done` holds; false after the deadline.
  bool PumpUntil(const std::function<bool()>& done, bool pollServer = true) {
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (server_ && pollServer) server_->Poll(serverEvents_);
      for (auto& peer : peers_) {
        if (peer->socket && peer->poll) peer->socket->Poll(*peer->listener);
      }
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  bool OpenBoth(Peer& peer, const std::string& url) {
    peer.socket->Open(url);
    // Reading the count after Open() is no race: `connected` grows only inside the server's
    // Poll(), which runs later in PumpUntil(). Waiting for both sides matters because the client's
    // open event can be polled before the server's, and tests go on to read the new id from
    // `connected`.
    std::size_t before = serverEvents_.connected.size();
    return PumpUntil(
        [&] { return peer.events.Has("open") && serverEvents_.connected.size() > before; });
  }

  std::unique_ptr<WebSocketServer> server_;
  ServerRecorder serverEvents_;
  std::vector<std::unique_ptr<Peer>> peers_;
};

TEST_F(WebSocketLoopbackTest, ExchangesMessagesBothWaysAndClosesFromClient) {
  StartServer();
  serverEvents_.echo = true;
  Peer& peer = AddPeer();
  EXPECT_FALSE(peer.socket->Send(Pattern(4, 1))) << "not open yet";
  ASSERT_TRUE(OpenBoth(peer, Url("ws", "localhost")));
  EXPECT_TRUE(peer.socket->IsOpen());
  EXPECT_EQ(serverEvents_.remote, "127.0.0.1");

  // Covers the empty message, a single byte, and 900 KiB (921,600 bytes), which is beyond what a
  // 16-bit frame length can express. The small last message shows that order holds behind a large
  // one.
  std::vector<Bytes> sent{Pattern(0, 1), Pattern(1, 2), Pattern(900 * 1024, 3), Pattern(5, 4)};
  for (const auto& bytes : sent) ASSERT_TRUE(peer.socket->Send(bytes));
  ASSERT_TRUE(PumpUntil([&] { return peer.events.Messages().size() == sent.size(); }));
  EXPECT_EQ(serverEvents_.messages, sent);
  EXPECT_EQ(peer.events.Messages(), sent);

  peer.socket->Close();
  // Close() takes effect for the caller at once: IsOpen() and Send() refuse before the closed
  // event has been polled.
  EXPECT_FALSE(peer.socket->IsOpen());
  EXPECT_FALSE(peer.socket->Send(Pattern(4, 5)));
  ASSERT_TRUE(
      PumpUntil([&] { return peer.events.Has("closed") && !serverEvents_.closed.empty(); }));
  EXPECT_EQ(peer.events.Kinds(), "open message closed");
  EXPECT_EQ(peer.events.Find("closed")->code, 1000);
  EXPECT_EQ(serverEvents_.closed.front().code, 1000);
  EXPECT_EQ(server_->ConnectionCount(), 0u);
}

TEST_F(WebSocketLoopbackTest, ServerCloseReachesClientAsClosedWithItsCode) {
  StartServer();
  Peer& peer = AddPeer();
  ASSERT_TRUE(OpenBoth(peer, Url()));
  ConnectionId id = serverEvents_.connected.front();
  ASSERT_TRUE(server_->Send(id, Pattern(10, 7)));
  server_->Close(id, 4001);
  EXPECT_FALSE(server_->Send(id, Pattern(10, 8))) << "closing connections take no more sends";
  ASSERT_TRUE(
      PumpUntil([&] { return peer.events.Has("closed") && !serverEvents_.closed.empty(); }));
  EXPECT_EQ(peer.events.Kinds(), "open message closed") << "queued messages go out first";
  EXPECT_EQ(peer.events.Find("closed")->code, 4001);
  EXPECT_FALSE(peer.socket->IsOpen());
  ASSERT_NE(serverEvents_.FindClosed(id), nullptr);
  EXPECT_EQ(serverEvents_.FindClosed(id)->code, 4001);

  // A code reserved for local use would break the client's closing handshake: it goes as 1000.
  Peer& second = AddPeer();
  ASSERT_TRUE(OpenBoth(second, Url()));
  server_->Close(serverEvents_.connected.back(), 1006);
  ASSERT_TRUE(PumpUntil([&] { return second.events.Has("closed"); }));
  EXPECT_EQ(second.events.Kinds(), "open closed");
  EXPECT_EQ(second.events.Find("closed")->code, 1000);
}

TEST_F(WebSocketLoopbackTest, ServesIpv6Loopback) {
  WebSocketServer::Options options;
  options.address = "::1";
  // Does not use StartServer(), whose ASSERT would fail the test on a machine without ::1, where
  // this one should be skipped. It therefore has to set `serverEvents_.server` itself before
  // echoing.
  server_ = std::make_unique<WebSocketServer>(options);
  std::string error;
  if (!server_->Start(error)) GTEST_SKIP() << "no IPv6 loopback here: " << error;
  serverEvents_.server = server_.get();
  serverEvents_.echo = true;
  Peer& peer = AddPeer();
  ASSERT_TRUE(OpenBoth(peer, Url("ws", "[::1]")));
  EXPECT_EQ(serverEvents_.remote, "::1");
  ASSERT_TRUE(peer.socket->Send(Pattern(3, 3)));
  ASSERT_TRUE(PumpUntil([&] { return peer.events.Has("message"); }));
}

TEST_F(WebSocketLoopbackTest, ServerStoppingIsAnErrorThenClosedOnClient) {
  StartServer();
  Peer& peer = AddPeer();
  ASSERT_TRUE(OpenBoth(peer, Url()));
  server_->Stop();
  ASSERT_TRUE(PumpUntil([&] { return peer.events.Has("closed"); }));
  EXPECT_EQ(peer.events.Kinds(), "open error closed");
  // 1006 is the code for a connection that ended without a close frame. It is reported locally and
  // never travels on the wire, which fits the error event that comes before it.
  EXPECT_EQ(peer.events.Find("closed")->code, 1006);
  EXPECT_FALSE(peer.socket->IsOpen());
}

TEST_F(WebSocketLoopbackTest, WssRoundTripWithTestCertificate) {
  // Both kinds of entry are needed because the loop dials the server by name and by address, and
  // an IP address is checked against IP entries, not DNS ones.
  nettest::TestPki pki = nettest::MakeTestPki("DNS:localhost,IP:127.0.0.1");
  WebSocketServer::Options options;
  options.tlsCertificateChainPem = pki.leafCertificatePem;
  options.tlsPrivateKeyPem = pki.leafPrivateKeyPem;
  StartServer(options);
  serverEvents_.echo = true;
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    WebSocketClient::Options clientOptions;
    clientOptions.extraCaPem = pki.caCertificatePem;
    Peer& peer = AddPeer(clientOptions);
    ASSERT_TRUE(OpenBoth(peer, Url("wss", host)));
    // 64 KiB is 65,536 bytes, one more than a 16-bit frame length can hold, and more than the 16
    // KiB that fit in one TLS record.
    Bytes payload = Pattern(64 * 1024, 9);
    ASSERT_TRUE(peer.socket->Send(payload));
    ASSERT_TRUE(PumpUntil([&] { return peer.events.Has("message"); }));
    EXPECT_EQ(peer.events.Messages(), std::vector<Bytes>{payload});
    peer.socket->Close();
    ASSERT_TRUE(PumpUntil([&] { return peer.events.Has("closed"); }));
    EXPECT_EQ(peer.events.Kinds(), "open message closed");
  }
}

TEST_F(WebSocketLoopbackTest, WssRefusesCertificatesItCannotVerify) {
  struct Case {
    const char* name;
    const char* subjectAltNames;
    bool trustCa;
    const char* host;
  };
  // Each case breaks one thing. The first has matching names but an unknown CA; the other two
  // trust the CA but dial a host the certificate does not list.
  for (const Case& c : {Case{"untrusted CA", "DNS:localhost,IP:127.0.0.1", false, "localhost"},
                        Case{"other name", "DNS:other.test", true, "localhost"},
                        Case{"no IP entry", "DNS:localhost", true, "127.0.0.1"}}) {
    SCOPED_TRACE(c.name);
    nettest::TestPki pki = nettest::MakeTestPki(c.subjectAltNames);
    WebSocketServer::Options options;
    options.tlsCertificateChainPem = pki.leafCertificatePem;
    options.tlsPrivateKeyPem = pki.leafPrivateKeyPem;
    StartServer(options);
    WebSocketClient::Options clientOptions;
    if (c.trustCa) clientOptions.extraCaPem = pki.caCertificatePem;
    Peer& peer = AddPeer(clientOptions);
    peer.socket->Open(Url("wss", c.host));
    ASSERT_TRUE(PumpUntil([&] { return peer.events.Has("closed"); }));
    EXPECT_EQ(peer.events.Kinds(), "error closed");
    EXPECT_TRUE(Contains(peer.events.Find("error")->text, "certificate"))
        << peer.events.Find("error")->text;
    // The recorder is kept across all three servers, so this also shows that no earlier case got
    // through.
    EXPECT_TRUE(serverEvents_.connected.empty());
  }
}

TEST_F(WebSocketLoopbackTest, ServerAcceptsOnlyItsPath) {
  StartServer();
  Peer& wrong = AddPeer();
  wrong.socket->Open(Url("ws", "127.0.0.1", "/other"));
  ASSERT_TRUE(PumpUntil([&] { return wrong.events.Has("closed"); }));
  EXPECT_EQ(wrong.events.Kinds(), "error closed");
  EXPECT_TRUE(Contains(wrong.events.Find("error")->text, "HTTP 404"))
      << wrong.events.Find("error")->text;

  Peer& right = AddPeer();
  // The query string takes no part in the path match: "/ws?client=1" is accepted as "/ws".
  ASSERT_TRUE(OpenBoth(right, Url("ws", "127.0.0.1", "/ws?client=1")));
  EXPECT_EQ(serverEvents_.connected.size(), 1u) << "the refused request never reached the logic";
}

TEST_F(WebSocketLoopbackTest, OversizeMessageEndsTheConnection) {
  constexpr std::size_t kLimit = 1024;
  WebSocketServer::Options options;
  options.maxMessageBytes = kLimit;
  StartServer(options);
  WebSocketClient::Options clientOptions;
  clientOptions.maxMessageBytes = kLimit;

  // Client to server: exactly the limit passes, one byte more closes with 1009.
  Peer& sender = AddPeer(clientOptions);
  ASSERT_TRUE(OpenBoth(sender, Url()));
  ASSERT_TRUE(sender.socket->Send(Pattern(kLimit, 1)));
  // The sender has the same 1024-byte limit, yet Send() takes 1025 bytes: maxMessageBytes bounds
  // what a side receives, not what it sends.
  ASSERT_TRUE(sender.socket->Send(Pattern(kLimit + 1, 2)));
  ASSERT_TRUE(
      PumpUntil([&] { return sender.events.Has("closed") && !serverEvents_.closed.empty(); }));
  EXPECT_EQ(serverEvents_.messages, std::vector<Bytes>{Pattern(kLimit, 1)});
  EXPECT_EQ(serverEvents_.closed.back().code, 1009);
  EXPECT_EQ(sender.events.Find("closed")->code, 1009)
      << sender.events.Kinds() << " "
      << (sender.events.Has("error") ? sender.events.Find("error")->text : "");

  // Server to client: the same rule on the client's side.
  Peer& receiver = AddPeer(clientOptions);
  ASSERT_TRUE(OpenBoth(receiver, Url()));
  ConnectionId id = serverEvents_.connected.back();
  ASSERT_TRUE(server_->Send(id, Pattern(kLimit, 3)));
  ASSERT_TRUE(server_->Send(id, Pattern(kLimit + 1, 4)));
  // The first close belongs to `sender` above, so this connection's close is the second.
  ASSERT_TRUE(
      PumpUntil([&] { return receiver.events.Has("closed") && serverEvents_.closed.size() == 2; }));
  EXPECT_EQ(receiver.events.Kinds(), "open message error closed");
  EXPECT_EQ(receiver.events.Messages(), std::vector<Bytes>{Pattern(kLimit, 3)});
  EXPECT_EQ(receiver.events.Find("closed")->code, 1009);
}

TEST_F(WebSocketLoopbackTest, RefusedAddressesReportErrorWithoutNetwork) {
  struct Case {
    const char* url;
    const char* reason;
  };
  for (const Case& c :
       {Case{"ws://router.example.com/ws", "wss://"}, Case{"http://127.0.0.1/ws", "scheme"},
        Case{"ws://127.0.0.1:99999/ws", "port"}, Case{"ws://user@127.0.0.1/ws", "user"}}) {
    SCOPED_TRACE(c.url);
    Peer& peer = AddPeer();
    peer.socket->Open(c.url);
    // A single Poll() with no waiting must deliver both events, so the refusal has to be queued by
    // the time Open() returns. That is what shows the address was rejected up front: 99999, for
    // example, is above the highest port, 65535.
    peer.socket->Poll(peer.events);
    EXPECT_EQ(peer.events.Kinds(), "error closed");
    EXPECT_TRUE(Contains(peer.events.Find("error")->text, c.reason))
        << peer.events.Find("error")->text;
    EXPECT_FALSE(peer.socket->IsOpen());
  }
}

TEST_F(WebSocketLoopbackTest, SilentServerTimesOutAndAbandonedAttemptsEndQuietly) {
  SilentListener silent;
  std::string url = "ws://127.0.0.1:" + std::to_string(silent.Port()) + "/ws";

  WebSocketClient::Options options;
  // Far below kDeadline, so the client's own timeout ends the attempt well before PumpUntil()
  // would give up.
  options.openTimeout = 200ms;
  Peer& timed = AddPeer(options);
  timed.socket->Open(url);
  ASSERT_TRUE(PumpUntil([&] { return timed.events.Has("closed"); }));
  EXPECT_EQ(timed.events.Kinds(), "error closed");
  EXPECT_TRUE(Contains(timed.events.Find("error")->text, "timed out"));

  // Closed while opening: only the Closed event, no error.
  Peer& closed = AddPeer();
  closed.socket->Open(url);
  closed.socket->Close();
  ASSERT_TRUE(PumpUntil([&] { return closed.events.Has("closed"); }));
  EXPECT_EQ(closed.events.Kinds(), "closed");

  // Destroyed while opening, by name and by address: returns without waiting for the attempt.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    // Goes out of scope at the end of each pass without ever being polled, so its destructor runs
    // while the attempt is still pending. `silent` is declared earlier and outlives it.
    WebSocketClient abandoned;
    abandoned.Open("ws://" + std::string(host) + ":" + std::to_string(silent.Port()) + "/ws");
  }
}

TEST_F(WebSocketLoopbackTest, ServerDropsConnectionsThatNeverFinishTheHandshake) {
  WebSocketServer::Options options;
  options.handshakeTimeout = 100ms;
  StartServer(options);
  RawConnection silent(server_->Port());
  // Watching the count rise to 1 first would race the 100 ms timeout on a slow machine; the
  // server hanging up on the silent peer shows both that it was taken and that it was dropped.
  ASSERT_TRUE(silent.ClosedByPeer());
  // The peer can see the hang-up slightly before the server's count drops, so the count is waited
  // for, not checked once.
  ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 0; }));
  EXPECT_TRUE(serverEvents_.connected.empty());
  EXPECT_TRUE(serverEvents_.closed.empty()) << "never-open connections have no Closed event";
}

TEST(WebSocketServerStart, RefusesBadSettingsWithReason) {
  nettest::TestPki pki = nettest::MakeTestPki("DNS:localhost");
  // A second, independent key pair: its key is well formed but does not belong to the first
  // certificate, which separates a mismatch from unreadable PEM.
  nettest::TestPki other = nettest::MakeTestPki("DNS:localhost");
  WebSocketServer occupant;
  std::string error;
  ASSERT_TRUE(occupant.Start(error)) << error;

  struct Case {
    const char* name;
    std::function<void(WebSocketServer::Options&)> change;
    const char* reason;
  };
  std::vector<Case> cases{
      {"name as address", [](auto& o) { o.address = "localhost"; }, "not an IP address"},
      {"port in use", [&](auto& o) { o.port = occupant.Port(); }, "could not listen"},
      {"garbage certificate",
       [&](auto& o) {
         o.tlsCertificateChainPem = "not a certificate";
         o.tlsPrivateKeyPem = pki.leafPrivateKeyPem;
       },
       "certificate"},
      {"key of another certificate",
       [&](auto& o) {
         o.tlsCertificateChainPem = pki.leafCertificatePem;
         o.tlsPrivateKeyPem = other.leafPrivateKeyPem;
       },
       "private key"},
      {"certificate without key",
       [&](auto& o) { o.tlsCertificateChainPem = pki.leafCertificatePem; }, "private key"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebSocketServer::Options options;
    c.change(options);
    WebSocketServer server(options);
    // Cleared so that a reason left by the previous case can't satisfy the check below.
    error.clear();
    EXPECT_FALSE(server.Start(error));
    EXPECT_TRUE(Contains(error, c.reason)) << error;
    EXPECT_EQ(server.Port(), 0);
    EXPECT_EQ(error.find("PRIVATE KEY-----"), std::string::npos) << "no key material in errors";
  }
}

TEST(WebSocketClientSetup, BadTrustedCertificatesAreAnError) {
  WebSocketClient::Options options;
  options.extraCaPem = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
  WebSocketClient socket(options);
  ClientRecorder events;
  // Nothing needs to listen on this port. The check for "not valid PEM" tells the bad certificate
  // setting apart from a failed connection.
  socket.Open("wss://127.0.0.1:1/ws");
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!events.Has("closed") && std::chrono::steady_clock::now() < deadline) {
    socket.Poll(events);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(events.Kinds(), "error closed");
  ASSERT_TRUE(events.Has("error"));
  EXPECT_TRUE(Contains(events.Find("error")->text, "not valid PEM")) << events.Find("error")->text;
}

TEST_F(WebSocketLoopbackTest, HandlerMayDestroyItsOwnSocket) {
  StartServer();
  Peer& onOpen = AddPeer();
  // Destroys the client while its own Poll() is still on the stack. After that no further event
  // may arrive, so the kinds below stop at "open" and "error" with no "closed" behind them.
  onOpen.events.onOpen = [&](WebSocketClient&) { onOpen.socket.reset(); };
  onOpen.socket->Open(Url());
  Peer& onError = AddPeer();
  onError.events.onError = [&](WebSocketClient&) { onError.socket.reset(); };
  onError.socket->Open("ws://router.example.com/ws");
  ASSERT_TRUE(PumpUntil([&] { return !onOpen.socket && !onError.socket; }));
  EXPECT_EQ(onOpen.events.Kinds(), "open");
  EXPECT_EQ(onError.events.Kinds(), "error");
}

TEST_F(WebSocketLoopbackTest, EventsNameTheSocketTheyComeFrom) {
  StartServer();
  serverEvents_.echo = true;
  ClientRecorder shared;
  Peer& a = AddPeer();
  Peer& b = AddPeer();
  a.listener = &shared;
  b.listener = &shared;
  a.socket->Open(Url());
  b.socket->Open(Url());
  // OpenBoth() would not work here: it looks in the peer's own `events`, which stays empty while
  // `listener` points at `shared`.
  ASSERT_TRUE(PumpUntil([&] { return a.socket->IsOpen() && b.socket->IsOpen(); }));
  ASSERT_TRUE(a.socket->Send(Pattern(3, 'a')));
  ASSERT_TRUE(b.socket->Send(Pattern(5, 'b')));
  ASSERT_TRUE(PumpUntil([&] { return shared.Messages().size() == 2; }));
  for (const auto& entry : shared.entries) {
    if (entry.kind != "message") continue;
    // The echo returns each payload to its sender, so the length names the socket: 3 bytes belong
    // to `a`, 5 to `b`.
    EXPECT_EQ(entry.socket, entry.bytes.size() == 3 ? a.socket.get() : b.socket.get());
  }
  EXPECT_NE(a.socket->Id(), b.socket->Id());
}

TEST_F(WebSocketLoopbackTest, SlowReaderPausesTheNetworkAndLosesNothing) {
  constexpr std::uint32_t kCount = 200;
  constexpr std::size_t kQueue = 4;
  WebSocketServer::Options options;
  options.maxQueuedEvents = kQueue;
  StartServer(options);
  WebSocketClient::Options clientOptions;
  clientOptions.maxQueuedEvents = kQueue;
  Peer& peer = AddPeer(clientOptions);
  ASSERT_TRUE(OpenBoth(peer, Url()));
  ConnectionId id = serverEvents_.connected.front();

  std::vector<Bytes> expected;
  // All 200 messages go out in both directions before anything is polled. With queues of 4 events,
  // most of them must wait outside the event queue, and each side needs at least 50 polls to take
  // them in.
  for (std::uint32_t i = 0; i < kCount; ++i) {
    expected.push_back(Index(i));
    ASSERT_TRUE(server_->Send(id, expected.back()));
    ASSERT_TRUE(peer.socket->Send(expected.back()));
  }
  // Each poll hands over at most one queue's worth: the worker stopped reading at the limit.
  std::size_t largestClientBatch = 0;
  std::size_t largestServerBatch = 0;
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // Polls by hand instead of using PumpUntil(), because the batch sizes returned by Poll() are
  // what is being measured.
  while ((peer.events.Messages().size() < kCount || serverEvents_.messages.size() < kCount) &&
         std::chrono::steady_clock::now() < deadline) {
    largestClientBatch = std::max(largestClientBatch, peer.socket->Poll(peer.events));
    largestServerBatch = std::max(largestServerBatch, server_->Poll(serverEvents_));
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(peer.events.Messages(), expected);
  EXPECT_EQ(serverEvents_.messages, expected);
  EXPECT_LE(largestClientBatch, kQueue);
  EXPECT_LE(largestServerBatch, kQueue);
}

TEST_F(WebSocketLoopbackTest, FullSendQueueDropsTheConnection) {
  constexpr std::size_t kChunk = 256 * 1024;
  WebSocketServer::Options options;
  options.maxQueuedEvents = 1;
  // 1 << 20 is 1,048,576 bytes, exactly four chunks of 256 KiB. Data already passed on to the
  // network comes on top, so the number of sends that succeed is not fixed.
  options.maxQueuedSendBytes = 1 << 20;
  StartServer(options);

  // The server stops reading once one message waits for Poll(), and is not polled any more.
  WebSocketClient::Options clientOptions;
  clientOptions.maxQueuedSendBytes = 1 << 20;
  Peer& writer = AddPeer(clientOptions);
  ASSERT_TRUE(OpenBoth(writer, Url()));
  Bytes chunk = Pattern(kChunk, 1);
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // The loop ends when Send() refuses a chunk. The deadline only guards against a connection that
  // never backs up.
  while (writer.socket->Send(chunk) && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_FALSE(writer.socket->IsOpen());
  // Passing false leaves the server unpolled; polling it would let it read again and ease the
  // backlog under test.
  ASSERT_TRUE(PumpUntil([&] { return writer.events.Has("closed"); }, false));
  EXPECT_EQ(writer.events.Kinds(), "open error closed");
  EXPECT_TRUE(Contains(writer.events.Find("error")->text, "send queue is full"));

  // The other way round: a client that is never polled stops reading.
  clientOptions.maxQueuedEvents = 1;
  Peer& idle = AddPeer(clientOptions);
  ASSERT_TRUE(OpenBoth(idle, Url()));
  // Only switched off after OpenBoth(), which needs this peer polled to see its open event.
  idle.poll = false;
  ConnectionId id = serverEvents_.connected.back();
  deadline = std::chrono::steady_clock::now() + kDeadline;
  while (server_->Send(id, chunk) && std::chrono::steady_clock::now() < deadline) {
  }
  // The server is polled again here, and the close of `writer` is recorded too, so the lookup goes
  // by id and not by position.
  ASSERT_TRUE(PumpUntil([&] { return serverEvents_.FindClosed(id) != nullptr; }));
  EXPECT_TRUE(Contains(serverEvents_.FindClosed(id)->reason, "send queue"))
      << serverEvents_.FindClosed(id)->reason;
}

TEST_F(WebSocketLoopbackTest, ConnectionLimitRefusesFurtherClients) {
  WebSocketServer::Options options;
  options.maxConnections = 1;
  StartServer(options);
  Peer& first = AddPeer();
  ASSERT_TRUE(OpenBoth(first, Url()));
  Peer& second = AddPeer();
  second.socket->Open(Url());
  ASSERT_TRUE(PumpUntil([&] { return second.events.Has("closed"); }));
  EXPECT_EQ(second.events.Kinds(), "error closed");
  // The refused client leaves no trace in the server's events, and the connection holding the only
  // slot stays open.
  EXPECT_EQ(serverEvents_.connected.size(), 1u);
  EXPECT_TRUE(first.socket->IsOpen());
}

}  // namespace
