// Optimised builds with GCC 12 report a null dereference inside Asio's scheduler code inlined
// here (a false positive in the library); the warning can only be silenced for the whole file.
#pragma GCC diagnostic ignored "-Wnull-dereference"

// The router over a real loopback WebSocket, on a manual clock; the game server behind it runs on
// the simulated network so the token it hands out can be used by a scripted client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "Must.h"
#include "ServerFixture.h"
#include "schema/Buffers.h"
#include "schema/Packets_generated.h"
#include "server/AccountStore.h"
#include "server/LocalServer.h"
#include "server/Router.h"

namespace server::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

struct RouterMessage {
  std::string service;
  std::string endpoint;
  std::vector<std::uint8_t> payload;
};

// A bare WebSocket peer speaking router envelopes; reads only what has already arrived, so the
// test can tick the router between reads.
class RouterPeer {
 public:
  explicit RouterPeer(std::uint16_t port, const std::string& host = "127.0.0.1") {
    const auto address = asio::ip::make_address(host);
    ws_.next_layer().connect(asio::ip::tcp::endpoint(address, port));
    ws_.handshake(address.is_v6() ? "[" + host + "]" : host, "/ws");
    ws_.binary(true);
  }

  void Send(std::string_view service, std::string_view endpoint,
            const flatbuffers::FlatBufferBuilder* payload = nullptr) {
    flatbuffers::FlatBufferBuilder b;
    const auto s = b.CreateString(service.data(), service.size());
    const auto e = b.CreateString(endpoint.data(), endpoint.size());
    const auto p = payload
                       ? skarvel::schema::CreateAlignedBytes(b, skarvel::schema::Bytes(*payload))
                       : flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>>();
    b.Finish(Packets::CreatePacket(b, s, e, p));
    ws_.write(asio::buffer(b.GetBufferPointer(), b.GetSize()));
  }
  void SendRaw(std::span<const std::uint8_t> bytes) {
    ws_.write(asio::buffer(bytes.data(), bytes.size()));
  }

  // The next message, ticking `pump` until one arrives (at most ~3 s of real time). Nullopt when
  // the socket closed.
  template <typename Pump>
  std::optional<RouterMessage> Next(Pump&& pump) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    beast::flat_buffer buffer;
    std::optional<beast::error_code> done;
    ws_.async_read(buffer, [&done](beast::error_code ec, std::size_t) { done = ec; });
    while (!done && std::chrono::steady_clock::now() < deadline) {
      pump();
      ioc_.restart();
      if (ioc_.poll() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!done) {
      ADD_FAILURE() << "no message from the router in time";
      ws_.next_layer().close();
      ioc_.restart();
      ioc_.run();
      return std::nullopt;
    }
    {
      if (*done) return std::nullopt;
      const auto data = buffer.cdata();
      std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()),
                                      static_cast<const std::uint8_t*>(data.data()) + data.size());
      skarvel::schema::AlignedBytes align;
      const auto* packet = align.Verify<Packets::Packet>(bytes);
      if (packet == nullptr) {
        ADD_FAILURE() << "unreadable envelope from the router";
        return std::nullopt;
      }
      RouterMessage m{packet->Service() ? packet->Service()->str() : "",
                      packet->Endpoint() ? packet->Endpoint()->str() : "",
                      {}};
      const auto p = skarvel::schema::Bytes(packet->Payload());
      m.payload.assign(p.begin(), p.end());
      return m;
    }
  }

 private:
  asio::io_context ioc_;
  beast::websocket::stream<asio::ip::tcp::socket> ws_{ioc_};
};

// The next message that is not a heartbeat, as "service/endpoint" ("" when none came).
template <typename Pump>
std::string NextAnswer(RouterPeer& peer, Pump&& pump,
                       std::vector<std::uint8_t>* payload = nullptr) {
  for (;;) {
    const auto m = peer.Next(pump);
    if (!m) return "";
    if (m->endpoint == "HB") continue;
    if (payload != nullptr) *payload = m->payload;
    return m->service + "/" + m->endpoint;
  }
}

void SendJoin(RouterPeer& peer, const std::string& userId) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(Packets::CreateRouterJoinDirect(b, 5, "1.0", "device", userId.c_str()));
  peer.Send("r", "JO", &b);
}

void SendUserGet(RouterPeer& peer, const std::string& name) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(Packets::CreateUserGetDirect(b, name.c_str(), 5, "1.0", "device"));
  peer.Send("u", "UG", &b);
}

