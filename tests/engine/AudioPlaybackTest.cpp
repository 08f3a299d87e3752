/*
 * Checks how loud a sound is and how long it lasts, on a silent device that needs no audio
 * hardware. A playback source takes a clip and settings, and each update moves its time on and
 * works out its gain from the source and listener positions passed in. Time therefore passes only
 * by the steps given here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioPlayback.h"

namespace engine {
namespace {

TEST(RolloffTest, GainFallsWithDistanceAsEachModeDefines) {
  struct Case {
    RolloffMode mode;
    float distance;
    float gain;
  };
  // Between 1 and 10 the linear gain is (10 - distance) / 9, so 5.5 gives 0.5. The logarithmic
  // gain is 1 / distance, so 4 gives 0.25, and it drops to 0 beyond the maximum. A distance that
  // is not a number is silent.
  const Case cases[] = {
      {RolloffMode::Linear, 0.5f, 1},      {RolloffMode::Linear, 1, 1},
      {RolloffMode::Linear, 5.5f, 0.5f},   {RolloffMode::Linear, 10, 0},
      {RolloffMode::Linear, 50, 0},        {RolloffMode::Logarithmic, 1, 1},
      {RolloffMode::Logarithmic, 2, 0.5f}, {RolloffMode::Logarithmic, 4, 0.25f},
      {RolloffMode::Logarithmic, 11, 0},   {RolloffMode::Linear, NAN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mode) << " at " << c.distance);
    EXPECT_NEAR(Rolloff::Gain(c.mode, c.distance, 1, 10), c.gain, 1e-5f);
  }
  // Inverted or zero ranges never divide by zero.
  EXPECT_EQ(Rolloff::Gain(RolloffMode::Linear, 6, 5, 0), 0);
  // With a minimum of 5 above a maximum of 0, the minimum decides: full gain at 3, silence at 6.
  EXPECT_EQ(Rolloff::Gain(RolloffMode::Linear, 3, 5, 0), 1);
  EXPECT_EQ(Rolloff::Gain(RolloffMode::Logarithmic, 0, 0, 0), 1);
}

TEST(AudioPlaybackTest, SilentDeviceKeepsTimingOfOneShotsLoopsAndPauses) {
  auto device = AudioDevice::Silent();
  AudioPlayback source(*device);
  source.SetClip(AudioClip::Silence("beep", 0.5f));
  EXPECT_FLOAT_EQ(source.Clip()->Length(), 0.5f);
  source.Play();
  source.Update(0.3f, {}, {});
  EXPECT_TRUE(source.IsPlaying());
  source.Pause();
  // The 10 s spent paused do not count, so only 0.3 + 0.3 s are played.
  source.Update(10, {}, {});
  EXPECT_TRUE(source.IsPaused());
  source.Resume();
  source.Update(0.3f, {}, {});
  EXPECT_FALSE(source.IsPlaying()) << "0.6 s of play passed a 0.5 s clip";

  source.Settings().loop = true;
  source.Play();
  // 1.2 s is two full rounds of the 0.5 s clip and 0.2 s of the third.
  source.Update(1.2f, {}, {});
  EXPECT_TRUE(source.IsPlaying());
  EXPECT_NEAR(source.Time(), 0.2f, 1e-4f);
  source.Stop();
  EXPECT_FALSE(source.IsPlaying());

  // Without a clip, playing has no effect.
  AudioPlayback empty(*device);
  empty.Play();
  EXPECT_FALSE(empty.IsPlaying());
}

TEST(AudioPlaybackTest, ThreeDimensionalSourceFadesWithListenerDistanceAndMute) {
  auto device = AudioDevice::Silent();
  AudioPlayback source(*device);
  source.SetClip(AudioClip::Silence("hum", 5));
  auto& s = source.Settings();
  s.volume = 0.8f;
  s.spatialBlend = 1;
  s.rolloff = RolloffMode::Linear;
  s.minDistance = 1;
  s.maxDistance = 11;
  source.Play();
  // At distance 6 in a range of 1 to 11, the rolloff is (11 - 6) / 10 = 0.5, and the volume of 0.8
  // makes it 0.4.
  source.Update(0.01f, {6, 0}, {0, 0});
  EXPECT_NEAR(source.Gain(), 0.4f, 1e-4f);
  source.Update(0.01f, {20, 0}, {0, 0});
  EXPECT_EQ(source.Gain(), 0);
  s.spatialBlend = 0;  // flat: distance no longer matters
  source.Update(0.01f, {20, 0}, {0, 0});
  EXPECT_NEAR(source.Gain(), 0.8f, 1e-4f);
  s.mute = true;
  source.Update(0.01f, {0, 0}, {0, 0});
  EXPECT_EQ(source.Gain(), 0);
  EXPECT_TRUE(source.IsPlaying()) << "a muted source keeps playing silently";
}

TEST(AudioClipTest, SynthesisedToneHasItsLengthAndBoundedInput) {
  const auto tone = AudioClip::Synthesize("tone", AudioClip::Wave::Sine, 440, 0.25f);
  EXPECT_NEAR(tone->Length(), 0.25f, 1e-3f);
  // A length that is not a number gives an empty clip, and a huge one is cut to about 30 s.
  EXPECT_EQ(AudioClip::Synthesize("bad", AudioClip::Wave::Square, 440, NAN)->Length(), 0);
  EXPECT_LE(AudioClip::Synthesize("long", AudioClip::Wave::Noise, 440, 1e9f)->Length(), 30.01f);
}

}  // namespace
}  // namespace engine
