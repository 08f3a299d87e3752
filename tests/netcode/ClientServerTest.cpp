// Client and server end to end over the simulated network: connecting, payloads both ways, every
// failure state, address fallback, and the server's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Harness.h"

namespace netcode::test {
namespace {

// Byte i is seed + 7 * i modulo 256, so Pattern(3, 1) is 1, 8, 15. Since 7 is odd, the values
// repeat only after 256 bytes, which exposes shifted or truncated data. Two different seeds differ
// at every position.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> p(size);
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(seed + i * 7);
  return p;
}

TEST(ClientServer, ConnectsAndCarriesEveryPayloadSizeBothWays) {
  Harness h;
  TestClient& c = h.AddClient();
  // The marks sit at indexes 0 and 255 with zeros between, so user data that was cut short or
  // shifted would not compare equal on the server.
  UserData user{};
  user[0] = 'u';
  user[255] = 'z';
  ASSERT_TRUE(h.Connect(c, {.clientId = 77, .userData = user}));
  // The vector holds each state change in order, so a skipped, repeated or extra state fails here,
  // not just a wrong final one.
  EXPECT_EQ(c.states,
            (std::vector{ClientState::SendingConnectionRequest,
                         ClientState::SendingConnectionResponse, ClientState::Connected}));
  ASSERT_EQ(h.connects_, std::vector{0});
  EXPECT_EQ(c.client->ClientIndex(), 0);
  EXPECT_EQ(c.client->MaxClients(), 8);
  EXPECT_EQ(h.GetServer().ClientId(0), 77u);
  EXPECT_EQ(h.GetServer().ClientUserData(0), user);
  EXPECT_EQ(h.GetServer().ConnectedClientCount(), 1);

  // One payload of each legal size goes each way, with seed 1 towards the server and seed 2
  // towards the client. Stepping after every 50 sizes hands traffic over in batches instead of
  // letting all of it pile up.
  for (std::size_t size = 1; size <= kMaxPayloadBytes; ++size) {
    ASSERT_EQ(c.client->SendPayload(Pattern(size, 1)), SendResult::Sent);
    ASSERT_EQ(h.GetServer().SendPayload(0, Pattern(size, 2)), SendResult::Sent);
    if (size % 50 == 0) h.Step();
  }
  h.Run(0.1);
  ASSERT_EQ(h.serverPayloads_.size(), kMaxPayloadBytes);
  ASSERT_EQ(c.payloads.size(), kMaxPayloadBytes);
  // Entry i must hold size i + 1, so this checks order as well as content: entry 0 is the one-byte
  // payload and the last entry is the largest.
  for (std::size_t i = 0; i < kMaxPayloadBytes; ++i) {
    EXPECT_EQ(h.serverPayloads_[i].second, Pattern(i + 1, 1));
    EXPECT_EQ(c.payloads[i], Pattern(i + 1, 2));
  }
  EXPECT_EQ(c.client->State(), ClientState::Connected);
}

TEST(ClientServer, SendersRefuseWhatTheProtocolCannotCarry) {
  Harness h;
  TestClient& c = h.AddClient();
  // The size is legal, so the missing connection alone causes this refusal.
  EXPECT_EQ(c.client->SendPayload(Pattern(10, 0)), SendResult::NotConnected);
  ASSERT_TRUE(h.Connect(c));
  // One byte over the limit is the smallest size that must be refused, and both ends have to apply
  // the same bound.
  const auto big = Pattern(kMaxPayloadBytes + 1, 0);
  EXPECT_EQ(c.client->SendPayload(big), SendResult::PayloadTooLarge);
  EXPECT_EQ(h.GetServer().SendPayload(0, big), SendResult::PayloadTooLarge);
  EXPECT_EQ(ToString(SendResult::PayloadTooLarge), "payload is larger than 1100 bytes");
  EXPECT_EQ(c.client->SendPayload({}), SendResult::PayloadEmpty);
  // Only slot 0 is taken. An empty slot and a negative index must both give the ordinary refusal,
  // so callers may pass a stale or invalid index.
  EXPECT_EQ(h.GetServer().SendPayload(1, Pattern(10, 0)), SendResult::NotConnected);
  EXPECT_EQ(h.GetServer().SendPayload(-1, Pattern(10, 0)), SendResult::NotConnected);
  // Gives a datagram sent in spite of a refusal time to arrive, so that the empty lists below
  // prove something.
  h.Run(0.2);
  EXPECT_TRUE(h.serverPayloads_.empty());
  EXPECT_TRUE(c.payloads.empty());
}

TEST(ClientServer, HostileNetworkDeliversOnlyIntactPayloadsAndRepeatsFromItsSeed) {
  // Returns the payload sizes each end received, in arrival order. The checks inside use EXPECT
  // because the ASSERT macros return without a value, which a function that returns a pair cannot
  // do.
  auto run = [](std::uint64_t seed) {
    Harness h(seed);
    h.Network().SetConditions({.latencySeconds = 0.03,
                               .jitterSeconds = 0.02,
                               .lossPercent = 20,
                               .duplicatePercent = 10,
                               .reorderPercent = 10,
                               .corruptPercent = 5});
    TestClient& c = h.AddClient();
    EXPECT_TRUE(h.Connect(c));
    // Payload i has i + 1 bytes and seed i, so its size alone identifies it. A receiver that gets
    // 5 bytes knows the seed was 4 and can rebuild the expected content without knowing which
    // payloads were lost.
    for (int i = 0; i < 300; ++i) {
      const auto p = Pattern(static_cast<std::size_t>(1 + i), static_cast<std::uint8_t>(i));
      c.client->SendPayload(p);
      h.GetServer().SendPayload(0, p);
      h.Step();
    }
    // Leaves time for datagrams still held back by latency and jitter to arrive before the counts
    // are taken.
    h.Run(1.0);
    EXPECT_EQ(c.client->State(), ClientState::Connected);
    std::vector<int> serverGot, clientGot;
    for (const auto& [index, p] : h.serverPayloads_) {
      EXPECT_EQ(p, Pattern(p.size(), static_cast<std::uint8_t>(p.size() - 1)));
      serverGot.push_back(static_cast<int>(p.size()));
    }
    for (const auto& p : c.payloads) {
      EXPECT_EQ(p, Pattern(p.size(), static_cast<std::uint8_t>(p.size() - 1)));
      clientGot.push_back(static_cast<int>(p.size()));
    }
    // Duplicates never reach the application twice.
    for (auto* got : {&serverGot, &clientGot}) {
      // Reordering can separate two copies, so a sorted copy brings equal sizes side by side. The
      // original keeps its arrival order, which the comparison between runs needs.
      auto sorted = *got;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
      EXPECT_GT(got->size(), 150u);  // about 75 % survive the loss
      EXPECT_LT(got->size(), 300u);
    }
    EXPECT_GT(c.client->Drops().TotalDropped() + h.GetServer().Drops().TotalDropped(), 0u);
    return std::pair(serverGot, clientGot);
  };
  // Equal results mean the same losses and the same arrival order, not just the same number of
  // payloads. The second check shows that the seed really influences the network.
  EXPECT_EQ(run(42), run(42));
  EXPECT_NE(run(42), run(43));
}

// One way for a connection to fail: act brings it about, then the test waits for the expected
// state and checks when it came.
struct FailureCase {
  const char* name;
  std::function<void(Harness&, TestClient&)> act;
  ClientState expected;
  double earliest;  // seconds from the start of act's connect; the state must not come sooner
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ClientFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClientFailure, ReachesItsStateAtTheRightTime) {
  // The second argument leaves the server a single slot, so one connected client is enough to make
  // it full.
  Harness h(7, 1);
  TestClient& c = h.AddClient();
  // Taken before act, so time that act spends connecting counts towards both bounds below.
  const double start = h.Time();
  // act returns void, so it may use ASSERT macros. A failed one leaves only act, and the test
  // still goes on to the wait below.
  GetParam().act(h, c);
  ASSERT_TRUE(h.RunUntil([&] { return c.client->State() == GetParam().expected; }, 20.0))
      << "stuck in " << ToString(c.client->State());
  EXPECT_GE(h.Time() - start, GetParam().earliest);
  EXPECT_LE(h.Time() - start, GetParam().earliest + 1.0);
  h.Step();  // a change made outside Update is raised by the next one
  ASSERT_FALSE(c.states.empty());
  EXPECT_EQ(c.states.back(), GetParam().expected);
}

// No server answers at this address, so requests sent to it run into the timeout.
const Address kNobody = Address::IPv4(10, 9, 9, 9, 1);

INSTANTIATE_TEST_SUITE_P(
    States, ClientFailure,
    ::testing::Values(FailureCase{"denied_when_full",
                                  [](Harness& h, TestClient& c) {
                                    TestClient& first = h.AddClient();
                                    ASSERT_TRUE(h.Connect(first, {.clientId = 1}));
                                    // The other client holds the only slot and this token has a
                                    // different client id, so the refusal comes from the full
                                    // server and not from the duplicate id rule.
                                    c.client->Connect(h.Token({.clientId = 2}), h.Time());
                                  },
                                  ClientState::ConnectionDenied, 0.0},
                      FailureCase{"request_timeout_without_server",
                                  [](Harness& h, TestClient& c) {
                                    // The unreachable address is the only one in the token, so
                                    // there is nothing to fall back to and the timeout is final.
                                    // The token's default timeout gives the 5 seconds.
                                    c.client->Connect(h.Token({.servers = {kNobody}}), h.Time());
                                  },
                                  ClientState::ConnectionRequestTimedOut, 5.0},
                      FailureCase{"response_timeout_when_server_falls_silent_after_challenge",
                                  [](Harness& h, TestClient& c) {
                                    c.client->Connect(h.Token({}), h.Time());
                                    ASSERT_TRUE(h.RunUntil([&] {
                                      return c.client->State() ==
                                             ClientState::SendingConnectionResponse;
                                    }));
                                    // Stopping the server only after the challenge has arrived
                                    // makes the client wait for an answer to its response. Stopped
                                    // any earlier, the client would time out in the request state
                                    // instead.
                                    h.serverTicking = false;
                                  },
                                  ClientState::ConnectionResponseTimedOut, 5.0},
                      FailureCase{"connection_timeout_when_server_goes_silent",
                                  [](Harness& h, TestClient& c) {
                                    ASSERT_TRUE(h.Connect(c));
                                    h.serverTicking = false;
                                  },
                                  ClientState::ConnectionTimedOut, 5.0},
                      FailureCase{"invalid_token",
                                  [](Harness& h, TestClient& c) {
                                    auto token = h.Token({});
                                    // Byte 0 belongs to the version text at the front of the
                                    // token, so reading fails inside Connect. The state is set at
                                    // once, without network traffic, hence the earliest time of 0.
                                    token[0] = 'X';
                                    EXPECT_EQ(c.client->Connect(token, h.Time()),
                                              ClientState::InvalidConnectToken);
                                  },
                                  ClientState::InvalidConnectToken, 0.0},
                      FailureCase{"token_expires_across_all_addresses",
                                  [](Harness& h, TestClient& c) {
                                    // Two silent addresses at 5 seconds each would take 10
                                    // seconds. The token lives for 7, so it expires 2 seconds into
                                    // the second address, and expiry has to win over a request
                                    // timeout.
                                    const Address other = Address::IPv4(10, 9, 9, 8, 1);
                                    c.client->Connect(h.Token({.timeoutSeconds = 5,
                                                               .lifetimeSeconds = 7,
                                                               .servers = {kNobody, other}}),
                                                      h.Time());
                                  },
                                  ClientState::ConnectTokenExpired, 7.0},
                      FailureCase{"server_disconnect_moves_client_to_disconnected",
                                  [](Harness& h, TestClient& c) {
                                    ASSERT_TRUE(h.Connect(c));
                                    h.GetServer().DisconnectClient(0);
                                  },
                                  ClientState::Disconnected, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientServer, FallsBackToTheNextAddressAndKeepsRequestTimeoutPerAddress) {
  Harness h;
  TestClient& c = h.AddClient();
  // The silent address comes first and uses up its own 2 seconds. The real server must then get a
  // fresh timeout, or the client would give up before trying it.
  c.client->Connect(h.Token({.timeoutSeconds = 2, .servers = {kNobody, h.ServerAddress()}}), 0.0);
  EXPECT_EQ(c.client->ServerAddress(), kNobody);
  ASSERT_TRUE(h.RunUntil([&] { return c.client->State() == ClientState::Connected; }));
  // Connecting any sooner would mean that the first address was skipped or abandoned early.
  EXPECT_GE(h.Time(), 2.0);
  EXPECT_EQ(c.client->ServerAddress(), h.ServerAddress());
}

TEST(ClientServer, ClientDisconnectFreesTheSlotAtOnce) {
  Harness h(3, 1);
  TestClient& a = h.AddClient();
  // The first reference is still used after this second AddClient, so the harness has to keep
  // existing clients in place when it adds one.
  TestClient& b = h.AddClient();
  ASSERT_TRUE(h.Connect(a, {.clientId = 1}));
  a.client->Disconnect();
  EXPECT_EQ(a.client->State(), ClientState::Disconnected);
  // A tenth of a second is far below the silence timeout, so only the disconnect packets can have
  // freed the slot.
  h.Run(0.1);
  EXPECT_EQ(h.disconnects_, std::vector{0});
  EXPECT_EQ(h.GetServer().ConnectedClientCount(), 0);
  // With one slot in all, this succeeds only if the slot can really be used again.
  ASSERT_TRUE(h.Connect(b, {.clientId = 2}));
  // Callbacks for changes made outside Update arrive in the next Update, in order.
  EXPECT_EQ(a.states.back(), ClientState::Disconnected);
}

// A client's disconnect burst: the first packet frees its slot and the other nine are expected,
// not a stranger's traffic. Only what the freed slot's key opens, and only within a second,
// passes silently; anything else from that address is still counted.
TEST(ClientServer, RestOfADisconnectBurstIsSilentForASecondOnly) {
  struct Case {
    const char* what;
    double delay;  // after the burst, before one more copy of its packets arrives
    bool forged;   // that copy's tag broken
    std::uint64_t dropped;
  };
  for (const Case& test :
       {Case{"copy within the second", 0.5, false, 0}, Case{"copy after the second", 1.5, false, 1},
        Case{"forged copy within the second", 0.5, true, 1}}) {
    SCOPED_TRACE(test.what);
    Harness h;
    TestClient& c = h.AddClient();
    ASSERT_TRUE(h.Connect(c));
    // Recording runs only around Disconnect, which keeps handshake and keep-alive traffic out of
    // the log.
    c.transport->recording = true;
    c.client->Disconnect();
    c.transport->recording = false;
    std::vector<std::vector<std::uint8_t>> burst;
    for (const auto& d : c.transport->log) {
      // The low four bits of a packet's first byte hold its type; the high four hold the number of
      // sequence bytes that follow.
      if (d.sent && (d.bytes[0] & 0x0f) == static_cast<int>(PacketType::Disconnect)) {
        burst.push_back(d.bytes);
      }
    }
    ASSERT_EQ(burst.size(), static_cast<std::size_t>(kDisconnectPacketCount));
    // A single step delivers the whole burst. The server must report one disconnect, and the nine
    // packets after the first must not show up in the drop count.
    h.Step();
    EXPECT_EQ(h.disconnects_, std::vector{0});
    EXPECT_EQ(h.GetServer().Drops().TotalDropped(), 0u);

    h.Run(test.delay);
    std::vector<std::uint8_t> copy = burst.back();
    // The authentication tag ends the packet, so flipping one bit of the last byte breaks the tag
    // and leaves the header and type readable.
    if (test.forged) copy.back() ^= 0x01;
    // Goes straight into the network under the old client's address, since the client itself has
    // stopped sending. The server sees the same sender as before.
    h.Network().Send(c.transport->LocalAddress(), h.ServerAddress(), copy);
    h.Step();
    EXPECT_EQ(h.GetServer().Drops().TotalDropped(), test.dropped);
  }
}

TEST(ClientServer, ServerDropsSilentClientsAndKeepsQuietOnesAlive) {
  Harness h;
  TestClient& quiet = h.AddClient();
  TestClient& gone = h.AddClient();
  ASSERT_TRUE(h.Connect(quiet, {.clientId = 1}));
  ASSERT_TRUE(h.Connect(gone, {.clientId = 2}));
  // `gone` vanishes without a word: its slot must be freed after the token's timeout, while
  // `quiet`, which only sends keep-alives, stays.
  const Address goneAddress = gone.transport->LocalAddress();
  // The address was saved first because the transport that knows it is destroyed here. The client
  // gets no Disconnect call, so the server can notice only the silence.
  gone.client.reset();
  gone.transport.reset();
  // The two runs bracket the 5 second timeout: after 4.5 seconds both slots must be held, and
  // after 5.5 the silent one must be free.
  h.Run(4.5);
  EXPECT_TRUE(h.disconnects_.empty());
  h.Run(1.0);
  // Slots were filled in connection order, so index 1 is the client that vanished and index 0 the
  // quiet one.
  EXPECT_EQ(h.disconnects_, std::vector{1});
  EXPECT_EQ(h.GetServer().ConnectedClientCount(), 1);
  EXPECT_EQ(quiet.client->State(), ClientState::Connected);
  // A freed slot must not go on reporting its former client's address.
  EXPECT_FALSE(h.GetServer().ClientAddress(1) == goneAddress);
}

struct MappingCase {
  const char* name;
  double silence;  // seconds between the challenge and a late response
  bool connects;
};

class EncryptionMapping : public ::testing::TestWithParam<MappingCase> {};

// The server keeps an address's keys from its request only for the token's timeout of silence.
TEST_P(EncryptionMapping, LateResponseIsAnsweredOnlyWithinTheTimeout) {
  Harness h;
  TestClient& c = h.AddClient();
  c.client->Connect(h.Token({.timeoutSeconds = 5}), h.Time());
  // Reaching this state means the challenge has arrived, so the server has already handled the
  // request and holds keys for this address.
  ASSERT_TRUE(
      h.RunUntil([&] { return c.client->State() == ClientState::SendingConnectionResponse; }));
  // Responses now vanish on the way; keep one to deliver late.
  h.Network().SetConditions({.lossPercent = 100});
  // The transport logs what the client sends even though the network now loses all of it, which is
  // how a valid response can be kept without the server seeing it.
  c.transport->recording = true;
  h.Run(0.2);
  c.transport->recording = false;
  std::vector<std::uint8_t> response;
  for (const auto& d : c.transport->log) {
    // Type 3 is the connection response. Later matches overwrite earlier ones, so the last
    // response sent is kept.
    if (d.sent && (d.bytes[0] & 0x0f) == 3) response = d.bytes;
  }
  ASSERT_FALSE(response.empty());
  // The full loss stays on during the wait, so the client's own retries cannot refresh the
  // server's entry. With the 0.2 seconds above, the silence is about 4.2 or 5.7 seconds against a
  // timeout of 5.
  h.Run(GetParam().silence);
  h.Network().SetConditions({});
  // Only the growth of this counter matters. Once the keys are gone, the server cannot match the
  // late response to an address and must count exactly one unknown sender.
  const auto unknownBefore = h.GetServer().Drops().Dropped(DropReason::UnknownSender);
  h.Network().Send(c.transport->LocalAddress(), h.ServerAddress(), response);
  h.Step();
  EXPECT_EQ(h.GetServer().ConnectedClientCount(), GetParam().connects ? 1 : 0);
  EXPECT_EQ(h.GetServer().Drops().Dropped(DropReason::UnknownSender) - unknownBefore,
            GetParam().connects ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Timeout, EncryptionMapping,
                         ::testing::Values(MappingCase{"within", 4.0, true},
                                           MappingCase{"after", 5.5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClientServer, SecondConnectionOfAConnectedClientIdIsIgnored) {
  Harness h;
  TestClient& a = h.AddClient();
  TestClient& b = h.AddClient();
  ASSERT_TRUE(h.Connect(a, {.clientId = 9}));
  // The token is a different one but names the same client id, and the server has free slots, so
  // the id alone decides the outcome.
  b.client->Connect(h.Token({.clientId = 9}), h.Time());
  h.Run(1.0);
  // The server stays silent instead of sending a denial, so the client keeps requesting. One
  // second is too short for its request timeout to end that.
  EXPECT_EQ(b.client->State(), ClientState::SendingConnectionRequest);
  EXPECT_EQ(h.GetServer().ConnectedClientCount(), 1);
  EXPECT_GT(h.GetServer().Drops().Dropped(DropReason::Rejected), 0u);
}

// Regression: the server's first keep-alive reused the challenge's sequence (both 0) under the
// same key, and a token that reconnected started both ends at sequence 0 again; either repeats
// a nonce, which leaks plaintext and authentication keys.
TEST(ClientServer, NoSequenceRepeatsUnderOneKeyAcrossAReconnectWithTheSameToken) {
  Harness h;
  TestClient& c = h.AddClient();
  c.transport->recording = true;
  // Generated once and used in both rounds, so both connections run under the same pair of keys. A
  // new token for each round would bring new keys and make a repeated sequence harmless.
  const auto token = h.Token({});
  for (int round = 0; round < 2; ++round) {
    c.client->Connect(token, h.Time());
    ASSERT_TRUE(h.RunUntil([&] { return c.client->State() == ClientState::Connected; }));
    c.client->SendPayload(Pattern(20, 1));
    h.GetServer().SendPayload(0, Pattern(20, 2));
    h.Run(0.5);
    c.client->Disconnect();
    // Lets the server take in the disconnect and free the slot; while this client id is still
    // connected, the next request would be ignored.
    h.Run(0.2);
  }
  // Indexed by d.sent: 0 for the server's packets, 1 for the client's. Each direction has its own
  // key, so the same number may occur once in each. The sets span both rounds because the keys do.
  std::set<std::uint64_t> seen[2];
  int encrypted = 0;
  for (const auto& d : c.transport->log) {
    if ((d.bytes[0] & 0x0f) == 0) continue;  // requests are not encrypted
    std::uint64_t sequence = 0;
    // Sequence bytes come lowest first. A first byte of 0x25 means type 5 with two sequence bytes,
    // and 0x34 0x12 then reads as 0x1234.
    for (std::size_t i = 0; i < (d.bytes[0] >> 4); ++i) {
      sequence |= std::uint64_t{d.bytes[1 + i]} << (8 * i);
    }
    EXPECT_TRUE(seen[d.sent].insert(sequence).second)
        << (d.sent ? "client" : "server") << " repeated sequence " << sequence;
    ++encrypted;
  }
  // Guards against passing on an almost empty log, where no repeat could have been found.
  EXPECT_GT(encrypted, 40);
  EXPECT_EQ(h.connects_.size(), 2u);
}

TEST(ClientServer, PayloadSentAtConnectReachesTheClient) {
  Harness h;
  h.GetServer().SetClientConnectedCallback([&](int index) {
    // At this moment the server has given the client a slot but has not yet heard back from it, so
    // the client may not know that it is connected. A payload sent this early must still arrive,
    // and exactly once.
    EXPECT_FALSE(h.GetServer().ClientConfirmed(index));
    h.GetServer().SendPayload(index, Pattern(5, 9));
  });
  TestClient& c = h.AddClient();
  ASSERT_TRUE(h.Connect(c));
  h.Run(0.2);
  ASSERT_EQ(c.payloads.size(), 1u);
  EXPECT_EQ(c.payloads[0], Pattern(5, 9));
  // Later traffic from the client has confirmed the connection, so the flag must have changed
  // since the callback.
  EXPECT_TRUE(h.GetServer().ClientConfirmed(0));
}

}  // namespace
}  // namespace netcode::test
