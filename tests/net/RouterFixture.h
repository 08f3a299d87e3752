#pragma once

// Shared set-up for the router connection tests: the engine's main loop on a manual clock, a
// scripted socket factory, observers of what the connection tells the rest of the client, and
// builders for the router's envelopes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedSocket.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "net/DropLog.h"
#include "net/Network.h"
#include "net/NetworkManager.h"
#include "net/PlatformManager.h"
#include "net/UserManager.h"
#include "schema/AlignedBytes.h"
#include "schema/Packets_generated.h"

namespace net::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Finish(flatbuffers::FlatBufferBuilder& fbb) {
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

// A router envelope as the router sends it.
inline Bytes Envelope(std::string_view service, std::string_view endpoint,
                      const Bytes& payload = {}) {
  return Network::CreatePacket(service, endpoint, payload, 0);
}

inline Bytes UserGetAnswer(const std::string& id, const std::string& name,
                           const std::string& gameCode) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(Packets::CreateUserGetResponseDirect(fbb, id.c_str(), name.c_str(), gameCode.c_str()));
  return Finish(fbb);
}

inline Bytes NewGameAnswer(const Bytes& token, std::uint64_t serverTime) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(Packets::CreateNewGameResponseDirect(fbb, &token, serverTime));
  return Finish(fbb);
}

// A sent envelope, decoded.
struct Sent {
  std::string service;
  std::string endpoint;
  Bytes payload;
  int sequenceID = 0;
  bool hasUserID = false;
};

inline Sent Decode(const Bytes& bytes) {
  static skarvel::schema::AlignedBytes scratch;
  const Packets::Packet* packet = Network::ReadPacket(bytes, scratch);
  EXPECT_NE(packet, nullptr);
  if (packet == nullptr) return {};
  Sent sent{packet->Service()->str(),
            packet->Endpoint() ? packet->Endpoint()->str() : "",
            {},
            packet->SequenceID(),
            packet->UserID() != nullptr};
  if (packet->Payload()) sent.payload.assign(packet->Payload()->begin(), packet->Payload()->end());
  return sent;
}

inline std::vector<std::string> Endpoints(const SocketRecord& record) {
  std::vector<std::string> out;
  for (const Bytes& bytes : record.sent) out.push_back(Decode(bytes).endpoint);
  return out;
}

class RouterTest : public ::testing::Test {
 protected:
  // Frames of 1/32 s: a binary fraction, so game time adds up without rounding.
  static constexpr double kFrame = 1.0 / 32;

  void SetUp() override {
    NetworkManager::ResetForTests();
    UserManager::ResetForTests();
    Game::EventManager::ResetForTests();
    clock.Set(0);
    loop = std::make_unique<engine::MainLoop>(clock);
    factory = std::make_shared<ScriptedFactory>();
    engine::Prefs::UseFile({});
    DropLog::ResetCounts();
    engine::Log::SetSink(
        [this](engine::LogLevel, const std::string& line) { logLines.push_back(line); });
    NetworkManager::HostName = "router.test";
    NetworkManager::Secure = false;
    NetworkManager::DefaultPort = 80;
    NetworkManager::DefaultAltPort = 80;
    NetworkManager::DefaultPath = "/ws";
    NetworkManager::SocketFactory = factory;
    Network::SetNoticeHook([this](Network::Notice n) { notices.push_back(n); });
    UserManager::SetChannelHandOver([this](std::span<const std::uint8_t> token, std::uint64_t t) {
      handedToken.assign(token.begin(), token.end());
      handedTime = t;
    });
    Game::EventManager::Make()->Listen(Game::EventNames::UserReady, this, &RouterTest::OnUserReady);
    UserManager::Make();
  }

  void TearDown() override {
    loop.reset();  // destroys the managers, which close their sockets
    NetworkManager::SocketFactory.reset();
    Network::SetNoticeHook({});
    UserManager::SetChannelHandOver({});
    engine::Log::SetSink(nullptr);
    logLines.clear();
    notices.clear();
    userLoaded = 0;
    handedTime.reset();
    handedToken.clear();
  }

  NetworkManager& Manager() { return *NetworkManager::Make(); }

  // One frame of the main loop.
  void Step() {
    clock.Advance(kFrame);
    loop->RunFrame();
  }
  // Runs frames while game time stays at or below `t`.
  void RunUntil(double t) {
    while (engine::Time::timeAsDouble() + kFrame <= t) Step();
  }
  void RunFor(double seconds) { RunUntil(engine::Time::timeAsDouble() + seconds); }
  static double Now() { return engine::Time::timeAsDouble(); }

  // Connects, opens the socket and acknowledges the join, in one frame.
  SocketRecord& ConnectAndAck() {
    Manager().Connect();
    SocketRecord& socket = factory->Last();
    socket.QueueOpen();
    socket.QueueMessage(Envelope("r", "JA"));
    Step();
    return socket;
  }

  void OnUserReady(const Game::EventData*) { ++userLoaded; }

  engine::ManualClock clock;
  std::unique_ptr<engine::MainLoop> loop;
  std::shared_ptr<ScriptedFactory> factory;
  std::vector<std::string> logLines;
  std::vector<Network::Notice> notices;
  int userLoaded = 0;
  std::optional<std::uint64_t> handedTime;
  Bytes handedToken;
};

}  // namespace net::testing
