// Token reading fuzz target. The first input byte picks the mode:
//   even: the rest as raw bytes, both as a public connect token (what a client is handed) and as
//         a decrypted private token (what a server parses once the tag verified);
//   odd:  the rest placed after a correct version header in a zero-padded 2048-byte token, so
//         the fuzzer spends its time on the fields rather than on finding the header.
#include <algorithm>
#include <cstdint>

#include "netcode/ConnectToken.h"
#include "netcode/PrivateConnectToken.h"

namespace {

using namespace netcode;

void ReadToken(std::span<const std::uint8_t> bytes) {
  if (auto token = ConnectToken::Read(bytes)) {
    // A token that reads must write back to the same fields.
    ConnectTokenBytes again{};
    token->Write(again);
    auto reread = ConnectToken::Read(again);
    if (!reread || reread->numServerAddresses != token->numServerAddresses ||
        reread->expireTimestamp != token->expireTimestamp ||
        reread->clientToServerKey != token->clientToServerKey) {
      __builtin_trap();
    }
    for (int i = 0; i < token->numServerAddresses; ++i) {
      const auto n = static_cast<std::size_t>(i);
      if (!(reread->serverAddresses[n] == token->serverAddresses[n])) __builtin_trap();
    }
  }
  PrivateConnectToken secret;
  if (PrivateConnectToken::Read(bytes, secret)) {
    volatile bool found = secret.HasServerAddress(secret.serverAddresses[0]);
    (void)found;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    ReadToken(rest);
    return 0;
  }
  ConnectTokenBytes token{};
  std::copy(kVersionInfo.begin(), kVersionInfo.end(), token.begin());
  const std::size_t n = std::min(rest.size(), token.size() - kVersionInfoBytes);
  std::copy(rest.begin(), rest.begin() + static_cast<long>(n), token.begin() + kVersionInfoBytes);
  ReadToken(token);
  // The same bytes as a private plaintext (client id onwards).
  ReadToken(
      std::span<const std::uint8_t>(token).subspan(kVersionInfoBytes, kPrivateConnectTokenBytes));
  return 0;
}
