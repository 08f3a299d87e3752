// Address text from the command line or settings: the parser and the host rule must hold on
// any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/HostPolicy.h"
#include "net/WebSocketUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  net::IsLocalHost(text);
  std::string error;
  if (auto url = net::ParseWebSocketUrl(text, error)) {
    if (url->host.empty() || url->port == 0 || url->target.empty() || url->target[0] != '/') {
      __builtin_trap();
    }
    // A parsed address must parse again from its own parts to the same parts.
    std::string again = (url->secure ? "wss://" : "ws://") + url->HostHeader() + url->target;
    auto reparsed = net::ParseWebSocketUrl(again, error);
    if (!reparsed || reparsed->host != url->host || reparsed->port != url->port ||
        reparsed->target != url->target) {
      __builtin_trap();
    }
    net::CheckCleartextPolicy(*url, false);
  }
  return 0;
}
