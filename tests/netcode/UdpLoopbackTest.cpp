// Client and server over real UDP sockets on the loopback interface (IPv4 and IPv6), ephemeral
// ports, bounded in wall time. The protocol clock is manual; only delivery is real.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"

namespace netcode::test {
namespace {

// Runs the client and server over real sockets, once for each address family, and checks
// connecting, payloads of every size in both directions and disconnecting. Each socket binds to
// port 0 and the system's choice is read back for the token and the server. Protocol time advances
// by hand in `tick`, which also sleeps briefly so that the system can deliver; every wait has a
// tick limit, so a lost datagram ends in a failure and not a hang.
struct Loopback {
  const char* name;
  const char* serverBind;
  const char* clientBind;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const Loopback& l, std::ostream* os) { *os << l.name; }

class UdpLoopback : public ::testing::TestWithParam<Loopback> {};

TEST_P(UdpLoopback, ConnectsAndCarriesEveryPayloadSizeBothWays) {
  std::string error;
  auto serverSocket = UdpTransport::Open(*Address::Parse(GetParam().serverBind), &error);
  // A host without IPv6 skips that case, but a failure to open the IPv4 socket is a test failure.
  if (!serverSocket && std::string(GetParam().name) != "ipv4") {
    GTEST_SKIP() << "no IPv6 loopback here: " << error;
  }
  ASSERT_TRUE(serverSocket) << error;
  auto clientSocket = UdpTransport::Open(*Address::Parse(GetParam().clientBind), &error);
  ASSERT_TRUE(clientSocket) << error;
  // Read back after binding, since the token must name the port the system picked.
  const Address serverAddress = serverSocket->LocalAddress();
  ASSERT_NE(serverAddress.port, 0);

  // The config leaves unixTime at its default, so the token is stamped with the system's time and
  // not the fixed vector timestamps.
  const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  ServerConfig config;
  config.protocolId = kProtocolId;
  config.privateKey = kPrivateKey;
  Server server(*serverSocket, config);
  server.Drops().SetSink(nullptr);
  ASSERT_TRUE(server.Start(serverAddress, 4));
  std::vector<std::vector<std::uint8_t>> atServer, atClient;
  server.SetPayloadCallback(
      [&](int, std::span<const std::uint8_t> p) { atServer.emplace_back(p.begin(), p.end()); });
  Client client(*clientSocket);
  client.SetPayloadCallback(
      [&](std::span<const std::uint8_t> p) { atClient.emplace_back(p.begin(), p.end()); });

  ConnectTokenParams p = VectorTokenParams(std::span(&serverAddress, 1));
  p.createTimestamp = now;
  p.expireTimestamp = now + 60;
  // Drops the pinned vector sequence, which this test does not need.
  p.sequence.reset();
  client.Connect(*GenerateConnectToken(p), 0.0);

  double t = 0.0;
  auto tick = [&] {
    // Protocol time runs faster than real time: 10 ms pass for each 200 microsecond sleep.
    t += 0.01;
    server.Update(t);
    client.Update(t);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  };
  for (int i = 0; i < 2000 && client.State() != ClientState::Connected; ++i) tick();
  ASSERT_EQ(client.State(), ClientState::Connected);
  EXPECT_EQ(server.ClientAddress(0), clientSocket->LocalAddress());

  for (std::size_t size = 1; size <= kMaxPayloadBytes; ++size) {
    // The fill byte is the low byte of the size, so neighbouring payloads differ in content as
    // well as length; size 256 is filled with 0.
    const std::vector<std::uint8_t> payload(size, static_cast<std::uint8_t>(size));
    ASSERT_EQ(client.SendPayload(payload), SendResult::Sent);
    ASSERT_EQ(server.SendPayload(0, payload), SendResult::Sent);
    // UDP discards datagrams when a socket buffer is full, so both sides read after every 100
    // sizes.
    if (size % 100 == 0) tick();
  }
  for (int i = 0;
       i < 2000 && (atServer.size() < kMaxPayloadBytes || atClient.size() < kMaxPayloadBytes);
       ++i) {
    tick();
  }
  // These must stop the test on failure, because the loop below indexes both vectors up to this
  // count.
  ASSERT_EQ(atServer.size(), kMaxPayloadBytes);
  ASSERT_EQ(atClient.size(), kMaxPayloadBytes);
  for (std::size_t i = 0; i < kMaxPayloadBytes; ++i) {
    // Sizes were sent in ascending order, so entry i must hold i + 1 bytes; this checks order as
    // well as completeness.
    EXPECT_EQ(atServer[i].size(), i + 1);
    EXPECT_EQ(atClient[i], atServer[i]);
  }
  client.Disconnect();
  // 200 ticks are 2 seconds, less than the 5 second timeout, so the count must fall because of the
  // disconnect and not through silence.
  for (int i = 0; i < 200 && server.ConnectedClientCount() > 0; ++i) tick();
  EXPECT_EQ(server.ConnectedClientCount(), 0);
}

// The generator makes the names part of the test name, so they may contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Families, UdpLoopback,
                         ::testing::Values(Loopback{"ipv4", "127.0.0.1:0", "127.0.0.1:0"},
                                           Loopback{"ipv6", "[::1]:0", "[::1]:0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UdpTransport, RefusesWhatItCannotReach) {
  std::string error;
  auto v4 = UdpTransport::Open(*Address::Parse("127.0.0.1:0"), &error);
  ASSERT_TRUE(v4) << error;
  const std::uint8_t byte = 1;
  // An IPv4 socket refuses an IPv6 destination, and below a default-constructed address, by
  // returning false.
  EXPECT_FALSE(v4->SendTo(*Address::Parse("[::1]:9"), std::span(&byte, 1)));
  EXPECT_FALSE(v4->SendTo(Address{}, std::span(&byte, 1)));
  std::array<std::uint8_t, 16> buffer{};
  Address from;
  EXPECT_FALSE(v4->ReceiveFrom(from, buffer));  // nothing pending, and it does not block
  // A default-constructed address cannot be bound; the failure must also leave a message in
  // `error`.
  EXPECT_FALSE(UdpTransport::Open(Address{}, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace netcode::test
