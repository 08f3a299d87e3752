/*
 * Answers menu requests over WebSocket: a client joins, gets or claims an account, renames it and
 * asks for a game, for which the GameServer supplies a token. The caller drives this through
 * Update, whose Poll takes in socket events; OnMessage unpacks the envelope and picks a handler by
 * service, endpoint and session state. Two tables are shared: sessions_, tied to open sockets, and
 * accounts_, which outlive them and go to the account file when one is configured. Handlers that
 * alter accounts_ just set accountsChanged_, and SaveAccounts writes later.
 */
#include "server/Router.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "netcode/Crypto.h"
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
  options.onEvent = config.onEvent;
  return options;
}

// An absent string field arrives as null and becomes "", so callers treat missing and empty alike.
// The result is a copy and stays valid after the message buffer is reused.
std::string Text(const flatbuffers::String* s) { return s == nullptr ? std::string() : s->str(); }

// How often idle accounts are looked for, and the least time between two writes of the account
// file (changes in between are written together).
constexpr double kIdleSweepSeconds = 60.0;
constexpr double kSaveIntervalSeconds = 1.0;

}  // namespace

// socket_ is built from config_, not from the parameter, which has been moved from by then;
// config_ must therefore stay declared before socket_. Without an accounts file store_ stays null
// and accounts live in memory alone.
Router::Router(GameServer& game, RouterConfig config, std::uint64_t seed)
    : game_(game), config_(std::move(config)), socket_(SocketOptions(config_)), rng_(seed) {
  netcode::crypto::Initialize();
  if (!config_.accountsFile.empty()) store_ = std::make_unique<AccountStore>(config_.accountsFile);
}

Router::~Router() { Stop(); }

// The file is read once the socket has started, so a failed start leaves both the file and
// accounts_ untouched.
bool Router::Start(std::string& error) {
  if (!socket_.Start(error)) return false;
  LoadAccounts();
  return true;
}

void Router::Stop() {
  socket_.Stop();
  sessions_.clear();
  // Lifts the save interval for the last write. After a save at 10.0 the next is due at 11.0, so a
  // change at 10.3 followed by a stop at 10.4 would otherwise be lost.
  nextSave_ = 0.0;
  SaveAccounts();
}

void Router::LoadAccounts() {
  if (!store_) return;
  AccountStore::LoadResult loaded = store_->Load(config_.maxAccounts);
  if (!loaded.error.empty()) {
    // Once, at start: worth a line of its own.
    std::fprintf(stderr, "router: the account file %s is %s; moved aside, starting without it\n",
                 store_->File().c_str(), loaded.error.c_str());
  }
  for (std::size_t i = 0; i < loaded.skipped; ++i) {
    storeProblems_.Drop("malformed line in the account file", time_);
  }
  // The stored keys are already in the form KeyOf yields, so they go in as they are. Should a key
  // appear twice, the later entry wins.
  for (AccountStore::Entry& entry : loaded.entries) {
    accounts_[std::move(entry.key)] = Account{std::move(entry.name), time_};
  }
}

void Router::SaveAccounts() {
  if (!store_ || !accountsChanged_ || time_ < nextSave_) return;
  // Moved on before the write is tried, so a failing disk is retried once per interval and not on
  // every Update; accountsChanged_ stays set until a write succeeds.
  nextSave_ = time_ + kSaveIntervalSeconds;
  std::vector<AccountStore::Entry> entries;
  entries.reserve(accounts_.size());
  for (const auto& [key, account] : accounts_) entries.push_back({key, account.name});
  std::string error;
  if (!store_->Save(entries, error)) {
    storeProblems_.Drop("the account file could not be written", time_);
    return;  // tried again at the next interval
  }
  accountsChanged_ = false;
}

// Null means either a malformed id or an unknown one; callers need not tell them apart. accounts_
// is keyed by KeyOf(id), so a lookup with the raw id would bypass that mapping.
Router::Account* Router::FindAccount(const std::string& id) {
  if (!UserIdentity::ValidId(id)) return nullptr;
  const auto found = accounts_.find(AccountStore::KeyOf(id));
  return found == accounts_.end() ? nullptr : &found->second;
}

