// Feeds arbitrary bytes to the router connection's receive path: envelope verification, routing
// by service and endpoint, and the account manager's answers. No router socket exists, so
// nothing is sent; the target looks for crashes and undefined behaviour on hostile input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "net/Network.h"
#include "net/UserManager.h"
#include "schema/AlignedBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once and never torn down: the process ends without running the loop's teardown
  // against already-destroyed statics of the runtime.
  static engine::ManualClock* clock = new engine::ManualClock;
  static engine::MainLoop* loop = new engine::MainLoop(*clock);
  (void)loop;
  static const bool init = [] {
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    engine::Prefs::UseFile({});
    net::UserManager::Make();
    net::UserManager::SetChannelHandOver([](std::span<const std::uint8_t>, std::uint64_t) {});
    return true;
  }();
  (void)init;
  static skarvel::schema::AlignedBytes scratch;
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto* packet = net::Network::ReadPacket(bytes, scratch)) {
    net::Network::OnMessage(*packet);
  }
  // The same bytes as a bare answer payload of each kind.
  net::UserManager::i()->OnMessage("UG", bytes);
  net::UserManager::i()->OnMessage("NG", bytes);
  return 0;
}
