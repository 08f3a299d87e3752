// The build's synthesizer as the build runs it: a description in, a WAV out, and a description
// it cannot use refused with the line at fault and no file written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/AudioClip.h"

namespace {

namespace fs = std::filesystem;

// Runs the synthesizer as a separate process and judges it by its exit code, its error text and
// the WAV it leaves. SetUp makes a temporary directory named after the process id, so test
// processes running side by side don't share files. Render puts the input and the captured errors
// there, and Out() names the WAV that the tool writes and the tests load or expect to be absent.
// TearDown deletes the directory, so nothing carries over to the next test.
class SynthTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("skarvel-synth-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Run {
    int exit = -1;
    std::string err;
  };
  // Writes `description`, renders it into out.wav and returns the exit code and its errors.
  Run Render(const std::string& description) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool starts.
    std::ofstream(dir_ / "in.txt") << description;
    const fs::path tool = fs::path(SKARVEL_BINARY_DIR) / "tools" / "skarvel-synth";
    const std::string command = tool.string() + " " + (dir_ / "in.txt").string() + " " +
                                Out().string() + " 2>" + (dir_ / "err.txt").string();
    Run r;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code itself; -1 stands for a command that
    // did not exit normally.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(dir_ / "err.txt");
    // With '\0' as the delimiter, getline reads past line ends and takes the whole error file.
    std::getline(err, r.err, '\0');
    return r;
  }
  fs::path Out() const { return dir_ / "out.wav"; }

 private:
  fs::path dir_;
};

TEST_F(SynthTool, RendersADescriptionIntoAWavTheEngineReads) {
  const Run r = Render(
      "kind effect\n"
      "peak -3  # below full scale\n"
      "length 0.25\n"
      "voice\n"
      "  wave triangle\n"
      "  pitch 440 -> 660\n"
      "  dur 0.1\n"
      "  release 0.1\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto clip = engine::AudioClip::LoadWav(Out().string(), "t");
  ASSERT_NE(clip, nullptr);
  EXPECT_NEAR(clip->Length(), 0.25f, 1e-3f);
  int peak = 0;
  for (const std::int16_t s : clip->Samples()) peak = std::max(peak, std::abs(int{s}));
  // 10^(-3/20) is about 0.708, so the peak should be near 23199, give or take 40 steps.
  EXPECT_NEAR(peak, 32767 * 0.708, 40);  // -3 dBFS
}

TEST_F(SynthTool, RefusesWhatItCannotUseAndSaysWhere) {
  struct Case {
    const char* description;
    const char* error;
  };
  const Case cases[] = {
      {"voice\n  wave sine\n  volume 3\n", "line 3: unknown voice setting \"volume\""},
      {"peak 0\nvoice\n", "line 1: peak 0 is outside"},  // would reach full scale
      {"fade 0.001\nvoice\n", "line 1: fade 0.001 is outside"},
      {"voice\n  pitch fast\n", "line 2: \"fast\" is not a number"},
      {"voice\n  pitch 440 ->\n", "line 2: \"pitch\" needs a number"},
      {"voice\n  wave organ\n", "line 2: unknown wave \"organ\""},
      {"voice\n  repeat 2 times\n", "line 2: repeat <n> every <seconds>"},
      {"voice\n  level 0.5 0.7\n", "line 2: unexpected \"0.7\""},
      {"wave sine\n", "line 1: unknown setting \"wave\" before the first voice"},
      {"kind effect\n", "no voice"},
      {"voice\n  dur nan\n", "line 2: \"nan\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // The cases share one output path, so a leftover WAV would make the absence check below fail
    // for the wrong case.
    fs::remove(Out());
    const Run r = Render(c.description);
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Out()));
  }
}

}  // namespace