// An idle limit of zero or less keeps accounts forever.
void Router::ForgetIdleAccounts() {
  if (config_.accountIdleSeconds <= 0.0 || time_ < nextIdleSweep_) return;
  nextIdleSweep_ = time_ + kIdleSweepSeconds;
  // Accounts with an open socket count as used now, so a player who sits in the menu without
  // sending requests does not lose the account under a live session.
  for (const auto& [connection, session] : sessions_) {
    if (Account* account = FindAccount(session.userId)) account->lastUsed = time_;
  }
  const double cutoff = time_ - config_.accountIdleSeconds;
  const auto forgotten = std::erase_if(
      accounts_, [cutoff](const auto& entry) { return entry.second.lastUsed < cutoff; });
  if (forgotten > 0) accountsChanged_ = true;
}

// Token bucket, refilled lazily from the time since the last request and capped at the burst size.
// At 2 requests per second, 0.25 tokens left and half a second passed give 1.25: the request
// passes and 0.25 remain.
bool Router::TakeRequest(Session& session) {
  session.requestTokens =
      std::min(config_.requestBurst,
               session.requestTokens + (time_ - session.tokensAt) * config_.requestsPerSecond);
  session.tokensAt = time_;
  if (session.requestTokens < 1.0) {
    Drop("requests over the socket's rate limit");
    return false;
  }
  session.requestTokens -= 1.0;
  return true;
}

// Compares dotted versions part by part as numbers, so "1.10" is newer than "1.9". A part that has
// run out counts as 0, which makes "1.2" equal to "1.2.0" and an empty build older than "1.0". A
// build with an unreadable part, such as "1.2b", counts as older as soon as that part is reached.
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
  // Looks at eight parts at most, which bounds the work on a string the client chose; differences
  // further on are ignored.
  for (int i = 0; i < 8 && (!build.empty() || !minimum.empty()); ++i) {
    const unsigned a = next(build, ok);
    const unsigned b = next(minimum, minimumOk);
    if (!ok) return true;
    if (a != b) return a < b;
  }
  return false;
}

// Earliest time at which Update has timed work, capped at one sweep interval ahead. At time 100
// with a heartbeat due at 104 and a save at 100.5 it gives 100.5. Before the first Update it
// returns the current time_, meaning at once. Incoming socket data is not covered.
double Router::NextDue() const {
  if (!clockStarted_) return time_;
  double next = time_ + kIdleSweepSeconds;
  if (config_.accountIdleSeconds > 0.0) next = std::min(next, nextIdleSweep_);
  if (store_ && accountsChanged_) next = std::min(next, nextSave_);
  for (const auto& [connection, session] : sessions_) next = std::min(next, session.nextHeartbeat);
  return next;
}

