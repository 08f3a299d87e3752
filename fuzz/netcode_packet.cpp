// Packet reading fuzz target. The first input byte picks the mode (its value modulo 3):
//   0: raw bytes straight into the client's and the server's readers;
//   1: the rest becomes the body of a correctly sealed packet of a chosen kind and sequence,
//      then one byte is corrupted (or none), so the fuzzer also explores past the tag check;
//   2: a client and a server connect over a simulated network, then the rest is cut into
//      records, each sealed with the session keys and delivered to one of them, so the state
//      machines meet an authenticated but hostile peer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netcode/Constants.h"
#include "netcode/Crypto.h"
#include "netcode/Netcode.h"
#include "netcode/Packet.h"
#include "netcode/PrivateConnectToken.h"
#include "netcode/ReplayProtection.h"

namespace {

using namespace netcode;

const Key kKey = [] {
  crypto::Initialize();
  Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(0x20 + i);
  return k;
}();
constexpr std::uint64_t kProtocol = 0x1122334455667788ull;

void ReadBothSides(std::vector<std::uint8_t> datagram, ReplayProtection& replay) {
  for (std::uint32_t side : {kClientAcceptedTypes, kServerAcceptedTypes}) {
    auto copy = datagram;
    ReadContext context;
    context.protocolId = kProtocol;
    context.allowedTypes = side;
    context.key = &kKey;
    context.replay = &replay;
    context.privateKey = &kKey;
    context.currentUnixTime = 1;
    Packet packet;
    DropReason reason{};
    if (ReadPacket(copy, context, packet, reason)) {
      // Touch everything a caller may read.
      volatile std::uint8_t sink = 0;
      for (std::uint8_t b : packet.body) sink = static_cast<std::uint8_t>(sink ^ b);
      for (std::uint8_t b : packet.tokenMac) sink = static_cast<std::uint8_t>(sink ^ b);
      if (packet.type == PacketType::ConnectionRequest) {
        PrivateConnectToken token;
        PrivateConnectToken::Read(packet.body, token);
      }
    }
  }
}

void Session(const std::uint8_t* data, std::size_t size) {
  const Key c2s = [] {
    Key k{};
    k.fill(0x31);
    return k;
  }();
  const Key s2c = [] {
    Key k{};
    k.fill(0x42);
    return k;
  }();
  constexpr std::uint64_t kNow = 1800000000;
  // One network for the process: its datagram pool is large, and clearing it for every input
  // cost more than the session itself. The endpoints below hand their undelivered datagrams back
  // when they close, and the clock starts again at zero, so every input meets the same network.
  static SimulatedNetwork network(1, 256);
  network.SetTime(0.0);
  const Address serverAddress = Address::IPv4(10, 0, 0, 1, 40000);
  const Address clientAddress = Address::IPv4(10, 0, 0, 2, 50000);
  auto serverTransport = network.CreateEndpoint(serverAddress);
  auto clientTransport = network.CreateEndpoint(clientAddress);
  ServerConfig config;
  config.protocolId = kProtocol;
  config.privateKey = kKey;
  config.unixTime = [] { return kNow; };
  Server server(*serverTransport, config);
  server.Drops().SetSink(nullptr);
  server.Start(serverAddress, 2);
  Client client(*clientTransport);
  client.Drops().SetSink(nullptr);
  std::uint64_t received = 0;
  server.SetPayloadCallback([&](int, std::span<const std::uint8_t> p) { received += p.size(); });
  client.SetPayloadCallback([&](std::span<const std::uint8_t> p) { received += p.size(); });

  ConnectTokenParams p;
  p.protocolId = kProtocol;
  p.createTimestamp = kNow;
  p.expireTimestamp = kNow + 30;
  p.serverAddresses = std::span(&serverAddress, 1);
  p.clientId = 5;
  p.privateKey = kKey;
  p.clientToServerKey = c2s;
  p.serverToClientKey = s2c;
  p.sequence = 1;
  client.Connect(*GenerateConnectToken(p), 0.0);
  double t = 0.0;
  auto step = [&] {
    t += 1.0 / 60.0;
    network.SetTime(t);
    server.Update(t);
    client.Update(t);
  };
  for (int i = 0; i < 10; ++i) step();

  // Records: [to server?(bit 7) | type (bits 0..2)] [sequence u16] [length u8] [body...]
  std::size_t at = 0;
  std::vector<std::uint8_t> sealed(kMaxPacketBytes + 300);
  while (at + 4 <= size) {
    const std::uint8_t head = data[at];
    const auto type = static_cast<PacketType>(1 + (head & 7) % 6);
    const std::uint64_t sequence = std::uint64_t{data[at + 1]} | std::uint64_t{data[at + 2]} << 8;
    const std::size_t length = std::min<std::size_t>(data[at + 3] * 5u, size - at - 4);
    const std::span<const std::uint8_t> body(data + at + 4, length);
    at += 4 + length;
    const bool toServer = (head & 0x80) != 0;
    const std::size_t n =
        WritePacket(type, sequence, body, kProtocol, toServer ? c2s : s2c, sealed);
    if (toServer) {
      network.Send(clientAddress, serverAddress, std::span(sealed.data(), n));
    } else {
      network.Send(serverAddress, clientAddress, std::span(sealed.data(), n));
    }
    if (head & 0x40) step();
  }
  step();
  if (server.ConnectedClientCount() > 1) __builtin_trap();
  volatile std::uint64_t sink = received;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  ReplayProtection replay;
  if (data[0] % 3 == 0) {
    ReadBothSides({data + 1, data + size}, replay);
    return 0;
  }
  if (data[0] % 3 == 2) {
    Session(data + 1, size - 1);
    return 0;
  }
  if (size < 12) return 0;
  const auto type = static_cast<PacketType>(1 + data[1] % 6);
  std::uint64_t sequence = 0;
  std::memcpy(&sequence, data + 2, 8);
  const std::size_t corruptAt = std::size_t{data[10]} << 8 | data[11];
  std::vector<std::uint8_t> body(data + 12, data + size);
  if (body.size() > kMaxPayloadBytes + 64) body.resize(kMaxPayloadBytes + 64);
  std::vector<std::uint8_t> packet(1 + 8 + body.size() + kMacBytes);
  packet.resize(WritePacket(type, sequence, body, kProtocol, kKey, packet));
  if (corruptAt < packet.size()) packet[corruptAt] ^= 0x01;
  ReadBothSides(packet, replay);
  ReadBothSides(packet, replay);  // the second read of the same packet must be a replay
  return 0;
}
