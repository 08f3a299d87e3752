// Token reading and generation: a client refuses every malformed token; generation refuses
// parameters that cannot form one; addresses of both families survive the round trip.
#include <gtest/gtest.h>

#include "GoldenVectors.h"
#include "TestSupport.h"
#include "netcode/ByteWriter.h"

namespace netcode::test {
namespace {

// Offsets in the public token.
constexpr std::size_t kCreateOffset = 13 + 8;
// The 13 version bytes, four 8-byte fields and the sealed private part come before the timeout.
// The timeout and the address count take 4 bytes each, and the first address starts right after
// them with its type byte.
constexpr std::size_t kTimeoutOffset = 13 + 8 * 4 + kPrivateConnectTokenBytes;
constexpr std::size_t kCountOffset = kTimeoutOffset + 4;
constexpr std::size_t kFirstAddressOffset = kCountOffset + 4;

// Takes the token by value, so the caller's good copy stays intact for the next case. The four
// bytes from offset on must lie inside the token.
std::vector<std::uint8_t> WithU32(std::vector<std::uint8_t> t, std::size_t offset,
                                  std::uint32_t v) {
  ByteWriter(std::span(t).subspan(offset, 4)).U32(v);
  return t;
}

TEST(ConnectTokenRead, RejectsMalformedTokens) {
  const auto good = FromHex(kConnectToken);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Each case changes one thing in a token that is otherwise valid, so a refusal can be traced to
  // that change.
  const Case cases[] = {
      {"one byte short", {good.begin(), good.end() - 1}},
      {"one byte long",
       [&] {
         auto t = good;
         t.push_back(0);
         return t;
       }()},
      {"other version",
       [&] {
         auto t = good;
         // Index 8 lies within the 13 version bytes, so the length and the other fields stay
         // correct.
         t[8] = '2';
         return t;
       }()},
      {"no address", WithU32(good, kCountOffset, 0)},
      {"33 addresses", WithU32(good, kCountOffset, 33)},
      {"address type 0",
       [&] {
         auto t = good;
         // The valid address types are 1 for IPv4 and 2 for IPv6. This case and the one with 3
         // test the values just outside that range.
         t[kFirstAddressOffset] = 0;
         return t;
       }()},
      {"address type 3",
       [&] {
         auto t = good;
         t[kFirstAddressOffset] = 3;
         return t;
       }()},
      {"created after expiry",
       [&] {
         auto t = good;
         // Integers are stored lowest byte first, so byte 4 counts units of 2^32 seconds. Setting
         // it to 0x7f moves creation about 545 billion seconds on, far beyond the expiry.
         t[kCreateOffset + 4] = 0x7f;
         return t;
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(ConnectToken::Read(c.bytes)) << c.what;
  // Shows that the unchanged token is accepted; without this, a reader that refused everything
  // would pass the loop above.
  EXPECT_TRUE(ConnectToken::Read(good));
}

TEST(ConnectTokenGenerate, RefusesImpossibleParameters) {
  const std::vector<Address> none;
  const std::vector<Address> tooMany(33, kServerAddress);
  // The list has one entry, so the count is legal and the default-constructed address itself must
  // cause the refusal.
  const std::vector<Address> invalid{Address{}};
  EXPECT_FALSE(GenerateConnectToken(VectorTokenParams(none)));
  EXPECT_FALSE(GenerateConnectToken(VectorTokenParams(tooMany)));
  EXPECT_FALSE(GenerateConnectToken(VectorTokenParams(invalid)));
  auto backwards = VectorTokenParams(std::span(&kServerAddress, 1));
  // One second after expiry is the smallest step into the wrong order.
  backwards.createTimestamp = backwards.expireTimestamp + 1;
  EXPECT_FALSE(GenerateConnectToken(backwards));
}

TEST(ConnectTokenGenerate, CarriesThirtyTwoMixedAddressesAndFreshKeys) {
  std::vector<Address> servers;
  for (int i = 0; i < kMaxServersPerConnect; ++i) {
    servers.push_back(i % 2 ? *Address::Parse("[2001:db8::" + std::to_string(i) +
                                              "]:" + std::to_string(50000 + i))
                            : Address::IPv4(10, 0, 0, static_cast<std::uint8_t>(i),
                                            static_cast<std::uint16_t>(40000 + i)));
  }
  auto params = VectorTokenParams(servers);
  // With the keys and the sequence unset, the generator has to choose them itself, so two tokens
  // made from the same parameters must differ.
  params.clientToServerKey.reset();
  params.serverToClientKey.reset();
  params.sequence.reset();
  // A negative value shows that the timeout is written and read back as a signed number.
  params.timeoutSeconds = -1;
  const auto a = GenerateConnectToken(params);
  const auto b = GenerateConnectToken(params);
  ASSERT_TRUE(a && b);
  const auto ta = ConnectToken::Read(*a);
  const auto tb = ConnectToken::Read(*b);
  ASSERT_TRUE(ta && tb);
  EXPECT_EQ(ta->timeoutSeconds, -1);
  ASSERT_EQ(ta->numServerAddresses, kMaxServersPerConnect);
  for (int i = 0; i < kMaxServersPerConnect; ++i) {
    EXPECT_EQ(ta->serverAddresses[static_cast<std::size_t>(i)],
              servers[static_cast<std::size_t>(i)]);
  }
  EXPECT_NE(ta->clientToServerKey, tb->clientToServerKey);
  // The two directions must not share a key even within one token, because both ends count
  // sequences of their own.
  EXPECT_NE(ta->serverToClientKey, ta->clientToServerKey);
  EXPECT_NE(ta->sequence, tb->sequence);
}

TEST(AddressParse, ReadsBothFamiliesAndRejectsJunk) {
  struct Case {
    const char* text;
    bool ok;
    const char* printed;
  };
  // Text without a port parses as port 0, and a bare IPv6 address gains brackets when printed, so
  // "::1" becomes "[::1]:0". A colon with nothing after it is refused, not read as a missing port.
  const Case cases[] = {
      {"127.0.0.1:40000", true, "127.0.0.1:40000"},
      {"[::1]:5", true, "[::1]:5"},
      {"::1", true, "[::1]:0"},
      {"10.1.2.3", true, "10.1.2.3:0"},
      {"[2001:db8::7]:65535", true, "[2001:db8::7]:65535"},
      {"127.0.0.1:65536", false, ""},
      {"127.0.0.1:", false, ""},
      {"127.0.0.1:4x", false, ""},
      {"[::1", false, ""},
      {"[::1]x", false, ""},
      {"300.0.0.1:1", false, ""},
      {"host.example:80", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const auto a = Address::Parse(c.text);
    EXPECT_EQ(a.has_value(), c.ok) << c.text;
    // Text that should have been refused has no printed form to compare with, so only the failure
    // above is reported for it.
    if (a && c.ok) {
      EXPECT_EQ(a->ToString(), c.printed);
    }
  }
}

}  // namespace
}  // namespace netcode::test
