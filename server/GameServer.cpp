#include "server/GameServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>

#include "netcode/Crypto.h"
#include "schema/Buffers.h"
#include "sim/AssetsDir.h"

namespace server {

using UDPPackets::GameUDPEndpoints;

namespace {

netcode::ServerConfig NetcodeConfig(const GameServerConfig& config, const netcode::Key& key) {
  netcode::ServerConfig out;
  out.protocolId = config.protocolId;
  out.privateKey = key;
  out.unixTime = config.unixTime;
  return out;
}

netcode::Key FreshKey() {
  netcode::crypto::Initialize();
  return netcode::crypto::RandomKey();
}

// The given seed, or 256 bits from the system's random source.
std::mt19937_64 Generator(const std::optional<std::uint64_t>& seed) {
  if (seed) return std::mt19937_64(*seed);
  netcode::crypto::Initialize();
  std::array<std::uint8_t, 32> bytes{};
  netcode::crypto::RandomBytes(bytes);
  std::array<std::uint32_t, 8> words{};
  std::memcpy(words.data(), bytes.data(), bytes.size());
  std::seed_seq sequence(words.begin(), words.end());
  return std::mt19937_64(sequence);
}

}  // namespace

GameServer::GameServer(netcode::Transport& transport, const sim::Station& station,
                       GameServerConfig config)
    : transport_(transport),
      station_(station),
      graph_(station),
      config_(std::move(config)),
      privateKey_(FreshKey()),
      server_(transport, NetcodeConfig(config_, privateKey_)),
      rng_(Generator(config_.seed)) {
  server_.SetClientConnectedCallback([this](int index) { OnConnected(index); });
  server_.SetClientDisconnectedCallback([this](int index) { OnDisconnected(index); });
  server_.SetPayloadCallback([this](int index, std::span<const std::uint8_t> payload) {
    if (index >= 0 && static_cast<std::size_t>(index) < clients_.size() && clients_[index].link) {
      clients_[index].link->OnDatagram(payload);
    }
  });
}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(const netcode::Address& publicAddress, std::string& error) {
  error = config_.settings.Check();
  if (!error.empty()) return false;
  if (!tables_) {
    const std::filesystem::path dir =
        config_.configsDir.empty() ? skarvel::sim::AssetsDir() / "Configs" : config_.configsDir;
    sim::GameConfigLoad load = sim::GameConfig::Load(dir);
    if (!load.config) {
      error = "the task and sabotage tables: " + load.error;
      return false;
    }
    tables_.emplace(std::move(*load.config));
  }
  const int slots = std::clamp(config_.maxClients, 1, netcode::kMaxClients);
  if (!server_.Start(publicAddress, slots)) {
    error = "the game server could not start";
    return false;
  }
  clients_.clear();
  clients_.resize(static_cast<std::size_t>(slots));
  return true;
}

void GameServer::Stop() {
  if (server_.Running()) server_.Stop();
  clients_.clear();
  held_.clear();
  rooms_.clear();
}

std::uint64_t GameServer::UnixNow() const {
  if (config_.unixTime) return config_.unixTime();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

void GameServer::Update(double time) {
  time_ = time;
  server_.Update(time);
  for (Client& client : clients_) {
    if (client.link) client.link->Update(time);
  }
  for (auto& room : rooms_) room->Update(time);
  CloseEndedRooms();
  RemoveIdleRooms();
}

void GameServer::CloseEndedRooms() {
  for (const auto& room : rooms_) {
    if (!room->ShouldClose(time_)) continue;
    std::erase_if(held_, [&room](const Held& h) { return h.room == room.get(); });
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (clients_[i].room != room.get()) continue;
      clients_[i].room = nullptr;
      clients_[i].player = 0;
      server_.DisconnectClient(static_cast<int>(i));
    }
  }
  std::erase_if(rooms_,
                [this](const std::unique_ptr<Room>& room) { return room->ShouldClose(time_); });
}

double GameServer::NextUpdate() const {
  // Nothing timed (idle rooms go at the next pass, pending handshakes may expire late).
  double next = std::numeric_limits<double>::infinity();
  for (const auto& room : rooms_) next = std::min(next, room->NextDue());
  for (const Held& h : held_) next = std::min(next, h.until);
  // Keep-alives go out ten times a second and resends five times; the links' own clocks decide
  // within each Update, so waking at this rate keeps them on time to a few milliseconds.
  if (server_.ConnectedClientCount() > 0) next = std::min(next, time_ + 0.01);
  return next;
}

void GameServer::RemoveIdleRooms() {
  std::erase_if(rooms_, [this](const std::unique_ptr<Room>& room) {
    if (room->HumanCount() > 0) return false;
    if (room->GetPhase() == Room::Phase::Lobby && room->AwaitsSomeone(time_)) return false;
    for (Client& client : clients_) {
      if (client.room == room.get()) client.room = nullptr;
    }
    std::erase_if(held_, [&room](const Held& h) { return h.room == room.get(); });
    return true;
  });
}

std::string GameServer::NewRoomCode() {
  constexpr std::string_view kAlphabet = UserIdentity::kRoomCodeAlphabet;
  static_assert(kAlphabet.size() == 32);
  for (;;) {
    std::array<std::uint8_t, UserIdentity::kRoomCodeLength> bytes{};
    netcode::crypto::RandomBytes(bytes);
    std::string code(UserIdentity::kRoomCodeLength, 'A');
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = kAlphabet[bytes[i] & 31u];
    if (FindRoom(code) == nullptr) return code;
  }
}

std::size_t GameServer::ReservedSeats() const {
  return static_cast<std::size_t>(
      std::count_if(held_.begin(), held_.end(), [this](const Held& h) { return h.until > time_; }));
}

// A seeded server gives its rooms 64 bits of its own generator (a repeatable run); otherwise
// each room starts from 256 fresh bits, so one room's role picks tell nothing of another's.
Room::Seed GameServer::RoomSeed() {
  if (config_.seed) return Room::Seed(rng_());
  std::array<std::uint64_t, 4> words{};
  std::array<std::uint8_t, sizeof(words)> bytes{};
  netcode::crypto::RandomBytes(bytes);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return Room::Seed(words);
}

Room& GameServer::OpenRoom(bool isPrivate) {
  rooms_.push_back(std::make_unique<Room>(NewRoomCode(), config_.settings, station_, graph_,
                                          *tables_, RoomSeed(), *this));
  Room& room = *rooms_.back();
  room.SetPrivate(isPrivate);
  room.SetFillWithBots(config_.roomBots > 0 || config_.fillWithBots);
  // A private room keeps its seats for the friends its code is given to; where the server
  // fills rooms with bots, a private lobby that waited too long with too few fills up then.
  const int bots = isPrivate ? 0 : std::min(config_.roomBots, config_.settings.maxPlayers - 1);
  for (int i = 0; i < bots; ++i) room.AddBot(time_);
  return room;
}

Room* GameServer::FindRoom(const std::string& code) {
  for (auto& room : rooms_) {
    if (room->Code() == code) return room.get();
  }
  return nullptr;
}

std::optional<GameServer::Ticket> GameServer::Admit(const std::string& userId,
                                                    const std::string& name,
                                                    std::optional<netcode::Address> serverAddress) {
  return AdmitTo(userId, name, RoomRequest{}, serverAddress).ticket;
}

GameServer::Admission GameServer::AdmitTo(const std::string& userId, const std::string& name,
                                          const RoomRequest& request,
                                          std::optional<netcode::Address> serverAddress) {
  const auto refuse = [](Refusal why) { return Admission{std::nullopt, why}; };
  if (!UserIdentity::ValidId(userId) || !UserIdentity::ValidName(name) || !server_.Running()) {
    return refuse(Refusal::Unavailable);
  }
  netcode::Address address = server_.PublicAddress();
  if (serverAddress && serverAddress->Valid()) {
    address = *serverAddress;
    if (address.port == 0) address.port = server_.PublicAddress().port;
    if (!server_.AcceptAddress(address)) return refuse(Refusal::Unavailable);
  }
  std::erase_if(held_, [this](const Held& h) { return h.until <= time_; });
  // A user whose connection dropped during a match is sent back to its held seat while the
  // grace window runs; the seat itself is the reservation. So is a user still seated there
  // whose drop this server has not seen yet (both ends time out at about the same moment):
  // its join then closes the old connection.
  for (const auto& running : rooms_) {
    const bool seated =
        running->GetPhase() == Room::Phase::Playing && running->NumberOf(userId) != 0;
    if (!seated && !running->HoldsSeatFor(userId, time_)) continue;
    const UserIdentity identity{userId, name, running->Code()};
    const auto token = MakeToken(identity, address);
    if (!token) return refuse(Refusal::Unavailable);
    return Admission{Ticket{*token, running->Code()}, Refusal::None};
  }
  // A user asking again keeps the seat already held where it suits the request, so repeated
  // requests neither stack up seats nor open a room each.
  auto held =
      std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.userId == userId; });
  Room* heldRoom =
      held != held_.end() && held->room->GetPhase() == Room::Phase::Lobby ? held->room : nullptr;
  Room* room = nullptr;
  if (!request.code.empty()) {
    // Checked before any lookup: only a well-formed code is compared with the rooms' codes.
    Room* named = UserIdentity::ValidRoomCode(request.code) ? FindRoom(request.code) : nullptr;
    if (named == nullptr) {
      drops_.Drop("new game refused: no room with that code", time_);
      return refuse(Refusal::NoSuchRoom);
    }
    if (named->GetPhase() != Room::Phase::Lobby) return refuse(Refusal::MatchStarted);
    if (named != heldRoom && !named->HasSeat(time_)) return refuse(Refusal::RoomFull);
    room = named;
  } else if (request.openPrivate) {
    if (heldRoom != nullptr && heldRoom->IsPrivate() && heldRoom->HumanCount() == 0) {
      room = heldRoom;
    }
  } else if (heldRoom != nullptr && !heldRoom->IsPrivate()) {
    room = heldRoom;
  }
  if (held == held_.end() && held_.size() >= config_.maxReservedSeats) {
    drops_.Drop("new game refused: too many seats held", time_);
    return refuse(Refusal::Unavailable);
  }
  for (auto it = rooms_.begin(); room == nullptr && !request.openPrivate && it != rooms_.end();
       ++it) {
    if (!(*it)->IsPrivate() && (*it)->HasSeat(time_)) room = it->get();
  }
  if (room == nullptr) {
    if (rooms_.size() >= config_.maxRooms) {
      drops_.Drop("new game refused: all rooms open", time_);
      return refuse(Refusal::Unavailable);
    }
    room = &OpenRoom(request.openPrivate);
  }
  const UserIdentity identity{userId, name, room->Code()};
  const auto token = MakeToken(identity, address);
  if (!token) return refuse(Refusal::Unavailable);
  const double until = time_ + static_cast<double>(config_.tokenExpirySeconds);
  // The seat held elsewhere goes: one user holds one seat.
  if (held != held_.end() && held->room != room) held->room->Release(userId);
  room->Reserve(userId, until);
  if (held != held_.end()) {
    *held = Held{userId, room, until};
  } else {
    held_.push_back({userId, room, until});
  }
  return Admission{Ticket{*token, room->Code()}, Refusal::None};
}

