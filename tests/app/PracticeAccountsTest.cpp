// The program as a person starts it twice, with no router configured: the second launch finds the
// account of the first (so the player keeps the name), because its own server keeps the accounts
// in the user's data folder, which only the user may read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Prefs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the client with XDG_DATA_HOME at `data`; returns its exit code.
int RunClient(std::vector<std::string> args, const fs::path& data) {
  const std::string program = std::string(SKARVEL_BINARY_DIR) + "/src/skarvel";
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env{"XDG_DATA_HOME=" + data.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("XDG_DATA_HOME=")) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

TEST(PracticeAccountsTest, ARelaunchFindsTheSameAccount) {
  const fs::path dir =
      fs::temp_directory_path() / ("skarvel-practice-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path prefs = dir / "prefs";
  const fs::path data = dir / "data";
  // Each launch: the menu, the local server, the router join and the account answer.
  const std::vector<std::string> args{"--headless", "--frames", "150", "--prefs", prefs.string()};
  std::string ids[2];
  for (std::string& id : ids) {
    ASSERT_EQ(RunClient(args, data), 0);
    id = engine::Prefs(prefs).GetString("user_id");
    ASSERT_FALSE(id.empty()) << "no account answer within the frames";
  }
  EXPECT_EQ(ids[0], ids[1]);
  const fs::path accounts = data / "skarvel" / "practice-accounts";
  ASSERT_TRUE(fs::exists(accounts));
  EXPECT_EQ(fs::status(accounts).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}

}  // namespace