void Router::Update(double time) {
  if (!clockStarted_) {
    // Accounts read at start count as used now, on the clock the caller brings.
    clockStarted_ = true;
    for (auto& [key, account] : accounts_) account.lastUsed = time;
    nextIdleSweep_ = time + kIdleSweepSeconds;
  }
  // Set before Poll because the handlers stamp sessions and accounts with time_. Saving comes
  // after both Poll and the sweep, so new, renamed and forgotten accounts can share one write.
  time_ = time;
  socket_.Poll(*this);
  ForgetIdleAccounts();
  SaveAccounts();
  for (auto& [connection, session] : sessions_) {
    if (time < session.nextHeartbeat) continue;
    // Counted from now and not from the missed due time, so a late Update sends one heartbeat
    // instead of a burst to catch up.
    session.nextHeartbeat = time + config_.heartbeatSeconds;
    // Each heartbeat counts as missed until an "HBA" resets the count. With a limit of 2, a silent
    // client gets two heartbeats and is closed when the third falls due.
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
  // The bucket starts full, so a new client can send its opening requests back to back.
  session.requestTokens = config_.requestBurst;
  session.tokensAt = time_;
  // Unreadable (an IPv6 address with a zone): tokens then name the game server's own address.
  session.reachedAt = netcode::Address::Parse(localAddress);
  sessions_[connection] = session;
}

void Router::OnClosed(ConnectionId connection, std::uint16_t, std::string_view) {
  sessions_.erase(connection);
}

// A null payload leaves the packet's payload field out. Strings and bytes are created before
// CreatePacket because FlatBuffers does not allow them to be built inside an open table.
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
  // Both views point into the envelope's memory, so handlers must copy whatever they keep beyond
  // this call.
  const std::string_view service = envelope->Service()->string_view();
  const std::string_view endpoint = envelope->Endpoint()->string_view();
  const auto payload = skarvel::schema::Bytes(envelope->Payload());
  // The conditions form a ladder: "JO" and "HBA" work on any session, "UG" needs a join, "UP" and
  // "NG" need an account bound to the socket. The state is checked before TakeRequest, so a
  // request out of turn costs no token.
  if (service == "r" && endpoint == "JO") {
    HandleJoin(connection, session, payload);
  } else if (service == "r" && endpoint == "HBA") {
    session.missed = 0;
  } else if (service == "u" && session.joined && endpoint == "UG") {
    if (TakeRequest(session)) HandleUserGet(connection, session, payload);
  } else if (service == "u" && !session.userId.empty() && endpoint == "UP") {
    if (TakeRequest(session)) HandleRename(session, payload);
  } else if (service == "u" && !session.userId.empty() && endpoint == "NG") {
    if (TakeRequest(session)) HandleNewGame(connection, session, payload);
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
  // An empty minimum turns the check off. A client that is too old hears "FU" and the join ends
  // before joined is set, so on a fresh socket its "UG" is dropped.
  if (!config_.minimumBuild.empty() &&
      BuildOlder(Text(join->BuildVersion()), config_.minimumBuild)) {
    Send(connection, "r", "FU", nullptr);
    return;
  }
  session.joined = true;
  session.missed = 0;
  session.claimedId = Text(join->UserID());
  // A client that already holds its account (back in the menu after a match) does not ask for
  // its user record again on the new socket; the join's claim then names the socket's account,
  // as the first "UG" would. A socket that speaks for an account keeps it.
  if (session.userId.empty()) {
    if (Account* account = FindAccount(session.claimedId)) {
      session.userId = session.claimedId;
      account->lastUsed = time_;
    }
  }
  Send(connection, "r", "JA", nullptr);
}

// Sixteen random bytes written as 32 lowercase hex digits, so 0x3f becomes "3f". They come from
// the crypto source and not from rng_, since knowing an id is enough to claim its account.
std::string Router::NewUserId() {
  static constexpr char kHex[] = "0123456789abcdef";
  for (;;) {
    std::array<std::uint8_t, 16> bytes{};
    netcode::crypto::RandomBytes(bytes);
    std::string id;
    id.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
      id.push_back(kHex[b >> 4]);
      id.push_back(kHex[b & 15]);
    }
    if (FindAccount(id) == nullptr) return id;
  }
}

std::string Router::GeneratedName() {
  // Names may repeat among accounts; that does no harm to lookups, which go by id.
  return "Player" + std::to_string(std::uniform_int_distribution<int>(1000, 9999)(rng_));
}

void Router::HandleUserGet(ConnectionId connection, Session& session,
                           std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<Packets::UserGet>(payload);
  if (request == nullptr) {
    Drop("unreadable UserGet");
    return;
  }
  // A socket that already has its account keeps it; only its first "UG" looks at the claim.
  std::string id = session.userId.empty() ? session.claimedId : session.userId;
  Account* account = FindAccount(id);
  if (account == nullptr) {
    // The limit applies to new accounts alone; known ones are still served when the table is full.
    // The refused session gets no userId, so the client may send "UG" again later.
    if (accounts_.size() >= config_.maxAccounts) {
      Drop("account table full");
      Send(connection, "r", "SE", nullptr);
      return;
    }
    // A claimed id that matches no account is not adopted: the client gets a fresh one and learns
    // it from the answer.
    id = NewUserId();
    account = &accounts_[AccountStore::KeyOf(id)];
    accountsChanged_ = true;
  }
  const std::string name = Text(request->Name());
  // A valid name in the request replaces the stored one. An invalid or missing name leaves the
  // stored name alone, and one is generated just for an account that has none.
  if (UserIdentity::ValidName(name)) {
    if (account->name != name) accountsChanged_ = true;
    account->name = name;
  } else if (account->name.empty()) {
    account->name = GeneratedName();
    accountsChanged_ = true;
  }
  account->lastUsed = time_;
  // From here on the socket speaks for this account, which opens "UP" and "NG" to it.
  session.userId = id;
  flatbuffers::FlatBufferBuilder answer(128);
  const auto idOffset = answer.CreateString(id);
  const auto nameOffset = answer.CreateString(account->name);
  answer.Finish(Packets::CreateUserGetResponse(answer, idOffset, nameOffset));
  Send(connection, "u", "UG", &answer);
}

