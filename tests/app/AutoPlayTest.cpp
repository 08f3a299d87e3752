// The program as a person starts it, with no router configured: its own game server, Play
// pressed by the built-in player, the match scene with the server's bots, and walking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the client; returns its exit code and leaves its standard output in `out`.
int RunClient(std::vector<std::string> args, std::string& out) {
  const std::string program = std::string(SKARVEL_BINARY_DIR) + "/src/skarvel";
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-autoplay-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string stdoutFile = (dir / "stdout").string();
  args.insert(args.begin(), {program, "--prefs", (dir / "prefs").string()});
  // The practice server's accounts go to the test's folder, not the user's.
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, stdoutFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  const bool ran = rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
  std::stringstream text;
  text << std::ifstream(stdoutFile).rdbuf();
  out = text.str();
  std::filesystem::remove_all(dir);
  return ran ? WEXITSTATUS(status) : -1;
}

TEST(AutoPlayTest, PlaysAgainstItsOwnServerAndWalks) {
  std::string out;
  // 300 frames at the default 30 per second: the menu, Play, and some seconds of the match.
  ASSERT_EQ(RunClient({"--headless", "--autoplay", "--frames", "300"}, out), 0);
  // "autoplay: scene Game, match <state>, players 6, walked <units>"
  EXPECT_NE(out.find("autoplay: scene Game, match "), std::string::npos) << out;
  EXPECT_NE(out.find(", players 6, "), std::string::npos) << out;  // five bots and us
  const auto walked = out.find("walked ");
  ASSERT_NE(walked, std::string::npos) << out;
  EXPECT_GT(std::stod(out.substr(walked + 7)), 1.0) << out;
}

}  // namespace
