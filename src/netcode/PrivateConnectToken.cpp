/*
 * Serializes, seals and opens the private part of a connect token in one fixed-size buffer. Write
 * lays out the fields and Encrypt seals them in place; Decrypt and then Read undo this, so the
 * field order in Write and Read must match.
 */
#include "netcode/PrivateConnectToken.h"

#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"
#include "netcode/Crypto.h"

namespace netcode {

namespace {

constexpr std::size_t kAssociatedBytes = kVersionInfoBytes + 8 + 8;

std::array<std::uint8_t, kAssociatedBytes> AssociatedData(std::uint64_t protocolId,
                                                          std::uint64_t expireTimestamp) {
  std::array<std::uint8_t, kAssociatedBytes> ad{};
  ByteWriter w(ad);
  w.Bytes(kVersionInfo);
  w.U64(protocolId);
  w.U64(expireTimestamp);
  return ad;
}

}  // namespace

void PrivateConnectToken::Write(std::span<std::uint8_t, kPrivateConnectTokenBytes> out) const {
  ByteWriter w(out);
  w.U64(clientId);
  // The cast keeps the bits: -1 is written as 0xffffffff and Read turns it back into -1.
  w.U32(static_cast<std::uint32_t>(timeoutSeconds));
  Address::WriteList(
      w, std::span(serverAddresses).first(static_cast<std::size_t>(numServerAddresses)));
  w.Bytes(clientToServerKey);
  w.Bytes(serverToClientKey);
  w.Bytes(userData);
  w.PadTo(kPrivateConnectTokenBytes);
}

// On false, `out` may be partly filled and must not be used.
bool PrivateConnectToken::Read(std::span<const std::uint8_t> plain, PrivateConnectToken& out) {
  if (plain.size() < kPrivateConnectTokenBytes - kMacBytes) return false;
  ByteReader r(plain.first(kPrivateConnectTokenBytes - kMacBytes));
  out.clientId = r.U64();
  out.timeoutSeconds = static_cast<std::int32_t>(r.U32());
  if (!Address::ReadList(r, out.serverAddresses, out.numServerAddresses)) return false;
  r.Bytes(out.clientToServerKey);
  r.Bytes(out.serverToClientKey);
  r.Bytes(out.userData);
  return !r.Failed();
}

void PrivateConnectToken::Encrypt(std::span<std::uint8_t, kPrivateConnectTokenBytes> buffer,
                                  std::uint64_t protocolId, std::uint64_t expireTimestamp,
                                  std::uint64_t sequence, const Key& privateKey) {
  const auto ad = AssociatedData(protocolId, expireTimestamp);
  // Source and destination start at the same byte; the plaintext stops 16 bytes short of the end,
  // where the tag goes.
  crypto::Encrypt(buffer, std::span(buffer.data(), kPrivateConnectTokenBytes - kMacBytes), ad,
                  sequence, privateKey);
}

bool PrivateConnectToken::Decrypt(std::span<std::uint8_t, kPrivateConnectTokenBytes> buffer,
                                  std::uint64_t protocolId, std::uint64_t expireTimestamp,
                                  std::uint64_t sequence, const Key& privateKey) {
  const auto ad = AssociatedData(protocolId, expireTimestamp);
  return crypto::Decrypt(buffer, buffer, ad, sequence, privateKey);
}

// The scan stops at numServerAddresses, so the unused default entries behind it cannot match.
bool PrivateConnectToken::HasServerAddress(const Address& address) const {
  for (int i = 0; i < numServerAddresses; ++i) {
    if (serverAddresses[static_cast<std::size_t>(i)] == address) return true;
  }
  return false;
}

}  // namespace netcode
