#include "server/Router.h"

#include <charconv>

#include "schema/Buffers.h"
#include "schema/Packets_generated.h"

namespace server {

namespace {

WebSocketServer::Options SocketOptions(const RouterConfig& config) {
  WebSocketServer::Options options;
  options.address = config.address;
  options.port = config.port;
  options.path = config.path;
  options.maxMessageBytes = 16 * 1024;  // the largest request is a few hundred bytes
  return options;
}

std::string Text(const flatbuffers::String* s) { return s == nullptr ? std::string() : s->str(); }

}  // namespace

Router::Router(GameServer& game, RouterConfig config, std::uint64_t seed)
    : game_(game), config_(std::move(config)), socket_(SocketOptions(config_)), rng_(seed) {}

Router::~Router() { Stop(); }

bool Router::Start(std::string& error) { return socket_.Start(error); }

void Router::Stop() {
  socket_.Stop();
  sessions_.clear();
}

bool Router::BuildOlder(std::string_view build, std::string_view minimum) {
  const auto next = [](std::string_view& text, bool& ok) {
    unsigned value = 0;
    if (text.empty()) return value;
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) ok = false;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return value;
  };
  bool ok = true;
  bool minimumOk = true;
  for (int i = 0; i < 8 && (!build.empty() || !minimum.empty()); ++i) {
    const unsigned a = next(build, ok);
    const unsigned b = next(minimum, minimumOk);
    if (!ok) return true;
    if (a != b) return a < b;
  }
  return false;
}

void Router::Update(double time) {
  time_ = time;
  socket_.Poll(*this);
  for (auto& [connection, session] : sessions_) {
    if (time < session.nextHeartbeat) continue;
    session.nextHeartbeat = time + config_.heartbeatSeconds;
    if (session.missed >= config_.maxMissedHeartbeats) {
      socket_.Close(connection, 1000);
      continue;
    }
    ++session.missed;
    Send(connection, "r", "HB", nullptr);
  }
}

void Router::OnConnected(ConnectionId connection, std::string_view, std::string_view localAddress) {
  Session session;
  session.nextHeartbeat = time_ + config_.heartbeatSeconds;
  // Unreadable (an IPv6 address with a zone): tokens then name the game server's own address.
  session.reachedAt = netcode::Address::Parse(localAddress);
  sessions_[connection] = session;
}

void Router::OnClosed(ConnectionId connection, std::uint16_t, std::string_view) {
  sessions_.erase(connection);
}

void Router::Send(ConnectionId connection, std::string_view service, std::string_view endpoint,
                  const flatbuffers::FlatBufferBuilder* payload) {
  flatbuffers::FlatBufferBuilder builder(256);
  const auto s = builder.CreateString(service.data(), service.size());
  const auto e = builder.CreateString(endpoint.data(), endpoint.size());
  const auto body = payload == nullptr ? flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>>()
                                       : skarvel::schema::CreateAlignedBytes(
                                             builder, skarvel::schema::Bytes(*payload));
  builder.Finish(Packets::CreatePacket(builder, s, e, body));
  socket_.Send(connection, skarvel::schema::Bytes(builder));
}

void Router::OnMessage(ConnectionId connection, std::span<const std::uint8_t> bytes) {
  const auto found = sessions_.find(connection);
  if (found == sessions_.end()) return;
  Session& session = found->second;
  const auto* envelope = envelopeAlign_.Verify<Packets::Packet>(bytes);
  if (envelope == nullptr || envelope->Service() == nullptr || envelope->Endpoint() == nullptr) {
    Drop("unreadable router envelope");
    return;
  }
  const std::string_view service = envelope->Service()->string_view();
  const std::string_view endpoint = envelope->Endpoint()->string_view();
  const auto payload = skarvel::schema::Bytes(envelope->Payload());
  if (service == "r" && endpoint == "JO") {
    HandleJoin(connection, session, payload);
  } else if (service == "r" && endpoint == "HBA") {
    session.missed = 0;
  } else if (service == "u" && session.joined && endpoint == "UG") {
    HandleUserGet(connection, session, payload);
  } else if (service == "u" && !session.userId.empty() && endpoint == "UP") {
    HandleRename(session, payload);
  } else if (service == "u" && !session.userId.empty() && endpoint == "NG") {
    HandleNewGame(connection, session);
  } else {
    Drop("request not known or not allowed now");
  }
}

void Router::HandleJoin(ConnectionId connection, Session& session,
                        std::span<const std::uint8_t> payload) {
  const auto* join = payloadAlign_.Verify<Packets::RouterJoin>(payload);
  if (join == nullptr) {
    Drop("unreadable RouterJoin");
    return;
  }
  if (!config_.minimumBuild.empty() &&
      BuildOlder(Text(join->BuildVersion()), config_.minimumBuild)) {
    Send(connection, "r", "FU", nullptr);
    return;
  }
  session.joined = true;
  session.missed = 0;
  session.claimedId = Text(join->UserID());
  Send(connection, "r", "JA", nullptr);
}

std::string Router::NewUserId() {
  static constexpr char kHex[] = "0123456789abcdef";
  for (;;) {
    std::string id(32, '0');
    for (char& c : id) c = kHex[std::uniform_int_distribution<int>(0, 15)(rng_)];
    if (!accounts_.contains(id)) return id;
  }
}

std::string Router::GeneratedName() {
  return "Player" + std::to_string(std::uniform_int_distribution<int>(1000, 9999)(rng_));
}

void Router::HandleUserGet(ConnectionId connection, Session& session,
                           std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<Packets::UserGet>(payload);
  if (request == nullptr) {
    Drop("unreadable UserGet");
    return;
  }
  std::string id = session.claimedId;
  auto account = accounts_.find(id);
  if (!UserIdentity::ValidId(id) || account == accounts_.end()) {
    if (accounts_.size() >= config_.maxAccounts) {
      Drop("account table full");
      Send(connection, "r", "SE", nullptr);
      return;
    }
    id = NewUserId();
    account = accounts_.emplace(id, Account{}).first;
  }
  const std::string name = Text(request->Name());
  if (UserIdentity::ValidName(name)) {
    account->second.name = name;
  } else if (account->second.name.empty()) {
    account->second.name = GeneratedName();
  }
  session.userId = id;
  flatbuffers::FlatBufferBuilder answer(128);
  const auto idOffset = answer.CreateString(id);
  const auto nameOffset = answer.CreateString(account->second.name);
  answer.Finish(Packets::CreateUserGetResponse(answer, idOffset, nameOffset));
  Send(connection, "u", "UG", &answer);
}

void Router::HandleRename(Session& session, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<Packets::UpdateProfile>(payload);
  if (request == nullptr) {
    Drop("unreadable UpdateProfile");
    return;
  }
  const std::string name = Text(request->Name());
  accounts_[session.userId].name = UserIdentity::ValidName(name) ? name : GeneratedName();
}

void Router::HandleNewGame(ConnectionId connection, Session& session) {
  const auto ticket =
      game_.Admit(session.userId, accounts_[session.userId].name,
                  config_.publicAddress ? config_.publicAddress : session.reachedAt);
  if (!ticket) {
    Send(connection, "r", "SE", nullptr);
    return;
  }
  flatbuffers::FlatBufferBuilder answer(2200);
  const auto token = answer.CreateVector(ticket->token.data(), ticket->token.size());
  answer.Finish(Packets::CreateNewGameResponse(answer, token, game_.UnixNow()));
  Send(connection, "u", "NG", &answer);
}

}  // namespace server
