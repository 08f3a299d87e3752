// Our encoder must produce the independent implementation's bytes exactly, and our decoder must
// recover its inputs from them.
#include <gtest/gtest.h>

#include <cstring>

#include "GoldenVectors.h"
#include "TestSupport.h"
#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"
#include "netcode/ChallengeToken.h"
#include "netcode/Packet.h"
#include "netcode/PrivateConnectToken.h"
#include "netcode/ReplayProtection.h"

namespace netcode::test {
namespace {

// Builds the token from the same constants as the reference bytes, so a mismatch points to the
// encoding. Only the first address entry is filled, matching the count of 1.
PrivateConnectToken VectorPrivateToken() {
  PrivateConnectToken t;
  t.clientId = kClientId;
  t.timeoutSeconds = kTimeoutSeconds;
  t.numServerAddresses = 1;
  t.serverAddresses[0] = kServerAddress;
  t.clientToServerKey = kClientToServerKey;
  t.serverToClientKey = kServerToClientKey;
  t.userData = VectorUserData();
  return t;
}

TEST(GoldenVectors, PrivateTokenWritesEncryptsAndDecrypts) {
  // One buffer goes through all the stages: written as plain bytes, encrypted in place, then
  // decrypted in place and parsed.
  std::array<std::uint8_t, kPrivateConnectTokenBytes> buffer{};
  VectorPrivateToken().Write(buffer);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.end()), FromHex(kPrivateTokenPlain));

  // The protocol id, expiry and sequence are not part of the plain bytes but are bound into the
  // encryption, so Decrypt needs the same values and the same key to succeed.
  PrivateConnectToken::Encrypt(buffer, kProtocolId, kExpireTimestamp, kTokenSequence, kPrivateKey);
  EXPECT_EQ(std::vector(buffer.begin(), buffer.end()), FromHex(kPrivateTokenEncrypted));

  ASSERT_TRUE(PrivateConnectToken::Decrypt(buffer, kProtocolId, kExpireTimestamp, kTokenSequence,
                                           kPrivateKey));
  PrivateConnectToken read;
  ASSERT_TRUE(PrivateConnectToken::Read(buffer, read));
  EXPECT_EQ(read.clientId, kClientId);
  EXPECT_EQ(read.timeoutSeconds, kTimeoutSeconds);
  ASSERT_EQ(read.numServerAddresses, 1);
  EXPECT_EQ(read.serverAddresses[0], kServerAddress);
  EXPECT_EQ(read.clientToServerKey, kClientToServerKey);
  EXPECT_EQ(read.serverToClientKey, kServerToClientKey);
  EXPECT_EQ(read.userData, VectorUserData());
}

TEST(GoldenVectors, ConnectTokenIsGeneratedAndRead) {
  const auto token = GenerateConnectToken(VectorTokenParams(std::span(&kServerAddress, 1)));
  ASSERT_TRUE(token);
  EXPECT_EQ(std::vector(token->begin(), token->end()), FromHex(kConnectToken));

  // Reads the reference bytes, not the token generated above, so that an error made the same way
  // in writing and reading cannot cancel itself out.
  const auto bytes = FromHex(kConnectToken);
  const auto read = ConnectToken::Read(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->protocolId, kProtocolId);
  EXPECT_EQ(read->createTimestamp, kCreateTimestamp);
  EXPECT_EQ(read->expireTimestamp, kExpireTimestamp);
  EXPECT_EQ(read->sequence, kTokenSequence);
  EXPECT_EQ(read->timeoutSeconds, kTimeoutSeconds);
  ASSERT_EQ(read->numServerAddresses, 1);
  EXPECT_EQ(read->serverAddresses[0], kServerAddress);
  EXPECT_EQ(read->clientToServerKey, kClientToServerKey);
  EXPECT_EQ(read->serverToClientKey, kServerToClientKey);
  // Reading the public token leaves the private part sealed: the bytes must still equal the
  // encrypted reference, since only a holder of the private key can open them.
  EXPECT_EQ(std::vector(read->privateData.begin(), read->privateData.end()),
            FromHex(kPrivateTokenEncrypted));
}

