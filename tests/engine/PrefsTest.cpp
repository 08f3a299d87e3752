// Stored preferences: round trip, atomic replacement, and damaged or unwritable files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/Prefs.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// Gives a test its own directory, named after the process id and the test, so that tests running
// side by side do not touch one another's files. Log lines are collected in `logs` instead of
// going to the usual sink.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("skarvel-prefs-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an interrupted run with the same process id may have left. The folder for
    // `file` is not created here, so Prefs has to make it on the first write.
    fs::remove_all(dir);
    file = dir / "skarvel" / "prefs";
    // The sink captures `this`, so TearDown must put the previous one back before the fixture is
    // gone.
    previousSink = engine::Log::SetSink(
        [this](engine::LogLevel, const std::string& line) { logs.push_back(line); });
  }
  void TearDown() override {
    engine::Log::SetSink(previousSink);
    fs::remove_all(dir);
  }
  // A file that cannot be opened reads as an empty string, not as an error.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fs::path dir;
  fs::path file;
  std::vector<std::string> logs;
  engine::Log::Sink previousSink;
};

TEST_F(PrefsTest, ValuesSurviveAReloadWithTheirTypes) {
  // Holds a space, a percent sign, a newline, a tab, two bytes of UTF-8 and a trailing space:
  // characters that would break a line-based format with percent escapes if stored raw.
  const std::string awkward = "a b%c\n\td\xC3\xA9 end ";
  {
    // Nothing in this block calls Flush or Save, so the changes must be on disk by the time the
    // destructor has run.
    engine::Prefs prefs(file);
    EXPECT_EQ(prefs.GetInt("FPS", 60), 60);
    EXPECT_TRUE(prefs.SetInt("FPS", 30));
    EXPECT_TRUE(prefs.SetInt("MuteSound", -1));
    EXPECT_TRUE(prefs.SetString("display_name", awkward));
    EXPECT_TRUE(prefs.SetString("empty", ""));
    EXPECT_TRUE(prefs.SetString("with space", "x"));
    prefs.SetInt("gone", 1);
    prefs.DeleteKey("gone");
  }
  engine::Prefs again(file);
  EXPECT_FALSE(again.loadedCorrupt());
  EXPECT_EQ(again.GetInt("FPS"), 30);
  EXPECT_EQ(again.GetInt("MuteSound"), -1);
  EXPECT_EQ(again.GetString("display_name"), awkward);
  EXPECT_TRUE(again.HasKey("empty"));
  // The default differs from the stored value, so an empty string that was saved is told apart
  // from a missing key.
  EXPECT_EQ(again.GetString("empty", "default"), "");
  EXPECT_EQ(again.GetString("with space"), "x");
  EXPECT_FALSE(again.HasKey("gone"));
  // A key of the other type reads as the default.
  EXPECT_EQ(again.GetInt("display_name", 5), 5);
  EXPECT_EQ(again.GetString("FPS", "none"), "none");
  EXPECT_EQ((fs::status(file).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PrefsTest, WriteReplacesTheFileByRenameAndLeavesNoTemporary) {
  engine::Prefs prefs(file);
  prefs.SetInt("FPS", 30);
  prefs.Flush();
  const std::string before = Read(file);
  // A second name for the old file: an in-place rewrite would change what it shows.
  const fs::path oldLink = dir / "old";
  // The link sits in `dir`, outside the folder listed below, so it does not add to the count of
  // entries.
  fs::create_hard_link(file, oldLink);
  prefs.SetInt("FPS", 60);
  prefs.Flush();
  EXPECT_EQ(Read(oldLink), before);
  EXPECT_NE(Read(file), before);
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "prefs");
  }
  EXPECT_EQ(entries, 1U);
}

