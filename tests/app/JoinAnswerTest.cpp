// The join answer on the client's own path: the channel component on a UDP socket, the match
// connector as its consumer (as start-up wires it), the match state, the level loader's ready
// flag and the account, against our netcode.io server and its channel end on loopback, which
// answer the join with a scripted acknowledgement.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MainThreadExecuter.h"
#include "net/ChannelHarness.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"
#include "server/ClientEndpoint.h"
#include "ui/LevelLoader.h"
#include "ui/MatchConnector.h"

namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;

class Observer final : public engine::Component {
 public:
  bool accepted = false;
  std::vector<std::string> refusals;
  void OnAccepted(const Game::EventData*) { accepted = true; }
  void OnRefused(const Game::EventData* data) {
    refusals.push_back(static_cast<const Game::EventDataString*>(data)->value);
  }
};

struct Outcome {
  bool answered = false;
  bool gameReady = false;
  int accountPlayer = 0;
  int matchPlayer = 0;
  int rosterSize = 0;
  std::vector<std::string> refusals;
};

// Connects, sends the join request as the main menu does, and lets the server answer `answer`.
Outcome JoinWith(const fx::Bytes& answer) {
  Game::EventManager::ResetForTests();
  net::UserManager::ResetForTests();
  net::UDPManager::ResetForTests();
  Game::GameplayManager::ResetForTests();
  ui::LevelLoader::GameReady = false;
  Outcome out;
  {
    engine::ManualClock clock;
    engine::MainLoop loop{clock};
    Game::MainThreadExecuter::FixedUpdateQueue().Drain();
    Game::MainThreadExecuter::EndOfFrameQueue().Drain();
    Game::MainThreadExecuter::Create();
    auto* events = Game::EventManager::Make();
    auto* account = net::UserManager::Make();
    auto* observer = engine::GameObject::Create("Observer")->AddComponent<Observer>();
    events->Listen(Game::EventNames::ServerAccepted, observer, &Observer::OnAccepted);
    events->Listen(Game::EventNames::RoomJoinFailed, observer, &Observer::OnRefused);
    auto* manager = net::UDPManager::Make();
    EXPECT_NE(manager->Channel(), nullptr);
    manager->SetConsumer(&ui::MatchConnector::Instance());

    std::string error;
    auto socket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
    EXPECT_TRUE(socket) << error;
    if (!socket) return out;
    netcode::Server server(*socket, {.protocolId = channel_test::kProtocolId,
                                     .privateKey = channel_test::TestKey(),
                                     .unixTime = {}});
    EXPECT_TRUE(server.Start(socket->LocalAddress(), 1));
    int clientIndex = -1;
    server.SetClientConnectedCallback([&](int index) { clientIndex = index; });
    server::ClientEndpoint* peerRef = nullptr;
    server::ClientEndpoint peer(
        [&](std::span<const std::uint8_t> d) { server.SendPayload(clientIndex, d); },
        [&](Endpoint e, std::span<const std::uint8_t>, std::uint16_t, bool reliable) {
          if (reliable && e == Endpoint::JoinMatch && !out.answered) {
            peerRef->Send(Endpoint::JoinMatch, answer, true);
            out.answered = true;
          }
        });
    peerRef = &peer;
    server.SetPayloadCallback([&](int, std::span<const std::uint8_t> d) { peer.OnDatagram(d); });

    const std::array<netcode::Address, 1> servers{socket->LocalAddress()};
    netcode::ConnectTokenParams p;
    p.protocolId = channel_test::kProtocolId;
    p.createTimestamp = static_cast<std::uint64_t>(std::time(nullptr));
    p.expireTimestamp = p.createTimestamp + 60;
    p.serverAddresses = servers;
    p.privateKey = channel_test::TestKey();
    manager->ConnectToServer(*netcode::GenerateConnectToken(p), p.createTimestamp);

    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    bool requested = false;
    // Until the answer was handed on and the frames after it ran.
    double settleUntil = 0.0;
    while (seconds() < 5.0 && (settleUntil == 0.0 || seconds() < settleUntil)) {
      server.Update(seconds());
      peer.Update(seconds());
      clock.Advance(1.0 / 60.0);
      loop.RunFrame();
      if (observer->accepted && !requested) {
        net::PacketHelper::SendJoinMatch();  // as the main menu answers "n-usa"
        requested = true;
      }
      if (settleUntil == 0.0 && (ui::LevelLoader::GameReady || !observer->refusals.empty())) {
        settleUntil = seconds() + 0.2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    out.gameReady = ui::LevelLoader::GameReady;
    out.accountPlayer = account->GetGameInfo().PlayerNumber;
    if (const Game::GameplayManager* match = Game::GameplayManager::i()) {
      out.matchPlayer = match->GetMyPlayerNumber();
      out.rosterSize = match->GetNumPlayers();
    }
    out.refusals = observer->refusals;
    events->RemoveAllListeners(observer);
    manager->DisconnectFromServer();
    net::UDPManager::Destroy();
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }
  net::UDPManager::ResetForTests();
  Game::GameplayManager::ResetForTests();
  Game::EventManager::ResetForTests();
  net::UserManager::ResetForTests();
  ui::LevelLoader::GameReady = false;
  return out;
}

// An accepted answer whose own player number no figure can have is refused like a refusal of
// the server's: the game scene is never let in, and the account keeps no player or room.
TEST(JoinAnswerTest, AnAnswerWithAnImpossibleOwnNumberIsRefusedOnTheLivePath) {
  struct Case {
    const char* what;
    std::uint8_t own;
    bool joins;
  } const cases[] = {
      {"own number 0", 0, false},
      {"own number past the room's size", 11, false},
      {"own number in range", 2, true},
  };
  fx::Settings settings;
  settings.maxPlayers = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = JoinWith(fx::JoinMatchAck(true, "welcome", c.own, "QWERTY", settings));
    ASSERT_TRUE(out.answered);
    EXPECT_EQ(out.gameReady, c.joins);
    EXPECT_EQ(out.accountPlayer, c.joins ? c.own : 0);
    if (c.joins) {
      EXPECT_TRUE(out.refusals.empty());
      EXPECT_EQ(out.matchPlayer, c.own);
      EXPECT_EQ(out.rosterSize, 3);
    } else {
      EXPECT_EQ(out.refusals, std::vector<std::string>{"The server sent an invalid answer."});
      EXPECT_EQ(out.rosterSize, 0);
    }
  }
}

}  // namespace
