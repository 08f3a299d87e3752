// Feeds arbitrary bytes to the router connection's receive path: envelope verification, routing
// by service and endpoint, and the account manager's answers. No manager or socket exists, so
// nothing is sent; the target looks for crashes and undefined behaviour on hostile input.
#include "net/DropLog.h"
#include "net/Network.h"
#include "net/UserManager.h"
#include "schema/AlignedBytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool init = [] {
    net::DropLog::SetSink([](std::string_view) {});
    net::UserManager::Make();
    net::UserManager::SetChannelHandOver([](std::span<const std::uint8_t>, std::uint64_t) {});
    return true;
  }();
  (void)init;
  const std::span<const std::uint8_t> bytes(data, size);
  static skarvel::schema::AlignedBytes scratch;
  if (const auto* packet = net::Network::ReadPacket(bytes, scratch)) net::Network::OnMessage(*packet);
  // The same bytes as a bare answer payload of each kind.
  net::UserManager::i()->OnMessage("UG", bytes);
  net::UserManager::i()->OnMessage("NG", bytes);
  return 0;
}