TEST(GoldenVectors, ConnectionRequestIsWrittenAndOpenedByTheServer) {
  const auto token = ConnectToken::Read(FromHex(kConnectToken));
  ASSERT_TRUE(token);
  std::array<std::uint8_t, kConnectionRequestBytes> request{};
  ASSERT_EQ(WriteConnectionRequest(*token, request), kConnectionRequestBytes);
  EXPECT_EQ(std::vector(request.begin(), request.end()), FromHex(kRequestPacket));

  // A request arrives before the two ends share packet keys, so the context has no key and no
  // replay protection. The private key opens the token inside the request instead.
  ReadContext context;
  context.protocolId = kProtocolId;
  context.allowedTypes = kServerAcceptedTypes;
  context.privateKey = &kPrivateKey;
  // One second before expiry, the last whole second at which the token is still plainly valid.
  context.currentUnixTime = kExpireTimestamp - 1;
  Packet packet;
  DropReason reason{};
  ASSERT_TRUE(ReadPacket(request, context, packet, reason)) << ToString(reason);
  EXPECT_EQ(packet.type, PacketType::ConnectionRequest);
  EXPECT_EQ(packet.expireTimestamp, kExpireTimestamp);
  EXPECT_EQ(packet.tokenSequence, kTokenSequence);
  const auto plain = FromHex(kPrivateTokenPlain);
  // Opening the request also decrypts the private token, so the body is compared with the plain
  // form. The comparison covers as many bytes as the body holds, so the reference must be at least
  // that long.
  EXPECT_TRUE(std::equal(packet.body.begin(), packet.body.end(), plain.begin()));
}

// The challenge body: challenge token sequence 3, then the token sealed with the challenge key.
std::vector<std::uint8_t> ChallengeBody() {
  std::vector<std::uint8_t> body(kChallengeBodyBytes);
  ByteWriter w(body);
  // The sequence travels unencrypted in front of the token because the server needs it to open the
  // token again. It must be the same number that is passed to WriteEncrypted below.
  w.U64(3);
  ChallengeToken token{kClientId, VectorUserData()};
  token.WriteEncrypted(std::span(body).subspan<8, kChallengeTokenBytes>(), 3, kChallengeKey);
  return body;
}

// One reference packet with the inputs that produce it. The key must not be null, as the test
// dereferences it, and receiverAccepts has to be the type mask of the end that the packet is sent
// to.
struct PacketVector {
  const char* name;
  const char* hex;
  PacketType type;
  std::uint64_t sequence;
  const Key* key;
  std::uint32_t receiverAccepts;
  std::vector<std::uint8_t> body;
};

// Two 32-bit numbers, lowest byte first: KeepAliveBody(2, 16) gives 02 00 00 00 10 00 00 00.
std::vector<std::uint8_t> KeepAliveBody(std::uint32_t index, std::uint32_t max) {
  std::vector<std::uint8_t> body(8);
  ByteWriter w(body);
  w.U32(index);
  w.U32(max);
  return body;
}

class PacketVectors : public ::testing::TestWithParam<PacketVector> {};

