/*
 * Runs a game server on a loopback UDP socket inside the client's process and answers router
 * requests beside it without a network connection. The factory hands out sockets whose Send reads
 * a request at once and queues the answer; the listener gets it only from Poll, in queue order.
 * Sockets reach the game server through the owning LocalServer, so join and account requests work
 * before Start, while a new-game request goes unanswered until a server exists. The owner must
 * therefore outlive its factory and sockets.
 */
#include "app/LocalServer.h"

#include <flatbuffers/flatbuffers.h>

#include <deque>
#include <random>
#include <vector>

#include "engine/Time.h"
#include "net/Network.h"
#include "net/RouterSocket.h"
#include "net/RouterSocketFactory.h"
#include "net/RouterSocketListener.h"
#include "netcode/UdpTransport.h"
#include "schema/AlignedBytes.h"
#include "schema/Buffers.h"
#include "schema/Packets_generated.h"
#include "server/GameServer.h"

namespace Game {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Seconds between the stand-in router's heartbeats (the client gives up after 15 s without).
constexpr double kHeartbeatSeconds = 4.0;

Bytes Envelope(std::string_view service, std::string_view endpoint, const Bytes& payload = {}) {
  return net::Network::CreatePacket(service, endpoint, payload, 0);
}

Bytes Finish(flatbuffers::FlatBufferBuilder& fbb) {
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

std::string Text(const flatbuffers::String* s) { return s != nullptr ? s->str() : std::string(); }

}  // namespace

// One connection to the stand-in router: answers the join, the account record, renames and
// new-game requests, and sends heartbeats. Requests are read with the same checks as any
// router message; a malformed one is ignored.
class LocalServer::RouterSocket final : public net::RouterSocket {
 public:
  explicit RouterSocket(LocalServer& owner) : owner_(owner) {}

  // Only queued: the socket counts as open once Poll reaches this event, and anything sent before
  // that is dropped.
  void Open() override { events_.push_back({Kind::Opened, {}}); }
  void Send(std::span<const std::uint8_t> bytes) override {
    if (open_) Handle(bytes);
  }
  void Close() override {
    // A second Close adds no second event, but a Close before the socket has opened still reports
    // one.
    if (!open_ && closed_) return;
    open_ = false;
    closed_ = true;
    events_.push_back({Kind::Closed, {}});
  }
  bool IsOpen() const override { return open_; }
  void Poll(net::RouterSocketListener& listener) override {
    // nextHeartbeat_ starts at 0, so the first beat goes out on the first Poll that finds the
    // socket open. After it, beats at 4, 8 and 12 s fall within the client's 15 s limit.
    if (open_ && engine::Time::unscaledTime() >= nextHeartbeat_) {
      nextHeartbeat_ = engine::Time::unscaledTime() + static_cast<float>(kHeartbeatSeconds);
      Answer(Envelope("r", "HB"));
    }
    while (!events_.empty()) {
      Event event = std::move(events_.front());
      events_.pop_front();
      if (event.kind == Kind::Opened) {
        // Open and Close before any Poll leave both events queued; the first is skipped here, so
        // the listener hears only the close.
        if (closed_) continue;
        open_ = true;
        listener.OnWebSocketOpen(*this);
      } else if (event.kind == Kind::Closed) {
        listener.OnWebSocketClosed(*this, 1000, "closed");
      } else if (open_) {
        // Messages still queued when Close is called are dropped, as open_ is already false.
        listener.OnWebSocketMessage(*this, event.bytes);
      }
    }
  }

 private:
  enum class Kind { Opened, Closed, Message };
  struct Event {
    Kind kind = Kind::Message;
    Bytes bytes;
  };
  void Answer(Bytes bytes) { events_.push_back({Kind::Message, std::move(bytes)}); }

