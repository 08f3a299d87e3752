/*
 * Runs one source's clock and keeps at most one device voice in step with it. Play starts the
 * voice, and each Update advances the time, recomputes gain and pan and ends or wraps the clip.
 * Timing does not depend on the voice: when the device returns -1, the source still counts as
 * playing until its clip ends.
 */
#include "engine/audio/AudioPlayback.h"

#include <algorithm>
#include <cmath>

namespace engine {

void AudioPlayback::SetClip(std::shared_ptr<const AudioClip> clip) {
  Stop();
  clip_ = std::move(clip);
}

void AudioPlayback::Play() {
  Stop();
  if (!clip_) return;
  float pan = 0;
  // Uses the positions from the last Update, so call that first if the source has moved.
  gain_ = ComputeGain(position_, listener_, pan);
  voice_ = device_->Play(clip_, settings_.loop, gain_, pan);
  voiceLoops_ = settings_.loop;
  playing_ = true;
  paused_ = false;
  time_ = 0;
}

void AudioPlayback::Stop() {
  if (voice_ >= 0) device_->Stop(voice_);
  voice_ = -1;
  playing_ = false;
  paused_ = false;
  time_ = 0;
}

void AudioPlayback::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  if (voice_ >= 0) device_->Pause(voice_);
}

void AudioPlayback::Resume() {
  if (!playing_ || !paused_) return;
  paused_ = false;
  if (voice_ >= 0) device_->Resume(voice_);
}

// When muted, pan is left untouched, so callers set it beforehand. Volume 0.8, blend 0.5 and
// distance gain 0.25 give 0.8 * 0.625 = 0.5.
float AudioPlayback::ComputeGain(PointF position, PointF listener, float& pan) const {
  if (settings_.mute) return 0;
  const float dx = position.x - listener.x;
  const float dy = position.y - listener.y;
  const float g3 = Rolloff::Gain(settings_.rolloff, std::sqrt(dx * dx + dy * dy),
                                 settings_.minDistance, settings_.maxDistance);
  pan = Rolloff::Pan(settings_.spatialBlend, dx, settings_.maxDistance);
  const float volume =
      std::isfinite(settings_.volume) ? std::clamp(settings_.volume, 0.0f, 1.0f) : 0;
  return volume * Rolloff::Blend(settings_.spatialBlend, g3);
}

void AudioPlayback::Update(float dt, PointF position, PointF listener) {
  position_ = position;
  listener_ = listener;
  if (!playing_) return;
  if (!paused_ && std::isfinite(dt) && dt > 0) {
    time_ += dt;
    const float length = clip_->Length();
    if (time_ >= length) {
      // An empty clip stops even when looping, as fmod by 0 gives NaN. A 2 s loop at 2.3 s
      // continues at 0.3 s.
      if (settings_.loop && length > 0) {
        time_ = std::fmod(time_, length);
      } else {
        Stop();
        return;
      }
    }
  }
  float pan = 0;
  gain_ = ComputeGain(position, listener, pan);
  // While paused the restart waits, because a new voice would start sounding at once.
  if (settings_.loop != voiceLoops_ && !paused_) {
    // The device fixes looping when a sound starts; a change while playing starts it anew.
    if (voice_ >= 0) device_->Stop(voice_);
    voice_ = device_->Play(clip_, settings_.loop, gain_, pan);
    voiceLoops_ = settings_.loop;
  } else if (voice_ >= 0) {
    device_->SetGain(voice_, gain_, pan);
  }
}

}  // namespace engine
