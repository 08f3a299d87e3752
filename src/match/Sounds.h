#pragma once

#include <string_view>

namespace engine {
class Transform;
}

namespace Game {

// What game code asks of the sound service: effects by clip name (a path below the assets'
// "Sounds/" folder, without extension, e.g. "Sounds/Kill"), looping effects with handles,
// named positional sources and the mute setting. The service of the sound folder installs
// itself; until one is installed (and in tests that do not care) a silent one answers, so every
// caller may play unconditionally. Main thread only.
class Sounds {
 public:
  virtual ~Sounds() = default;

  // Returns a handle (> 0) for StopEffect / IsEffectPlaying; a silent service returns 0.
  virtual int PlayEffect(std::string_view clip, bool isLooping = false, float volume = 1.0f) = 0;
  virtual int PlayMusic(std::string_view clip, bool isLooping, float volume = 1.0f) = 0;
  virtual void StopEffect(int id) = 0;
  virtual void StopMusic(int id) = 0;
  virtual bool IsEffectPlaying(int id) const = 0;
  // False for a handle with no source (0, -1, or one never given out).
  virtual bool IsMusicPlaying(int id) const { return IsEffectPlaying(id); }
  // The clip's length in seconds; 0 when the service has no such clip (or is silent).
  virtual float ClipLength(std::string_view /*clip*/) const { return 0.0f; }
  // A named source: 2D without a parent; attached to `parent` and audible up to `maxDistance`
  // world units with one.
  virtual void PlayFromUniqueSource(std::string_view sourceName, std::string_view clip,
                                    bool isLooping, float volume = 1.0f,
                                    engine::Transform* parent = nullptr,
                                    float maxDistance = 5.0f) = 0;
  virtual void StopUniqueSource(std::string_view sourceName) = 0;
  virtual bool IsPlayingUniqueSource(std::string_view sourceName) const = 0;
  virtual void MuteAllAudioSources(bool mute) = 0;
  virtual bool IsMute() const = 0;
  virtual void ReleaseAllAudioSources() = 0;

  // The installed service, or the silent one.
  static Sounds& Get();
  // Installs `service` (null puts the silent one back). The caller keeps it alive while
  // installed.
  static void Install(Sounds* service);
};

}  // namespace Game