// A new-game request: any public room, the room with `code`, or a new private room.
void SendNewGame(RouterPeer& peer, const std::string& code = "", bool isPrivate = false) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(Packets::CreateNewGameDirect(b, code.empty() ? nullptr : code.c_str(), isPrivate));
  peer.Send("u", "NG", &b);
}

// ID and name of a "UG" answer.
std::pair<std::string, std::string> ReadUser(const std::vector<std::uint8_t>& payload) {
  skarvel::schema::AlignedBytes align;
  const auto* r = align.Verify<Packets::UserGetResponse>(payload);
  if (r == nullptr || r->ID() == nullptr || r->Name() == nullptr) {
    ADD_FAILURE() << "unreadable UserGetResponse";
    return {};
  }
  return {r->ID()->str(), r->Name()->str()};
}

class RouterTest : public ServerFixture {
 protected:
  void StartRouter(RouterConfig config = {}, const MatchSettings& settings = {},
                   const std::function<void(GameServerConfig&)>& bounds = {}) {
    Start(settings, 2, bounds);
    router_ = std::make_unique<Router>(*server_, config, 3);
    std::string error;
    ASSERT_TRUE(router_->Start(error)) << error;
  }
  // A socket that has joined and has its account.
  std::unique_ptr<RouterPeer> Member(const std::string& name, std::string* id = nullptr) {
    auto peer = std::make_unique<RouterPeer>(router_->Port());
    JoinRouter(*peer, "");
    Expect(*peer, "r", "JA");
    const auto user = UserGet(*peer, name);
    if (id != nullptr) *id = user.first;
    return peer;
  }
  std::string AskNewGame(RouterPeer& peer) {
    SendNewGame(peer);
    return NextAnswer(peer, [this] { Pump(); });
  }
  // One router pass; the router's clock moves with the fixture's.
  void Pump() {
    Step();
    router_->Update(time_);
  }
  RouterMessage Expect(RouterPeer& peer, std::string_view service, std::string_view endpoint) {
    for (;;) {
      auto m = peer.Next([this] { Pump(); });
      if (!m) {
        ADD_FAILURE() << "closed while waiting for " << endpoint;
        return {};
      }
      if (m->endpoint == "HB") continue;
      EXPECT_EQ(m->service, service);
      EXPECT_EQ(m->endpoint, endpoint);
      return *m;
    }
  }
  void JoinRouter(RouterPeer& peer, const std::string& userId, const std::string& build = "1.0") {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(Packets::CreateRouterJoinDirect(b, 5, build.c_str(), "device", userId.c_str()));
    peer.Send("r", "JO", &b);
  }
  std::pair<std::string, std::string> UserGet(RouterPeer& peer, const std::string& name) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(Packets::CreateUserGetDirect(b, name.c_str(), 5, "1.0", "device"));
    peer.Send("u", "UG", &b);
    const RouterMessage m = Expect(peer, "u", "UG");
    skarvel::schema::AlignedBytes align;
    const auto* r = align.Verify<Packets::UserGetResponse>(m.payload);
    if (r == nullptr || r->ID() == nullptr || r->Name() == nullptr) {
      ADD_FAILURE() << "unreadable UserGetResponse";
      return {};
    }
    return {r->ID()->str(), r->Name()->str()};
  }

  std::unique_ptr<Router> router_;
};

