// Every thread the client and the embedded server start carries a "skarvel-" name, so a stack
// dump, `top -H` or a debugger shows which part of the program it belongs to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChannelHarness.h"
#include "engine/Prefs.h"
#include "net/MessageChannel.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketListener.h"
#include "netcode/Netcode.h"
#include "server/DropCounter.h"
#include "server/LocalServer.h"

namespace {

namespace fs = std::filesystem;

// Names of this process's threads other than the calling (main) one.
std::multiset<std::string> OtherThreadNames() {
  std::multiset<std::string> names;
  const std::string self = std::to_string(::gettid());
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "comm");
    std::string name;
    std::getline(in, name);
    if (!name.empty()) names.insert(name);
  }
  return names;
}

class OpenWaiter : public net::WebSocketListener {
 public:
  void OnWebSocketOpen(net::WebSocketClient&) override { open = true; }
  void OnWebSocketError(net::WebSocketClient&, std::string_view) override {}
  void OnWebSocketClosed(net::WebSocketClient&, std::uint16_t, std::string_view) override {}
  void OnWebSocketMessage(net::WebSocketClient&, std::span<const std::uint8_t>) override {}
  bool open = false;
};

TEST(ThreadNames, EveryThreadOfClientAndEmbeddedServerIsNamed) {
  server::DropCounter::SetSink({});
  server::LocalServer local;
  server::LocalServerConfig config;
  config.bots = 0;
  std::string error;
  ASSERT_TRUE(local.Start(config, error)) << error;

  net::WebSocketClient router;
  OpenWaiter waiter;
  router.Open(local.RouterUrl());
  for (int i = 0; i < 2000 && !waiter.open; ++i) {
    router.Poll(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(waiter.open);

  auto socket = netcode::UdpTransport::Open(netcode::Address::IPv4(127, 0, 0, 1, 0), &error);
  ASSERT_TRUE(socket) << error;
  channel_test::RecordingLinks links;
  channel_test::QueuePoster poster;
  net::MessageChannel channel(*socket, links, poster);
  const std::vector<std::uint8_t> token(netcode::kConnectTokenBytes, 0);
  channel.ConnectToServer(token, 0);  // the tick thread starts whatever the token holds

  const fs::path prefsFile =
      fs::temp_directory_path() / ("skarvel-thread-names-" + std::to_string(::getpid())) / "prefs";
  {
    engine::Prefs prefs(prefsFile);
    ASSERT_TRUE(prefs.SetString("name", "x"));  // starts the writer thread

    // A thread names itself as it starts: give the newest ones a moment.
    const std::vector<std::string> expected = {"skarvel-server", "skarvel-ws-srv", "skarvel-ws",
                                               "skarvel-net", "skarvel-prefs"};
    auto settled = [&](const std::multiset<std::string>& names) {
      for (const std::string& name : names) {
        if (name.rfind("skarvel-", 0) != 0) return false;
      }
      for (const std::string& name : expected) {
        if (names.count(name) != 1) return false;
      }
      return true;
    };
    std::multiset<std::string> names = OtherThreadNames();
    for (int i = 0; i < 2000 && !settled(names); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      names = OtherThreadNames();
    }
    for (const std::string& name : names) {
      EXPECT_EQ(name.rfind("skarvel-", 0), 0u) << "unnamed thread: " << name;
    }
    for (const std::string& name : expected) EXPECT_EQ(names.count(name), 1u) << name;
  }
  fs::remove_all(prefsFile.parent_path());
  channel.DisconnectFromServer();
  local.Stop();
}

}  // namespace
