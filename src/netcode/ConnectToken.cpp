/*
 * Builds, serialises and parses the fixed-size connect token. GenerateConnectToken checks the
 * parameters, fills and seals the private part, copies the shared fields into the public part and
 * serialises the result with Write. Read takes the fields back in the order Write put them, so a
 * change to one must be mirrored in the other. Read leaves the private part sealed.
 */
#include "netcode/ConnectToken.h"

#include <algorithm>

#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"
#include "netcode/Crypto.h"
#include "netcode/PrivateConnectToken.h"

namespace netcode {

void ConnectToken::Write(std::span<std::uint8_t, kConnectTokenBytes> out) const {
  ByteWriter w(out);
  w.Bytes(kVersionInfo);
  w.U64(protocolId);
  w.U64(createTimestamp);
  w.U64(expireTimestamp);
  w.U64(sequence);
  w.Bytes(privateData);
  // A negative timeout survives the unsigned trip: -1 is written as 0xffffffff and the cast in
  // Read restores -1.
  w.U32(static_cast<std::uint32_t>(timeoutSeconds));
  // Only the used entries are written, so the keys after them have no fixed offset.
  Address::WriteList(
      w, std::span(serverAddresses).first(static_cast<std::size_t>(numServerAddresses)));
  w.Bytes(clientToServerKey);
  w.Bytes(serverToClientKey);
  w.PadTo(kConnectTokenBytes);
}

std::optional<ConnectToken> ConnectToken::Read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kConnectTokenBytes) return std::nullopt;
  ByteReader r(bytes);
  std::array<std::uint8_t, kVersionInfoBytes> version{};
  r.Bytes(version);
  if (version != kVersionInfo) return std::nullopt;
  ConnectToken token;
  token.protocolId = r.U64();
  token.createTimestamp = r.U64();
  token.expireTimestamp = r.U64();
  token.sequence = r.U64();
  r.Bytes(token.privateData);
  token.timeoutSeconds = static_cast<std::int32_t>(r.U32());
  if (!Address::ReadList(r, token.serverAddresses, token.numServerAddresses)) return std::nullopt;
  r.Bytes(token.clientToServerKey);
  r.Bytes(token.serverToClientKey);
  // Reads past the end yield zeros instead of stopping, so truncated keys are noticed only here.
  if (r.Failed() || token.createTimestamp > token.expireTimestamp) return std::nullopt;
  return token;
}

std::optional<ConnectTokenBytes> GenerateConnectToken(const ConnectTokenParams& params) {
  const std::size_t count = params.serverAddresses.size();
  // Also bounds the copy into the fixed 32-entry array below.
  if (count < 1 || count > kMaxServersPerConnect) return std::nullopt;
  if (!std::all_of(params.serverAddresses.begin(), params.serverAddresses.end(),
                   [](const Address& a) { return a.Valid(); })) {
    return std::nullopt;
  }
  if (params.createTimestamp > params.expireTimestamp) return std::nullopt;
  if (!crypto::Initialize()) return std::nullopt;

  PrivateConnectToken secret;
  secret.clientId = params.clientId;
  secret.timeoutSeconds = params.timeoutSeconds;
  secret.numServerAddresses = static_cast<int>(count);
  std::copy(params.serverAddresses.begin(), params.serverAddresses.end(),
            secret.serverAddresses.begin());
  secret.clientToServerKey = params.clientToServerKey.value_or(crypto::RandomKey());
  secret.serverToClientKey = params.serverToClientKey.value_or(crypto::RandomKey());
  secret.userData = params.userData;

  ConnectToken token;
  token.protocolId = params.protocolId;
  token.createTimestamp = params.createTimestamp;
  token.expireTimestamp = params.expireTimestamp;
  if (params.sequence) {
    token.sequence = *params.sequence;
  } else {
    std::array<std::uint8_t, 8> raw{};
    crypto::RandomBytes(raw);
    token.sequence = ByteReader(raw).U64();
  }
  secret.Write(token.privateData);
  // Protocol id, expiry and sequence also travel in the public fields, so they must be final
  // before the private part is sealed.
  PrivateConnectToken::Encrypt(token.privateData, token.protocolId, token.expireTimestamp,
                               token.sequence, params.privateKey);
  // Copying from `secret` gives both parts the same session keys, including freshly generated
  // ones.
  token.timeoutSeconds = secret.timeoutSeconds;
  token.numServerAddresses = secret.numServerAddresses;
  token.serverAddresses = secret.serverAddresses;
  token.clientToServerKey = secret.clientToServerKey;
  token.serverToClientKey = secret.serverToClientKey;

  ConnectTokenBytes bytes{};
  token.Write(bytes);
  return bytes;
}

}  // namespace netcode
