#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Handle.h"
#include "engine/Signal.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "match/Singleton.h"
#include "match/Sounds.h"
#include "util/DropLog.h"

namespace sound {

enum class SoundType { Music = 1, SFX = 2, VO = 3 };

// The process-wide sound service. Callers name a clip and get a numeric handle back; the
// service keeps a pool of numbered sources (children of its own kept object, named "1", "2",
// ...), so effects reuse sources instead of making new ones, and returns a one-off sound's
// source to the pool when its clip has run out. Named sources play footsteps and the like on a
// moving figure (3D, linear roll-off up to a distance) or flat (2D). The mute setting applies to
// music and effects, never to voice-over, and is stored as "MuteSound" across runs. While the
// application is paused every playing source is paused and resumed with it.
//
// The pool is capped at kMaxSources numbered sources. When all of them are busy the oldest
// one-off effect gives up its source to the new sound; when every busy source loops (or plays
// music) the new sound is refused with handle 0, counted in a rate-limited log line.
//
// Clips are read on first use from "<clip root>/<name>.wav" (the name as in SoundClips.h,
// e.g. "Sounds/Kill") and kept; a name that cannot be read plays nothing (handle 0). Main
// thread only.
class SoundManager final : public Game::Singleton<SoundManager>, public Game::Sounds {
 public:
  static constexpr int kMaxSources = 24;
  static constexpr const char* kMuteKey = "MuteSound";

  // Where clips are read from for every service made after this call (default: the assets
  // folder). Clips already read are kept.
  static void SetClipRoot(std::filesystem::path root);

  int PlayEffect(std::string_view clip, bool isLooping = false, float volume = 1.0f) override;
  int PlayMusic(std::string_view clip, bool isLooping, float volume = 1.0f) override;
  void StopEffect(int id) override;
  void StopMusic(int id) override;
  bool IsEffectPlaying(int id) const override;
  bool IsMusicPlaying(int id) const override;
  void PlayFromUniqueSource(std::string_view sourceName, std::string_view clip, bool isLooping,
                            float volume = 1.0f, engine::Transform* parent = nullptr,
                            float maxDistance = 5.0f) override;
  void PlayFromUniqueSource(std::string_view sourceName, std::string_view clip, bool isLooping,
                            float volume, SoundType soundType, engine::Transform* parent,
                            float maxDistance);
  void StopUniqueSource(std::string_view sourceName) override;
  bool IsPlayingUniqueSource(std::string_view sourceName) const override;
  void MuteAllAudioSources(bool mute) override;
  bool IsMute() const override { return isMute_; }
  void ReleaseAllAudioSources() override;
  float ClipLength(std::string_view clip) const override;

  // The clip of a name (read and kept on first use); null when it cannot be read.
  std::shared_ptr<const engine::AudioClip> Clip(std::string_view name) const;

  // What the pool holds now: numbered sources made so far and how many of them are free.
  int SourceCount() const { return static_cast<int>(numbered_.size()); }
  int FreeCount() const { return static_cast<int>(available_.size()); }
  // The engine source behind a handle or a name (null when there is none); for inspection.
  engine::AudioSource* Source(int id) const;
  engine::AudioSource* UniqueSource(std::string_view sourceName) const;
  // Sounds refused because every source was busy with looping sounds or music.
  std::uint64_t Refused() const { return refused_; }

  void Update() override;

 private:
  struct Numbered {
    engine::Handle<engine::AudioSource> source;
    SoundType type = SoundType::SFX;
    float volume = 1;
    bool inUse = false;
    bool timed = false;  // a one-off sound: goes back to the pool when `remaining` runs out
    float remaining = 0;
    std::uint64_t startedAt = 0;  // play order, for giving up the oldest
    bool pausedWithApp = false;
  };
  struct Named {
    engine::Handle<engine::GameObject> object;
    engine::Handle<engine::AudioSource> source;
    SoundType type = SoundType::SFX;
    float volume = 1;
    bool pausedWithApp = false;
  };

  void OnInstanceAwake() override;
  void OnInstanceDestroy() override;

  int Play(SoundType type, std::string_view clip, bool isLooping, float volume);
  // A free numbered source (taken out of the pool, made new, or given up by the oldest one-off
  // effect); 0 when there is none.
  int TakeSource();
  Numbered* Find(int id);
  const Numbered* Find(int id) const;
  void Release(int id, bool clearClip);
  void OnApplicationPaused(bool paused);
  bool Applies(SoundType type) const { return type != SoundType::VO && isMute_; }

  std::vector<Numbered> numbered_;  // handle n at index n - 1
  std::vector<int> available_;      // the free pool, first entry taken first
  std::map<std::string, Named, std::less<>> customSources_;
  mutable std::map<std::string, std::shared_ptr<const engine::AudioClip>, std::less<>> clips_;
  std::filesystem::path clipRoot_;
  bool isMute_ = false;
  bool appPaused_ = false;
  std::uint64_t plays_ = 0;
  std::uint64_t refused_ = 0;
  engine::SubscriptionId pauseHandler_ = 0;
  mutable Utils::DropLog dropLog_{"SoundManager", 5.0, "sound(s)"};
};

}  // namespace sound
