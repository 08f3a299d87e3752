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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Generous: the clients run under the sanitizers on a small, busy machine.
constexpr auto kStepDeadline = std::chrono::seconds(90);

// A child program whose output goes to a file; killed and reaped if the test ends early.
class Child {
 public:
  Child(std::string program, std::vector<std::string> args, std::filesystem::path out)
      : out_(std::move(out)) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("SDL_AUDIODRIVER=", 0) != 0) {
        env.push_back(entry);
      }
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (out_.string() + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&files);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ == 0 || exited_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  bool Started() const { return pid_ != 0; }
  std::string Output() const {
    std::stringstream text;
    text << std::ifstream(out_).rdbuf();
    return text.str();
  }
  // Standard error's last part, for failure messages.
  std::string Errors() const {
    std::stringstream text;
    text << std::ifstream(out_.string() + ".err").rdbuf();
    const std::string all = text.str();
    return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
  }

  // Asks the program to quit; returns its exit code, or -1 when it did not exit in time (it is
  // then killed) or did not exit normally.
  int Stop() {
    if (pid_ == 0) return -1;
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + kStepDeadline;
    int status = 0;
    while (Clock::now() < until) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::filesystem::path out_;
  pid_t pid_ = 0;
  bool exited_ = false;
};

// The "autoplay-event: " lines of a client's output, prefix removed.
std::vector<std::string> Events(const std::string& output) {
  static constexpr std::string_view kPrefix = "autoplay-event: ";
  std::vector<std::string> events;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kPrefix, 0) == 0) events.push_back(line.substr(kPrefix.size()));
  }
  return events;
}

// Index of the first event at or after `from` starting with `start`, or none.
std::optional<std::size_t> Find(const std::vector<std::string>& events, std::string_view start,
                                std::size_t from = 0) {
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].rfind(start, 0) == 0) return i;
  }
  return std::nullopt;
}

// Polls until `done` holds or the step's deadline passes.
bool WaitFor(const std::function<bool()>& done) {
  const auto until = Clock::now() + kStepDeadline;
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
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
      "TasksPerPlayer": 3, "EndScreenSeconds": 20})";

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
    const std::string out = server.Output();
    const auto at = out.find("router ");
    const auto comma = out.find(',', at);
    if (at == std::string::npos || comma == std::string::npos) return false;
    url = out.substr(at + 7, comma - at - 7);
    return true;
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
  EXPECT_EQ(client.Stop(), 0);
  EXPECT_EQ(server.Stop(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
