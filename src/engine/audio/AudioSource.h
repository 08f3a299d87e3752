#pragma once
// Plays a clip at its object's position: loop, volume, mute, 2D/3D blend with logarithmic or
// linear roll-off up to maxDistance from the listener. Timing (isPlaying, time) follows real
// time, not the game's time scale, on the mixer and the silent device alike.
#include <memory>

#include "engine/Component.h"
#include "engine/audio/AudioPlayback.h"

namespace engine {

class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  bool loop = false;
  float volume = 1;
  bool mute = false;
  float spatialBlend = 0;
  RolloffMode rolloffMode = RolloffMode::Logarithmic;
  float minDistance = 1;
  float maxDistance = 500;
  bool playOnAwake = false;

  AudioSource() = default;
  AudioSource(const AudioSource& o);
  ~AudioSource() override;

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const { return playback_ && playback_->IsPlaying(); }
  float time() const { return playback_ ? playback_->Time() : 0; }

  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  bool Ready();
  void PushSettings();
  std::unique_ptr<AudioPlayback> playback_;
};

}  // namespace engine