  void Handle(std::span<const std::uint8_t> bytes) {
    const Packets::Packet* packet = net::Network::ReadPacket(bytes, scratch_);
    if (packet == nullptr) return;
    const std::string service = Text(packet->Service());
    const std::string endpoint = Text(packet->Endpoint());
    std::span<const std::uint8_t> payload;
    if (packet->Payload() != nullptr)
      payload = {packet->Payload()->data(), packet->Payload()->size()};
    if (service == "r" && endpoint == "JO") {
      if (const auto* join = payloadScratch_.Verify<Packets::RouterJoin>(payload)) {
        userId_ = Text(join->UserID());
      }
      if (userId_.empty()) userId_ = NewUserId();
      Answer(Envelope("r", "JA"));
    } else if (service == "u" && endpoint == "UG") {
      if (const auto* get = payloadScratch_.Verify<Packets::UserGet>(payload)) {
        name_ = Text(get->Name());
      }
      // An id ending in 3f9c gives Agent3f9c; an id of four characters or fewer is used whole.
      if (name_.empty())
        name_ = "Agent" + userId_.substr(userId_.size() > 4 ? userId_.size() - 4 : 0);
      flatbuffers::FlatBufferBuilder fbb;
      fbb.Finish(Packets::CreateUserGetResponseDirect(fbb, userId_.c_str(), name_.c_str(), ""));
      Answer(Envelope("u", "UG", Finish(fbb)));
    } else if (service == "u" && endpoint == "UP") {
      // No answer is sent; the new name reaches the game server with the next Admit.
      if (const auto* update = payloadScratch_.Verify<Packets::UpdateProfile>(payload)) {
        if (update->Name() != nullptr && update->Name()->size() > 0) name_ = update->Name()->str();
      }
    } else if (service == "u" && endpoint == "NG") {
      server::GameServer* server = owner_.Server();
      if (server == nullptr) return;
      const auto ticket = server->Admit(userId_, name_);
      if (!ticket) return;
      const Bytes token(ticket->token.begin(), ticket->token.end());
      flatbuffers::FlatBufferBuilder fbb;
      fbb.Finish(Packets::CreateNewGameResponseDirect(fbb, &token, server->UnixNow()));
      Answer(Envelope("u", "NG", Finish(fbb)));
    }
  }

  static std::string NewUserId() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "local-";
    for (int i = 0; i < 16; ++i) id += kHex[device() % 16];
    return id;
  }

  LocalServer& owner_;
  std::deque<Event> events_;
  bool open_ = false;
  bool closed_ = false;
  float nextHeartbeat_ = 0;
  std::string userId_;
  std::string name_;
  skarvel::schema::AlignedBytes scratch_;
  // Separate from scratch_, because the packet and its payload span are still in use while the
  // payload is verified.
  skarvel::schema::AlignedBytes payloadScratch_;
};

class LocalServer::Factory final : public net::RouterSocketFactory {
 public:
  explicit Factory(LocalServer& owner) : owner_(owner) {}
  std::unique_ptr<net::RouterSocket> Create(const std::string&) override {
    return std::make_unique<RouterSocket>(owner_);
  }

 private:
  LocalServer& owner_;
};

LocalServer::LocalServer(const skarvel::sim::Station& station, engine::MainLoop& loop)
    : station_(station), loop_(loop), factory_(std::make_shared<Factory>(*this)) {}

// The hook goes first, since its lambda uses server_ through this. Members are then destroyed in
// reverse order, so server_ goes before the transport it was built on.
LocalServer::~LocalServer() {
  if (hook_ != 0) loop_.RemoveHook(hook_);
  if (server_) server_->Stop();
}

bool LocalServer::Start(std::string& error) {
  if (server_) return true;
  // Port 0 lets the system pick a free port; LocalAddress() below passes the actual one to the
  // server.
  transport_ = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  if (!transport_) return false;
  server::GameServerConfig config;
  config.roomBots = kRoomBots;
  config.seed = std::random_device{}();
  server_ = std::make_unique<server::GameServer>(*transport_, station_, config);
  if (!server_->Start(transport_->LocalAddress(), error)) {
    // Leaves Server() null, so a later Start tries again instead of returning true at the top.
    server_.reset();
    return false;
  }
  hook_ =
      loop_.AddEndOfFrameHook([this] { server_->Update(engine::Time::realtimeSinceStartup()); });
  return true;
}

std::shared_ptr<net::RouterSocketFactory> LocalServer::Router() { return factory_; }

}  // namespace Game
