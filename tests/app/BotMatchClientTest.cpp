// A person's program against the standalone server with bots: the client, run headless with the
// built-in player, plays through a match with three bots that play by the server's rules (bot
// meetings and sabotage off). It sees kills happen, then the end screen, and is back in the main
// menu.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProgram.h"

namespace {

using child_program::Clock;

// Generous: the clients run under the sanitizers on a small, busy machine.
constexpr auto kStepDeadline = std::chrono::seconds(90);

using child_program::Child;
using child_program::Events;
using child_program::Find;

// Polls until `done` holds or the step's deadline passes.
bool WaitFor(const std::function<bool()>& done) {
  return child_program::WaitFor(done, kStepDeadline);
}

TEST(BotMatchClientTest, PlaysAMatchWithBotsSeesKillsAndTheEndScreen) {
  const std::string bin = SKARVEL_BINARY_DIR;
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-botmatch-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Quick kills; the bots' tasks alone cannot finish the match (the person does none of its own).
  std::ofstream(dir / "settings.json")
      << R"({"KillCooldownTime": 3, "GameStartImposterActionCooldown": 1,
      "TasksPerPlayer": 3, "EndScreenSeconds": 20, "BotMeetings": 0, "BotSabotage": 0})";

  Child server(bin + "/server/skarvel-server",
               {"--bind",        "127.0.0.1", "--router-port", "0",
                "--game-port",   "0",         "--bots",        "3",
                "--imposters",   "1",         "--max-players", "4",
                "--min-players", "4",         "--start-time",  "2",
                "--seed",        "3",         "--settings",    (dir / "settings.json").string()},
               dir / "server.out");
  ASSERT_TRUE(server.Started());
  std::string url;
  ASSERT_TRUE(WaitFor([&] {
    const auto found = child_program::RouterUrl(server.Output());
    if (found) url = *found;
    return found.has_value();
  })) << server.Output()
      << server.Errors();

  Child client(bin + "/src/skarvel",
               {"--headless", "--autoplay", "--router", url, "--prefs", (dir / "prefs").string()},
               dir / "client.out");
  ASSERT_TRUE(client.Started());
  std::vector<std::string> events;
  const auto dump = [&] { return client.Output() + "\n--- stderr ---\n" + client.Errors(); };

  ASSERT_TRUE(WaitFor([&] {
    events = Events(client.Output());
    return Find(events, "reveal ").has_value();
  })) << dump();
  // The seed makes a bot the Skarvel, so the person sees the bots' kills.
  ASSERT_EQ(events[*Find(events, "reveal ")].rfind("reveal crew", 0), 0u) << dump();

  ASSERT_TRUE(WaitFor([&] {
    events = Events(client.Output());
    return Find(events, "kill ").has_value();
  })) << dump();
  ASSERT_TRUE(WaitFor([&] {
    events = Events(client.Output());
    const auto end = Find(events, "end ");
    return end && Find(events, "scene MainMenu", *end);
  })) << dump();
  const auto end = *Find(events, "end ");
  EXPECT_LT(*Find(events, "kill "), end);
  // Kills decided it: the Skarvel side won.
  EXPECT_EQ(events[end].rfind("end imposter", 0), 0u) << events[end];
  EXPECT_EQ(client.Stop(kStepDeadline), 0);
  EXPECT_EQ(server.Stop(kStepDeadline), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