void Router::HandleRename(Session& session, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<Packets::UpdateProfile>(payload);
  if (request == nullptr) {
    Drop("unreadable UpdateProfile");
    return;
  }
  Account* account = FindAccount(session.userId);
  if (account == nullptr) return;
  const std::string name = Text(request->Name());
  // Unlike in HandleUserGet, an invalid name here replaces the current one with a generated name.
  // No answer is sent either way.
  account->name = UserIdentity::ValidName(name) ? name : GeneratedName();
  account->lastUsed = time_;
  accountsChanged_ = true;
}

void Router::HandleNewGame(ConnectionId connection, Session& session,
                           std::span<const std::uint8_t> payload) {
  Account* account = FindAccount(session.userId);
  if (account == nullptr) return;
  GameServer::RoomRequest request;
  // An empty payload is the request of a client that names no room.
  if (!payload.empty()) {
    const auto* asked = payloadAlign_.Verify<Packets::NewGame>(payload);
    if (asked == nullptr) {
      Drop("unreadable NewGame");
      return;
    }
    // Longer than any code: refused like any other code that is not one, without a copy.
    if (asked->RoomCode() != nullptr && asked->RoomCode()->size() > 0) {
      request.code = asked->RoomCode()->size() <= UserIdentity::kRoomCodeLength
                         ? asked->RoomCode()->str()
                         : std::string(UserIdentity::kRoomCodeLength + 1, '?');
    }
    request.openPrivate = asked->Private();
  }
  account->lastUsed = time_;
  // The address for the token is the configured public one if set, otherwise the local address
  // this client reached the router at.
  const GameServer::Admission admission =
      game_.AdmitTo(session.userId, account->name, request,
                    config_.publicAddress ? config_.publicAddress : session.reachedAt);
  flatbuffers::FlatBufferBuilder answer(2200);
  if (!admission.ticket) {
    Packets::NewGameRefusal refusal = Packets::NewGameRefusal::None;
    // Refusals the player can act on are passed on as an "NG" answer with a reason. None and
    // Unavailable leave refusal at None, which selects the plain "SE" below.
    switch (admission.refusal) {
      case GameServer::Refusal::NoSuchRoom:
        refusal = Packets::NewGameRefusal::NoSuchRoom;
        break;
      case GameServer::Refusal::RoomFull:
        refusal = Packets::NewGameRefusal::RoomFull;
        break;
      case GameServer::Refusal::MatchStarted:
        refusal = Packets::NewGameRefusal::MatchStarted;
        break;
      case GameServer::Refusal::None:
      case GameServer::Refusal::Unavailable:
        break;
    }
    if (refusal == Packets::NewGameRefusal::None) {
      // No room or seat left on the server (or the user is refused): the client hears "SE"
      // rather than waiting for an answer that never comes.
      Send(connection, "r", "SE", nullptr);
      return;
    }
    // The 0 offset leaves the token field out, so the client sees a refusal reason and no token.
    answer.Finish(Packets::CreateNewGameResponse(answer, 0, game_.UnixNow(), refusal));
    Send(connection, "u", "NG", &answer);
    return;
  }
  const auto token =
      answer.CreateVector(admission.ticket->token.data(), admission.ticket->token.size());
  answer.Finish(Packets::CreateNewGameResponse(answer, token, game_.UnixNow()));
  Send(connection, "u", "NG", &answer);
}

}  // namespace server
