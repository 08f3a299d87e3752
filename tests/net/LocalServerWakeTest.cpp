// The local server's own thread against the client's router socket: a request wakes the
// sleeping server at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "RouterFixture.h"
#include "net/Network.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketListener.h"
#include "server/DropCounter.h"
#include "server/LocalServer.h"

namespace net::testing {
namespace {

// Keeps the endpoint name of every readable packet in arrival order, so the test can compare the
// whole conversation at once. Errors and closes are ignored; they show up as answers that never
// come.
class Answers final : public WebSocketListener {
 public:
  void OnWebSocketOpen(WebSocketClient&) override { open = true; }
  void OnWebSocketError(WebSocketClient&, std::string_view) override {}
  void OnWebSocketClosed(WebSocketClient&, std::uint16_t, std::string_view) override {}
  void OnWebSocketMessage(WebSocketClient&, std::span<const std::uint8_t> bytes) override {
    const Packets::Packet* packet = Network::ReadPacket(bytes, scratch);
    // The endpoint is an optional FlatBuffers string and reads as null when absent. str() copies
    // it, so nothing kept here depends on the received bytes.
    if (packet != nullptr && packet->Endpoint() != nullptr) {
      endpoints.push_back(packet->Endpoint()->str());
    }
  }
  bool open = false;
  std::vector<std::string> endpoints;
  skarvel::schema::AlignedBytes scratch;
};

// The thread would otherwise sleep for half a minute: the join and the user record can only be
// answered in time if each arrival wakes it.
TEST(LocalServerWakeTest, RouterRequestsWakeTheSleepingServer) {
  server::DropCounter::SetSink({});
  server::LocalServerConfig config;
  config.idleWakeSeconds = 30.0;
  server::LocalServer local;
  std::string error;
  ASSERT_TRUE(local.Start(config, error)) << error;

  WebSocketClient socket;
  Answers answers;
  socket.Open(local.RouterUrl());
  // One deadline covers the opening and both answers together, and it lies well inside the 30
  // second idle sleep.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Returns when enough answers are in or when time is up, without saying which; the comparison at
  // the end reports a missing answer.
  const auto waitFor = [&](std::size_t count) {
    while (answers.endpoints.size() < count && std::chrono::steady_clock::now() < until) {
      socket.Poll(answers);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  while (!answers.open && std::chrono::steady_clock::now() < until) {
    socket.Poll(answers);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(answers.open);
  flatbuffers::FlatBufferBuilder join;
  join.Finish(Packets::CreateRouterJoinDirect(join, 0, "1.0.0", "device-wake", ""));
  socket.Send(Network::CreatePacket("r", "JO", {join.GetBufferPointer(), join.GetSize()}, 0));
  // Waiting for the join answer before sending the next request gives that request a wake of its
  // own. Sent together, both could be served by a single wake.
  waitFor(1);
  flatbuffers::FlatBufferBuilder get;
  get.Finish(Packets::CreateUserGetDirect(get, "Wake", 0, "1.0.0", "device-wake"));
  socket.Send(Network::CreatePacket("u", "UG", {get.GetBufferPointer(), get.GetSize()}, 0));
  waitFor(2);
  // The join JO is answered as JA, while the user request UG is answered under its own name.
  EXPECT_EQ(answers.endpoints, (std::vector<std::string>{"JA", "UG"}));
  socket.Close();
  local.Stop();
}

}  // namespace
}  // namespace net::testing
