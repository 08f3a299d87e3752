// The embedded server on real loopback sockets, ticked by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Must.h"
#include "ScriptedClient.h"
#include "discovery/RoomList.h"
#include "server/GameServer.h"
#include "server/LocalServer.h"

namespace server::test {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(LocalServer, PracticeRoomOverLoopbackUdpHoldsTheBotsAndTheUser) {
  DropCounter::SetSink({});
  LocalServerConfig config;
  config.bots = 3;
  config.ownThread = false;
  LocalServer local;
  std::string error;
  ASSERT_TRUE(local.Start(config, error)) << error;
  EXPECT_NE(local.RouterPort(), 0);
  EXPECT_NE(local.GamePort(), 0);
  EXPECT_EQ(local.RouterUrl(), "ws://127.0.0.1:" + std::to_string(local.RouterPort()) + "/ws");

  const auto ticket = local.Game()->Admit("user-1", "Solo");
  ASSERT_TRUE(ticket.has_value());
  std::string socketError;
  auto socket = netcode::UdpTransport::Open(*netcode::Address::Parse("127.0.0.1:0"), &socketError);
  ASSERT_NE(socket, nullptr) << socketError;
  ScriptedClient client(std::move(socket));
  client.Connect(ticket->token, Now());
  bool joined = false;
  for (const double end = Now() + 5.0; Now() < end && !joined;) {
    local.Tick(Now());
    client.Update(Now());
    if (client.Connected() && client.Received().empty() &&
        client.Link().GetStats().sentDatagrams == 0) {
      client.SendJoin();
    }
    joined = !client.On(UDPPackets::GameUDPEndpoints::JoinMatch).empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(joined);
  const auto* ack = client.Last<UDPPackets::JoinMatchAck>(UDPPackets::GameUDPEndpoints::JoinMatch);
  ASSERT_NE(ack, nullptr);
  EXPECT_TRUE(ack->Success());
  EXPECT_EQ(Must(Must(ack->CurrentGameState()).Players()).size(), 4u);
  EXPECT_EQ(ack->PlayerIndex(), 4);
  local.Stop();
  EXPECT_FALSE(local.Running());
}

// With nothing to do the server's own thread sleeps on its sockets and timers instead of
// polling them.
TEST(LocalServer, IdleServerThreadSleeps) {
  DropCounter::SetSink({});
  LocalServerConfig config;
  config.bots = 3;
  LocalServer local;
  std::string error;
  ASSERT_TRUE(local.Start(config, error)) << error;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LE(local.Passes(), 5u);
  local.Stop();
}

TEST(LocalServer, StartRefusesWhatCannotWork) {
  struct Case {
    const char* what;
    LocalServerConfig config;
  };
  std::vector<Case> cases(3);
  cases[0] = {"bind address", {}};
  cases[0].config.bindAddress = "localhost; rm -rf /";
  cases[1] = {"station", {}};
  cases[1].config.stationFile = "/nonexistent/station.json";
  cases[2] = {"settings", {}};
  cases[2].config.settings.maxPlayers = 0;
  for (auto& c : cases) {
    c.config.ownThread = false;
    LocalServer local;
    std::string error;
    EXPECT_FALSE(local.Start(c.config, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_FALSE(local.Running());
  }
}

}  // namespace
}  // namespace server::test

namespace server::test {
namespace {

// On the local network the server announces each public room waiting for players (its router
// port, seats, code and the host's name) and says nothing of a private room, whose code only
// its players are given.
TEST(LocalServer, AnnouncesItsPublicWaitingRoomsButNoPrivateOne) {
  DropCounter::SetSink({});
  // A UDP port free at this moment, so parallel runs do not hear each other.
  const std::uint16_t port = [] {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
  }();
  discovery::RoomList list;
  std::string error;
  ASSERT_TRUE(list.Open(port, error)) << error;
  LocalServerConfig config;
  config.ownThread = false;
  config.announcePort = port;
  config.announceName = "Ada";
  LocalServer local;
  ASSERT_TRUE(local.Start(config, error)) << error;
  const auto open = local.Game()->Admit("user-1", "Ada");
  const auto closed = local.Game()->AdmitTo("user-2", "Bo", {"", true});
  ASSERT_TRUE(open.has_value());
  ASSERT_TRUE(closed.ticket.has_value());
  ASSERT_NE(open->roomCode, closed.ticket->roomCode);

  for (const double end = Now() + 5.0; Now() < end && list.Rooms().empty();) {
    local.Tick(Now());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    list.Poll(Now());
  }
  // Both rooms go out in one round: a little longer, and the private one would be here too.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  list.Poll(Now());
  ASSERT_EQ(list.Rooms().size(), 1u);
  const discovery::Announcement& heard = list.Rooms()[0].announcement;
  EXPECT_EQ(heard.roomCode, open->roomCode);
  EXPECT_EQ(heard.routerPort, local.RouterPort());
  EXPECT_EQ(heard.seats, config.settings.maxPlayers);
  EXPECT_EQ(heard.players, 0);  // the seat is held, nobody has joined yet
  EXPECT_EQ(heard.name, "Ada");
  EXPECT_EQ(list.Rooms()[0].AddressText(), "127.0.0.1");
  EXPECT_EQ(list.Drops().Total(), 0u);
  local.Stop();
}

}  // namespace
}  // namespace server::test
