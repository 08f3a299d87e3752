// Packet reading fuzz target. The first input byte picks the mode:
//   even: raw bytes straight into the client's and the server's readers;
//   odd:  the rest becomes the body of a correctly sealed packet of a chosen kind and sequence,
//         then one byte is corrupted (or none), so the fuzzer also explores past the tag check.
#include <cstdint>
#include <cstring>
#include <vector>

#include "netcode/Constants.h"
#include "netcode/Crypto.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  ReplayProtection replay;
  if ((data[0] & 1) == 0) {
    ReadBothSides({data + 1, data + size}, replay);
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
