// The program itself: started headless for a number of frames it exits 0, and its command
// line refuses what it does not understand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

int RunClient(std::vector<std::string> args) {
  const std::string program = std::string(SKARVEL_BINARY_DIR) + "/src/skarvel";
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

TEST(MainTest, HeadlessRunOfSomeFramesExitsZero) {
  const auto prefs = std::filesystem::temp_directory_path() /
                     ("skarvel-main-" + std::to_string(::getpid())) / "prefs";
  // The practice server's accounts go to the test's folder, not the user's.
  ::setenv("XDG_DATA_HOME", prefs.parent_path().c_str(), 1);
  EXPECT_EQ(RunClient({"--headless", "--frames", "10", "--prefs", prefs.string()}), 0);
  EXPECT_EQ(RunClient({"--version"}), 0);
  EXPECT_EQ(RunClient({"--help"}), 0);
  std::filesystem::remove_all(prefs.parent_path());
}

TEST(MainTest, RefusesBadArguments) {
  EXPECT_NE(RunClient({"--headless", "--frames", "-1"}), 0);
  EXPECT_NE(RunClient({"--frames", "many"}), 0);
  EXPECT_NE(RunClient({"--no-such-option"}), 0);
}

}  // namespace
