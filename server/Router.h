// The router of the local server: one WebSocket per client carrying router envelopes
// (Packets.Packet). It answers the join ("JO" → "JA", or "FU" for a build older than the
// configured minimum), keeps each socket alive with heartbeats ("HB" every few seconds; a socket
// that leaves several unanswered is closed), finds or creates accounts ("UG"), renames ("UP")
// and sends users to a room of the game server with a connect token ("NG").
//
// Accounts live in memory for the life of the process. A display name that is not 1–12 ASCII
// letters or digits is replaced by a generated one.
//
// Owns no thread beyond the WebSocket server's I/O worker; Update(time) handles everything on
// the caller's thread, which must also be the game server's.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "schema/AlignedBytes.h"
#include "server/DropCounter.h"
#include "server/GameServer.h"
#include "server/WebSocketServer.h"

namespace server {

struct RouterConfig {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: an ephemeral port
  std::string path = "/ws";
  // Clients whose build version is older than this (dotted numbers) get "FU"; empty: none.
  std::string minimumBuild;
  double heartbeatSeconds = 5.0;
  // Heartbeats in a row left unanswered before the socket is closed.
  int maxMissedHeartbeats = 3;
  // Accounts held at most; past it, requests for a new account get "SE".
  std::size_t maxAccounts = 100'000;
  // The game server address every connect token names (a port of 0: the game port). Empty: the
  // address of this machine that the client's WebSocket reached, which the client can reach
  // too (on a LAN, the machine's address on that network; on this machine, loopback).
  std::optional<netcode::Address> publicAddress;
};

class Router final : public WebSocketServerListener {
 public:
  // The game server must outlive the router.
  Router(GameServer& game, RouterConfig config, std::uint64_t seed);
  ~Router() override;

  bool Start(std::string& error);
  void Stop();
  std::uint16_t Port() const { return socket_.Port(); }
  // Handles what arrived and sends due heartbeats. `time` in seconds, never decreasing.
  void Update(double time);

  std::size_t AccountCount() const { return accounts_.size(); }
  DropCounter& Drops() { return drops_; }

  // True when `build` is older than `minimum` (dotted decimal numbers, missing parts are 0;
  // anything unreadable counts as older).
  static bool BuildOlder(std::string_view build, std::string_view minimum);

  void OnConnected(ConnectionId connection, std::string_view remoteAddress,
                   std::string_view localAddress) override;
  void OnMessage(ConnectionId connection, std::span<const std::uint8_t> bytes) override;
  void OnClosed(ConnectionId connection, std::uint16_t code, std::string_view reason) override;

 private:
  struct Session {
    bool joined = false;
    std::string claimedId;  // RouterJoin.UserID, not trusted until the account is found
    std::string userId;     // the account this socket speaks for, once "UG" has answered
    int missed = 0;
    double nextHeartbeat = 0.0;
    std::optional<netcode::Address> reachedAt;  // our address the socket connected to
  };
  struct Account {
    std::string name;
  };

  void Send(ConnectionId connection, std::string_view service, std::string_view endpoint,
            const flatbuffers::FlatBufferBuilder* payload);
  void HandleJoin(ConnectionId connection, Session& session, std::span<const std::uint8_t> payload);
  void HandleUserGet(ConnectionId connection, Session& session,
                     std::span<const std::uint8_t> payload);
  void HandleRename(Session& session, std::span<const std::uint8_t> payload);
  void HandleNewGame(ConnectionId connection, Session& session);
  std::string NewUserId();
  std::string GeneratedName();
  void Drop(const char* reason) { drops_.Drop(reason, time_); }

  GameServer& game_;
  RouterConfig config_;
  WebSocketServer socket_;
  std::mt19937_64 rng_;
  std::unordered_map<ConnectionId, Session> sessions_;
  std::unordered_map<std::string, Account> accounts_;
  double time_ = 0.0;
  skarvel::schema::AlignedBytes envelopeAlign_;
  skarvel::schema::AlignedBytes payloadAlign_;
  DropCounter drops_{"router"};
};

}  // namespace server