TEST_F(RouterTest, JoinUserNewGameAndTheTokenLeadsIntoTheRoom) {
  StartRouter();
  RouterPeer peer(router_->Port());
  JoinRouter(peer, "");
  Expect(peer, "r", "JA");
  const auto [id, name] = UserGet(peer, "Alice");
  EXPECT_TRUE(UserIdentity::ValidId(id));
  EXPECT_EQ(name, "Alice");

  flatbuffers::FlatBufferBuilder rename;
  rename.Finish(Packets::CreateUpdateProfileDirect(rename, "Alicia"));
  peer.Send("u", "UP", &rename);
  SendNewGame(peer);
  const RouterMessage answer = Expect(peer, "u", "NG");
  skarvel::schema::AlignedBytes align;
  const auto* ng = align.Verify<Packets::NewGameResponse>(answer.payload);
  ASSERT_NE(ng, nullptr);
  ASSERT_NE(ng->ConnectToken(), nullptr);
  EXPECT_EQ(Must(ng->ConnectToken()).size(), netcode::kConnectTokenBytes);
  EXPECT_NEAR(static_cast<double>(ng->ServerTime()), static_cast<double>(server_->UnixNow()), 1.0);

  // The token carries the renamed user into a practice room with its bots.
  clients_.push_back(std::make_unique<ScriptedClient>(
      network_.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, 51000))));
  ScriptedClient& client = *clients_.back();
  client.Connect(skarvel::schema::Bytes(ng->ConnectToken()), time_);
  for (int i = 0; i < 120 && !client.Connected(); ++i) Step();
  ASSERT_TRUE(client.Connected());
  client.SendJoin();
  Run(0.3);
  const auto* ack = client.Last<UDPPackets::JoinMatchAck>(UDPPackets::GameUDPEndpoints::JoinMatch);
  ASSERT_NE(ack, nullptr);
  ASSERT_TRUE(ack->Success());
  const auto* roster = &Must(Must(ack->CurrentGameState()).Players());
  ASSERT_EQ(roster->size(), 3u);  // two bots and the user
  EXPECT_EQ(roster->Get(2)->Name()->str(), "Alicia");

  // A second socket claiming the same ID finds the same account.
  RouterPeer again(router_->Port());
  JoinRouter(again, id);
  Expect(again, "r", "JA");
  EXPECT_EQ(UserGet(again, "").second, "Alicia");
  EXPECT_EQ(router_->AccountCount(), 1u);
}

// Back in the menu after a match the client joins on a new socket and, knowing its account,
// asks for a game straight away; the join's claim must carry the account, or the request is
// dropped and the menu waits for ever. A claim of no known account carries nothing.
TEST_F(RouterTest, ANewSocketJoiningWithAKnownAccountCanAskForAGameAtOnce) {
  StartRouter();
  RouterPeer first(router_->Port());
  JoinRouter(first, "");
  Expect(first, "r", "JA");
  const std::string id = UserGet(first, "Ada").first;

  RouterPeer back(router_->Port());
  JoinRouter(back, id);
  Expect(back, "r", "JA");
  SendNewGame(back);
  EXPECT_EQ(NextAnswer(back, [this] { Pump(); }), "u/NG");
  EXPECT_EQ(router_->Drops().Total(), 0u);

  RouterPeer stranger(router_->Port());
  JoinRouter(stranger, "0123456789abcdef0123456789abcdef");
  Expect(stranger, "r", "JA");
  SendNewGame(stranger);
  // The answer to a later request shows the earlier one was read, and dropped.
  EXPECT_NE(UserGet(stranger, "").first, id);
  EXPECT_EQ(router_->Drops().Total(), 1u);
}

