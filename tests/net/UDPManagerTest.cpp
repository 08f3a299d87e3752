#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "match/EventManager.h"
#include "match/MainThreadExecuter.h"
#include "net/ChannelHarness.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"

namespace channel_test {
namespace {

class Listener final : public engine::Component {
 public:
  int accepted = 0;
  std::vector<std::string> refusals;
  void OnAccepted(const Game::EventData*) { ++accepted; }
  void OnRefused(const Game::EventData* data) {
    refusals.push_back(static_cast<const Game::EventDataString*>(data)->value);
  }
};

// The component in the engine: its socket, the executer's queues, the event bus and the request
// builders, against our netcode.io server on loopback.
TEST(UDPManagerTest, ConnectsPublishesAndCarriesRequestsOverLoopback) {
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  Game::MainThreadExecuter::FixedUpdateQueue().Drain();
  Game::MainThreadExecuter::EndOfFrameQueue().Drain();
  Game::MainThreadExecuter::Create();
  auto* events = Game::EventManager::Make();
  auto* listener = engine::GameObject::Create("Listener")->AddComponent<Listener>();
  events->Listen(Game::EventNames::ServerAccepted, listener, &Listener::OnAccepted);
  events->Listen(Game::EventNames::RoomJoinFailed, listener, &Listener::OnRefused);
  auto* manager = Game::UDPManager::Make();
  ASSERT_NE(manager->Channel(), nullptr);
  RecordingLinks consumer;
  manager->SetConsumer(&consumer);

  std::string error;
  auto socket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  ASSERT_TRUE(socket) << error;
  netcode::Server server(*socket,
                         {.protocolId = kProtocolId, .privateKey = TestKey(), .unixTime = {}});
  ASSERT_TRUE(server.Start(socket->LocalAddress(), 1));
  EnvelopeReader reader;
  server.SetPayloadCallback([&](int, std::span<const std::uint8_t> d) { reader.Add(d); });

  const std::array<netcode::Address, 1> servers{socket->LocalAddress()};
  netcode::ConnectTokenParams p;
  p.protocolId = kProtocolId;
  p.createTimestamp = static_cast<std::uint64_t>(std::time(nullptr));
  p.expireTimestamp = p.createTimestamp + 60;
  p.serverAddresses = servers;
  p.privateKey = TestKey();
  manager->ConnectToServer(*netcode::GenerateConnectToken(p), p.createTimestamp);

  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  bool joined = false;
  while (seconds() < 5.0 && reader.envelopes.empty()) {
    server.Update(seconds());
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
    if (listener->accepted == 1 && !joined) {
      Game::PacketHelper::SendJoinMatch();  // as the main menu answers "n-usa"
      joined = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(listener->accepted, 1);
  EXPECT_EQ(consumer.calls, std::vector<std::string>{"ServerAccepted"});
  ASSERT_FALSE(reader.envelopes.empty());
  const auto& join = reader.envelopes.front();
  EXPECT_TRUE(join.reliable);
  ASSERT_EQ(join.messages.size(), 1u);
  EXPECT_EQ(join.messages[0].endpoint, Endpoint::JoinMatch);
  EXPECT_EQ(join.messages[0].sequence, 0);

  manager->DisconnectFromServer();
  EXPECT_FALSE(manager->Channel()->Connected());
  events->RemoveAllListeners(listener);
  Game::UDPManager::Destroy();
  clock.Advance(1.0 / 60.0);
  loop.RunFrame();
  EXPECT_EQ(Game::UDPManager::i(), nullptr);
  Game::UDPManager::ResetForTests();
  Game::EventManager::ResetForTests();
}

}  // namespace
}  // namespace channel_test