TEST_P(PacketVectors, AreWrittenAndReadBack) {
  const PacketVector& v = GetParam();
  std::array<std::uint8_t, kMaxPacketBytes> out{};
  const std::size_t size = WritePacket(v.type, v.sequence, v.body, kProtocolId, *v.key, out);
  // The output array has room for the largest packet, so only the first size bytes belong to this
  // one. Comparing whole vectors checks the length as well.
  EXPECT_EQ(std::vector(out.begin(), out.begin() + static_cast<long>(size)), FromHex(v.hex));

  // Decoding starts from the reference bytes and not from the encoder's output, so each direction
  // is tested on its own.
  auto datagram = FromHex(v.hex);
  // New for each case, so no earlier packet can make a sequence look replayed. That matters for
  // low numbers such as 0 and for the 1 that several cases share.
  ReplayProtection replay;
  ReadContext context;
  context.protocolId = kProtocolId;
  context.allowedTypes = v.receiverAccepts;
  context.key = v.key;
  context.replay = &replay;
  Packet packet;
  DropReason reason{};
  ASSERT_TRUE(ReadPacket(datagram, context, packet, reason)) << ToString(reason);
  EXPECT_EQ(packet.type, v.type);
  EXPECT_EQ(packet.sequence, v.sequence);
  EXPECT_EQ(std::vector(packet.body.begin(), packet.body.end()), v.body);
}

// The sequences differ in encoded length: 0 to 5 take one byte, 1000 takes two (e8 03) and
// 0x0102030405 takes five. Challenge and response use the same body because the client returns the
// server's challenge token unchanged. Denied and disconnect packets have an empty body, which must
// still be authenticated and read back as empty.
INSTANTIATE_TEST_SUITE_P(
    All, PacketVectors,
    ::testing::Values(PacketVector{"challenge", kChallengePacket, PacketType::ConnectionChallenge,
                                   0, &kServerToClientKey, kClientAcceptedTypes, ChallengeBody()},
                      PacketVector{"response", kResponsePacket, PacketType::ConnectionResponse, 1,
                                   &kClientToServerKey, kServerAcceptedTypes, ChallengeBody()},
                      PacketVector{"keepalive", kKeepAlivePacket, PacketType::KeepAlive, 1,
                                   &kServerToClientKey, kClientAcceptedTypes, KeepAliveBody(2, 16)},
                      PacketVector{"payload_to_client",
                                   kPayloadServerPacket,
                                   PacketType::Payload,
                                   1000,
                                   &kServerToClientKey,
                                   kClientAcceptedTypes,
                                   {'h', 'e', 'l', 'l', 'o'}},
                      PacketVector{"payload_to_server",
                                   kPayloadClientPacket,
                                   PacketType::Payload,
                                   0x0102030405ull,
                                   &kClientToServerKey,
                                   kServerAcceptedTypes,
                                   {1, 2, 3}},
                      PacketVector{"denied",
                                   kDeniedPacket,
                                   PacketType::ConnectionDenied,
                                   4,
                                   &kServerToClientKey,
                                   kClientAcceptedTypes,
                                   {}},
                      PacketVector{"disconnect",
                                   kDisconnectPacket,
                                   PacketType::Disconnect,
                                   5,
                                   &kServerToClientKey,
                                   kClientAcceptedTypes,
                                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GoldenVectors, ChallengeTokenOpensWithTheChallengeKeyOnly) {
  const auto body = ChallengeBody();
  // A view into body past the 8-byte sequence, so body must outlive it. The bytes are const, so a
  // read cannot alter them and the three attempts below all start from the same sealed token.
  const auto sealed = std::span(body).subspan<8, kChallengeTokenBytes>();
  ChallengeToken token;
  ASSERT_TRUE(ChallengeToken::ReadEncrypted(sealed, 3, kChallengeKey, token));
  EXPECT_EQ(token.clientId, kClientId);
  EXPECT_EQ(token.userData, VectorUserData());
  // The private key is a valid key but not the one that sealed this token, so authentication must
  // fail.
  EXPECT_FALSE(ChallengeToken::ReadEncrypted(sealed, 3, kPrivateKey, token));
  // The sequence serves as the nonce, so the right key with 4 in place of 3 must fail too. A token
  // therefore cannot be passed off under another number.
  EXPECT_FALSE(ChallengeToken::ReadEncrypted(sealed, 4, kChallengeKey, token));
}

}  // namespace
}  // namespace netcode::test
