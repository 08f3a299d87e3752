// The whole local server in one object: router (WebSocket) and game server (netcode.io over UDP)
// on one address, used embedded by the client (practice mode) and by the skarvel-server program.
//
// Either it runs on its own thread (Start with ownThread) or the caller ticks it with Tick(time),
// which keeps tests deterministic apart from the real sockets. The own thread sleeps on both
// sockets and the next timed work, so an idle server costs next to nothing. Start loads the station
// file and binds both sockets (a few milliseconds); nothing else blocks. Start, Stop and the port
// queries belong to one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/MatchSettings.h"

namespace skarvel::sim {
class Station;
}

namespace netcode {
class Transport;
}

namespace discovery {
class Announcer;
}

namespace server {

class GameServer;
class Router;

struct LocalServerConfig {
  std::string bindAddress = "127.0.0.1";  // IPv4 or IPv6 literal
  // The address connect tokens name for the game server, IPv4 or IPv6 literal with an optional
  // port (none: the game port), for a server behind a forwarded port. Empty: each token names
  // the address of this machine that the client's router connection reached.
  std::string publicAddress;
  std::uint16_t routerPort = 0;  // 0: ephemeral
  std::string routerPath = "/ws";
  std::uint16_t gamePort = 0;  // 0: ephemeral
  MatchSettings settings;
  // Bots every new room starts with, so one user can start a match (practice mode).
  int bots = 0;
  // Seed of role picks, tasks, bots and generated names, for runs that must repeat; empty: 256
  // bits from the system's random source. Account IDs and room codes never come from it.
  std::optional<std::uint64_t> seed = 1;
  std::string minimumBuild;
  // Rooms open at once; past it (or with every seat held) a new game is answered "SE".
  std::size_t maxRooms = 64;
  // Where the router keeps its accounts across runs; empty: in memory only.
  std::filesystem::path accountsFile;
  // An account unused for this long is forgotten; 0: never.
  double accountIdleSeconds = 30.0 * 24 * 3600;
  // The station file; the shipped assets/station.json when empty.
  std::filesystem::path stationFile;
  bool ownThread = true;
  // Longest sleep of the own thread when nothing arrives and nothing is due.
  double idleWakeSeconds = 1.0;
  // Rooms fill up with bots when IdealWaitTimeInSeconds pass without a join or departure, also
  // when they start with none (a host on the local network waiting for people first).
  bool fillWithBots = false;
  // When not 0: the rooms waiting for players are announced on the local network once a second,
  // to this UDP port of the broadcast address of bindAddress (IPv4), under `announceName`.
  std::uint16_t announcePort = 0;
  std::string announceName;
};

class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Loads the station, binds both sockets and starts. False with the reason in `error`.
  bool Start(const LocalServerConfig& config, std::string& error);
  // Stops the thread (if any) and both servers. Safe more than once.
  void Stop();
  bool Running() const { return running_; }

  std::uint16_t RouterPort() const { return routerPort_; }
  std::uint16_t GamePort() const { return gamePort_; }
  // ws://address:port/path of the router.
  std::string RouterUrl() const;

  // One pass over both servers at `time` seconds; only without ownThread.
  void Tick(double time);
  // The parts, for a caller that ticks the server itself (not with ownThread: the server's
  // thread would use them concurrently).
  GameServer* Game() { return game_.get(); }
  // Passes the own thread made over both servers since Start (any thread).
  std::uint64_t Passes() const { return passes_.load(std::memory_order_relaxed); }
  Router* GetRouter() { return router_.get(); }
  // Announcements sent so far (any thread).
  std::uint64_t AnnouncementsSent() const { return announced_.load(std::memory_order_relaxed); }

 private:
  void Loop();
  // Ends the thread's wait (any thread).
  void Wake() const;
  // One announcement per room waiting for players, when due.
  void Announce(double time);

  LocalServerConfig config_;
  std::unique_ptr<skarvel::sim::Station> station_;
  std::unique_ptr<netcode::Transport> transport_;
  std::unique_ptr<GameServer> game_;
  std::unique_ptr<Router> router_;
  std::uint16_t routerPort_ = 0;
  std::uint16_t gamePort_ = 0;
  bool running_ = false;
  std::atomic<bool> stop_{false};
  int wakeFd_ = -1;
  std::atomic<std::uint64_t> passes_{0};  // eventfd: router events and Stop end the thread's wait
  std::thread thread_;
  std::unique_ptr<discovery::Announcer> announcer_;
  double nextAnnounce_ = 0.0;
  std::atomic<std::uint64_t> announced_{0};
};

}  // namespace server
