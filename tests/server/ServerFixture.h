// A game server on the simulated network with scripted clients, all on one manual clock.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ScriptedClient.h"
#include "server/GameServer.h"
#include "sim/AssetsDir.h"
#include "sim/GameConfig.h"
#include "sim/Station.h"

namespace server::test {

// The shipped station, loaded once.
inline const skarvel::sim::Station& Station() {
  // Loaded on the first call and kept for the process. A failed load aborts, because there would
  // be no station to return a reference to.
  static const skarvel::sim::StationLoad load =
      skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
  if (!load.station) {
    ADD_FAILURE() << load.error;
    std::abort();
  }
  return *load.station;
}

// The shipped task and sabotage tables, loaded once.
inline const skarvel::sim::GameConfig& Tables() {
  static const skarvel::sim::GameConfigLoad load =
      skarvel::sim::GameConfig::Load(skarvel::sim::AssetsDir() / "Configs");
  if (!load.config) {
    ADD_FAILURE() << load.error;
    std::abort();
  }
  return *load.config;
}

// Start has to come before Connect, Join or Step, since those use server_ directly.
class ServerFixture : public ::testing::Test {
 protected:
  static constexpr double kStep = 1.0 / 60.0;

  // The sink is set through a static call, so one installed by an earlier test would otherwise
  // still be in place.
  void SetUp() override { DropCounter::SetSink({}); }

  // `bounds` (optional) sets the limits of the config, such as the open rooms.
  void Start(const MatchSettings& settings, int roomBots = 0,
             const std::function<void(GameServerConfig&)>& bounds = {}) {
    settings_ = settings;
    GameServerConfig config;
    config.settings = settings;
    config.roomBots = roomBots;
    // Runs after the settings and bot count are filled in, so it can replace them; seed and
    // unixTime are assigned afterwards and override whatever it sets there.
    if (bounds) bounds(config);
    config.seed = 7;
    // Wall time follows the manual clock in whole seconds: at time_ 100.5 it reads 1'800'000'100.
    config.unixTime = [this] { return static_cast<std::uint64_t>(1'800'000'000 + time_); };
    serverTransport_ = network_.CreateEndpoint(kServerAddress);
    server_ = std::make_unique<GameServer>(*serverTransport_, Station(), config);
    std::string error;
    ASSERT_TRUE(server_->Start(kServerAddress, error)) << error;
    server_->Update(time_);
  }

  // A client with a token from the server, connected but not joined.
  ScriptedClient& Connect(const std::string& name) {
    const auto ticket = server_->Admit("user-" + name, name);
    EXPECT_TRUE(ticket.has_value());
    roomCode_ = ticket->roomCode;
    // Each client gets its own port, 50000 for the first and 50001 for the second, so their
    // addresses on the network differ.
    const auto port = static_cast<std::uint16_t>(50000 + clients_.size());
    clients_.push_back(std::make_unique<ScriptedClient>(
        network_.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, port))));
    ScriptedClient& client = *clients_.back();
    client.Connect(ticket->token, time_);
    // Allows 120 steps of 1/60 s, two simulated seconds, and stops as soon as the connection is
    // up.
    for (int i = 0; i < 120 && !client.Connected(); ++i) Step();
    EXPECT_TRUE(client.Connected());
    return client;
  }

  // Connects and joins; the JoinMatchAck has arrived on return.
  ScriptedClient& Join(const std::string& name) {
    ScriptedClient& client = Connect(name);
    client.SendJoin();
    for (int i = 0; i < 60 && client.On(UDPPackets::GameUDPEndpoints::JoinMatch).empty(); ++i) {
      Step();
    }
    EXPECT_FALSE(client.On(UDPPackets::GameUDPEndpoints::JoinMatch).empty()) << name;
    return client;
  }

  // The network's clock moves before anyone updates, so clients and server work at the same time_;
  // clients go first in each step.
  void Step() {
    time_ += kStep;
    network_.SetTime(time_);
    for (auto& client : clients_) client->Update(time_);
    server_->Update(time_);
  }
  void Run(double seconds) {
    // Stops at the first step that reaches the end, so it can run over by part of a step.
    for (double end = time_ + seconds; time_ < end;) Step();
  }

  const netcode::Address kServerAddress = netcode::Address::IPv4(127, 0, 0, 1, 40000);
  // Declared before the transports, server and clients, so it is destroyed after them.
  netcode::SimulatedNetwork network_{42};
  std::unique_ptr<netcode::Transport> serverTransport_;
  std::unique_ptr<GameServer> server_;
  // Holding pointers keeps the references returned by Connect and Join valid when more clients are
  // added.
  std::deque<std::unique_ptr<ScriptedClient>> clients_;
  MatchSettings settings_;
  std::string roomCode_;
  double time_ = 100.0;
};

}  // namespace server::test
