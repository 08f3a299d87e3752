/*
 * Runs the game's UDP connection against a server peer on loopback, from connecting through
 * joining a room to shutting down. Each round of the loop serves the peer, advances a manual clock
 * by one frame and runs the engine's main loop, where the manager's results come out. They are
 * checked in three places: events on the bus, calls to the manager's consumer and the game info
 * stored in the user manager. The managers are process-wide singletons, so the test resets them at
 * both ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "match/EventManager.h"
#include "match/MainThreadExecuter.h"
#include "net/ChannelHarness.h"
#include "net/LoopbackPeer.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"

namespace channel_test {
namespace {

class Listener final : public engine::Component {
 public:
  int accepted = 0;
  std::vector<std::string> refusals;
  void OnAccepted(const Game::EventData*) { ++accepted; }
  void OnRefused(const Game::EventData* data) {
    // The cast is unchecked, so this handler may only be registered for an event that carries a
    // string, as RoomJoinFailed does here.
    refusals.push_back(static_cast<const Game::EventDataString*>(data)->value);
  }
};

// The component in the engine: its socket, the executer's queues, the event bus, the request
// builders and the account's game info, against our netcode.io server and its channel end on
// loopback.
TEST(UDPManagerTest, ConnectsJoinsAndStoresTheGameInfoOverLoopback) {
  Game::EventManager::ResetForTests();
  net::UserManager::ResetForTests();
  net::UDPManager::ResetForTests();
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  // The queues are static, so work left by an earlier test would otherwise run in this test's
  // first frame.
  Game::MainThreadExecuter::FixedUpdateQueue().Drain();
  Game::MainThreadExecuter::EndOfFrameQueue().Drain();
  Game::MainThreadExecuter::Create();
  auto* events = Game::EventManager::Make();
  auto* account = net::UserManager::Make();
  auto* listener = engine::GameObject::Create("Listener")->AddComponent<Listener>();
  events->Listen(Game::EventNames::ServerAccepted, listener, &Listener::OnAccepted);
  events->Listen(Game::EventNames::RoomJoinFailed, listener, &Listener::OnRefused);
  auto* manager = net::UDPManager::Make();
  ASSERT_NE(manager->Channel(), nullptr);
  RecordingLinks consumer;
  // Set before connecting so that the consumer sees the very first call, ServerAccepted.
  manager->SetConsumer(&consumer);

  LoopbackPeer peer;
  ASSERT_TRUE(peer.Started()) << peer.error;
  manager->ConnectToServer(peer.Token(), LoopbackPeer::UnixNow());

  bool joined = false;
  // Player number 0 means that no join answer has been stored yet. The five-second limit ends the
  // loop if none arrives, and the checks below then fail.
  while (peer.Seconds() < 5.0 && account->GetGameInfo().PlayerNumber == 0) {
    peer.Update();
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
    // The accepted count stays at 1 in later rounds, so the joined flag is what keeps the request
    // from being sent again every frame.
    if (listener->accepted == 1 && !joined) {
      net::PacketHelper::SendJoinMatch();  // as the main menu answers "n-usa"
      joined = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(listener->accepted, 1);
  ASSERT_FALSE(peer.requests.empty());
  EXPECT_EQ(peer.requests.front(), Endpoint::JoinMatch);
  EXPECT_EQ(account->GetGameInfo().PlayerNumber, 2);
  EXPECT_EQ(account->GetGameInfo().RoomID, "QWERTY");
  // Exactly two calls in this order: a repeated acceptance or a join answer reported twice would
  // change the count.
  ASSERT_EQ(consumer.calls.size(), 2u);
  EXPECT_EQ(consumer.calls[0], "ServerAccepted");
  EXPECT_EQ(consumer.calls[1], "JoinAccepted(2,QWERTY,3)");
  EXPECT_TRUE(listener->refusals.empty());

  manager->DisconnectFromServer();
  EXPECT_FALSE(manager->Channel()->Connected());
  // Unregisters the test's component before the singletons are torn down, so the bus no longer
  // refers to it.
  events->RemoveAllListeners(listener);
  net::UDPManager::Destroy();
  // One more frame runs before the check, so that destruction put off until the end of a frame has
  // also taken place.
  clock.Advance(1.0 / 60.0);
  loop.RunFrame();
  EXPECT_EQ(net::UDPManager::i(), nullptr);
  net::UDPManager::ResetForTests();
  Game::EventManager::ResetForTests();
  net::UserManager::ResetForTests();
}

}  // namespace
}  // namespace channel_test