// Rooms by code: a private room is opened on request and public match-making never seats
// anyone in it; its code leads a friend to a seat in it (the token carries them into that very
// room); codes that lead nowhere (malformed ones alike), full rooms and begun matches are
// refused in the answer, without a token.
TEST_F(RouterTest, RoomCodesLeadIntoTheirRoomAndRefusalsSayWhy) {
  MatchSettings settings;
  settings.maxPlayers = 3;
  settings.minPlayers = 2;
  RouterConfig config;
  config.requestBurst = 20;
  StartRouter(config, settings);
  skarvel::schema::AlignedBytes align;
  // The room the answer's token leads into, joined by a scripted client ("" when refused).
  const auto joinWith = [&](const RouterMessage& answer, const std::string& joinRoom = "") {
    const auto* ng = align.Verify<Packets::NewGameResponse>(answer.payload);
    if (ng == nullptr || ng->ConnectToken() == nullptr) return std::string();
    const auto port = static_cast<std::uint16_t>(52000 + clients_.size());
    clients_.push_back(std::make_unique<ScriptedClient>(
        network_.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, port))));
    ScriptedClient& client = *clients_.back();
    client.Connect(skarvel::schema::Bytes(ng->ConnectToken()), time_);
    for (int i = 0; i < 120 && !client.Connected(); ++i) Step();
    flatbuffers::FlatBufferBuilder b;
    b.Finish(UDPPackets::CreateJoinMatchDirect(b, joinRoom.empty() ? nullptr : joinRoom.c_str()));
    client.Send(UDPPackets::GameUDPEndpoints::JoinMatch, b, true);
    for (int i = 0; i < 60 && client.On(UDPPackets::GameUDPEndpoints::JoinMatch).empty(); ++i) {
      Step();
    }
    const auto* ack =
        client.Last<UDPPackets::JoinMatchAck>(UDPPackets::GameUDPEndpoints::JoinMatch);
    if (ack == nullptr) return std::string("<no answer>");
    if (!ack->Success()) return "refused: " + Must(ack->Message()).str();
    return Must(ack->RoomID()).str();
  };
  const auto refusalOf = [&](const RouterMessage& answer) {
    const auto* ng = align.Verify<Packets::NewGameResponse>(answer.payload);
    EXPECT_NE(ng, nullptr);
    if (ng == nullptr) return Packets::NewGameRefusal::None;
    EXPECT_EQ(ng->ConnectToken(), nullptr);
    return ng->Refusal();
  };

  auto host = Member("Host");
  SendNewGame(*host, "", true);
  const std::string code = joinWith(Expect(*host, "u", "NG"));
  ASSERT_TRUE(UserIdentity::ValidRoomCode(code)) << code;
  ASSERT_NE(server_->FindRoom(code), nullptr);
  EXPECT_TRUE(server_->FindRoom(code)->IsPrivate());

  // Public Play opens a room of its own rather than taking the private room's free seats.
  auto stranger = Member("Stranger");
  SendNewGame(*stranger);
  const std::string publicRoom = joinWith(Expect(*stranger, "u", "NG"));
  EXPECT_TRUE(UserIdentity::ValidRoomCode(publicRoom)) << publicRoom;
  EXPECT_NE(publicRoom, code);
  EXPECT_FALSE(server_->FindRoom(publicRoom)->IsPrivate());

  // A join naming another room than its token's is refused.
  auto friendPeer = Member("Friend");
  SendNewGame(*friendPeer, code);
  EXPECT_EQ(joinWith(Expect(*friendPeer, "u", "NG"), publicRoom),
            "refused: No room with that code");
  SendNewGame(*friendPeer, code);
  EXPECT_EQ(joinWith(Expect(*friendPeer, "u", "NG"), code), code);

  std::string unknown = "ZZZZZZ";
  while (server_->FindRoom(unknown) != nullptr) unknown[0] = static_cast<char>(unknown[0] - 1);
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    std::string code;
    Packets::NewGameRefusal refusal;
  };
  const Case cases[] = {
      {"unknown", unknown, Packets::NewGameRefusal::NoSuchRoom},
      {"lower case", lower == code ? "abcdef" : lower, Packets::NewGameRefusal::NoSuchRoom},
      {"five characters", code.substr(0, 5), Packets::NewGameRefusal::NoSuchRoom},
      {"seven characters", code + "A", Packets::NewGameRefusal::NoSuchRoom},
      {"overlong", std::string(4000, 'A'), Packets::NewGameRefusal::NoSuchRoom},
      {"outside the alphabet", "ABCDE0", Packets::NewGameRefusal::NoSuchRoom},
      {"full (host and friend and one seat held)", code, Packets::NewGameRefusal::RoomFull},
  };
  auto third = Member("Third");
  SendNewGame(*third, code);  // the last seat, held for the third
  Expect(*third, "u", "NG");
  auto late = Member("Late");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendNewGame(*late, c.code);
    EXPECT_EQ(refusalOf(Expect(*late, "u", "NG")), c.refusal);
  }
  ASSERT_TRUE(server_->FindRoom(code)->StartNow(time_));
  SendNewGame(*late, code);
  EXPECT_EQ(refusalOf(Expect(*late, "u", "NG")), Packets::NewGameRefusal::MatchStarted);
}

