// The router of the local server: one WebSocket per client carrying router envelopes
// (Packets.Packet). It answers the join ("JO" → "JA", or "FU" for a build older than the
// configured minimum), keeps each socket alive with heartbeats ("HB" every few seconds; a socket
// that leaves several unanswered is closed), finds or creates accounts ("UG"), renames ("UP")
// and sends users to a room of the game server with a connect token ("NG").
//
// One socket speaks for one account: the first "UG" finds the account the join claimed (or
// makes one), later ones answer with that same account. "UG", "UP" and "NG" share a per-socket
// rate limit; requests past it are dropped and counted. When the game server has no room or
// seat left for a "NG" the answer is "SE". A "NG" may name a room by its code (a seat in that
// room) or ask for a new private room; a code that leads nowhere, a full room and a match that
// has begun are answered "NG" with the refusal and no token.
//
// Accounts live in memory and, when an account file is configured, also in that file (see
// AccountStore), so they outlive the process. An account no socket has used for
// accountIdleSeconds is forgotten. A display name that is not 1–12 ASCII letters or digits is
// replaced by a generated one.
//
// Owns no thread beyond the WebSocket server's I/O worker; Update(time) handles everything on
// the caller's thread, which must also be the game server's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "schema/AlignedBytes.h"
#include "server/AccountStore.h"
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
  // An account that no socket has used for this long is forgotten; 0: accounts never expire.
  double accountIdleSeconds = 30.0 * 24 * 3600;
  // "UG", "UP" and "NG" of one socket: a burst of this many, then this many per second.
  double requestBurst = 6.0;
  double requestsPerSecond = 0.5;
  // Where accounts are kept across runs; empty: in memory only.
  std::filesystem::path accountsFile;
  // The game server address every connect token names (a port of 0: the game port). Empty: the
  // address of this machine that the client's WebSocket reached, which the client can reach
  // too (on a LAN, the machine's address on that network; on this machine, loopback).
  std::optional<netcode::Address> publicAddress;
  // Called on the socket's worker thread whenever something arrives for Update (wakes a caller
  // that waits instead of polling); must be quick and must not call the router.
  std::function<void()> onEvent;
};

class Router final : public WebSocketServerListener {
 public:
  // The game server must outlive the router.
  Router(GameServer& game, RouterConfig config, std::uint64_t seed);
  ~Router() override;

  // Binds the socket and reads the account file, if one is configured (an unreadable one is
  // moved aside and logged; the router starts without its accounts).
  bool Start(std::string& error);
  // Writes pending account changes and closes every socket.
  void Stop();
  std::uint16_t Port() const { return socket_.Port(); }
  // Handles what arrived and sends due heartbeats. `time` in seconds, never decreasing.
  void Update(double time);
  // When Update next has timed work (a heartbeat, the idle sweep, a pending write of the
  // accounts); requests need an Update as they arrive (see RouterConfig::onEvent).
  double NextDue() const;

  std::size_t AccountCount() const { return accounts_.size(); }
  std::size_t SocketCount() const { return sessions_.size(); }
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
    double requestTokens = 0.0;
    double tokensAt = 0.0;
    std::optional<netcode::Address> reachedAt;  // our address the socket connected to
  };
  struct Account {
    std::string name;
    double lastUsed = 0.0;
  };
  // The accounts are keyed by AccountStore::KeyOf(ID), so the IDs themselves are never kept.
  using Accounts = std::unordered_map<std::string, Account>;

  void Send(ConnectionId connection, std::string_view service, std::string_view endpoint,
            const flatbuffers::FlatBufferBuilder* payload);
  void HandleJoin(ConnectionId connection, Session& session, std::span<const std::uint8_t> payload);
  void HandleUserGet(ConnectionId connection, Session& session,
                     std::span<const std::uint8_t> payload);
  void HandleRename(Session& session, std::span<const std::uint8_t> payload);
  void HandleNewGame(ConnectionId connection, Session& session,
                     std::span<const std::uint8_t> payload);
  // Takes one request from the socket's allowance; false (and counted) when none is left.
  bool TakeRequest(Session& session);
  Account* FindAccount(const std::string& id);
  void ForgetIdleAccounts();
  void LoadAccounts();
  void SaveAccounts();
  std::string NewUserId();
  std::string GeneratedName();
  void Drop(const char* reason) { drops_.Drop(reason, time_); }

  GameServer& game_;
  RouterConfig config_;
  WebSocketServer socket_;
  std::mt19937_64 rng_;
  std::unordered_map<ConnectionId, Session> sessions_;
  Accounts accounts_;
  std::unique_ptr<AccountStore> store_;
  bool accountsChanged_ = false;
  bool clockStarted_ = false;
  double nextSave_ = 0.0;
  double nextIdleSweep_ = 0.0;
  double time_ = 0.0;
  skarvel::schema::AlignedBytes envelopeAlign_;
  skarvel::schema::AlignedBytes payloadAlign_;
  DropCounter drops_{"router"};
  DropCounter storeProblems_{"router account file"};
};

}  // namespace server
