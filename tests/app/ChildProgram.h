// Child programs for the tests that run skarvel-server and headless clients as separate
// processes: spawning with the dummy SDL drivers and output to files, stopping with a deadline,
// and reading the built-in player's "autoplay-event: " lines.
#pragma once

#include <fcntl.h>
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
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace child_program {

using Clock = std::chrono::steady_clock;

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
  int Stop(Clock::duration deadline) {
    if (pid_ == 0) return -1;
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + deadline;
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
inline std::vector<std::string> Events(const std::string& output) {
  static constexpr std::string_view kPrefix = "autoplay-event: ";
  std::vector<std::string> events;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kPrefix, 0) == 0) events.push_back(line.substr(kPrefix.size()));
  }
  return events;
}

// Index of the first event at or after `from` starting with `start`, or none.
inline std::optional<std::size_t> Find(const std::vector<std::string>& events,
                                       std::string_view start, std::size_t from = 0) {
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].rfind(start, 0) == 0) return i;
  }
  return std::nullopt;
}

// Polls until `done` holds or the step's deadline passes.
inline bool WaitFor(const std::function<bool()>& done, Clock::duration deadline) {
  const auto until = Clock::now() + deadline;
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// The router address a starting skarvel-server printed ("router <url>, ..."), once it has.
inline std::optional<std::string> RouterUrl(const std::string& output) {
  const auto at = output.find("router ");
  const auto comma = output.find(',', at);
  if (at == std::string::npos || comma == std::string::npos) return std::nullopt;
  return output.substr(at + 7, comma - at - 7);
}

}  // namespace child_program