TEST_F(RouterTest, NamesThatAreNotOneToTwelveLettersOrDigitsAreReplaced) {
  StartRouter();
  RouterPeer peer(router_->Port());
  JoinRouter(peer, "unknown-id");
  Expect(peer, "r", "JA");
  struct Case {
    std::string name;
    bool kept;
  };
  const Case cases[] = {
      {"Bob", true},        {"abcdefghijkl", true}, {"", false},   {"abcdefghijklm", false},
      {"Bob Smith", false}, {"<b>x</b>", false},    {"Zoë", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RouterPeer fresh(router_->Port());
    JoinRouter(fresh, "");
    Expect(fresh, "r", "JA");
    const auto [id, name] = UserGet(fresh, c.name);
    EXPECT_NE(id, "unknown-id");
    EXPECT_TRUE(UserIdentity::ValidName(name)) << name;
    EXPECT_EQ(name == c.name, c.kept);
  }
}

TEST_F(RouterTest, OldBuildsAreToldToUpdateAndRequestsBeforeTheJoinAreDropped) {
  RouterConfig config;
  config.minimumBuild = "1.2";
  StartRouter(config);
  RouterPeer peer(router_->Port());
  SendNewGame(peer);
  const std::uint8_t junk[] = {7, 7, 7};
  peer.SendRaw(junk);
  JoinRouter(peer, "", "1.1.9");
  Expect(peer, "r", "FU");
  EXPECT_EQ(router_->Drops().Total(), 2u);
  JoinRouter(peer, "", "1.2");
  Expect(peer, "r", "JA");
}

TEST(RouterBuildOrder, ComparesDottedNumbers) {
  struct Case {
    const char* build;
    const char* minimum;
    bool older;
  };
  const Case cases[] = {{"1.1", "1.2", true},   {"1.2", "1.2", false},  {"1.10", "1.9", false},
                        {"1.2", "1.2.1", true}, {"2", "1.9.9", false},  {"", "1.0", true},
                        {"1.x", "1.0", true},   {"1.2.0", "1.2", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Router::BuildOlder(c.build, c.minimum), c.older) << c.build << " vs " << c.minimum;
  }
}

TEST_F(RouterTest, UnansweredHeartbeatsCloseTheSocketAnsweredOnesKeepIt) {
  StartRouter();
  RouterPeer quiet(router_->Port());
  RouterPeer polite(router_->Port());
  JoinRouter(quiet, "");
  JoinRouter(polite, "");
  Expect(quiet, "r", "JA");
  Expect(polite, "r", "JA");
  // The polite peer answers every beat and stays.
  for (int i = 0; i < 6; ++i) {
    auto m = polite.Next([this] { Pump(); });
    ASSERT_TRUE(m.has_value()) << "closed after " << i << " answered beats";
    EXPECT_EQ(m->endpoint, "HB");
    polite.Send("r", "HBA");
  }
  // Meanwhile the quiet one got its beats and was closed after the third went unanswered.
  int beats = 0;
  for (;;) {
    const auto m = quiet.Next([this] { Pump(); });
    if (!m) break;
    ASSERT_EQ(m->endpoint, "HB");
    ASSERT_LE(++beats, 10);
  }
  EXPECT_EQ(beats, 3);
}

TEST_F(RouterTest, OneSocketSpeaksForOneAccountHoweverOftenItAsks) {
  StartRouter();
  RouterPeer peer(router_->Port());
  JoinRouter(peer, "");
  Expect(peer, "r", "JA");
  const auto [id, name] = UserGet(peer, "Ada");
  for (const char* again : {"", "Bea", "Ada"}) {
    SCOPED_TRACE(again);
    EXPECT_EQ(UserGet(peer, again).first, id);
  }
  EXPECT_EQ(router_->AccountCount(), 1u);
  // A join naming another account later changes nothing either.
  RouterPeer other(router_->Port());
  JoinRouter(other, "");
  Expect(other, "r", "JA");
  const std::string otherId = UserGet(other, "Cy").first;
  JoinRouter(peer, otherId);
  Expect(peer, "r", "JA");
  EXPECT_EQ(UserGet(peer, "").first, id);
  EXPECT_EQ(router_->AccountCount(), 2u);
}

TEST_F(RouterTest, RequestsPastTheSocketsRateAreDroppedUntilTimeRefillsThem) {
  RouterConfig config;
  config.requestBurst = 3;
  config.requestsPerSecond = 0.5;
  StartRouter(config);
  RouterPeer peer(router_->Port());
  JoinRouter(peer, "");
  Expect(peer, "r", "JA");
  for (int i = 0; i < 5; ++i) SendUserGet(peer, "Ada");
  for (int i = 0; i < 3; ++i) Expect(peer, "u", "UG");
  for (int i = 0; i < 600 && router_->Drops().Total() < 2; ++i) Pump();
  EXPECT_EQ(router_->Drops().Total(), 2u);
  // Nothing more comes for the dropped two: the next message is the heartbeat, five seconds on,
  // by which time the allowance has grown back by two and a half requests.
  const auto beat = peer.Next([this] { Pump(); });
  ASSERT_TRUE(beat.has_value());
  EXPECT_EQ(beat->endpoint, "HB");
  for (int i = 0; i < 3; ++i) SendNewGame(peer);
  EXPECT_EQ(NextAnswer(peer, [this] { Pump(); }), "u/NG");
  EXPECT_EQ(NextAnswer(peer, [this] { Pump(); }), "u/NG");
  for (int i = 0; i < 600 && router_->Drops().Total() < 3; ++i) Pump();
  EXPECT_EQ(router_->Drops().Total(), 3u);
}

struct BoundCase {
  const char* what;
  std::uint8_t maxPlayers;  // with the fixture's two bots in every room
  std::size_t maxRooms;
  std::size_t maxReservedSeats;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.what; }

class BoundedNewGames : public RouterTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundedNewGames, RepeatedRequestsHoldOneSeatAndAFullServerAnswersSE) {
  const BoundCase& c = GetParam();
  MatchSettings settings;
  settings.maxPlayers = c.maxPlayers;
  settings.minPlayers = std::min<std::uint8_t>(settings.minPlayers, c.maxPlayers);
  StartRouter({}, settings, [&c](GameServerConfig& config) {
    config.maxRooms = c.maxRooms;
    config.maxReservedSeats = c.maxReservedSeats;
  });
  auto first = Member("Ada");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(AskNewGame(*first), "u/NG") << "request " << i;
  EXPECT_EQ(server_->RoomCount(), 1u);
  EXPECT_EQ(server_->ReservedSeats(), 1u);
  auto second = Member("Bea");
  EXPECT_EQ(AskNewGame(*second), "r/SE");
  EXPECT_EQ(server_->RoomCount(), 1u);
  EXPECT_EQ(server_->ReservedSeats(), 1u);
  // The connection carries on, and the holder of the seat is still served.
  EXPECT_EQ(AskNewGame(*first), "u/NG");
}

