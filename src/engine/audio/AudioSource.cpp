/*
 * Connects a component's public fields to an AudioPlayback, which is created on the first Play
 * that finds a presentation. Settings are copied across on Play and on every Update, so game code
 * can change the fields at any time.
 */
#include "engine/audio/AudioSource.h"

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/gfx/Presentation.h"

namespace engine {

// The playback is not copied: a copy starts silent and makes its own when played.
AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip(o.clip),
      loop(o.loop),
      volume(o.volume),
      mute(o.mute),
      spatialBlend(o.spatialBlend),
      rolloffMode(o.rolloffMode),
      minDistance(o.minDistance),
      maxDistance(o.maxDistance),
      playOnAwake(o.playOnAwake) {}

AudioSource::~AudioSource() = default;

bool AudioSource::Ready() {
  if (playback_) return true;
  Presentation* p = Presentation::Current();
  if (!p) return false;
  playback_ = std::make_unique<AudioPlayback>(p->audio());
  return true;
}

void AudioSource::PushSettings() {
  // SetClip stops playback, so it is called only when the clip differs.
  if (playback_->Clip() != clip) playback_->SetClip(clip);
  auto& s = playback_->Settings();
  s.loop = loop;
  s.volume = volume;
  s.mute = mute;
  s.spatialBlend = spatialBlend;
  s.rolloff = rolloffMode;
  s.minDistance = minDistance;
  s.maxDistance = maxDistance;
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  if (!Ready()) return;
  PushSettings();
  // A zero time step passes on the current positions without moving the clock, so the first gain
  // is right.
  playback_->Update(0, {transform()->position().x, transform()->position().y},
                    {Presentation::Current()->listener.x, Presentation::Current()->listener.y});
  playback_->Play();
}

void AudioSource::Stop() {
  if (playback_) playback_->Stop();
}

void AudioSource::Pause() {
  if (playback_) playback_->Pause();
}

void AudioSource::UnPause() {
  if (playback_) playback_->Resume();
}

void AudioSource::Update() {
  if (!playback_ || !Presentation::Current()) return;
  // Changing the clip during play stops the sound; the new clip waits for Play.
  if (playback_->Clip() != clip) {
    playback_->SetClip(clip);
    return;
  }
  PushSettings();
  const Vector3 p = transform()->position();
  const Vector2 l = Presentation::Current()->listener;
  playback_->Update(Time::unscaledDeltaTime(), {p.x, p.y}, {l.x, l.y});
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
