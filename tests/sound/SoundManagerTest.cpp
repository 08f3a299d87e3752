// The sound service on the silent device: handles and the pool, one-off sounds returning their
// sources, the cap, named and positional sources, mute (stored across runs), release and pause.
// Clips are the game's own sound set as the build renders it; what sounds is read back from the
// device's tally.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/Prefs.h"
#include "engine/PresentationFixture.h"
#include "engine/gfx/Presentation.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "sound/SoundManager.h"

namespace {

using sound::SoundManager;
namespace Clips = Game::SoundClips;

class SoundService : public enginetest::PresentationFixture {
 protected:
  void SetUp() override {
    prefsFile_ = std::filesystem::temp_directory_path() /
                 ("skarvel-sound-prefs-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove(prefsFile_);
    engine::Prefs::UseFile(prefsFile_);
    engine::Application::SetPaused(false);
    present.listenerFollowsCamera = false;
    present.listener = {0, 0};
    SoundManager::SetClipRoot(SKARVEL_BINARY_DIR "/assets");
    sounds = Start();
    ASSERT_NE(sounds, nullptr);
  }
  void TearDown() override {
    engine::Application::SetPaused(false);
    engine::Prefs::UseFile({});
    std::filesystem::remove(prefsFile_);
  }

  // A fresh service, as a new run of the program makes it.
  static SoundManager* Start() {
    SoundManager::ResetForTests();
    return SoundManager::Make();
  }
  // Ends this run's service: its object goes, its preferences reach the disk.
  void Stop() {
    engine::Object::Destroy(sounds->gameObject());
    Step();
    engine::Prefs::Shared().Flush();
    sounds = nullptr;
  }
  void RunFor(float seconds) { Step(static_cast<int>(seconds * 60.0f) + 1); }
  engine::AudioDevice::Tally Device() { return present.audio().Counts(); }
  float Length(const char* clip) { return sounds->ClipLength(clip); }

  SoundManager* sounds = nullptr;

 private:
  std::filesystem::path prefsFile_;
};

TEST_F(SoundService, InstallsItselfAsTheGamesSoundService) {
  EXPECT_EQ(&Game::Sounds::Get(), sounds);
  Stop();
  EXPECT_NE(&Game::Sounds::Get(), static_cast<Game::Sounds*>(nullptr));
  EXPECT_EQ(Game::Sounds::Get().PlayEffect(Clips::kKill), 0);  // the silent one again
}

TEST_F(SoundService, HandlesCountUpAndAFinishedSoundsSourceIsReused) {
  EXPECT_EQ(sounds->PlayEffect(Clips::kVote), 1);
  EXPECT_EQ(sounds->PlayEffect(Clips::kVote), 2);  // the first still plays
  EXPECT_TRUE(sounds->IsEffectPlaying(1));
  RunFor(Length(Clips::kVote) + 0.05f);
  EXPECT_FALSE(sounds->IsEffectPlaying(1));
  EXPECT_EQ(sounds->FreeCount(), 2);
  EXPECT_EQ(sounds->PlayEffect(Clips::kChatNotify), 1);  // first back into the pool, first out
  EXPECT_EQ(sounds->SourceCount(), 2);
  EXPECT_EQ(Device().voices, 1);
}

TEST_F(SoundService, HandlesWithoutASourceAreHarmless) {
  sounds->PlayEffect(Clips::kVote);
  for (const int id : {-1, 0, 2, 99}) {
    SCOPED_TRACE(id);
    sounds->StopMusic(id);
    sounds->StopEffect(id);
    EXPECT_FALSE(sounds->IsMusicPlaying(id));
    EXPECT_FALSE(sounds->IsEffectPlaying(id));
  }
  EXPECT_TRUE(sounds->IsEffectPlaying(1));
  EXPECT_EQ(sounds->SourceCount(), 1);
  EXPECT_EQ(sounds->FreeCount(), 0);
}

TEST_F(SoundService, AClipThatCannotBeReadPlaysNothing) {
  for (const char* clip : {"Sounds/NoSuchSound", "../Sounds/Kill", "/etc/passwd", ""}) {
    SCOPED_TRACE(clip);
    EXPECT_EQ(sounds->PlayEffect(clip), 0);
    sounds->PlayFromUniqueSource("Player1", clip, true);
    EXPECT_FALSE(sounds->IsPlayingUniqueSource("Player1"));
  }
  EXPECT_EQ(Device().plays, 0);
}

TEST_F(SoundService, StopReturnsTheSourceAndStopMusicAlsoClearsTheClip) {
  const int effect = sounds->PlayEffect(Clips::kAmbience, true);
  const int music = sounds->PlayMusic(Clips::kMenuAmbience, true);
  sounds->StopEffect(effect);
  sounds->StopMusic(music);
  EXPECT_FALSE(sounds->IsEffectPlaying(effect));
  EXPECT_FALSE(sounds->IsMusicPlaying(music));
  EXPECT_NE(sounds->Source(effect)->clip, nullptr);
  EXPECT_EQ(sounds->Source(music)->clip, nullptr);
  EXPECT_EQ(sounds->FreeCount(), 2);
  EXPECT_EQ(Device().voices, 0);
  sounds->StopEffect(effect);  // twice: still one entry in the pool
  EXPECT_EQ(sounds->FreeCount(), 2);
}

TEST_F(SoundService, TheHandOfAStoppedSoundCannotFreeTheSourceOfTheNextOne) {
  // A one-off sound stopped early, its source given to a looping one: the first sound's timer
  // must not put the source back in the pool while the loop plays.
  const int first = sounds->PlayEffect(Clips::kRoleReveal);
  RunFor(0.1f);
  sounds->StopEffect(first);
  const int loop = sounds->PlayEffect(Clips::kAmbience, true);
  ASSERT_EQ(loop, first);
  RunFor(Length(Clips::kRoleReveal) + 0.2f);
  EXPECT_TRUE(sounds->IsEffectPlaying(loop));
  EXPECT_EQ(sounds->FreeCount(), 0);
  EXPECT_NE(sounds->PlayEffect(Clips::kVote), loop);  // a new source, the loop keeps its own
  EXPECT_TRUE(sounds->IsEffectPlaying(loop));
}

TEST_F(SoundService, ThePoolNeverGrowsPastItsCap) {
  // A burst of one-off sounds in one frame: the oldest give up their sources to the newest.
  for (int i = 0; i < 100; ++i) {
    const int id = sounds->PlayEffect(i % 2 == 0 ? Clips::kKill : Clips::kVote);
    ASSERT_GE(id, 1);
    ASSERT_LE(id, SoundManager::kMaxSources);
  }
  Step();
  EXPECT_EQ(sounds->SourceCount(), SoundManager::kMaxSources);
  EXPECT_EQ(Device().peakVoices, SoundManager::kMaxSources);
  EXPECT_EQ(Device().voices, SoundManager::kMaxSources);
  EXPECT_EQ(Device().plays, 100);
  RunFor(Length(Clips::kKill) + 0.1f);
  EXPECT_EQ(sounds->FreeCount(), SoundManager::kMaxSources);
  EXPECT_EQ(Device().voices, 0);
}

struct CapCase {
  const char* name;
  int looping;  // of the kMaxSources busy sources, this many loop (the first ones); others one-off
  bool refused;
  int takenHandle;  // the handle the new sound gets when not refused
};

class SoundServiceAtCap : public SoundService, public ::testing::WithParamInterface<CapCase> {};

TEST_P(SoundServiceAtCap, TheOldestOneOffEffectGivesUpItsSource) {
  const CapCase& c = GetParam();
  for (int i = 0; i < SoundManager::kMaxSources; ++i) {
    const bool loops = i < c.looping;
    ASSERT_EQ(sounds->PlayEffect(loops ? Clips::kAmbience : Clips::kRoleReveal, loops), i + 1);
    Step();
  }
  const int id = sounds->PlayEffect(Clips::kVote);
  if (c.refused) {
    EXPECT_EQ(id, 0);
    EXPECT_EQ(sounds->Refused(), 1u);
  } else {
    EXPECT_EQ(id, c.takenHandle);
    EXPECT_EQ(sounds->Source(id)->clip, sounds->Clip(Clips::kVote));
  }
  EXPECT_EQ(sounds->SourceCount(), SoundManager::kMaxSources);
  EXPECT_EQ(Device().voices, SoundManager::kMaxSources);
  for (int i = 1; i <= c.looping; ++i) EXPECT_TRUE(sounds->IsEffectPlaying(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(BusySources, SoundServiceAtCap,
                         ::testing::Values(CapCase{"AllOneOff", 0, false, 1},
                                           CapCase{"LoopsFirst", 20, false, 21},
                                           CapCase{"OneOneOffLeft", 23, false, 24},
                                           CapCase{"AllLooping", 24, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundService, MusicIsNeverTakenOverAtTheCap) {
  for (int i = 0; i < SoundManager::kMaxSources; ++i) sounds->PlayMusic(Clips::kVictory, false);
  EXPECT_EQ(sounds->PlayEffect(Clips::kVote), 0);
  for (int i = 1; i <= SoundManager::kMaxSources; ++i) EXPECT_TRUE(sounds->IsMusicPlaying(i));
}

TEST_F(SoundService, MutedPlaysNothingAndUnmutingBringsBackWhatStillPlays) {
  const int loop = sounds->PlayMusic(Clips::kAmbience, true);
  sounds->PlayFromUniqueSource("Player1", Clips::kFootstep, true);
  Step();
  EXPECT_EQ(Device().audibleVoices, 2);

  sounds->MuteAllAudioSources(true);
  Step();
  EXPECT_EQ(Device().audibleVoices, 0);
  const long long audibleBefore = Device().audiblePlays;
  sounds->PlayEffect(Clips::kKill);
  sounds->PlayFromUniqueSource("killer2", Clips::kKill, false);
  Step();
  EXPECT_EQ(Device().audiblePlays, audibleBefore);
  EXPECT_EQ(Device().voices, 4);
  EXPECT_EQ(Device().audibleVoices, 0);

  sounds->MuteAllAudioSources(false);
  Step();
  EXPECT_TRUE(sounds->IsMusicPlaying(loop));
  EXPECT_EQ(Device().audibleVoices, 4);
}

TEST_F(SoundService, VoiceOverStaysAudibleWhenMuted) {
  sounds->MuteAllAudioSources(true);
  sounds->PlayFromUniqueSource("Narrator", Clips::kRoleReveal, false, 1.0f, sound::SoundType::VO,
                               nullptr, 5.0f);
  sounds->PlayFromUniqueSource("Player1", Clips::kFootstep, true);
  Step();
  EXPECT_EQ(Device().audibleVoices, 1);
  sounds->MuteAllAudioSources(true);
  Step();
  EXPECT_EQ(Device().audibleVoices, 1);
}

TEST_F(SoundService, MuteIsStoredAndANewRunStartsWithIt) {
  EXPECT_FALSE(sounds->IsMute());  // nothing stored: sound on
  sounds->MuteAllAudioSources(true);
  EXPECT_EQ(engine::Prefs::Shared().GetInt(SoundManager::kMuteKey, -1), 1);
  Stop();

  const std::filesystem::path file = engine::Prefs::Shared().path();
  engine::Prefs::UseFile(file);  // the next run reads the file
  sounds = Start();
  EXPECT_TRUE(sounds->IsMute());
  sounds->PlayEffect(Clips::kKill);
  Step();
  EXPECT_EQ(Device().audibleVoices, 0);

  sounds->MuteAllAudioSources(false);
  EXPECT_EQ(engine::Prefs::Shared().GetInt(SoundManager::kMuteKey, -1), 0);
  Stop();
  engine::Prefs::UseFile(file);
  sounds = Start();
  EXPECT_FALSE(sounds->IsMute());
}

TEST_F(SoundService, OnlyAStoredOneMeansMuted) {
  for (const int stored : {0, 2, -1}) {
    SCOPED_TRACE(stored);
    engine::Prefs::Shared().SetInt(SoundManager::kMuteKey, stored);
    sounds = Start();
    EXPECT_FALSE(sounds->IsMute());
  }
}

TEST_F(SoundService, ANamedSourceIsOneSourceRestartedWithEachClip) {
  sounds->PlayFromUniqueSource("killer3", Clips::kKill, false);
  RunFor(0.2f);
  engine::AudioSource* first = sounds->UniqueSource("killer3");
  ASSERT_NE(first, nullptr);
  sounds->PlayFromUniqueSource("killer3", Clips::kKillSplash, false);
  EXPECT_EQ(sounds->UniqueSource("killer3"), first);
  EXPECT_EQ(first->clip, sounds->Clip(Clips::kKillSplash));
  EXPECT_LT(first->time(), 0.01f);  // from the start again
  EXPECT_EQ(Device().voices, 1);
  EXPECT_TRUE(sounds->IsPlayingUniqueSource("killer3"));
  EXPECT_FALSE(sounds->IsPlayingUniqueSource("killer4"));
  sounds->StopUniqueSource("killer3");
  sounds->StopUniqueSource("killer4");  // never made: nothing happens
  EXPECT_FALSE(sounds->IsPlayingUniqueSource("killer3"));
}

TEST_F(SoundService, ReleaseSilencesEverythingAndForgetsNamedSources) {
  auto* figure = engine::GameObject::Create("Player1");
  sounds->PlayFromUniqueSource("Player1", Clips::kFootstep, true, 0.2f, figure->GetTransform(),
                               15.0f);
  sounds->PlayFromUniqueSource("Ambience", Clips::kAmbience, true);
  sounds->PlayMusic(Clips::kAmbience, true);
  sounds->PlayEffect(Clips::kKill);
  Step();
  sounds->ReleaseAllAudioSources();
  Step();
  for (const char* name : {"Player1", "Ambience"}) {
    EXPECT_FALSE(sounds->IsPlayingUniqueSource(name)) << name;
    EXPECT_EQ(sounds->UniqueSource(name), nullptr) << name;
  }
  EXPECT_EQ(figure->GetTransform()->childCount(), 0u);
  EXPECT_EQ(sounds->FreeCount(), sounds->SourceCount());
  EXPECT_EQ(Device().voices, 0);
  // Numbered sources live on; the next sound takes the first of them.
  EXPECT_EQ(sounds->PlayEffect(Clips::kVote), 1);
}

TEST_F(SoundService, ANamedSourceGoesWithItsFigureAndComesBackOnNextUse) {
  auto* figure = engine::GameObject::Create("Player2");
  sounds->PlayFromUniqueSource("Player2", Clips::kFootstep, true, 0.2f, figure->GetTransform(),
                               15.0f);
  engine::Object::Destroy(figure);
  Step();
  EXPECT_FALSE(sounds->IsPlayingUniqueSource("Player2"));
  EXPECT_EQ(Device().voices, 0);
  sounds->PlayFromUniqueSource("Player2", Clips::kFootstep, true);
  EXPECT_TRUE(sounds->IsPlayingUniqueSource("Player2"));
}

struct DistanceCase {
  float distance;  // world units from the listener
  float gain;      // the device's gain for a source at volume 0.8, audible up to 15 units
};

class PositionalSound : public SoundService, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(PositionalSound, FallsOffLinearlyToItsReach) {
  const DistanceCase& c = GetParam();
  auto* figure = engine::GameObject::Create("Player4");
  figure->GetTransform()->SetPosition({c.distance * 0.6f, c.distance * 0.8f, 0});
  sounds->PlayFromUniqueSource("Player4", Clips::kFootstep, true, 0.8f, figure->GetTransform(),
                               15.0f);
  Step();
  const engine::AudioSource* source = sounds->UniqueSource("Player4");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->transform()->parent(), figure->GetTransform());
  EXPECT_EQ(source->spatialBlend, 1.0f);
  EXPECT_NEAR(Device().loudest, c.gain, 1e-3f);
  EXPECT_EQ(Device().audibleVoices, c.gain > 0 ? 1 : 0);
}

// Linear roll-off: full up to the minimum distance (1 unit), nothing from the reach on.
INSTANTIATE_TEST_SUITE_P(Reach, PositionalSound,
                         ::testing::Values(DistanceCase{0.0f, 0.8f}, DistanceCase{1.0f, 0.8f},
                                           DistanceCase{8.0f, 0.8f * 0.5f},
                                           DistanceCase{11.5f, 0.8f * 0.25f},
                                           DistanceCase{15.0f, 0.0f}, DistanceCase{40.0f, 0.0f}));

TEST_F(SoundService, ANamedSourceWithoutAParentIsFlat) {
  present.listener = {30, 30};  // far away: a flat sound does not care
  sounds->PlayFromUniqueSource("Alarm", Clips::kReactorAlarm, false, 0.5f);
  Step();
  EXPECT_EQ(sounds->UniqueSource("Alarm")->spatialBlend, 0.0f);
  EXPECT_NEAR(Device().loudest, 0.5f, 1e-3f);
}

TEST_F(SoundService, PausingTheApplicationPausesEveryPlayingSound) {
  const int loop = sounds->PlayMusic(Clips::kAmbience, true);
  const int once = sounds->PlayEffect(Clips::kVote);
  sounds->PlayFromUniqueSource("Player1", Clips::kFootstep, true);
  Step();
  EXPECT_EQ(Device().audibleVoices, 3);

  engine::Application::SetPaused(true);
  RunFor(Length(Clips::kVote) + 0.2f);
  EXPECT_EQ(Device().audibleVoices, 0);
  // A paused one-off sound keeps its source: its clip has not run out.
  EXPECT_TRUE(sounds->IsEffectPlaying(once));
  EXPECT_EQ(sounds->FreeCount(), 0);
  const int duringPause = sounds->PlayEffect(Clips::kChatNotify);  // starts paused
  Step();
  EXPECT_EQ(Device().audibleVoices, 0);

  engine::Application::SetPaused(false);
  Step();
  EXPECT_EQ(Device().audibleVoices, 4);
  RunFor(Length(Clips::kVote) + 0.1f);
  EXPECT_FALSE(sounds->IsEffectPlaying(once));
  EXPECT_FALSE(sounds->IsEffectPlaying(duringPause));
  EXPECT_TRUE(sounds->IsMusicPlaying(loop));
  EXPECT_TRUE(sounds->IsPlayingUniqueSource("Player1"));
}

}  // namespace

namespace {

// The same service on the SDL_mixer device (the test run's audio driver is SDL's silent one):
// a full pool and named sources beside it play and end on the mixer's voices.
TEST(SoundServiceOnTheMixer, AFullPoolAndNamedSourcesPlayAndEnd) {
  engine::Presentation::Options options;
  options.sound = true;
  engine::Presentation present(options);
  engine::ManualClock clock;
  engine::MainLoop loop(clock);
  present.Attach(loop);
  SoundManager::SetClipRoot(SKARVEL_BINARY_DIR "/assets");
  SoundManager::ResetForTests();
  SoundManager* sounds = SoundManager::Make();
  ASSERT_NE(sounds, nullptr);
  for (int i = 0; i < SoundManager::kMaxSources; ++i) {
    EXPECT_EQ(sounds->PlayEffect(Clips::kVote), i + 1);
  }
  for (int n = 1; n <= 10; ++n) {
    sounds->PlayFromUniqueSource("Player" + std::to_string(n), Clips::kFootstep, true, 0.2f);
  }
  for (int i = 0; i < 60; ++i) {
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }
  if (present.audio().Counts().plays > 0) GTEST_SKIP() << "no mixer here: the silent device";
  EXPECT_EQ(sounds->FreeCount(), SoundManager::kMaxSources);
  EXPECT_TRUE(sounds->IsPlayingUniqueSource("Player10"));
  sounds->ReleaseAllAudioSources();
  EXPECT_FALSE(sounds->IsPlayingUniqueSource("Player10"));
}

}  // namespace