INSTANTIATE_TEST_SUITE_P(Bounds, BoundedNewGames,
                         ::testing::Values(BoundCase{"one room of one free seat", 3, 1, 256},
                                           BoundCase{"one held seat across rooms", 10, 64, 1}),
                         [](const ::testing::TestParamInfo<BoundCase>& info) {
                           std::string name = info.param.what;
                           std::erase(name, ' ');
                           return name;
                         });

TEST_F(RouterTest, AccountsUnusedForTheIdleTimeAreForgottenThoseInUseKept) {
  RouterConfig config;
  config.accountIdleSeconds = 100;
  StartRouter(config);
  std::string gone, kept;
  auto leaving = Member("Ann", &gone);
  auto staying = Member("Ben", &kept);
  leaving.reset();
  for (int i = 0; i < 3000 && router_->SocketCount() > 1; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(router_->SocketCount(), 1u);
  time_ += 200;
  Pump();
  EXPECT_EQ(router_->AccountCount(), 1u);

  RouterPeer returning(router_->Port());
  JoinRouter(returning, gone);
  Expect(returning, "r", "JA");
  const auto [id, name] = UserGet(returning, "");
  EXPECT_NE(id, gone);
  EXPECT_NE(name, "Ann");
  EXPECT_EQ(UserGet(*staying, ""), std::make_pair(kept, std::string("Ben")));
}

TEST_F(RouterTest, AccountIdsDoNotFollowTheSeed) {
  StartRouter();
  Router twin(*server_, {}, 3);  // the same seed as the fixture's router
  std::string error;
  ASSERT_TRUE(twin.Start(error)) << error;
  const auto pumpBoth = [&] {
    Pump();
    twin.Update(time_);
  };
  std::string ids[2];
  Router* routers[2] = {router_.get(), &twin};
  for (int i = 0; i < 2; ++i) {
    RouterPeer peer(routers[i]->Port());
    SendJoin(peer, "");
    ASSERT_EQ(NextAnswer(peer, pumpBoth), "r/JA");
    SendUserGet(peer, "Ada");
    std::vector<std::uint8_t> payload;
    ASSERT_EQ(NextAnswer(peer, pumpBoth, &payload), "u/UG");
    ids[i] = ReadUser(payload).first;
    EXPECT_EQ(ids[i].size(), 32u);
  }
  EXPECT_NE(ids[0], ids[1]);
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The whole practice flow against the embedded server on its own thread, over loopback: router
// join, user, new game, then the token over UDP into a room of bots.
TEST(EmbeddedServer, PracticeFlowFromRouterToRoomOnItsOwnThread) {
  DropCounter::SetSink({});
  LocalServerConfig config;
  config.bots = 4;
  LocalServer local;
  std::string error;
  ASSERT_TRUE(local.Start(config, error)) << error;
  const auto idle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  RouterPeer peer(local.RouterPort());
  SendJoin(peer, "");
  ASSERT_EQ(peer.Next(idle).value_or(RouterMessage{}).endpoint, "JA");
  SendUserGet(peer, "Solo");
  ASSERT_EQ(peer.Next(idle).value_or(RouterMessage{}).endpoint, "UG");
  SendNewGame(peer);
  const auto answer = peer.Next(idle);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->endpoint, "NG");
  skarvel::schema::AlignedBytes align;
  const auto* ng = align.Verify<Packets::NewGameResponse>(answer->payload);
  ASSERT_NE(ng, nullptr);

  std::string socketError;
  auto socket = netcode::UdpTransport::Open(*netcode::Address::Parse("127.0.0.1:0"), &socketError);
  ASSERT_NE(socket, nullptr) << socketError;
  ScriptedClient client(std::move(socket));
  client.Connect(skarvel::schema::Bytes(ng->ConnectToken()), WallSeconds());
  bool sent = false;
  for (const double end = WallSeconds() + 5.0;
       WallSeconds() < end && client.On(UDPPackets::GameUDPEndpoints::JoinMatch).empty();) {
    client.Update(WallSeconds());
    if (client.Connected() && !sent) {
      client.SendJoin();
      sent = true;
    }
    idle();
  }
  const auto* ack = client.Last<UDPPackets::JoinMatchAck>(UDPPackets::GameUDPEndpoints::JoinMatch);
  ASSERT_NE(ack, nullptr);
  EXPECT_TRUE(ack->Success());
  EXPECT_EQ(Must(Must(ack->CurrentGameState()).Players()).size(), 5u);
  local.Stop();
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The practice server keeps its accounts in a file of its own: a restart finds the account and
// its name again, the file holds no account ID and only its owner may read it, and a file that
// is not an account file is moved aside rather than overwritten.
TEST(EmbeddedServer, StoredAccountsKeepTheNameAcrossRestarts) {
  DropCounter::SetSink({});
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-accounts-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  LocalServerConfig config;
  config.ownThread = false;
  config.accountsFile = dir / "skarvel" / "practice-accounts";
  config.accountIdleSeconds = 0;
  // One run of the server: join claiming `claim`, "UG" without a name, optionally rename.
  const auto run = [&config](const std::string& claim, const std::string& rename) {
    LocalServer local;
    std::string error;
    EXPECT_TRUE(local.Start(config, error)) << error;
    const auto pump = [&local] { local.Tick(WallSeconds()); };
    RouterPeer peer(local.RouterPort());
    SendJoin(peer, claim);
    EXPECT_EQ(NextAnswer(peer, pump), "r/JA");
    SendUserGet(peer, "");
    std::vector<std::uint8_t> payload;
    EXPECT_EQ(NextAnswer(peer, pump, &payload), "u/UG");
    auto user = ReadUser(payload);
    if (!rename.empty()) {
      flatbuffers::FlatBufferBuilder b;
      b.Finish(Packets::CreateUpdateProfileDirect(b, rename.c_str()));
      peer.Send("u", "UP", &b);
      SendUserGet(peer, "");  // answered after the rename took effect
      EXPECT_EQ(NextAnswer(peer, pump, &payload), "u/UG");
      user = ReadUser(payload);
    }
    local.Stop();
    return user;
  };

  const auto [id, name] = run("", "Ada");
  EXPECT_EQ(name, "Ada");
  const auto again = run(id, "");
  EXPECT_EQ(again, std::make_pair(id, std::string("Ada")));

  namespace fs = std::filesystem;
  const fs::path file = config.accountsFile;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string stored = ReadFile(file);
  EXPECT_NE(stored.find(" Ada\n"), std::string::npos) << stored;
  EXPECT_EQ(stored.find(id), std::string::npos) << "the account ID is stored in the clear";

  // Not an account file: kept aside untouched, and the server starts afresh.
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << "someone else's notes\n"; }
  const auto fresh = run(id, "");
  EXPECT_NE(fresh.first, id);
  EXPECT_EQ(ReadFile(fs::path(file.string() + ".unreadable")), "someone else's notes\n");
  EXPECT_EQ(run(fresh.first, "").first, fresh.first);
  fs::remove_all(dir);
}

// An address of this machine other than loopback, of the given family; empty when it has none.
std::string NonLoopbackAddress(int family) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (const ifaddrs* i = list; i != nullptr && found.empty(); i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != family) continue;
    if ((i->ifa_flags & IFF_LOOPBACK) != 0 || (i->ifa_flags & IFF_UP) == 0) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes =
        family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr)
            : static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr);
    // Link-local IPv6 addresses need a zone to be reached; tokens cannot carry one.
    if (family == AF_INET6 &&
        IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr)) {
      continue;
    }
    if (inet_ntop(family, bytes, text, sizeof text) != nullptr) found = text;
  }
  freeifaddrs(list);
  return found;
}

