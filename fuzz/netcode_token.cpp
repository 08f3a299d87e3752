// Token reading fuzz target: arbitrary bytes as a public connect token (what a client is
// handed), and as a decrypted private token (what a server parses after the tag verified).
#include <cstdint>

#include "netcode/ConnectToken.h"
#include "netcode/PrivateConnectToken.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace netcode;
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto token = ConnectToken::Read(bytes)) {
    // A token that reads must write back to the same public fields.
    ConnectTokenBytes again{};
    token->Write(again);
    auto reread = ConnectToken::Read(again);
    if (!reread || reread->numServerAddresses != token->numServerAddresses ||
        !(reread->serverAddresses[0] == token->serverAddresses[0])) {
      __builtin_trap();
    }
  }
  PrivateConnectToken secret;
  if (PrivateConnectToken::Read(bytes, secret)) {
    volatile bool found = secret.HasServerAddress(secret.serverAddresses[0]);
    (void)found;
  }
  return 0;
}
