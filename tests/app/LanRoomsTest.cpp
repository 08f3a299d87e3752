// Hosting on the local network and joining from the room list, as two programs on one machine:
// one headless client presses "Host on this network", the other waits until its "Rooms on this
// network" lists that room, picks it and joins; both end up in the same lobby. Each run uses a
// discovery port of its own, so parallel runs do not hear each other.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "server/AccountStore.h"

namespace {

using child_program::Child;
using child_program::Events;
using child_program::Find;

constexpr auto kStepDeadline = std::chrono::seconds(60);

std::uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

std::string Last(const std::vector<std::string>& events, std::string_view start) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->rfind(start, 0) == 0) return it->substr(start.size());
  }
  return {};
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LanRoomsTest, HostedRoomIsListedOnTheSameMachineAndJoinedFromTheList) {
  const std::string bin = SKARVEL_BINARY_DIR;
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-lan-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string port = std::to_string(FreeUdpPort());

  const auto client = [&](const std::string& name, const std::string& choice) {
    // Each practice server keeps its accounts in a folder of its own, not the user's.
    ::setenv("XDG_DATA_HOME", (dir / name / "data").c_str(), 1);
    return std::make_unique<Child>(
        bin + "/src/skarvel",
        std::vector<std::string>{"--headless", "--autoplay", "--autoplay-menu", choice,
                                 "--lan-port", port, "--prefs", (dir / name / "prefs").string()},
        dir / (name + ".out"));
  };
  auto host = client("host", "host");
  auto guest = client("guest", "lan");
  ASSERT_TRUE(host->Started());
  ASSERT_TRUE(guest->Started());
  std::vector<std::string> h, g;
  const auto refresh = [&] {
    h = Events(host->Output());
    g = Events(guest->Output());
  };
  const auto dump = [&] {
    return host->Output() + host->Errors() + "\n=== guest ===\n" + guest->Output() +
           guest->Errors();
  };

  // The host is in the lobby of a room of its own server, on this machine's LAN address.
  ASSERT_TRUE(child_program::WaitFor(
      [&] {
        refresh();
        return Find(h, "lan-host ") && Find(h, "scene Game") && Find(h, "room ");
      },
      kStepDeadline))
      << dump();
  const std::string hosted = Last(h, "lan-host ");
  const std::string code = Last(h, "room ");
  ASSERT_EQ(hosted.rfind("ws://", 0), 0u) << hosted;
  // A LAN address, unless the machine has no network (then loopback, and the line says so).
  EXPECT_EQ(hosted.rfind("ws://127.", 0) == 0, hosted.ends_with(" loopback")) << hosted;

  // The guest's list shows that room (code and router), it picks it and lands in the same room
  // with the host.
  ASSERT_TRUE(child_program::WaitFor(
      [&] {
        refresh();
        return Find(g, "lan-pick ") && Find(g, "room ") && Find(g, "scene Game");
      },
      kStepDeadline))
      << dump();
  const std::string url = hosted.substr(0, hosted.find(' '));
  EXPECT_EQ(Last(g, "lan-pick "), code + " " + url) << dump();
  EXPECT_EQ(Last(g, "room "), code) << dump();
  ASSERT_TRUE(child_program::WaitFor(
      [&] {
        refresh();
        const std::string rh = Last(h, "roster "), rg = Last(g, "roster ");
        return !rh.empty() && rh == rg && std::count(rh.begin(), rh.end(), ',') >= 1;
      },
      kStepDeadline))
      << dump();

  // The guest's stored account is still the one of its own usual server: the host's router
  // neither heard it nor replaced it.
  const std::string guestPrefs = ReadFile(dir / "guest" / "prefs");
  EXPECT_EQ(host->Stop(kStepDeadline), 0) << dump();
  EXPECT_EQ(guest->Stop(kStepDeadline), 0) << dump();
  std::string id;
  std::istringstream lines(guestPrefs);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("s user_id ", 0) == 0) id = line.substr(10);
  }
  ASSERT_FALSE(id.empty()) << guestPrefs;
  const auto accounts =
      server::AccountStore(dir / "guest" / "data" / "skarvel" / "practice-accounts")
          .Load(1000)
          .entries;
  EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [&](const auto& e) {
    return e.key == server::AccountStore::KeyOf(id);
  })) << "the guest's stored account is not one of its practice server's";
  std::filesystem::remove_all(dir);
}

}  // namespace