// A server bound to every address hands out tokens naming the address the client's router
// connection reached (a client elsewhere on the network is never sent to its own loopback), or
// the configured public address; the game server then accepts the client at that address.
TEST(EmbeddedServer, TokensNameTheAddressTheRouterWasReachedAt) {
  DropCounter::SetSink({});
  struct Case {
    std::string bind;
    std::string reach;     // where the router is dialled
    std::string expected;  // the token's server address, without the game port
    std::string publicAddress = {};
    bool play = true;  // connect to the game server with the token
  };
  std::vector<Case> cases = {
      {"0.0.0.0", "127.0.0.2", "127.0.0.2"},
      {"::", "::1", "::1"},
      // An IPv4 client of a dual-stack server gets an IPv4 address, not a v4-mapped one.
      {"::", "127.0.0.1", "127.0.0.1"},
      {"127.0.0.1", "127.0.0.1", "203.0.113.7", "203.0.113.7", false},
      {"127.0.0.1", "127.0.0.1", "203.0.113.7", "203.0.113.7:4000", false},
  };
  if (const std::string v4 = NonLoopbackAddress(AF_INET); !v4.empty()) {
    cases.push_back({"0.0.0.0", v4, v4});
  }
  if (const std::string v6 = NonLoopbackAddress(AF_INET6); !v6.empty()) {
    cases.push_back({"::", v6, v6});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("bind " + c.bind + ", reached at " + c.reach + ", public " + c.publicAddress);
    LocalServerConfig config;
    config.bindAddress = c.bind;
    config.publicAddress = c.publicAddress;
    config.ownThread = false;
    LocalServer local;
    std::string error;
    ASSERT_TRUE(local.Start(config, error)) << error;
    const auto pump = [&] { local.Tick(WallSeconds()); };
    RouterPeer peer(local.RouterPort(), c.reach);
    SendJoin(peer, "");
    ASSERT_EQ(peer.Next(pump).value_or(RouterMessage{}).endpoint, "JA");
    SendUserGet(peer, "Lan");
    ASSERT_EQ(peer.Next(pump).value_or(RouterMessage{}).endpoint, "UG");
    SendNewGame(peer);
    const auto answer = peer.Next(pump);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->endpoint, "NG");
    skarvel::schema::AlignedBytes align;
    const auto* ng = align.Verify<Packets::NewGameResponse>(answer->payload);
    ASSERT_NE(ng, nullptr);
    const auto token = netcode::ConnectToken::Read(skarvel::schema::Bytes(ng->ConnectToken()));
    ASSERT_TRUE(token.has_value());
    ASSERT_EQ(token->numServerAddresses, 1);
    auto expected = netcode::Address::Parse(c.expected).value_or(netcode::Address{});
    const auto explicitPort = netcode::Address::Parse(c.publicAddress);
    expected.port = explicitPort && explicitPort->port != 0 ? explicitPort->port : local.GamePort();
    EXPECT_EQ(token->serverAddresses[0].ToString(), expected.ToString());
    if (!c.play) continue;

    // The client's socket is of the token address's family, bound to any address, as the
    // game's is.
    std::string socketError;
    auto socket = netcode::UdpTransport::Open(
        *netcode::Address::Parse(expected.type == netcode::AddressType::IPv6 ? "[::]:0"
                                                                             : "0.0.0.0:0"),
        &socketError);
    ASSERT_NE(socket, nullptr) << socketError;
    ScriptedClient client(std::move(socket));
    client.Connect(skarvel::schema::Bytes(ng->ConnectToken()), WallSeconds());
    bool sent = false;
    for (const double end = WallSeconds() + 5.0;
         WallSeconds() < end && client.On(UDPPackets::GameUDPEndpoints::JoinMatch).empty();) {
      pump();
      client.Update(WallSeconds());
      if (client.Connected() && !sent) {
        client.SendJoin();
        sent = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto* ack =
        client.Last<UDPPackets::JoinMatchAck>(UDPPackets::GameUDPEndpoints::JoinMatch);
    ASSERT_NE(ack, nullptr) << "no join answer through " << expected.ToString();
    EXPECT_TRUE(ack->Success());
  }
}

}  // namespace
}  // namespace server::test
