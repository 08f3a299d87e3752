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
#include "schema/AlignedBytes.h"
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
  // Rooms also fill up with bots when they start with none.
  bool fillWithBots = false;
  // Seed of role picks, tasks and bots, for runs that must repeat; when empty the generator is
  // seeded with 256 bits from the system's random source. Room codes never come from it.
  std::optional<std::uint64_t> seed = 1;
  // Rooms open at once and seats held for users on their way in, across all rooms; past
  // either bound Admit refuses.
  std::size_t maxRooms = 64;
  std::size_t maxReservedSeats = 256;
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
  // Which room a user asks for.
  struct RoomRequest {
    // The code of the room to join (as shown to players); empty: see openPrivate.
    std::string code;
    // Open a new private room; otherwise a seat in any public room.
    bool openPrivate = false;
  };
  enum class Refusal : std::uint8_t {
    None,
    // The code is not one of a room here, or not a room code at all (the same answer, so a
    // caller learns nothing from the form of what it tried).
    NoSuchRoom,
    RoomFull,
    MatchStarted,
    // No room or seat left on this server, an invalid user, or no token could be made.
    Unavailable,
  };
  struct Admission {
    std::optional<Ticket> ticket;
    Refusal refusal = Refusal::None;  // None exactly when there is a ticket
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
  // The latest time the next Update should run at so that nothing falls behind (rooms' steps
  // and world states, the netcode.io keep-alives and resends of connected clients, held seats
  // running out); infinity when nothing is timed. Incoming datagrams need an Update of their
  // own, whenever they come.
  double NextUpdate() const;

  // Holds a seat for the user and returns a connect token carrying the user: the seat the user
  // held in a running match whose rejoin window still runs (its connection dropped) if any, the
  // seat the user already holds in a waiting room if any, else one in a waiting room with a free
  // seat, else in a new room. The token names `serverAddress`, the address the client reaches this
  // machine at (a port of 0 stands for the game port), which the server then accepts too; empty:
  // the public address of Start. Nullopt for an invalid user, when the rooms or held seats are at
  // their bounds, or when the token cannot be made.
  std::optional<Ticket> Admit(const std::string& userId, const std::string& name,
                              std::optional<netcode::Address> serverAddress = std::nullopt);
  // Admit for the room the request names: a public seat as above; a new private room (the
  // private room the user holds a seat in and nobody has joined yet is reused); or a seat in
  // the room with that code, refused when no room has it, when the room is full and when its
  // match has begun. A code that is not kRoomCodeLength symbols of the code alphabet is refused
  // as unknown without a lookup.
  Admission AdmitTo(const std::string& userId, const std::string& name, const RoomRequest& request,
                    std::optional<netcode::Address> serverAddress = std::nullopt);

  Room* FindRoom(const std::string& code);
  std::size_t RoomCount() const { return rooms_.size(); }
  const std::vector<std::unique_ptr<Room>>& Rooms() const { return rooms_; }
  // Seats held at this moment for users who have not joined yet, across all rooms.
  std::size_t ReservedSeats() const;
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
  // A connect token for `identity` naming `address`; nullopt when it cannot be made.
  std::optional<netcode::ConnectTokenBytes> MakeToken(const UserIdentity& identity,
                                                      const netcode::Address& address);
  Room& OpenRoom(bool isPrivate = false);
  Room::Seed RoomSeed();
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
  // Seats held by Admit until the user joins or the token expires, one per user.
  struct Held {
    std::string userId;
    Room* room = nullptr;
    double until = 0.0;
  };
  std::vector<Held> held_;
  double time_ = 0.0;
  skarvel::schema::AlignedBytes joinAlign_;
  DropCounter drops_{"game server"};
};

}  // namespace server
