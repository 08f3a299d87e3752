#pragma once
// Where sounds come out. The mixer backend plays them; the silent backend only hands out voice
// ids. Playback timing (is a sound still playing, where is it) is kept by AudioPlayback on the
// engine clock, so both backends behave the same to game code. Main thread only.
#include <memory>

#include "engine/audio/AudioClip.h"

namespace engine {

using VoiceId = int;  // -1: no voice

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts the clip; gain in [0, 1], pan in [-1, 1]. -1 when no voice is free.
  virtual VoiceId Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float gain,
                       float pan) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void Pause(VoiceId voice) = 0;
  virtual void Resume(VoiceId voice) = 0;
  virtual void SetGain(VoiceId voice, float gain, float pan) = 0;

  // What the device has been asked to sound, for checks without speakers: the silent device
  // keeps these; the mixer reports zeros. A voice is audible while its gain is above zero and
  // it is not paused.
  struct Tally {
    long long plays = 0;         // voices started
    long long audiblePlays = 0;  // of those, started with a gain above zero
    int voices = 0;              // voices now live (started, not stopped)
    int audibleVoices = 0;       // of those, audible now
    int peakVoices = 0;          // the most voices live at once
    float loudest = 0;           // the highest gain among the audible voices now
  };
  virtual Tally Counts() const { return {}; }

  // The SDL_mixer device, or the silent one when no audio device can be opened.
  static std::unique_ptr<AudioDevice> OpenDefault();
  static std::unique_ptr<AudioDevice> Silent();
};

}  // namespace engine