std::optional<netcode::ConnectTokenBytes> GameServer::MakeToken(const UserIdentity& identity,
                                                                const netcode::Address& address) {
  const std::uint64_t now = UnixNow();
  std::uniform_int_distribution<std::uint64_t> anyId;
  netcode::ConnectTokenParams params;
  params.protocolId = config_.protocolId;
  params.createTimestamp = now;
  params.expireTimestamp = now + config_.tokenExpirySeconds;
  params.timeoutSeconds = config_.tokenTimeoutSeconds;
  params.serverAddresses = std::span<const netcode::Address>(&address, 1);
  params.clientId = anyId(rng_);
  params.userData = identity.Encode();
  params.privateKey = privateKey_;
  return netcode::GenerateConnectToken(params);
}

void GameServer::OnConnected(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= clients_.size()) return;
  const auto identity = UserIdentity::Decode(server_.ClientUserData(index));
  if (!identity) {
    drops_.Drop("connection without a valid user", time_);
    server_.DisconnectClient(index);
    return;
  }
  Client& client = clients_[index];
  client = Client{};
  client.identity = *identity;
  client.link = std::make_unique<ClientEndpoint>(
      [this, index](std::span<const std::uint8_t> datagram) {
        server_.SendPayload(index, datagram);
      },
      [this, index](GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload, std::uint16_t,
                    bool) { OnMessage(index, endpoint, payload); });
}

