#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/MainLoop.h"

namespace netcode {
class UdpTransport;
}
namespace net {
class RouterSocketFactory;
}
namespace server {
class GameServer;
}
namespace skarvel::sim {
class Station;
}

namespace Game {

// The game server started inside the client when no router is configured: it listens on a UDP
// port of 127.0.0.1, fills its rooms with bots, and is updated after every frame of the loop.
// The router's account and match-making answers come from an in-process stand-in (Router()),
// so the client's router connection, account manager and channel run exactly as against a
// remote router. Main thread only.
class LocalServer {
 public:
  // Bots every room starts with: a practice match needs nobody else.
  static constexpr int kRoomBots = 5;

  LocalServer(const skarvel::sim::Station& station, engine::MainLoop& loop);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // False, with a reason in `error`, when the socket or the server could not start.
  bool Start(std::string& error);
  // Sockets to the in-process router.
  std::shared_ptr<net::RouterSocketFactory> Router();
  server::GameServer* Server() { return server_.get(); }

 private:
  class RouterSocket;
  class Factory;

  const skarvel::sim::Station& station_;
  engine::MainLoop& loop_;
  std::unique_ptr<netcode::UdpTransport> transport_;
  std::unique_ptr<server::GameServer> server_;
  engine::MainLoop::HookId hook_ = 0;
  std::shared_ptr<Factory> factory_;
};

}  // namespace Game