TEST_F(PrefsTest, SettingTheSameValueWritesNothing) {
  engine::Prefs prefs(file);
  prefs.SetInt("FPS", 30);
  prefs.Flush();
  // Deleting the file is the probe: a write caused by the second, equal SetInt would bring it
  // back.
  fs::remove(file);
  prefs.SetInt("FPS", 30);
  prefs.Flush();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrefsTest, DamagedFileGivesDefaultsAndIsReplacedOnTheNextWrite) {
  std::string good;
  {
    engine::Prefs prefs(file);
    prefs.SetInt("FPS", 30);
    prefs.SetString("user_id", "abc");
    prefs.Flush();
    good = Read(file);
  }
  std::string flipped = good;
  // Turns the first "30" in the file into "40". A changed digit still reads as a number, so
  // noticing it takes a check over the contents and not just parsing.
  flipped[flipped.find("30")] = '4';
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "\x01\x02 not prefs at all"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"missing final newline", good.substr(0, good.size() - 1)},
      {"one byte changed", flipped},
      {"bad escape", "skarvel-prefs 1\ns k %G1\n"},
      {"oversized", std::string(engine::Prefs::kMaxFileBytes + 1, 'x')},
  };
  for (const Case& c : cases) {
    Write(file, c.bytes);
    // Cleared for each case, because a damaged load must log exactly one line.
    logs.clear();
    engine::Prefs prefs(file);
    EXPECT_TRUE(prefs.loadedCorrupt()) << c.what;
    EXPECT_FALSE(prefs.HasKey("FPS")) << c.what;
    EXPECT_EQ(prefs.GetInt("FPS", 60), 60) << c.what;
    EXPECT_EQ(logs.size(), 1U) << c.what;
    // "abc" is the stored user_id, and stored values must not leak into the log.
    for (const auto& line : logs) EXPECT_EQ(line.find("abc"), std::string::npos) << c.what;
    prefs.SetInt("FPS", 45);
    prefs.Flush();
    engine::Prefs reread(file);
    EXPECT_FALSE(reread.loadedCorrupt()) << c.what;
    EXPECT_EQ(reread.GetInt("FPS"), 45) << c.what;
  }
}

TEST_F(PrefsTest, ChangesFasterThanTheDiskEndWithTheNewestState) {
  engine::Prefs prefs(file);
  // Writes may lag behind the calls and intermediate states may be skipped, but after Flush the
  // file must hold the last value, 199.
  for (int i = 0; i < 200; ++i) prefs.SetInt("counter", i);
  EXPECT_TRUE(prefs.Flush());
  EXPECT_EQ(engine::Prefs(file).GetInt("counter"), 199);
}

TEST_F(PrefsTest, UnwritableLocationKeepsValuesInMemory) {
  // An ordinary file stands where the parent folder belongs, so creating the folder fails even for
  // root, which missing write permission would not ensure.
  Write(dir / "skarvel", "a file where the folder should be");
  engine::Prefs prefs(file);
  // The result tells that the value was accepted in memory; the failure to store it shows up in
  // Save and in the log.
  EXPECT_TRUE(prefs.SetInt("FPS", 30));
  EXPECT_EQ(prefs.GetInt("FPS"), 30);
  EXPECT_FALSE(prefs.Save());
  EXPECT_FALSE(logs.empty());
}

TEST_F(PrefsTest, RefusesKeysAndValuesOutsideTheLimits) {
  engine::Prefs prefs(file);
  EXPECT_FALSE(prefs.SetInt("", 1));
  EXPECT_FALSE(prefs.SetInt(std::string(engine::Prefs::kMaxKeyBytes + 1, 'k'), 1));
  EXPECT_FALSE(prefs.SetString("big", std::string(engine::Prefs::kMaxValueBytes + 1, 'v')));
  // Exactly at the limit is accepted, one byte more is refused. The reload below also shows that a
  // value of this size still fits in a file that Prefs will read back.
  EXPECT_TRUE(prefs.SetString("max", std::string(engine::Prefs::kMaxValueBytes, 'v')));
  prefs.Flush();
  EXPECT_EQ(engine::Prefs(file).GetString("max").size(), engine::Prefs::kMaxValueBytes);
}

TEST_F(PrefsTest, DefaultPathFollowsXdgConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because a later setenv may invalidate the text getenv points to. Afterwards
  // `oldXdg` serves just to tell unset from empty.
  const std::string saved = oldXdg != nullptr ? oldXdg : "";
  const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-home", 1);
  EXPECT_EQ(engine::Prefs::DefaultPath(), fs::path("/tmp/xdg-home/skarvel/prefs"));
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_CONFIG_HOME is ignored, and the path falls back to .config under HOME.
  EXPECT_EQ(engine::Prefs::DefaultPath(), fs::path("/home/someone/.config/skarvel/prefs"));
  if (oldXdg != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace enginetest
