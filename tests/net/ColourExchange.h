// The client's message channel joined to the game server (netcode.io server, one ClientEndpoint
// per client, a lobby room) over the seeded simulated network, on one manual clock. The client
// asks for colour after colour reliably and the room answers every ask reliably, so each ask and
// each answer is a reliable message of the product's own channel, one stream each way. Shared by
// the end-to-end tests and the channel benchmark; no test framework inside.
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "net/ChannelLinks.h"
#include "net/MessageChannel.h"
#include "netcode/Netcode.h"
#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"
#include "server/GameServer.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "util/MainThreadQueue.h"

namespace channel_test {

class ColourExchange {
 public:
  using Endpoint = UDPPackets::GameUDPEndpoints;
  static constexpr double kStep = 1.0 / 60.0;
  static constexpr int kColours = 12;
  static constexpr std::uint64_t kNow = 1'800'000'000;

  // What the client saw of the answers, checked as they arrive.
  struct Tally {
    std::uint64_t answers = 0;     // colour answers handed on
    std::uint64_t misordered = 0;  // answers whose colour or reliable sequence broke the run
    std::optional<std::uint16_t> lastSequence;
    bool accepted = false;  // the netcode.io connection is up
    bool joined = false;    // the join answer said yes
    bool refused = false;
  };

  ColourExchange(double lossPercent, std::uint64_t seed) : net_(seed, 1 << 16) {
    net_.SetConditions({.latencySeconds = 0.0,
                        .jitterSeconds = 0.0,
                        .lossPercent = lossPercent,
                        .duplicatePercent = 0,
                        .reorderPercent = 0,
                        .reorderSeconds = 0});
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    if (load.station) station_.emplace(std::move(*load.station));
  }

  // Connects with a ticket from the server and joins its room; false when that fails.
  bool Join() {
    if (!station_) return false;
    server::GameServerConfig config;
    config.unixTime = [] { return kNow; };
    server_ = std::make_unique<server::GameServer>(*serverSocket_, *station_, config);
    std::string error;
    if (!server_->Start(kServerAddress, error)) return false;
    server_->Update(time_);  // the server's clock is ours before it holds a seat
    const auto ticket = server_->Admit("user-ada", "Ada");
    if (!ticket) return false;
    channel_.SetUserId("user-ada");
    channel_.ConnectToServer(ticket->token, kNow);
    for (int i = 0; i < 600 && !links_.tally.accepted; ++i) Step();
    if (!links_.tally.accepted) return false;
    flatbuffers::FlatBufferBuilder join;
    join.Finish(UDPPackets::CreateJoinMatch(join));
    channel_.Send(Endpoint::JoinMatch, skarvel::schema::Bytes(join), true);
    for (int i = 0; i < 600 && !links_.tally.joined && !links_.tally.refused; ++i) Step();
    return links_.tally.joined;
  }

  // Asks `count` colours, keeping at most `window` asks unanswered or unacknowledged, and steps
  // until every answer has arrived or `maxSteps` steps have passed. Returns the steps taken.
  int Run(std::uint64_t count, std::uint16_t window, int maxSteps) {
    int steps = 0;
    for (; steps < maxSteps && links_.tally.answers < count; ++steps) {
      while (asked_ < count && asked_ - links_.tally.answers < window &&
             channel_.InFlight() < window) {
        ask_.Clear();
        ask_.Finish(
            UDPPackets::CreatePlayerCustomize(ask_, static_cast<std::uint8_t>(asked_ % kColours)));
        channel_.Send(Endpoint::PlayerCustomize, skarvel::schema::Bytes(ask_), true);
        ++asked_;
      }
      Step();
    }
    return steps;
  }

  void Step() {
    time_ += kStep;
    net_.SetTime(time_);
    server_->Update(time_);
    channel_.Tick(kStep);
    poster_.Drain();
  }

  const Tally& tally() const { return links_.tally; }
  std::uint64_t asked() const { return asked_; }
  net::MessageChannel& channel() { return channel_; }
  double time() const { return time_; }

 private:
  // Checks every answer against the ask it belongs to: colour i mod 12 for the i-th, and
  // consecutive reliable sequences (modulo 2^16) from one answer to the next.
  class Links final : public net::ChannelLinks {
   public:
    void ServerAccepted() override { tally.accepted = true; }
    void JoinRefused(std::string_view) override { tally.refused = true; }
    bool JoinAccepted(const UDPPackets::JoinMatchAck&) override {
      tally.joined = true;
      return true;
    }
    void OnMessage(Endpoint endpoint, std::span<const std::uint8_t> payload,
                   std::uint16_t sequence) override {
      if (endpoint != Endpoint::PlayerCustomize) return;
      const auto* answer = skarvel::schema::Verify<UDPPackets::PlayerCustomizeResponse>(payload);
      const bool inRun =
          answer != nullptr && answer->ColorIndex() == tally.answers % kColours &&
          (!tally.lastSequence || sequence == static_cast<std::uint16_t>(*tally.lastSequence + 1));
      if (!inRun) ++tally.misordered;
      tally.lastSequence = sequence;
      ++tally.answers;
    }
    void ShowDisconnected(int) override {}

    Tally tally;
  };

  class Poster final : public net::MainThreadPoster {
   public:
    bool PostFixedUpdate(Utils::MainThreadQueue::Action a) override {
      return fixed.Post(std::move(a));
    }
    bool PostEndOfFrame(Utils::MainThreadQueue::Action a) override {
      return endOfFrame.Post(std::move(a));
    }
    void Drain() {
      fixed.Drain();
      endOfFrame.Drain();
    }
    Utils::MainThreadQueue fixed;
    Utils::MainThreadQueue endOfFrame;
  };

  const netcode::Address kServerAddress = netcode::Address::IPv4(127, 0, 0, 1, 40000);
  netcode::SimulatedNetwork net_;
  std::unique_ptr<netcode::Transport> serverSocket_ = net_.CreateEndpoint(kServerAddress);
  std::unique_ptr<netcode::Transport> clientSocket_ =
      net_.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, 50000));
  std::optional<skarvel::sim::Station> station_;
  std::unique_ptr<server::GameServer> server_;
  Links links_;
  Poster poster_;
  net::MessageChannel channel_{*clientSocket_, links_, poster_, {.ownThread = false}};
  flatbuffers::FlatBufferBuilder ask_{64};
  std::uint64_t asked_ = 0;
  double time_ = 100.0;
};

}  // namespace channel_test
