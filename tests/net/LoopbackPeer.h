// The server's end of a game channel on UDP loopback, for tests of the client's UDPManager: our
// netcode.io server with one ClientEndpoint behind it, which records every request it receives
// and answers JoinMatch with a join acknowledgement (player 2, room "QWERTY").
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "net/ChannelHarness.h"
#include "netcode/Netcode.h"
#include "netcode/UdpTransport.h"
#include "schema/MessageFixtures.h"
#include "server/ClientEndpoint.h"

namespace channel_test {

class LoopbackPeer {
 public:
  LoopbackPeer()
      : socket_(netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error)) {
    if (!socket_) return;
    server_ = std::make_unique<netcode::Server>(
        *socket_,
        netcode::ServerConfig{.protocolId = kProtocolId, .privateKey = TestKey(), .unixTime = {}});
    if (!server_->Start(socket_->LocalAddress(), 1)) {
      error = "the server did not start";
      server_.reset();
      return;
    }
    server_->SetClientConnectedCallback([this](int index) { clientIndex_ = index; });
    peer_ = std::make_unique<server::ClientEndpoint>(
        [this](std::span<const std::uint8_t> d) { server_->SendPayload(clientIndex_, d); },
        [this](Endpoint e, std::span<const std::uint8_t>, std::uint16_t, bool reliable) {
          requests.push_back(e);
          if (reliable && e == Endpoint::JoinMatch) {
            peer_->Send(Endpoint::JoinMatch, skarvel::fixtures::JoinMatchAck(), true);
          }
        });
    server_->SetPayloadCallback(
        [this](int, std::span<const std::uint8_t> d) { peer_->OnDatagram(d); });
  }

  bool Started() const { return server_ != nullptr; }

  // A connect token naming this server, made now and valid for a minute.
  std::vector<std::uint8_t> Token() const {
    const std::array<netcode::Address, 1> servers{socket_->LocalAddress()};
    netcode::ConnectTokenParams p;
    p.protocolId = kProtocolId;
    p.createTimestamp = UnixNow();
    p.expireTimestamp = p.createTimestamp + 60;
    p.serverAddresses = servers;
    p.privateKey = TestKey();
    const auto token = netcode::GenerateConnectToken(p);
    return {token->begin(), token->end()};
  }
  static std::uint64_t UnixNow() { return static_cast<std::uint64_t>(std::time(nullptr)); }

  // Seconds since the peer was made.
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  void Update() {
    server_->Update(Seconds());
    peer_->Update(Seconds());
  }

  std::string error;
  // Every message the client sent, in the order the server's end delivered them.
  std::vector<Endpoint> requests;

 private:
  std::unique_ptr<netcode::UdpTransport> socket_;
  std::unique_ptr<netcode::Server> server_;
  std::unique_ptr<server::ClientEndpoint> peer_;
  int clientIndex_ = -1;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace channel_test
