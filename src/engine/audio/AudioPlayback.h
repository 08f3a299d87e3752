#pragma once
// The state of one audio source: its clip and settings, whether and where it is playing on the
// engine clock, and the gain it sends to the device. Because the time is kept here, a source on
// the silent device reports the same length and is-playing as one on the mixer.
#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/Rolloff.h"
#include "engine/gfx/Geometry.h"

namespace engine {

struct AudioSettings {
  bool loop = false;
  float volume = 1;  // [0, 1]
  bool mute = false;
  float spatialBlend = 0;  // 0: 2D, 1: 3D
  RolloffMode rolloff = RolloffMode::Logarithmic;
  float minDistance = 1;
  float maxDistance = 500;
};

class AudioPlayback {
 public:
  explicit AudioPlayback(AudioDevice& device) : device_(&device) {}
  ~AudioPlayback() { Stop(); }
  AudioPlayback(const AudioPlayback&) = delete;
  AudioPlayback& operator=(const AudioPlayback&) = delete;

  void SetClip(std::shared_ptr<const AudioClip> clip);  // stops a playing clip
  const std::shared_ptr<const AudioClip>& Clip() const { return clip_; }
  AudioSettings& Settings() { return settings_; }
  const AudioSettings& Settings() const { return settings_; }

  // Starts from the beginning (restarts when already playing). Without a clip nothing plays.
  void Play();
  void Stop();
  void Pause();
  void Resume();
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return playing_ && paused_; }
  float Time() const { return time_; }  // seconds into the clip

  // Advances the clock by dt seconds and sends the gain for a source at `position` heard by a
  // listener at `listener`. A non-looping clip stops at its end.
  void Update(float dt, PointF position, PointF listener);
  float Gain() const { return gain_; }  // what the device was last told, mute and roll-off in

 private:
  float ComputeGain(PointF position, PointF listener, float& pan) const;

  AudioDevice* device_;
  std::shared_ptr<const AudioClip> clip_;
  AudioSettings settings_;
  VoiceId voice_ = -1;
  bool voiceLoops_ = false;  // the loop flag the device was given
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
  float gain_ = 0;
  PointF position_;
  PointF listener_;
};

}  // namespace engine
