// The game server: our netcode.io server, one ClientEndpoint (the channel rules) per connected
// client, and the rooms.
// It issues the connect tokens the router hands out (the private key is a per-process random
// key that never leaves this object) and routes every client message to its room.
//
// Owns no thread: Update(time) reads the network, runs the links and the rooms. Every
// operation is for the thread that calls Update.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "netcode/Netcode.h"
#include "server/ClientEndpoint.h"
#include "server/DropCounter.h"
#include "server/MatchSettings.h"
#include "server/Room.h"
#include "server/UserIdentity.h"
#include "sim/GameConfig.h"
#include "sim/Station.h"
#include "sim/WaypointGraph.h"

namespace server {

namespace sim = skarvel::sim;

struct GameServerConfig {
  // netcode.io protocol ID shared by tokens and server.
  std::uint64_t protocolId = 0x534B5256'4C000001ull;
  MatchSettings settings;
  // Bots every new room starts with (practice mode), at most MaxPlayers − 1.
  int roomBots = 0;
  std::uint64_t seed = 1;
  int maxClients = 256;
  // Connect tokens are short-lived: the client uses one at once.
  std::uint64_t tokenExpirySeconds = 30;
  std::int32_t tokenTimeoutSeconds = 5;
  // Unix seconds now; wall clock when empty.
  std::function<std::uint64_t()> unixTime;
  // Folder of the task and sabotage tables; AssetsDir()/Configs when empty.
  std::filesystem::path configsDir;
};

class GameServer final : public RoomOutput {
 public:
  struct Ticket {
    netcode::ConnectTokenBytes token{};  // a secret: never log or store it
    std::string roomCode;
  };

  // The transport and station must outlive the server.
  GameServer(netcode::Transport& transport, const sim::Station& station, GameServerConfig config);
  ~GameServer() override;
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Starts accepting clients whose tokens name `publicAddress`.
  bool Start(const netcode::Address& publicAddress, std::string& error);
  void Stop();
  void Update(double time);

  // Picks a waiting room with a free seat (or opens one), holds a seat there for the user and
  // returns a connect token carrying the user. Nullopt for an invalid user or when the token
  // cannot be made.
  std::optional<Ticket> Admit(const std::string& userId, const std::string& name);

  Room* FindRoom(const std::string& code);
  std::size_t RoomCount() const { return rooms_.size(); }
  int ConnectedClients() const { return server_.ConnectedClientCount(); }
  const netcode::Address& PublicAddress() const { return server_.PublicAddress(); }
  std::uint64_t UnixNow() const;
  double Time() const { return time_; }
  DropCounter& Drops() { return drops_; }
  netcode::Server& Netcode() { return server_; }

  void SendToClient(int tag, UDPPackets::GameUDPEndpoints endpoint,
                    std::span<const std::uint8_t> payload, bool reliable) override;

 private:
  struct Client {
    std::unique_ptr<ClientEndpoint> link;
    UserIdentity identity;
    Room* room = nullptr;
    int player = 0;
  };

  void OnConnected(int index);
  void OnDisconnected(int index);
  void OnMessage(int index, UDPPackets::GameUDPEndpoints endpoint,
                 std::span<const std::uint8_t> payload);
  void RefuseJoin(int index, const std::string& reason);
  Room& OpenRoom();
  std::string NewRoomCode();
  void RemoveIdleRooms();
  // Rooms whose match is over and whose end screen has had its time: their clients are
  // disconnected (cleanly, with the netcode.io disconnect) and the room is dropped.
  void CloseEndedRooms();

  netcode::Transport& transport_;
  const sim::Station& station_;
  sim::WaypointGraph graph_;
  GameServerConfig config_;
  std::optional<sim::GameConfig> tables_;
  netcode::Key privateKey_{};
  netcode::Server server_;
  std::mt19937_64 rng_;
  std::vector<Client> clients_;
  std::vector<std::unique_ptr<Room>> rooms_;
  double time_ = 0.0;
  DropCounter drops_{"game server"};
};

}  // namespace server
