#pragma once

// Shared set-up for the router connection tests: a scripted socket factory, a clock the test
// advances, hooks that record what the connection tells the rest of the client, and builders
// for the router's envelopes.

#include "ScriptedSocket.h"
#include "net/DropLog.h"
#include "net/Network.h"
#include "net/NetworkManager.h"
#include "net/PlatformManager.h"
#include "net/RouterEvents.h"
#include "net/RouterPrefs.h"
#include "net/UserManager.h"
#include "schema/AlignedBytes.h"
#include "schema/Packets_generated.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  Sent sent{packet->Service()->str(), packet->Endpoint() ? packet->Endpoint()->str() : "", {},
            packet->SequenceID(), packet->UserID() != nullptr};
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
  void SetUp() override {
    factory = std::make_shared<ScriptedFactory>();
    now = 0;
    RouterPrefs::DeleteAll();
    DropLog::ResetCounts();
    DropLog::SetSink([this](std::string_view line) { logLines.emplace_back(line); });
    NetworkManager::HostName = "router.test";
    NetworkManager::Secure = false;
    NetworkManager::SocketFactory = factory;
    PlatformManager::SetDeviceIDOverride("device-1");
    Network::SetNoticeHook([this](Network::Notice n) { notices.push_back(n); });
    RouterEvents::SetUserLoadedHook([this] { ++userLoaded; });
    UserManager::SetChannelHandOver([this](std::span<const std::uint8_t> token, std::uint64_t t) {
      handedToken.assign(token.begin(), token.end());
      handedTime = t;
    });
    UserManager::Make();
  }

  void TearDown() override {
    NetworkManager::DestroyInstance();
    UserManager::DestroyInstance();
    NetworkManager::SocketFactory.reset();
    Network::SetNoticeHook({});
    RouterEvents::SetUserLoadedHook({});
    UserManager::SetChannelHandOver({});
    DropLog::SetSink({});
    PlatformManager::SetDeviceIDOverride("");
  }

  NetworkManager& Manager() { return *NetworkManager::Make(); }

  // Frames of 1/32 s: a binary fraction, so the clock adds up without rounding.
  static constexpr double kFrame = 1.0 / 32;

  // Advances the clock to `t`, ticking the manager every frame.
  void RunUntil(double t) {
    while (now + kFrame <= t) {
      now += kFrame;
      Frame();
    }
  }
  void RunFor(double seconds) { RunUntil(now + seconds); }
  void Frame() {
    factory->now = now;
    if (NetworkManager* m = NetworkManager::i()) m->Tick(now);
  }

  // Connects, opens the socket and acknowledges the join.
  SocketRecord& ConnectAndAck() {
    Manager().Connect();
    SocketRecord& socket = factory->Last();
    socket.QueueOpen();
    socket.QueueMessage(Envelope("r", "JA"));
    Frame();
    return socket;
  }

  std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
  double now = 0;
  std::vector<std::string> logLines;
  std::vector<Network::Notice> notices;
  int userLoaded = 0;
  std::optional<std::uint64_t> handedTime;
  Bytes handedToken;
};

}  // namespace net::testing