void GameServer::OnDisconnected(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= clients_.size()) return;
  Client& client = clients_[index];
  if (client.room != nullptr && client.player != 0) {
    client.room->Disconnect(client.player, time_);
  }
  client = Client{};
}

void GameServer::RefuseJoin(int index, const std::string& reason) {
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(UDPPackets::CreateJoinMatchAck(builder, false, builder.CreateString(reason)));
  clients_[index].link->Send(GameUDPEndpoints::JoinMatch, skarvel::schema::Bytes(builder), true);
}

void GameServer::OnMessage(int index, GameUDPEndpoints endpoint,
                           std::span<const std::uint8_t> payload) {
  Client& client = clients_[index];
  if (client.player != 0) {
    if (client.room != nullptr) client.room->OnMessage(client.player, endpoint, payload, time_);
    return;
  }
  if (endpoint != GameUDPEndpoints::JoinMatch) {
    drops_.Drop("message before the join", time_);
    return;
  }
  // The room is the one the token names; a join that names a room (the code the player typed)
  // must name that one.
  if (!payload.empty()) {
    const auto* join = joinAlign_.Verify<UDPPackets::JoinMatch>(payload);
    if (join == nullptr) {
      drops_.Drop("unreadable JoinMatch", time_);
      return;
    }
    if (join->RoomID() != nullptr && join->RoomID()->size() > 0 &&
        join->RoomID()->string_view() != client.identity.roomCode) {
      RefuseJoin(index, "No room with that code");
      return;
    }
  }
  Room* room = FindRoom(client.identity.roomCode);
  if (room == nullptr) {
    RefuseJoin(index, "This match is no longer available.");
    return;
  }
  // The same user back on a new connection before its old one was seen to drop: the old one is
  // closed first, so its seat is held for this one.
  if (room->GetPhase() == Room::Phase::Playing) {
    if (const int number = room->NumberOf(client.identity.id); number != 0) {
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (static_cast<int>(i) == index || clients_[i].room != room ||
            clients_[i].player != number) {
          continue;
        }
        clients_[i].room = nullptr;
        clients_[i].player = 0;
        room->Disconnect(number, time_);
        server_.DisconnectClient(static_cast<int>(i));
      }
    }
  }
  const Room::JoinResult result = room->Join(client.identity, index, time_);
  if (result.player == 0) {
    RefuseJoin(index, result.refusal);
    return;
  }
  client.room = room;
  client.player = result.player;
  std::erase_if(held_, [&](const Held& h) { return h.userId == client.identity.id; });
}

void GameServer::SendToClient(int tag, GameUDPEndpoints endpoint,
                              std::span<const std::uint8_t> payload, bool reliable) {
  if (tag < 0 || static_cast<std::size_t>(tag) >= clients_.size() || !clients_[tag].link) return;
  clients_[tag].link->Send(endpoint, payload, reliable);
}

}  // namespace server
